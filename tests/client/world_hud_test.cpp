// The HUD on the real world screen and services, on a hand-stepped clock, driven through its
// operations and with real clicks: party frames, the action bar and its picker, the feed, the NPC
// box, yes/no questions, the help strip, the tick's order, the cover and the death screen.
#include "client/settings.h"
#include "client/settings_file.h"
#include "client/ui/chat_dock.h"
#include "engine/ui/rich_text_label.h"
#include "client/ui/grad_bar.h"
#include "client/world/hud/hot_slot.h"
#include "client/world/hud/dungeon_load.h"
#include "client/world/hud/world_hud.h"
#include "tests/client/input_click.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/input.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

// Level and mana are the same for each member. The 20 mana matter to the slot tests: enough for
// Heal at 10, too little for Cleave at 30. A d of 1 marks the member as down.
Json member(const std::string& id, const std::string& n, int hp, int mhp, int d = 0) {
  return Json{{"id", id}, {"n", n}, {"lv", 3}, {"hp", hp}, {"mhp", mhp}, {"mp", 20}, {"mmp", 40}, {"d", d}};
}

// members must be from 1 to 4: names has four entries, and the experience fields are written into
// the first member. Ids run from h0. By default the right button has no binding and the bag of
// items holds no MP potion, which the slot tests rely on.
Json self_state(int members = 1) {
  Json party = Json::array();
  const char* names[] = {"Ada", "Bran", "Cora", "Dell"};
  for (int i = 0; i < members; ++i) party.push_back(member("h" + std::to_string(i), names[i], 80, 100));
  party[0]["exp"] = 1500;
  party[0]["next"] = 4000;
  return Json{{"party", party},
              {"gold", 25000},
              {"bag", Json::array({4, 24})},
              {"skills", Json::array({{{"n", "Heal"}, {"e", "heal"}, {"mp", 10}, {"d", "Mends"}, {"cd", 4}},
                                      {{"n", "Cleave"}, {"e", "slash"}, {"mp", 30}, {"d", "Cuts"}, {"cd", 8}}})},
              {"binds", {{"lmb", "attack"}}},
              {"items", {{"Health Potion", 3}}},
              {"item_cd", 6}};
}

class WorldHudTest : public WorldFixture {
 protected:
  // The fixture's own set-up has to run first, because hud is a plain pointer taken from its world
  // screen. The fixed seed makes the HUD's random choices the same on each run.
  void SetUp() override {
    WorldFixture::SetUp();
    engine::UiRoot::install(input);
    hud = world->hud;
    hud->rng.seed(7);
    // Both sources read the fixture's members at the time of the call, so a test switches the
    // input mode by assigning pad or click and then sending a state.
    hud->pad_source = [this] { return pad; };
    hud->click_source = [this] { return click; };
    keep_choices();
  }
  // The state goes to the world screen as well as to the HUD, as the world's copy is where a new
  // binding shows up before the server answers. A test that sets only one of them would leave the
  // two apart.
  void state(const Json& s) {
    world->self_state = s;
    hud->set_self(s);
    frames(2);
  }
  void click_at(Vec2 p, int button = engine::MOUSE_LEFT) {
    testing_support::click_through(input, p, button);
    frames(2);
  }
  // Clicks the middle of the control in root coordinates, so whatever lies on top there gets the
  // click. A failed ASSERT_TRUE leaves this helper but not the calling test.
  void click_on(engine::Control* c, int button = engine::MOUSE_LEFT) {
    ASSERT_TRUE(c);
    const engine::Rect2 r = c->get_root_rect();
    click_at(r.position + r.size * 0.5f, button);
  }
  // Collects the buttons in tree order, parents before children, so an index stands for a place in
  // the list: 0 is the basic attack, then the skills in the order of the state. With no picker
  // open the result is empty. Call it again after each change, since a closed picker's buttons do
  // not last.
  std::vector<engine::Button*> picker_choices() {
    std::vector<engine::Button*> out;
    // A std::function is used because the lambda has to call itself by name.
    std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
      if (auto* b = dynamic_cast<engine::Button*>(n)) out.push_back(b);
      for (const auto& c : n->children()) walk(c.get());
    };
    if (hud->picker()) walk(hud->picker());
    return out;
  }
  engine::Control* confirm_dialog() {
    // An answered dialog can stay in the tree until its deletion is carried out. Skipping those
    // that are queued keeps a test from taking the old question for a new one.
    for (const auto& c : ui->root->children())
      if (auto* ctl = dynamic_cast<engine::Control*>(c.get()); ctl && ctl->name() == "confirm" && !ctl->is_queued_for_deletion())
        return ctl;
    return nullptr;
  }
  // Depth-first search for the first button whose text matches exactly; null if there is none.
  engine::Button* button_in(engine::Node* n, const std::string& text) {
    if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == text) return b;
    for (const auto& c : n->children())
      if (auto* b = button_in(c.get(), text)) return b;
    return nullptr;
  }
  // Counts each frame as 16 ms and rounds up to whole frames: 0.25 s become 16 frames, or 0.256 s.
  // The small margin keeps rounding errors in the sum from adding one more frame.
  void run(double s) {
    for (double t = 0; t < s - 1e-9; t += 0.016) frames(1);
  }

  engine::Input input;
  WorldHud* hud = nullptr;
  bool pad = false, click = false;
};

TEST_F(WorldHudTest, PartyFramesFollowTheSelfStateAndClicksChooseThePotionTarget) {
  enter("town");
  state(self_state(3));
  ASSERT_EQ(hud->frames().size(), 3u);
  for (const auto& f : hud->frames()) EXPECT_TRUE(f.panel->visible());
  EXPECT_EQ(hud->frames()[0].name->text(), "Ada");
  EXPECT_EQ(hud->frames()[0].lv->text(), "Lv 3");
  EXPECT_EQ(hud->exp_bar()->text, "Lv 3 · 1,500 / 4,000 EXP · 25,000g");
  // Going from three members to one hides the spare frames but does not remove them, so indexes 1
  // and 2 stay valid here and the frames are filled again when the party grows.
  state(self_state(1));
  EXPECT_TRUE(hud->frames()[0].panel->visible());
  EXPECT_FALSE(hud->frames()[1].panel->visible());
  EXPECT_FALSE(hud->frames()[2].panel->visible());
  Json three = self_state(3);
  three["party"][2]["n"] = "Cora II";
  three["party"][0]["fx"] = Json::array({{{"k", "poison"}}, {{"k", "nope"}}});
  state(three);
  EXPECT_TRUE(hud->frames()[2].panel->visible());
  EXPECT_EQ(hud->frames()[2].name->text(), "Cora II");
  // The unknown kind "nope" adds a blank and no icon, hence the space at the end of the name.
  EXPECT_EQ(hud->frames()[0].name->text(), "Ada ☠ ");

  // A click on frame 1 makes Bran the target; a second click clears it.
  click_on(hud->frames()[1].panel);
  // The "?" separates a target that was not set at all from an empty one, which means that nobody
  // is picked.
  EXPECT_EQ(hud->potion_target().value_or("?"), "h1");
  EXPECT_EQ(hud->frames()[1].name->text(), "🧪 Bran");
  EXPECT_NE(hud->frames()[1].panel->tooltip_text().find("Potions go to Bran"), std::string::npos);
  EXPECT_NE(hud->slot("hp")->tip.find("your pick"), std::string::npos);
  click_on(hud->frames()[1].panel);
  EXPECT_EQ(hud->potion_target().value_or("?"), "");
  EXPECT_NE(hud->frames()[1].panel->tooltip_text().find("to use potions on Bran"), std::string::npos);
  EXPECT_NE(hud->slot("hp")->tip.find("whoever needs it most"), std::string::npos);
  // Member 3 of a party of three does not exist.
  hud->toggle_target(3);
  EXPECT_EQ(hud->potion_target().value_or("?"), "");

  // A downed leader at 5 of 100: greyed, no low-health pulse.
  Json down = self_state(1);
  down["party"][0]["hp"] = 5;
  down["party"][0]["d"] = 1;
  state(down);
  EXPECT_FLOAT_EQ(hud->frames()[0].panel->modulate().a, 0.5f);
  // While the leader is down the fraction reads 1.0 in spite of 5 of 100 health. The same 5 health
  // with d back at 0 gives 0.05, so it is the flag that decides.
  EXPECT_DOUBLE_EQ(hud->hp_frac(), 1.0);
  down["party"][0]["d"] = 0;
  state(down);
  EXPECT_DOUBLE_EQ(hud->hp_frac(), 0.05);

  // The bag warning, and a state without `bag` leaves it as it was.
  Json bag = self_state(1);
  bag["bag"] = Json::array({48, 50});
  state(bag);
  EXPECT_TRUE(hud->bag_warn()->visible());
  EXPECT_EQ(hud->bag_warn_label()->text(), "🎒 Bag almost full (48/50)");
  bag.erase("bag");
  state(bag);
  EXPECT_TRUE(hud->bag_warn()->visible());
}

TEST_F(WorldHudTest, SlotsShowByInputAndBinding) {
  enter("field");
  struct Case {
    bool pad, click;
    bool mouse, skills;
  };
  // The mouse slots and the swap button go away in click-to-move mode and stay with a pad. The
  // skill slots appear in either of those modes and are hidden with plain keyboard and mouse.
  for (const Case c : {Case{false, false, true, false}, Case{true, false, true, true}, Case{false, true, false, true}}) {
    pad = c.pad;
    click = c.click;
    state(self_state(1));
    EXPECT_EQ(hud->slot("lmb")->visible(), c.mouse);
    EXPECT_EQ(hud->slot("rmb")->visible(), c.mouse);
    EXPECT_EQ(hud->swap_button()->visible(), c.mouse);
    EXPECT_EQ(hud->slot("s1")->visible(), c.skills);
    EXPECT_EQ(hud->slot("s2")->visible(), c.skills);
    EXPECT_FALSE(hud->slot("s3")->visible()) << "only learned skills";
    EXPECT_TRUE(hud->slot("hp")->visible());
    EXPECT_TRUE(hud->slot("mp")->visible());
  }
  pad = click = false;
  Json s = self_state(1);
  s["party"][0]["mp"] = 20;
  // Two remainders on either side of what counts as cooling: 0.03 s on Heal is dropped, while 2.5
  // s on the health potion runs, with item_cd (6) as its full length.
  s["skills"][0]["rem"] = 0.03;
  s["item_rem_hp"] = 2.5;
  state(s);
  // The pointer is used across several states below, which works because a new state updates the
  // slots in place.
  HotSlot* rmb = hud->slot("rmb");
  EXPECT_TRUE(rmb->disabled);
  EXPECT_EQ(rmb->tip, "Nothing bound — learn a skill to bind it here");
  EXPECT_EQ(hud->slot("lmb")->tip, "[b]Attack[/b]\nBasic attack — click to change");
  EXPECT_EQ(hud->slot("lmb")->key_text, "LMB");
  EXPECT_EQ(hud->slot("hp")->sub_text, "×3");
  EXPECT_FALSE(hud->slot("hp")->disabled);
  EXPECT_TRUE(hud->slot("hp")->cooling());
  EXPECT_DOUBLE_EQ(hud->slot("hp")->cd_total, 6);
  HotSlot* mp = hud->slot("mp");
  // The items of the state list a health potion and no MP potion, so this slot is disabled and its
  // count is left empty instead of showing ×0.
  EXPECT_TRUE(mp->disabled);
  EXPECT_EQ(mp->tip, "No MP potion");
  EXPECT_EQ(mp->sub_text, "");
  // A skill on the right button, costing more mana than the hero has: greyed, still pressable.
  s["binds"]["rmb"] = "Cleave";
  state(s);
  EXPECT_TRUE(rmb->disabled);
  EXPECT_EQ(rmb->sub_text, "30 MP");
  EXPECT_EQ(rmb->tip, "[b]Cleave[/b]\nCuts (30 MP)\n[color=#8b8fa0]Click to change[/color]");
  // Click mode brings up the skill slots. They share the first lines of the tip with the mouse
  // slots but end with their key, where the mouse slots end with the hint to change the binding.
  click = true;
  state(s);
  EXPECT_FALSE(hud->slot("s1")->cooling()) << "0.03 s left is no cool-down";
  EXPECT_EQ(hud->slot("s1")->key_text, "1");
  EXPECT_EQ(hud->slot("s2")->tip, "[b]Cleave[/b]\nCuts (30 MP)\n[color=#8b8fa0]Key 2 · aims at the cursor[/color]");
}

TEST_F(WorldHudTest, WalkingIntoTownFadesTheHotbarAndClicksOnItsPlaceReachTheWorld) {
  // The safe zone spans x 0 to 320 and y 0 to 480, so (600, 300) is outside it and (100, 120)
  // inside.
  enter("field", {{"zones", Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 320}, {"h", 480}}})}});
  Json s = self_state(1);
  s["binds"]["rmb"] = "Heal";
  state(s);
  world->me->x = 600;
  world->me->y = 300;
  run(1.0);
  ASSERT_FALSE(world->in_town());
  EXPECT_GT(hud->hotbar()->modulate().a, 0.99f);
  // Out of town the slot takes the click: the right button's picker opens, the world hears nothing.
  HotSlot* rmb = hud->slot("rmb");
  // The rectangle is stored while the bar is fully shown, so that the later clicks land on the
  // same pixels whatever the bar does in town.
  const engine::Rect2 place = rmb->get_root_rect();
  click_at(place.position + place.size * 0.5f);
  EXPECT_TRUE(hud->picker());
  EXPECT_TRUE(sent("world_use").empty());
  click_at(place.position + place.size * 0.5f);  // the same slot closes it
  EXPECT_FALSE(hud->picker());

  // Into town: gone within about half a second.
  world->me->x = 100;
  world->me->y = 120;
  // in_town() turns true as soon as the hero stands in the zone, while the bar needs time to fade.
  // The two limits, below 0.2 after 0.25 s and below 0.03 after 0.5 s, bound how fast it goes.
  run(0.25);
  ASSERT_TRUE(world->in_town());
  EXPECT_LT(hud->hotbar()->modulate().a, 0.2f);
  run(0.25);
  EXPECT_LT(hud->hotbar()->modulate().a, 0.03f);
  // A click on its place is the world's: the healing skill bound to that button goes out.
  click_at(place.position + place.size * 0.5f, engine::MOUSE_RIGHT);
  EXPECT_FALSE(hud->picker());
  ASSERT_EQ(sent("world_use").size(), 1u);
  EXPECT_EQ(engine::jstr(sent("world_use")[0], "btn"), "rmb");
  // And back out of town it comes back and takes clicks again.
  world->me->x = 600;
  run(0.5);
  EXPECT_GT(hud->hotbar()->modulate().a, 0.97f);
  click_at(place.position + place.size * 0.5f);
  EXPECT_TRUE(hud->picker());
}

TEST_F(WorldHudTest, ThePickerBindsSwapsAndClosesByItsRules) {
  enter("field");
  run(0.3);  // the cover has lifted
  Json s = self_state(1);
  s["binds"]["rmb"] = "Heal";
  state(s);
  click_on(hud->slot("lmb"));
  ASSERT_TRUE(hud->picker());
  frames(2);
  // Above the slot, its left edge on the slot's.
  const auto slot_r = hud->slot("lmb")->get_root_rect();
  const auto pick_r = hud->picker()->get_root_rect();
  EXPECT_NEAR(pick_r.position.x, slot_r.position.x, 1);
  EXPECT_NEAR(pick_r.position.y + pick_r.size.y, slot_r.position.y - 10, 1);
  // The label depends on whose picker it is: "Bound" for this slot's own choice, "On RMB" for the
  // other button's, and otherwise the cost or the description of the basic attack.
  auto choices_now = picker_choices();
  ASSERT_EQ(choices_now.size(), 3u);
  EXPECT_EQ(choices_now[0]->text(), "Attack   Bound\nBasic attack · no MP");
  EXPECT_EQ(choices_now[1]->text(), "Heal   On RMB\nMends");
  EXPECT_EQ(choices_now[2]->text(), "Cleave   30 MP\nCuts");
  // Pressing the slot again closes it; the other slot opens its own.
  click_on(hud->slot("lmb"));
  EXPECT_FALSE(hud->picker());
  click_on(hud->slot("lmb"));
  // The left slot's picker is still open here. One click on the right slot has to replace it,
  // without a first click spent on closing.
  click_on(hud->slot("rmb"));
  ASSERT_TRUE(hud->picker());
  frames(2);
  // Index 1 is Heal again, but in the right button's own picker it now reads "Bound".
  EXPECT_EQ(picker_choices()[1]->text(), "Heal   Bound\nMends");
  // A new binding is sent and shown before the server answers.
  click_on(picker_choices()[2]);
  EXPECT_FALSE(hud->picker());
  ASSERT_EQ(sent("world_bind").size(), 1u);
  EXPECT_EQ(sent("world_bind")[0], Json({{"btn", "rmb"}, {"name", "Cleave"}}));
  // Both the world's copy of the state and the slot change at once; no reply has been played to
  // the HUD at this point.
  EXPECT_EQ(world->self_state["binds"]["rmb"], "Cleave");
  EXPECT_EQ(hud->slot("rmb")->sub_text, "30 MP");
  // The other button's skill trades the two.
  click_on(hud->slot("lmb"));
  frames(2);
  // Choice 2 is Cleave, which the step before put on the right button, so choosing it for the left
  // one is a trade. It goes out as one swap event, with no bind beside it.
  click_on(picker_choices()[2]);
  EXPECT_EQ(sent("world_bind_swap").size(), 1u);
  EXPECT_EQ(sent("world_bind").size(), 1u);
  // The swap button closes an open picker and swaps.
  click_on(hud->slot("lmb"));
  ASSERT_TRUE(hud->picker());
  click_on(hud->swap_button());
  EXPECT_FALSE(hud->picker());
  EXPECT_EQ(sent("world_bind_swap").size(), 2u);
}

TEST_F(WorldHudTest, TheFeedKeepsSixPopupsWrapsLongLinesAndFollowsItsSetting) {
  enter("town");
  // Counts the popups that are still to stay. One that was dropped remains a child until its
  // deletion is carried out, and counting it would give 7 instead of 6.
  const auto popups = [this] {
    std::size_t n = 0;
    for (const auto& c : hud->feed_column()->children())
      if (!static_cast<engine::Node*>(c.get())->is_queued_for_deletion()) ++n;
    return n;
  };
  for (int i = 0; i < 6; ++i) hud->feed("line " + std::to_string(i));
  EXPECT_EQ(popups(), 6u);
  hud->feed("line 6");
  EXPECT_EQ(popups(), 6u) << "the oldest goes at once";
  auto* chat = dynamic_cast<ChatDock*>(ui->chat.get());
  // The activity log receives each line as well, so a line pushed out of the popups can still be
  // read there. The cast may give null, in which case the check is left out.
  if (chat) EXPECT_TRUE(chat->activity_log()->get_parsed_text().ends_with("line 6"));
  run(5.9);
  EXPECT_EQ(popups(), 0u);
  // 56 visible characters stay on one line, 57 wrap at 360 px.
  hud->feed("[color=#9fe0a0]" + std::string(56, 'a') + "[/color]");
  hud->feed("[color=#9fe0a0]" + std::string(57, 'a') + "[/color]");
  frames(2);
  // Children are in the order in which they were fed, and the earlier popups are gone after the
  // 5.9 s, so 0 is the short line and 1 the long one.
  auto* short_p = static_cast<engine::Control*>(hud->feed_column()->children()[0].get());
  auto* long_p = static_cast<engine::Control*>(hud->feed_column()->children()[1].get());
  EXPECT_LT(short_p->get_size().y, long_p->get_size().y);
  EXPECT_GT(short_p->get_size().x, 200) << "a popup is as wide as its line";
  EXPECT_LE(long_p->get_size().x, WorldHud::FEED_MAX_W + 20);
  // Turning the setting off stops new popups but leaves the two on screen alone, so the count
  // stays at 2 while the log still gets the line.
  Settings::inst()->set_value("feed_popups", false);
  hud->feed("quiet");
  EXPECT_EQ(popups(), 2u);
  if (chat) EXPECT_TRUE(chat->activity_log()->get_parsed_text().ends_with("quiet"));
  // A reward writes its lines in order, the champion first.
  Settings::inst()->set_value("feed_popups", true);
  // Lets the two wrapped-line popups run out, so that the counts below start from zero: two lines
  // for the reward, then one more for the lost gold.
  run(6);
  hud->reward(Json{{"enemy", "Wolf"}, {"champion", "Vile"}, {"exp", 5}});
  EXPECT_EQ(popups(), 2u);
  hud->hide_down(0);
  EXPECT_EQ(popups(), 2u) << "no gold lost, no line";
  hud->hide_down(12);
  EXPECT_EQ(popups(), 3u);
}

TEST_F(WorldHudTest, TheNpcBoxHidesOnAClickOnItsTimerAndIsReplaced) {
  enter("town");
  // 30 characters fall under the minimum of 4 s, so the checks at 3.9 and 4.1 s lie on either side
  // of the end.
  hud->npc_dialog("Mira", std::string(30, 'x'));
  ASSERT_TRUE(hud->dialog()->visible());
  EXPECT_EQ(hud->dialog_name()->text(), "Mira");
  run(3.9);
  EXPECT_TRUE(hud->dialog()->visible());
  run(0.2);
  EXPECT_FALSE(hud->dialog()->visible());
  // This speech would run for 12 s. It is replaced after 3 s by a short one with 4 s of its own,
  // counted from its own start.
  hud->npc_dialog("Mira", std::string(200, 'y'));
  run(3);
  hud->npc_dialog("Bran", "\x1b[31mA red [word]\x1b[0m");
  // The terminal colour codes are removed, while the square brackets come through as text and are
  // not read as a tag.
  EXPECT_EQ(hud->dialog_text()->get_parsed_text(), "A red [word]");
  run(3.9);
  EXPECT_TRUE(hud->dialog()->visible()) << "the second speech has its own time";
  // The right button closes the box too, not just the left.
  click_on(hud->dialog(), engine::MOUSE_RIGHT);
  EXPECT_FALSE(hud->dialog()->visible());
  hud->npc_dialog("Mira", "again");
  hud->hide_npc_dialog();
  EXPECT_FALSE(hud->dialog()->visible());
}

TEST_F(WorldHudTest, QuestionsAnswerYesOrNoAndAreAskedAgainWhenTheAnswerIsLost) {
  enter("town");
  const Json prompt{{"prompt", "ferry"}, {"valid_options", Json::array({"y", "n"})}};
  // The prompt is stored on the game as well as sent as an event, so that an answer finds an open
  // request to reply to.
  game->input_request = prompt;  // as the socket keeps it
  game->server_event.emit("input_request", prompt);
  hud->confirm(Json{{"text", "\x1b[33mCross\x1b[0m the river?"}, {"ok", "Sail"}, {"title", "Ferry\x1b[0m"}});
  frames(2);
  ASSERT_TRUE(confirm_dialog());
  EXPECT_TRUE(hud->blocking()) << "a pad player can answer it";
  ASSERT_TRUE(button_in(confirm_dialog(), "Sail"));
  // Emitting pressed answers directly, with no mouse involved. The frames after it give the reply
  // time to go out and the dialog time to leave the tree.
  button_in(confirm_dialog(), "Sail")->pressed.emit();
  frames(6);
  EXPECT_EQ(choices, std::vector<std::string>{"y"});
  EXPECT_FALSE(confirm_dialog());
  EXPECT_FALSE(hud->blocking());

  game->input_request = prompt;
  game->server_event.emit("input_request", prompt);
  // Without "ok" in the payload the button falls back to the label "OK", which is pressed further
  // down; the other one is labelled "Cancel".
  hud->confirm(Json{{"text", "Again?"}});
  frames(2);
  ASSERT_TRUE(button_in(confirm_dialog(), "Cancel"));
  // The code has to be set before the press, since it decides how that answer is received. The
  // refused "n" is recorded in choices all the same, which is why the list grows to three.
  input_code = 400;  // refused: Game gives the prompt back
  button_in(confirm_dialog(), "Cancel")->pressed.emit();
  frames(12);
  EXPECT_EQ(choices, (std::vector<std::string>{"y", "n"}));
  ASSERT_TRUE(confirm_dialog()) << "asked again, not lost";
  input_code = 200;
  // The dialog is looked up again because the one that was cancelled is gone; this is the question
  // raised anew. With 200 the answer is accepted and nothing comes back.
  button_in(confirm_dialog(), "OK")->pressed.emit();
  frames(6);
  EXPECT_EQ(choices, (std::vector<std::string>{"y", "n", "y"}));
  EXPECT_FALSE(confirm_dialog());
}

TEST_F(WorldHudTest, HelpStripIsFullOnceThenFaintAndWritesTheSettingsFileItself) {
  // Checks the starting point: with the key already in the file, the strip would not be shown in
  // full below.
  EXPECT_FALSE(engine::jbool(SettingsFile::read_section(Settings::SECTION), "world_help_seen", false));
  enter("town");
  ASSERT_TRUE(hud->help_strip()->visible());
  EXPECT_FLOAT_EQ(hud->help_strip()->modulate().a, 1.0f);
  EXPECT_NE(hud->help_label()->text().find("⇄ swaps them"), std::string::npos);
  EXPECT_TRUE(engine::jbool(SettingsFile::read_section(Settings::SECTION), "world_help_seen", false));
  // The HUD writes the key straight into the file, so the store in memory still holds nothing for
  // it. The next lines then make the store save, which must not wipe a key it does not know.
  EXPECT_TRUE(Settings::inst()->get_value("world_help_seen").is_null()) << "the store does not learn of it";
  Settings::inst()->set_value("feed_popups", true);  // the store's own write keeps the key
  EXPECT_TRUE(engine::jbool(SettingsFile::read_section(Settings::SECTION), "world_help_seen", false));
  run(8.5);
  // Click mode is switched on before the next map is entered, because the text of the strip is
  // expected to match the input mode when it is shown again.
  click = true;
  enter("field");
  EXPECT_FLOAT_EQ(hud->help_strip()->modulate().a, 0.35f);
  EXPECT_NE(hud->help_label()->text().find("Click to move"), std::string::npos);
  run(9.5);
  EXPECT_TRUE(hud->help_strip()->visible()) << "a new showing restarts the timing";
  // The strip disappears between 9.5 and 10.7 s after this second showing.
  run(1.2);
  EXPECT_FALSE(hud->help_strip()->visible());
  // A text shows the strip and an empty one hides it, so there is no separate call for taking a
  // hint away.
  hud->hint("E  Talk");
  EXPECT_TRUE(hud->hint_strip()->visible());
  EXPECT_EQ(hud->hint_label()->text(), "E  Talk");
  hud->hint("");
  EXPECT_FALSE(hud->hint_strip()->visible());
}

TEST_F(WorldHudTest, TheTickRunsItsStepsInOrder) {
  enter("field");
  std::vector<std::string> steps;
  // The watcher is told the name of each step as it runs. The order matters because the steps
  // build on one another's results within one tick, so a change to the list is a change in
  // behaviour.
  hud->tick_watch = [&](const char* s) { steps.push_back(s); };
  hud->tick(0.016);
  EXPECT_EQ(steps, (std::vector<std::string>{"down", "gather", "hurt", "heartbeat", "boss", "bag", "hotbar",
                                             "tutorial", "quests", "duel"}));
  // The watcher refers to the local list, and the HUD lives on after the test body ends. Leaving
  // it set would have later ticks write to a list that no longer exists.
  hud->tick_watch = nullptr;
  hud->hurt_flash();
  EXPECT_FLOAT_EQ(hud->hurt_layer()->modulate().a, 0.18f);
  // Eight ticks of 0.016 s make 0.128 s, just past the 0.12 s of the flash.
  for (int i = 0; i < 8; ++i) hud->tick(0.016);
  EXPECT_FLOAT_EQ(hud->hurt_layer()->modulate().a, 0.0f) << "gone after 0.12 s";
  hud->gather_bar(2, "tree", Json{{"n", "Old Oak"}});
  EXPECT_TRUE(hud->gather_box()->visible());
  EXPECT_EQ(hud->gather_label()->text(), "Chopping Old Oak…");
  EXPECT_TRUE(hud->gathering());
  // Forty ticks of 0.05 s add up to the full 2 s of the bar, after which it closes by itself.
  for (int i = 0; i < 40; ++i) hud->tick(0.05);
  EXPECT_FALSE(hud->gather_box()->visible());
  EXPECT_FALSE(hud->gathering());
  hud->gather_bar(2, "ore");
  EXPECT_EQ(hud->gather_label()->text(), "Mining…");
  // A duration of zero takes the bar down at once, without waiting for the 2 s just started.
  hud->gather_bar(0, "");
  EXPECT_FALSE(hud->gather_box()->visible());
  EXPECT_FALSE(hud->gathering());
}

// --- the cover ---

TEST_F(WorldHudTest, TheFirstMapShowsThePlainCoverAndLiftsItIn22Hundredths) {
  event("world_enter", testing_world::entry("town"));
  // No frame has run since the event, so the cover has to go up while the event itself is handled;
  // otherwise the map would be seen being built.
  EXPECT_TRUE(hud->cover()->visible());
  EXPECT_TRUE(hud->plain());
  EXPECT_EQ(hud->cover_label()->modulate().a, 0.0f) << "the plain cover takes no title";
  frames(12);
  EXPECT_TRUE(world->active());
  // covered() is already false while the cover is still fading, and visible() turns false when the
  // fade is over. Code that asks whether the world can be seen needs the first, not the second.
  EXPECT_FALSE(hud->covered());
  run(0.25);
  EXPECT_FALSE(hud->cover()->visible());
  // The area title, upper case, fades in.
  EXPECT_EQ(hud->area_title()->text(), "THE TOWN");
  EXPECT_GT(hud->area_title()->modulate().a, 0.2f);
  // "…" with the cover hidden puts up the plain cover, never as a title.
  hud->loading("…");
  EXPECT_TRUE(hud->plain());
  EXPECT_TRUE(hud->covered());
  EXPECT_EQ(hud->cover_label()->modulate().a, 0.0f);
  // A title while the plain fade runs stops the fade: the cover stays up.
  hud->loading("");
  // The fade is about halfway here. Together with the 0.3 s below, 0.4 s pass, well over its 0.22
  // s, so a fade that kept running would have hidden the cover by then.
  run(0.1);
  hud->loading("Again");
  run(0.3);
  EXPECT_TRUE(hud->cover()->visible());
  EXPECT_FLOAT_EQ(hud->cover()->modulate().a, 1.0f);
}

TEST_F(WorldHudTest, ALongFrameAsTheCoverLiftsDoesNotUseUpItsFade) {
  enter("town");
  run(0.3);
  ASSERT_FALSE(hud->cover()->visible());
  // The cover up again, then lifted just before a long frame (as the last step of a map's build).
  hud->loading("…");
  frames(1);
  hud->loading("");
  // 800 ms are more than three times the length of the fade. Counted in full, they would end it
  // before a single frame had shown it, so the step must be taken as a much shorter one.
  clock.advance_ms(800);
  frames(1);
  EXPECT_TRUE(hud->cover()->visible()) << "the fade is still to be seen";
  EXPECT_GT(hud->cover()->modulate().a, 0.7f);
  EXPECT_FALSE(hud->covered()) << "lifting: the world is already shown";
  run(0.25);
  EXPECT_FALSE(hud->cover()->visible());
}

TEST_F(WorldHudTest, LongFramesAsTheIrisStartsStillShowItMoving) {
  enter("town");
  run(0.3);
  hud->set_paused(true, true);
  // One frame that takes 800 ms, longer than the wait before the iris and the fade of the cover.
  auto long_frame = [&] {
    clock.advance_ms(800);
    frames(1);
  };
  long_frame();  // the 0.18 s wait ends within it: the closing iris begins
  long_frame();
  // Mode 1 is the closing iris, 2 the opening one and 0 an iris at rest.
  EXPECT_EQ(hud->iris_mode(), 1);
  EXPECT_GT(hud->iris_radius(), 0) << "a frame shows the iris half closed";
  EXPECT_FALSE(hud->tp_covered());
  long_frame();
  EXPECT_TRUE(hud->tp_covered());

  hud->set_paused(false);
  float widest = 0;
  bool opening_seen = false;
  // The limit of six frames makes a cover that does not go away fail the check below instead of
  // looping for ever. The widest radius is kept because the iris is reset once it is open.
  for (int i = 0; i < 6 && hud->cover()->visible(); ++i) {
    long_frame();
    if (hud->iris_mode() == 2) {
      opening_seen = true;
      widest = std::max(widest, hud->iris_radius());
    }
  }
  EXPECT_TRUE(opening_seen);
  EXPECT_GT(widest, 250) << "a frame shows the iris well open before the cover goes";
  EXPECT_FALSE(hud->cover()->visible());
}

TEST_F(WorldHudTest, ATeleportClosesTheIrisShowsTheTitleAndOpensAtTheDestination) {
  enter("town");
  run(0.3);
  hud->set_paused(true, true);
  EXPECT_TRUE(hud->cover()->visible());
  EXPECT_EQ(hud->iris_mode(), 1);
  // During the wait the cover is up and the mode is already 1, but the radius stays 0; the
  // movement starts after 0.18 s, so it is visible at 0.3 s.
  EXPECT_FLOAT_EQ(hud->iris_radius(), 0);
  run(0.1);
  EXPECT_FLOAT_EQ(hud->iris_radius(), 0) << "the iris waits 0.18 s";
  run(0.2);
  EXPECT_GT(hud->iris_radius(), 0);
  EXPECT_FALSE(hud->tp_covered());
  // The next map's entry arrives while the iris still closes: shut at once, with the title.
  event("world_enter", testing_world::entry("field"));
  // Both checks come straight after the event with no frame between: the entry shuts the iris
  // itself instead of waiting for the animation, so the new map is not seen through the hole.
  EXPECT_TRUE(hud->tp_covered());
  EXPECT_EQ(hud->iris_mode(), 0);
  EXPECT_EQ(hud->cover_label()->text(), "THE FIELD");
  // The build's closing loading("") opens the iris.
  frames(12);
  run(0.2);
  EXPECT_EQ(hud->iris_mode(), 2);
  run(0.8);
  EXPECT_FALSE(hud->cover()->visible());
  EXPECT_EQ(hud->iris_mode(), 0);

  // A teleport inside one map: closes, then opens on resume, without a title.
  hud->set_paused(true, true);
  run(0.7);
  EXPECT_TRUE(hud->tp_covered());
  hud->set_paused(false);
  run(0.2);
  EXPECT_EQ(hud->iris_mode(), 2);
  // Within one map no new entry arrives, so the title from the last trip must not show up again.
  EXPECT_EQ(hud->cover_label()->modulate().a, 0.0f);
  // A new teleport while the iris opens raises the cover again at once.
  run(0.2);
  hud->set_paused(true, true);
  // 1 s is more than the rest of the opening needs, so an end step left over from it would have
  // fired by now.
  run(1.0);
  EXPECT_TRUE(hud->cover()->visible()) << "the earlier opening cannot hide the new cover";
  EXPECT_TRUE(hud->tp_covered());
}

TEST_F(WorldHudTest, ADungeonCardHoldsTheCoverThreeSecondsBeforeTheIrisOpens) {
  enter("town");
  run(0.3);
  DungeonLoad* card = hud->dungeon_load();
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->visible());
  // The sprite name has a blank in it on purpose; the check for the boss picture below depends on
  // that.
  const Json dungeon = {{"region", 2}, {"name", "Sunken Vault"}, {"sub", "Where the tide sleeps"},
                        {"level", 12}, {"boss", "Drowned King"}, {"sprite", "drowned king"}};
  hud->set_paused(true, true, false, dungeon);
  EXPECT_FALSE(card->active) << "the card waits for the iris to shut";
  run(0.7);
  ASSERT_TRUE(hud->tp_covered());
  EXPECT_TRUE(card->active);
  EXPECT_EQ(card->shown().name, "SUNKEN VAULT");
  EXPECT_EQ(hud->cover_label()->modulate().a, 0.0f) << "no area title over the card";
  EXPECT_FALSE(card->has_boss_picture()) << "an id with a blank asks for no picture";
  // The map comes in fast; the card still stays its 3 s.
  event("world_enter", testing_world::entry("field"));
  frames(12);
  // Resuming would normally open the iris. With a card on screen the request is kept until the
  // hold is over.
  hud->set_paused(false);
  run(1.5);
  EXPECT_TRUE(card->active);
  EXPECT_NE(hud->iris_mode(), 2) << "the iris stays shut while the card holds";
  EXPECT_TRUE(hud->cover()->visible());
  // The card came up somewhere within the first 0.7 s, so by the end of this stretch its 3 s have
  // passed. The iris then needs a further moment before it opens.
  run(1.2);
  EXPECT_FALSE(card->active);
  run(0.7);
  EXPECT_EQ(hud->iris_mode(), 2);
  run(1.0);
  EXPECT_FALSE(hud->cover()->visible());
  EXPECT_FALSE(card->visible());
  EXPECT_TRUE(hud->dungeon_card().empty());

  // A teleport without a card hides a card still fading at once, and a new teleport during the
  // hold cancels the old hold's opening.
  hud->set_paused(true, true, false, Json{{"kind", "delve"}, {"floor", 2}, {"floors", 3}});
  run(0.7);
  EXPECT_EQ(card->shown().kicker, "DESCENDING TO FLOOR 2");
  hud->set_paused(false);
  // Half a second is well inside the 3 s hold, so the opening is still pending when the next
  // teleport starts.
  run(0.5);
  hud->set_paused(true, true);
  EXPECT_FALSE(card->visible());
  // 3.5 s is longer than all that was left of the old hold, so an opening that had not been
  // cancelled would show here.
  run(3.5);
  EXPECT_TRUE(hud->cover()->visible()) << "the old hold must not open the new cover";
  EXPECT_TRUE(hud->tp_covered());
}

TEST_F(WorldHudTest, MotesFillTheCoverAndLeaveWithIt) {
  // The size is fixed first, so the exact count of 73 below does not hang on the fixture's
  // default.
  page->set_viewport_size({1280, 800});
  enter("town");
  hud->loading("Somewhere");
  frames(3);
  EXPECT_EQ(hud->motes().size(), 73u);
  run(3);
  EXPECT_LE(hud->motes().size(), 73u);
  // After 3 s one mote may be missing for a moment, but the number must not grow or run down. None
  // may drift more than 10 px above the top edge.
  EXPECT_GE(hud->motes().size(), 72u);
  for (const auto& m : hud->motes()) EXPECT_GT(m.p.y, -10);
  hud->loading("");
  // 0.4 s are enough for the cover to fade; the motes have to be cleared with it, or they would
  // stay on in a list nobody sees.
  run(0.4);
  EXPECT_TRUE(hud->motes().empty());
}

TEST_F(WorldHudTest, TheDeathScreenCountsDownToZeroAndNoFurther) {
  enter("field");
  event("world_down", Json{{"respawn_in", 2}});
  EXPECT_TRUE(hud->is_down);
  EXPECT_TRUE(hud->down_screen()->visible());
  EXPECT_EQ(hud->down_label()->text(), "Returning to the village… 2s");
  // 0.8 s are left and the label reads 1, so seconds are rounded up: 0 appears when the time is
  // really over.
  run(1.2);
  EXPECT_EQ(hud->down_label()->text(), "Returning to the village… 1s");
  // 3.2 s have passed against a wait of 2 s, and the label stays at 0 instead of going negative.
  // The screen itself stays until world_respawn arrives; the countdown alone does not close it.
  run(2);
  EXPECT_EQ(hud->down_label()->text(), "Returning to the village… 0s");
  event("world_respawn", Json{{"x", 100}, {"y", 120}, {"gold_lost", 40}});
  EXPECT_FALSE(hud->is_down);
  EXPECT_FALSE(hud->down_screen()->visible());
}

}  // namespace
}  // namespace nadrel
