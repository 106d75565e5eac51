// The HUD's pure rules, each as a table: number grouping, the bag warning, status icons, the
// bottom-left stack beside the chat dock, slot cool-downs, reward and gathering lines, the feed's
// wrap rule, speech time-outs, the heartbeat and the picker's choice.
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/world_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace nadrel {
namespace {

using engine::Json;

TEST(WorldHudRules, ThousandsAndPayloadNumbers) {
  // Both ends of the 64-bit range are here because the minimum has no positive counterpart:
  // grouping that negates the number first would overflow on it. 999 and 1000 lie on either side
  // of the first comma, and the sign of -1500 does not count as a digit.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},         {1000, "1,000"},
      {25000, "25,000"}, {1000000, "1,000,000"}, {-1500, "-1,500"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
      {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(WorldHud::_thousands(n), text) << n;
  // Numbers that are not finite, or not numbers, take the key's default.
  EXPECT_EQ(WorldHud::whole(Json(std::nan("")), 7), 7);
  EXPECT_EQ(WorldHud::whole(Json(std::numeric_limits<double>::infinity()), 7), 7);
  // A string of digits is not parsed, so "12" gives the default 7, while the number 12.9 is cut to
  // 12 and not rounded to 13.
  EXPECT_EQ(WorldHud::whole(Json("12"), 7), 7);
  EXPECT_EQ(WorldHud::whole(Json(12.9), 7), 12);
  // 1e300 is finite, so the default 0 does not apply; it is held at the largest 64-bit value. A
  // plain cast of a double outside the range would be undefined behaviour.
  EXPECT_EQ(WorldHud::whole(Json(1e300), 0), std::numeric_limits<std::int64_t>::max());
}

TEST(WorldHudRules, BagWarning) {
  struct Case {
    Json bag;
    bool known, show;
    std::string text, color;
  };
  // With 50 places the warning starts at 48. From 50 on the second text and colour take over, so
  // 52 of 50 counts as full as well. 47 of 50 is a known bag with nothing to show, yet it still
  // carries the first colour. A one-element array, a count that is no number, and null give no
  // result at all.
  const Case cases[] = {
      {Json::array({47, 50}), true, false, "🎒 Bag almost full (47/50)", "#ffcf7a"},
      {Json::array({48, 50}), true, true, "🎒 Bag almost full (48/50)", "#ffcf7a"},
      {Json::array({50, 50}), true, true, "🎒 Bag full — new loot goes to your stash", "#ff8a7a"},
      {Json::array({52, 50}), true, true, "🎒 Bag full — new loot goes to your stash", "#ff8a7a"},
      {Json::array({48}), false, false, "", ""},
      {Json::array({"a", 50}), false, false, "", ""},
      {Json(nullptr), false, false, "", ""},
  };
  for (const auto& c : cases) {
    const auto w = WorldHud::bag_warning(c.bag);
    ASSERT_EQ(w.has_value(), c.known) << c.bag;
    // An empty result means the bag is unknown, which is not the same as a known bag whose warning
    // stays hidden. The colour is compared for hidden warnings too, the text just for shown ones.
    if (!w) continue;
    EXPECT_EQ(w->show, c.show) << c.bag;
    if (c.show) EXPECT_EQ(w->text, c.text) << c.bag;
    EXPECT_EQ(w->color, c.color) << c.bag;
  }
}

TEST(WorldHudRules, StatusIcons) {
  // Each entry adds a space and then its icon, and a kind without an icon still adds the space.
  // Poison gives " ☠" and sleep a bare " ", which is the blank at the end.
  EXPECT_EQ(WorldHud::_fx_icons(Json::array({{{"k", "poison"}}, {{"k", "sleep"}}})), " ☠ ");
  EXPECT_EQ(WorldHud::_fx_icons(Json::array({{{"k", "burn"}}, {{"k", "stun"}}, {{"k", "atk"}}, {{"k", "def"}}})),
            " 🔥 ✦ ⚔ 🛡");
  EXPECT_EQ(WorldHud::_fx_icons(Json()), "");
  // An entry that is not an object is treated like an unknown kind and leaves one space, whereas a
  // null list leaves an empty string.
  EXPECT_EQ(WorldHud::_fx_icons(Json::array({"text"})), " ");
}

TEST(WorldHudRules, BottomStackClearsTheChatDock) {
  struct Case {
    WorldHud::ChatClear in;
    float events, feed, shift;
    float left = 12;
  };
  // Builds an input with a chat dock that reaches cover_w px from the left edge. The stack then
  // stands 12 px above lift: a lift of 244 gives a bottom of 256.
  auto dock = [](float cover_w, float lift = 0) {
    WorldHud::ChatClear c;
    c.has_chat = true;
    c.cover_w = cover_w;
    c.lift = lift;
    return c;
  };
  WorldHud::ChatClear touch;
  touch.touch = true;
  WorldHud::ChatClear touch_events = touch;
  touch_events.events_visible = true;
  touch_events.events_h = 100;
  WorldHud::ChatClear scaled = touch_events;
  scaled.k = 1.5f;
  WorldHud::ChatClear none;
  // The events panel beside a folded dock would stand as low as the bar: it goes up above it.
  WorldHud::ChatClear low_events = dock(60, 30);
  low_events.events_visible = true;
  low_events.events_h = 120;
  low_events.bottom_h = 90;
  low_events.width = 1024;
  low_events.bottom_w = 700;
  WorldHud::ChatClear high_events = low_events;
  high_events.lift = 240;  // lifted above an open dock, clear of the bar
  high_events.cover_w = 100;
  // The left edge at 1280 x 720: party frame and getting-started card reach 234 px down and 242 px
  // right; the events panel (232 px) over an open dock (273 px) would start at 203 px: it stands
  // right of them, and the feed with it. At 1080 px high, or with the panel closed, it stays.
  WorldHud::ChatClear crowded = dock(470, 273);
  crowded.width = 1280;
  crowded.height = 720;
  crowded.events_visible = true;
  crowded.events_h = 232;
  crowded.top_bottom = 234;
  crowded.top_right = 242;
  WorldHud::ChatClear tall = crowded;
  tall.height = 1080;
  WorldHud::ChatClear closed = crowded;
  closed.events_visible = false;
  WorldHud::ChatClear no_top = crowded;
  no_top.top_bottom = no_top.top_right = 0;
  // Traced: the feed stands 8 px above the events panel, so crowded gives 285 + 232 + 8 = 525, and
  // its left edge is 242 + 10 = 252. The bar has 340 px free on each side at the default sizes, so
  // a dock of 480 shifts it by 480 + 8 - 340 = 148, and the widest shift is 340 - 8 = 332. At k =
  // 1.5 the panel's 100 px become 150 but the 8 px gap stays, which makes 158.
  const Case cases[] = {
      {crowded, 285, 285 + 240, 138, 252},
      {tall, 285, 285 + 240, 138, 12},
      {closed, 285, 285, 138, 12},
      {no_top, 285, 285 + 240, 138, 12},
      {low_events, 12 + 90 + 8, 110 + 128, 0},
      {high_events, 252, 252 + 128, 0},
      {dock(480), 12, 12, 148},        // left edge at 488
      {dock(900), 12, 12, 332},        // stops 8 px from the right edge
      {dock(300, 244), 256, 256, 0},   // a narrow dock: no shift, lifted above it
      {none, 12, 12, 0},
      {touch, 12 + 228, 12 + 228, -80},  // the touch cluster pushes the column left
      {touch_events, 240, 240 + 108, -80},
      {scaled, 12 + 228 * 1.5f, 12 + 228 * 1.5f + 158, -190},  // never past the left edge
  };
  for (const auto& c : cases) {
    const auto p = WorldHud::_clear_chat(c.in);
    EXPECT_FLOAT_EQ(p.events_bottom, c.events);
    EXPECT_FLOAT_EQ(p.feed_bottom, c.feed);
    EXPECT_FLOAT_EQ(p.shift, c.shift) << c.in.cover_w << " " << c.in.touch << " " << c.in.k;
    EXPECT_FLOAT_EQ(p.left, c.left) << c.in.height << " " << c.in.events_visible;
  }
}

TEST(WorldHudRules, SlotCooldownsExtendOnlyAndFlashFromOneAndAHalfSeconds) {
  double now = 100;
  HotSlot slot;
  // The slot reads the time through now_source, so assigning to now moves its clock without
  // waiting.
  slot.now_source = [&] { return now; };
  slot.set_cooldown(5, 6);
  EXPECT_DOUBLE_EQ(slot.cd_until, 105);
  now = 101;
  slot.set_cooldown(2, 6);  // would end sooner: ignored
  EXPECT_DOUBLE_EQ(slot.cd_until, 105);
  EXPECT_DOUBLE_EQ(slot.cd_total, 6);
  // None of these three calls may change either field. The first two would end before 105 anyway;
  // a NaN that got into cd_until would make every later comparison with it false, so a real
  // cool-down could no longer extend it.
  slot.set_cooldown(0.05, 9);
  slot.set_cooldown(0, 0);
  slot.set_cooldown(std::nan(""), 9);
  EXPECT_DOUBLE_EQ(slot.cd_until, 105);
  EXPECT_DOUBLE_EQ(slot.cd_total, 6);
  slot.set_cooldown(7, 3);  // longer: extends, and the full length is at least what is left
  // 101 + 7 = 108. The total passed in was 3, but 7 s are left, so cd_total becomes 7; otherwise
  // the part still to run would be larger than the whole.
  EXPECT_DOUBLE_EQ(slot.cd_until, 108);
  EXPECT_DOUBLE_EQ(slot.cd_total, 7);

  struct Flash {
    double total;
    bool flashes;
  };
  // 1.49 and 1.5 lie on either side of the limit, which is inclusive. What counts is the full
  // length of the cool-down.
  for (const Flash f : {Flash{1.0, false}, Flash{1.49, false}, Flash{1.5, true}, Flash{4, true}}) {
    HotSlot s;
    double t = 0;
    s.now_source = [&] { return t; };
    s.set_cooldown(f.total, f.total);
    s.frame_step();
    // The clock is put exactly on the end time, which already counts as over: this step resets
    // cd_until to 0 and starts the flash if the cool-down was long enough.
    t = f.total;
    s.frame_step();
    EXPECT_EQ(s.cd_until, 0);
    EXPECT_EQ(s._shine > 0, f.flashes) << f.total;
    t += 0.41;
    s.frame_step();
    EXPECT_EQ(s._shine, 0) << "the flash is gone within 0.4 s";
  }
  // Below 3 s the text has one decimal, rounded, so 2.96 reads "3.0". From 3 s on it is a whole
  // number rounded up, so 7.2 reads "8" and exactly 3 reads "3".
  const std::pair<double, const char*> texts[] = {{2.34, "2.3"}, {0.06, "0.1"}, {2.96, "3.0"},
                                                  {3.0, "3"},    {7.2, "8"},    {12.0, "12"}};
  for (const auto& [left, text] : texts) EXPECT_EQ(HotSlot::cooldown_text(left), text) << left;
}

TEST(WorldHudRules, RewardLinesEscapeServerNames) {
  // The lists mix objects, plain strings and an object without a name, since reward_lines has to
  // turn each of these shapes into a line.
  const Json reward{{"enemy", "Wolf [b]King"},
                    {"champion", "Vile"},
                    {"exp", 120},
                    {"gold", 3400},
                    {"shared", true},
                    {"loot", Json::array({{{"name", "Iron [Sword]"}}, "Gem", {{"qty", 2}}})},
                    {"lvl", Json::array({{{"n", "Ada"}, {"lv", 5}}})},
                    {"learned", Json::array({"Learned [Fire Bolt]"})},
                    {"quest", Json::array({{{"q", "Wolves"}, {"m", "3/5"}}, "Done [x]"})}};
  // The order is part of the rule: champion, kill, loot, levels, learned skills, quests. In names
  // from the payload just the opening bracket is replaced, by [lb]; a closing bracket left alone
  // starts no tag. Loot without a name is written out as its JSON text.
  const std::vector<std::pair<std::string, std::string>> want{
      {"[color=#ffd76a]★ Champion slain — Vile Wolf [lb]b]King[/color]", "lvl"},
      {"⚔ Wolf [lb]b]King  [color=#b9a0ff]+120 EXP[/color]  [color=#f0c46a]+3400 gold[/color]  "
       "[color=#8b8fa0](party share)[/color]",
       "kill"},
      {"[color=#7ee08a]✦ Iron [lb]Sword][/color]", "loot"},
      {"[color=#7ee08a]✦ Gem[/color]", "loot"},
      {"[color=#7ee08a]✦ {\"qty\":2}[/color]", "loot"},
      {"[color=#ffd75e]★ Ada reached level 5![/color]", "lvl"},
      {"[color=#9fd3ff]Learned [lb]Fire Bolt][/color]", "lvl"},
      {"[color=#f5e2b3]Wolves — 3/5[/color]", "lvl"},
      {"[color=#f5e2b3]Done [lb]x][/color]", "lvl"},
  };
  EXPECT_EQ(WorldHud::reward_lines(reward), want);
  // With no experience, gold or share to follow, the two blanks after the name are still written.
  EXPECT_EQ(WorldHud::reward_lines(Json{{"enemy", "Rat"}}),
            (std::vector<std::pair<std::string, std::string>>{{"⚔ Rat  ", "kill"}}));
}

TEST(WorldHudRules, GatheredLines) {
  using Line = std::pair<std::string, std::string>;
  // The kind picks the icon, and an unknown one such as "sand" gets ✦. Materials given as objects
  // have their name in bold, with a count from 2 up: a quantity of 1, or none, shows no ×. Plain
  // strings are escaped and not bold. An empty or absent list is what makes the line a "loss".
  const std::pair<Json, Line> cases[] = {
      {Json{{"k", "ore"}, {"mats", Json::array({{{"name", "Iron Ore"}, {"qty", 2}}, {{"name", "Rough Crystal"}, {"qty", 1}}})}},
       {"[color=#9fe0a0]⛏ Gathered [b]Iron Ore[/b] ×2, [b]Rough Crystal[/b][/color]", "loot"}},
      {Json{{"k", "tree"}, {"mats", Json::array({"Oak [Log]"})}}, {"[color=#9fe0a0]🪓 Gathered Oak [lb]Log][/color]", "loot"}},
      {Json{{"k", "herb"}, {"mats", Json::array({{{"name", "Sage"}}})}}, {"[color=#9fe0a0]🌿 Gathered [b]Sage[/b][/color]", "loot"}},
      {Json{{"k", "sand"}, {"mats", Json::array({"Grit"})}}, {"[color=#9fe0a0]✦ Gathered Grit[/color]", "loot"}},
      {Json{{"k", "ore"}, {"mats", Json::array()}}, {"[color=#e05555]Your materials pouch is full for that.[/color]", "loss"}},
      {Json::object(), {"[color=#e05555]Your materials pouch is full for that.[/color]", "loss"}},
  };
  for (const auto& [d, line] : cases) EXPECT_EQ(WorldHud::gathered_line(d), line) << d;
}

TEST(WorldHudRules, FeedWrapCountsVisibleCodePointsAndSpeechTimeOuts) {
  const std::string fifty_six(56, 'a');
  EXPECT_EQ(WorldHud::visible_chars("[color=#ffffff]" + fifty_six + "[/color]"), 56u);
  EXPECT_EQ(WorldHud::visible_chars("[b]é" + fifty_six + "[/b]"), 57u);
  // Tags count as nothing, but [lb] stands for one visible bracket: ⚔, the blank, the bracket and
  // x make 4.
  EXPECT_EQ(WorldHud::visible_chars("⚔ [lb]x"), 4u);
  // A speech gets 0.06 s per code point and at least 4 s: 30 would give 1.8 and is raised to 4,
  // 200 give 12.
  EXPECT_DOUBLE_EQ(WorldHud::dialog_seconds(std::string(30, 'x')), 4.0);
  EXPECT_DOUBLE_EQ(WorldHud::dialog_seconds(std::string(200, 'x')), 12.0);
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "é";
  EXPECT_DOUBLE_EQ(WorldHud::dialog_seconds(accents), 6.0) << "code points, not bytes";
}

TEST(WorldHudRules, HeartbeatBelowThirtyPercentOutOfTown) {
  // Health 0.15: danger 0.5, a period of 0.875 s, the flash between 0.1 and 0.18.
  double beat = 0, lo = 1, hi = 0;
  int sounds = 0;
  // 1.8 s hold two full periods (1.75 s) and no third, hence two sounds. heartbeat_step moves beat
  // on by itself, so the same variable has to be passed each time.
  for (int i = 0; i < 180; ++i) {  // 1.8 s in steps of 0.01 s
    const auto b = WorldHud::heartbeat_step(0.15, false, true, false, beat, 0.01, 0);
    ASSERT_TRUE(b.on);
    EXPECT_NEAR(b.danger, 0.5, 1e-12);
    EXPECT_NEAR(b.period, 0.875, 1e-12);
    lo = std::min(lo, b.flash);
    hi = std::max(hi, b.flash);
    sounds += b.sound;
  }
  EXPECT_GE(lo, 0.1 - 1e-9);
  EXPECT_NEAR(hi, 0.18, 0.003);
  EXPECT_EQ(sounds, 2);
  struct Off {
    double frac;
    bool down, active, town;
  };
  for (const Off o : {Off{0.3, false, true, false}, Off{0.05, true, true, false}, Off{0.01, false, true, true},
                      Off{0.1, false, false, false}}) {
    // The beat starts at 0.2 so that the reset to 0 can be seen. Exactly 0.3 is already off; the
    // other three rows have low health but are down, in town or inactive.
    double t = 0.2;
    const auto b = WorldHud::heartbeat_step(o.frac, o.down, o.active, o.town, t, 0.01, 0.0);
    EXPECT_FALSE(b.on);
    EXPECT_EQ(t, 0) << "the beat restarts";
    EXPECT_EQ(b.flash, 0);
  }
  // A hit shows over the pulse: the larger opacity wins.
  double t = 0;
  EXPECT_DOUBLE_EQ(WorldHud::heartbeat_step(0.15, false, true, false, t, 0.01, 0.18).flash, 0.18);
}

TEST(WorldHudRules, PickerChoices) {
  struct Case {
    std::string name, cur, other, event;
  };
  // A trade needs the chosen name on the other button and not on this one. When both hold "Heal",
  // this button's own binding decides and a plain bind goes out. An empty binding on either button
  // matches no name.
  const Case cases[] = {
      {"Heal", "attack", "Heal", "world_bind_swap"},  // the other button's: trade
      {"Heal", "Heal", "attack", "world_bind"},        // the bound one again
      {"Cleave", "attack", "Heal", "world_bind"},
      {"attack", "", "", "world_bind"},
      {"Heal", "Heal", "Heal", "world_bind"},
  };
  for (const auto& c : cases) EXPECT_EQ(WorldHud::choice_event(c.name, c.cur, c.other), c.event) << c.name;
}

}  // namespace
}  // namespace nadrel
