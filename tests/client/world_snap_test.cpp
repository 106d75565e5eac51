// Snapshots on the world screen: the server clock estimate, the hour and its light, the entities a
// snapshot makes, updates and removes, and the one-shot events it carries.
#include "tests/client/world_screen_fixture.h"

#include "client/world/sound/sfx.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/interp_buffer.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/vfx.h"

#include "engine/core/env.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_world::WorldFixture;

// Drives the screen through _on_snap and _event directly, so a snapshot takes effect without the
// socket and without a frame. What happens in the frame step, such as freeing a removed node,
// needs frames() afterwards. Entities are looked up in world->ents by id.
class WorldSnap : public WorldFixture {
 protected:
  // The hand-stepped clock in seconds. The server clock estimate is this plus an offset, so a "t"
  // of now_s() + 10 stands for an offset of 10.
  double now_s() const { return double(clock.monotonic_ms()) / 1000.0; }
  void snap(const Json& s) { world->_on_snap(s); }
  // Null both for an unknown id and for an entity of another kind, so tests assert the pointer
  // before they use it.
  CharEnt* char_of(const std::string& id) {
    auto it = world->ents.find(id);
    return it == world->ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
  }
  MobEnt* mob_of(const std::string& id) {
    auto it = world->ents.find(id);
    return it == world->ents.end() ? nullptr : dynamic_cast<MobEnt*>(it->second.get());
  }
  static Json row(const std::string& id, double x, double y, const Json& more = Json::object()) {
    Json r{{"id", id}, {"x", x}, {"y", y}};
    for (auto it = more.begin(); it != more.end(); ++it) r[it.key()] = it.value();
    return r;
  }
};

TEST(InterpBuffer, KeepsRisingTimesAndInterpolatesWithoutExtrapolating) {
  InterpBuffer b;
  EXPECT_FALSE(b.at(1.0, 0.12));
  b.push(1.0, {0, 0});
  b.push(1.0, {50, 50});  // not later: dropped
  b.push(0.5, {50, 50});
  b.push(2.0, {100, 0});
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(*b.at(0.5, 0.12), (engine::Vec2{0, 0}));     // before the oldest
  // 1.62 less the delay of 0.12 is 1.5, midway between the samples at 1 and 2.
  EXPECT_EQ(*b.at(1.62, 0.12), (engine::Vec2{50, 0}));   // halfway
  EXPECT_EQ(*b.at(9.0, 0.12), (engine::Vec2{100, 0}));   // past the newest
  EXPECT_EQ(*b.newest(), (engine::Vec2{100, 0}));
  for (int i = 0; i < 30; ++i) b.push(3.0 + i, {float(i), 0});
  EXPECT_EQ(b.size(), InterpBuffer::CAPACITY);
  // 32 samples were taken, at the times 1 to 32, and the newest 20 stay, so the oldest left is
  // from 13.
  EXPECT_DOUBLE_EQ(b.time(0), 13.0);
  // NaN compares false with any time, so a check that drops what is "not later" can let it through
  // unless it is written to refuse NaN. Once in, it would spoil the rising order of the times.
  b.push(std::nan(""), {1, 1});
  EXPECT_EQ(b.size(), InterpBuffer::CAPACITY);
}

TEST_F(WorldSnap, ClockTakesLargerOffsetsAtOnceAndBlendsSmallerOnes) {
  // A snapshot while no map is active sets nothing.
  snap({{"t", now_s() + 50.0}});
  EXPECT_FALSE(world->srv_off_set());
  EXPECT_NEAR(world->server_now(), 1'700'000'000.0, 1000.0);  // wall clock before the first snapshot
  enter("town");
  // 10.0 is the first and is taken as it is, 10.2 is larger and replaces it at once, 9.0 is
  // smaller and pulls the estimate down by 2 % of the gap: 10.2 - 0.02 * 1.2 = 10.176. A snapshot
  // that arrives late makes its offset too small, so the largest is nearest to the truth and
  // smaller ones may move it just slightly.
  for (double off : {10.0, 10.2, 9.0}) snap({{"t", now_s() + off}});
  EXPECT_TRUE(world->srv_off_set());
  EXPECT_NEAR(world->srv_off(), 10.176, 1e-9);
  EXPECT_NEAR(world->server_now(), now_s() + 10.176, 1e-9);
}

TEST_F(WorldSnap, DayLightByHour) {
  struct Row {
    double h, night, warm;
    const char* phase;
  };
  // The night values fit smooth ramps, 3t² - 2t³, down from 4.5 to 7.0 and up from 18.0 to 21.0.
  // At 6.2 there are 0.8 of 2.5 hours left, so t = 0.32, which gives 0.3072 - 0.0655 = 0.2417; at
  // 18.8 t is 0.8 / 3 and gives 0.1754.
  const Row rows[] = {{0.0, 1.0, 0.0, "Night"},  {4.5, 1.0, 0.0, "Dawn"},  {5.75, 0.5, 0.65384615, "Dawn"},
                      {6.2, 0.241664, 1.0, "Dawn"}, {7.0, 0.0, 0.38461538, "Dawn"}, {7.5, 0.0, 0.0, "Day"},
                      {12.0, 0.0, 0.0, "Day"},  {17.5, 0.0, 0.23529412, "Dusk"}, {18.8, 0.17540741, 1.0, "Dusk"},
                      {19.5, 0.5, 0.58823529, "Dusk"}, {21.0, 1.0, 0.0, "Night"}, {23.9, 1.0, 0.0, "Night"}};
  for (const auto& r : rows) {
    const DayLight d = WorldScreen::day_light(r.h);
    EXPECT_NEAR(d.night, r.night, 1e-6) << r.h;
    EXPECT_NEAR(d.warm, r.warm, 1e-6) << r.h;
    EXPECT_EQ(d.phase, r.phase) << r.h;
  }
}

TEST_F(WorldSnap, HourFollowsTheServerClockUnlessFixed) {
  enter("town", {{"time_offset", 300}});
  // Being the first snapshot, it sets the offset whole, and the server clock reads 24300. The
  // map's time_offset brings it to 24600, which is ten days of 2400 s and 600 s more.
  snap({{"t", 2400.0 * 10 + 300.0}});
  EXPECT_NEAR(world->world_hour(), 6.0, 1e-6);  // (300 + 300) / 2400 of a day
  engine::env_override("NADREL_HOUR", "13.5");
  EXPECT_DOUBLE_EQ(world->world_hour(), 13.5);
  engine::env_override("NADREL_HOUR", "later");
  EXPECT_NEAR(world->world_hour(), 6.0, 1e-6);
}

TEST_F(WorldSnap, EntitiesLiveFromTheirFirstRowToTheFirstSnapshotWithoutThem) {
  // Looks and monster statics sent while the map loads are kept.
  snap({{"p", Json::array({row("q", 1, 1, {{"look", {{"body", "dark"}}}})})},
        {"m", Json::array({row("m9", 1, 1, {{"n", "Rat"}, {"lv", 3}})})}});
  // No map is active yet, so the look and the monster's fixed data are merely noted. Later rows
  // need not repeat them, so losing one here would leave the entity without it.
  EXPECT_EQ(world->looks["q"], (Json{{"body", "dark"}}));
  enter("town");
  EXPECT_EQ(world->looks["q"], (Json{{"body", "dark"}}));  // looks live for the run
  EXPECT_FALSE(world->mob_static.count("m9"));            // statics for one map

  const double t = now_s();
  snap({{"t", t}, {"p", Json::array({row("q", 200, 120, {{"n", "Quill"}})})},
        {"c", Json::array({row("c1", 220, 140)})},
        {"m", Json::array({row("m1", 300, 200, {{"n", "Wolf"}, {"lv", 4}, {"mhp", 40}, {"hp", 30}})})}});
  CharEnt* q = char_of("q");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->kind, "p");
  EXPECT_EQ(q->position(), (engine::Vec2{200, 120}));  // new: placed at once
  // The row carried no look: this is the one noted before entry.
  EXPECT_EQ(q->look, (Json{{"body", "dark"}}));
  EXPECT_TRUE(q->bar()->visible());
  ASSERT_TRUE(char_of("c1"));
  EXPECT_EQ(char_of("c1")->kind, "c");
  MobEnt* m = mob_of("m1");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->mob_name, "Wolf");
  EXPECT_EQ(m->lv, 4);
  EXPECT_DOUBLE_EQ(m->mhp, 40.0);
  EXPECT_DOUBLE_EQ(m->hp, 30.0);
  EXPECT_EQ(m->sprite_id, "001_1");
  EXPECT_EQ(m->label()->text(), "Lv4 Wolf");

  // The next row moves it between samples; the one after omits it.
  snap({{"t", t + 0.1}, {"p", Json::array({row("q", 210, 120)})}, {"c", Json::array({row("c1", 220, 140)})},
        {"m", Json::array({row("m1", 300, 200)})}});
  // The first row's place went into the buffer too, so the second makes it two and there is
  // something to move between.
  EXPECT_EQ(q->sample_count(), 2u);
  EXPECT_EQ(mob_of("m1"), m);
  snap({{"t", t + 0.2}, {"c", Json::array({row("c1", 220, 140)})}});
  EXPECT_FALSE(world->ents.count("q"));
  EXPECT_FALSE(world->ents.count("m1"));
  EXPECT_TRUE(world->ents.count("c1"));
  EXPECT_TRUE(world->ents.count("p1"));  // the hero is never removed
  // The entity leaves world->ents at once, but its node is not freed before the next frame. That
  // is why q may still be put in a weak reference here.
  engine::Weak<CharEnt> gone(q);
  frames(1);
  EXPECT_FALSE(gone.get());
}

TEST_F(WorldSnap, TheHeroKeepsItsPredictedPlace) {
  enter("town");
  CharEnt* hero = char_of("p1");
  ASSERT_TRUE(hero);
  const engine::Vec2 at = hero->position();
  // The row gives the hero another place and facing. The client moves its own hero and takes the
  // name from the row but not the movement, or a delayed row would throw the player back.
  snap({{"t", now_s()},
        {"p", Json::array({row("p1", 999, 999, {{"f", "north"}, {"m", 1}, {"sp", 1}, {"n", "Me"}, {"ti", "Hero"}})})}});
  EXPECT_EQ(hero->position(), at);
  EXPECT_EQ(hero->sample_count(), 0u);
  EXPECT_DOUBLE_EQ(world->me->x, 100.0);
  EXPECT_FALSE(hero->sprinting);
  EXPECT_EQ(hero->facing, "east");
  EXPECT_EQ(hero->name_label()->text(), "Me");
  world->_interp_all(world->server_now() + 5.0);
  EXPECT_EQ(hero->position(), at);
}

TEST_F(WorldSnap, NameColoursAndHiddenTitles) {
  enter("town");
  auto* settings = Settings::inst();
  settings->set_value("hide_titles", true);
  // "dl" turns a name red for players and for other characters alike. The titles differ by whose
  // they are: q's follows the setting, the hero's does not.
  snap({{"t", now_s()},
        {"p", Json::array({row("q", 200, 120, {{"n", "Quill"}, {"ti", "Knight"}, {"gn", "Owls"}}),
                           row("p1", 1, 1, {{"n", "Me"}, {"ti", "Hero"}}),
                           row("r", 10, 10, {{"n", "Red"}, {"dl", 1}})})},
        {"c", Json::array({row("c1", 220, 140, {{"n", "Guard"}, {"ti", "Watch"}}),
                           row("c2", 220, 140, {{"n", "Rogue"}, {"dl", 1}})})}});
  auto col = [this](const std::string& id) { return char_of(id)->name_label()->theme_color("font_color"); };
  EXPECT_EQ(col("q"), engine::Color::hex("#fbf5e6"));
  EXPECT_EQ(col("c1"), engine::Color::hex("#c9d7ec"));
  EXPECT_EQ(col("c2"), engine::Color::hex("#ff7a6a"));
  EXPECT_EQ(col("r"), engine::Color::hex("#ff7a6a"));
  // A label that was never made and one that is hidden both read as empty, since either way the
  // player sees nothing.
  auto title = [this](const std::string& id) {
    auto* l = char_of(id)->title_label();
    return l && l->visible() ? l->text() : std::string();
  };
  auto guild = [this](const std::string& id) {
    auto* l = char_of(id)->guild_label();
    return l && l->visible() ? l->text() : std::string();
  };
  EXPECT_EQ(title("q"), "");
  EXPECT_EQ(guild("q"), "\u00abOwls\u00bb");
  EXPECT_EQ(title("p1"), "Hero");  // the local player always shows its title
  EXPECT_EQ(title("c1"), "");      // other characters never do
  settings->set_value("hide_titles", false);
  snap({{"t", now_s() + 1}, {"p", Json::array({row("q", 200, 120, {{"n", "Quill"}, {"ti", "Knight"}})})}});
  EXPECT_EQ(title("q"), "Knight");
}

// Rows that change nothing leave a character as it is; every change still arrives, in any later
// row: a new look, gear, a name, the red name, the step into a safe zone, and a look someone
// else put on the entity meanwhile is replaced by the row's again.
TEST_F(WorldSnap, LaterRowsStillChangeLooksAndNamesOfKnownCharacters) {
  // The safe zone spans x 300 to 400, and the rows below walk q through it from 100 to 430 at y
  // 50, which is inside its height.
  enter("town", Json{{"zones", Json::array({{{"k", "safe"}, {"x", 300}, {"y", 0}, {"w", 100}, {"h", 100}}})}});
  const Json sword{{"body", "male"}, {"weapon", "sword"}};
  double t = now_s();
  // t grows by 0.1 s within the call, so each row is later than the last and none is dropped by
  // the position buffer as a repeat.
  auto step = [&](const Json& r) { snap({{"t", t += 0.1}, {"p", Json::array({r})}}); };
  step(row("q", 100, 50, {{"n", "Quill"}, {"look", sword}}));
  CharEnt* q = char_of("q");
  ASSERT_TRUE(q);
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "sword");
  step(row("q", 110, 50, {{"n", "Quill"}}));
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "sword");
  EXPECT_EQ(q->name_label()->text(), "Quill");

  step(row("q", 120, 50, {{"n", "Quinn"}}));
  EXPECT_EQ(q->name_label()->text(), "Quinn");
  step(row("q", 130, 50, {{"n", "Quinn"}, {"dl", 1}}));
  EXPECT_EQ(q->name_label()->theme_color("font_color"), engine::Color::hex("#ff7a6a"));
  // A missing "dl" means no, unlike a missing "look" or "eq", which means unchanged. Treating them
  // alike would leave a name red for good or strip a character between rows.
  step(row("q", 140, 50, {{"n", "Quinn"}}));
  EXPECT_EQ(q->name_label()->theme_color("font_color"), engine::Color::hex("#fbf5e6"));

  step(row("q", 150, 50, {{"n", "Quinn"}, {"look", {{"body", "male"}, {"weapon", "axe"}}}}));
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "axe");
  // Gear in "eq" lies over the look and stays on in later rows that leave it out: the walk through
  // the zone below still has the bow.
  step(row("q", 160, 50, {{"n", "Quinn"}, {"eq", {{"weapon", "bow"}}}}));
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "bow");
  // The same overlay comes with the next rows; a new look under it still shows, overlaid.
  step(row("q", 165, 50, {{"n", "Quinn"}, {"eq", {{"weapon", "bow"}}}}));
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "bow");
  step(row("q", 170, 50, {{"n", "Quinn"}, {"look", {{"body", "female"}, {"weapon", "axe"}}}, {"eq", {{"weapon", "bow"}}}}));
  EXPECT_EQ(engine::jstr(q->look, "body"), "female");
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "bow");
  // Into the safe zone the weapon goes on the back, and out again into the hand.
  step(row("q", 320, 50, {{"n", "Quinn"}}));
  EXPECT_EQ(engine::jstr(q->look, "back"), "bow");
  EXPECT_TRUE(q->look["weapon"].is_null());
  step(row("q", 420, 50, {{"n", "Quinn"}}));
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "bow");

  // The row repeats what is already known, so comparing it with the previous row would find
  // nothing to do. The look the entity wears has to be part of the comparison for the bow to
  // return.
  q->set_look(Json{{"body", "male"}, {"weapon", "pickaxe"}});
  step(row("q", 430, 50, {{"n", "Quinn"}}));
  EXPECT_EQ(engine::jstr(q->look, "weapon"), "bow");
}

// The town watch: each change of side of the safe zone prints a line and asks for the next 16
// drawn frames, counted on through a map change; without a folder nothing is saved.
TEST_F(WorldSnap, TownWatchSavesSixteenFramesOnEachChange) {
  // The save hook is static and holds a reference to this local vector, so it is taken out again
  // at the end of the test, before the vector goes away.
  std::vector<std::string> saved;
  WorldScreen::save_screen = [&](const std::string& path) {
    saved.push_back(path);
    return true;
  };
  engine::env_override("NADREL_DEBUG_TOWN", "1");
  engine::env_override("NADREL_SHOTS", "/shots");
  const Json zone = Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 200}, {"h", 200}}});
  enter("town", Json{{"zones", zone}});
  // The hero stands at (100, 120), inside the zone. The first snapshot has no earlier side to
  // compare with and counts as a change.
  snap({{"t", now_s()}});
  EXPECT_TRUE(logged("[town] in t="));
  frames(5);
  snap({{"t", now_s()}});  // no change: no new line, the count goes on
  // Entering runs 13 frames on top of the 5 before, so the 16 are reached during the load of the
  // field. The 20 frames after it show that the count stops there.
  enter("field");           // the frames of the load count too
  frames(20);
  ASSERT_EQ(saved.size(), 16u);
  EXPECT_EQ(saved.front(), "/shots/town_in_00.png");
  EXPECT_EQ(saved.back(), "/shots/town_in_15.png");
  world->me->x = 500;  // the field has no safe zone: out
  snap({{"t", now_s()}});
  EXPECT_TRUE(logged("[town] out t="));
  frames(30);
  ASSERT_EQ(saved.size(), 32u);
  EXPECT_EQ(saved.back(), "/shots/town_out_15.png");
  engine::env_override("NADREL_SHOTS", std::nullopt);
  world->me->x = 100;
  enter("town", Json{{"zones", zone}});
  snap({{"t", now_s()}});
  frames(20);
  EXPECT_EQ(saved.size(), 32u);
  WorldScreen::save_screen = nullptr;
}

TEST_F(WorldSnap, MonstersSpawnOnlyWhenNewAfterEntry) {
  enter("town");
  // For a while after entry "nw" is not heeded, as those monsters may have been there all along:
  // at 2.5 s it is ignored, at 3 s it counts.
  clock.advance_ms(2300);  // about 2.5 s after the layers were built
  snap({{"t", now_s()}, {"m", Json::array({row("a", 1, 1, {{"nw", 1}})})}});
  ASSERT_TRUE(mob_of("a"));
  EXPECT_FALSE(mob_of("a")->fresh);
  clock.advance_ms(500);  // 3 s
  snap({{"t", now_s()}, {"m", Json::array({row("a", 1, 1, {{"nw", 1}}), row("b", 1, 1, {{"nw", 1}}),
                                           row("c", 1, 1)})}});
  EXPECT_FALSE(mob_of("a")->fresh);
  EXPECT_TRUE(mob_of("b")->fresh);
  EXPECT_FALSE(mob_of("c")->fresh);
}

TEST_F(WorldSnap, ADeadMonsterIsNotBroughtBackByALaterRow) {
  // A humanoid, so its death plays out (a monster with no body yet would go at once).
  MobEnt::tables["MOB_LOOKS"] = {{"bandit", {{"body", "male"}}}};
  enter("town");
  snap({{"t", now_s()}, {"m", Json::array({row("m1", 150, 120, {{"n", "Wolf"}, {"s", "bandit"}})})}});
  MobEnt* m = mob_of("m1");
  ASSERT_TRUE(m);
  engine::Weak<MobEnt> weak(m);
  // The row and the death come in one snapshot. The monster leaves world->ents at once, but its
  // node lives on to play the death, which is why m can still be read.
  snap({{"t", now_s() + 0.1}, {"m", Json::array({row("m1", 150, 120)})}, {"ev", Json::array({{{"t", "die"}, {"id", "m1"}}})}});
  EXPECT_TRUE(m->dying);
  EXPECT_FALSE(world->ents.count("m1"));
  // The server still sends its row for a moment: nothing comes back.
  snap({{"t", now_s() + 0.2}, {"m", Json::array({row("m1", 160, 120, {{"hp", 5}})})}});
  EXPECT_FALSE(world->ents.count("m1"));
  snap({{"t", now_s() + 0.3}});
  frames(2);
  ASSERT_TRUE(weak.get());  // it finishes its death on its own
  EXPECT_TRUE(weak.get()->dying);
  // After 1.3 s the body is gone. The id is barred while the dying node exists; barring it for
  // longer would hide a new monster that gets the same id.
  clock.advance_ms(1300);
  frames(3);
  EXPECT_FALSE(weak.get());
  // Once it is gone a row of that id is a new monster.
  snap({{"t", now_s() + 0.4}, {"m", Json::array({row("m1", 160, 120)})}});
  ASSERT_TRUE(mob_of("m1"));
  EXPECT_FALSE(mob_of("m1")->dying);
}

TEST_F(WorldSnap, EventKindsAsRecordedCalls) {
  enter("town");  // the hero p1 stands at (100, 120)
  world->self_state = Json{{"party", Json::array({{{"n", "Ada"}}})}};
  auto make = [&] {
    snap({{"t", now_s()},
          {"p", Json::array({row("q", 200, 120, {{"look", {{"weapon", "bow"}}}})})},
          {"m", Json::array({row("m1", 150, 120, {{"n", "Wolf"}}), row("b1", 300, 120, {{"n", "Gorzak"}, {"bo", 1}})})}});
  };
  make();
  // Each of `lines` must turn up exactly once, with others allowed beside them; `sounds` must
  // match in full and in order; `shake` is the exact value the event leaves.
  struct Row {
    Json ev;
    std::vector<std::string> lines;
    std::vector<std::string> sounds;
    double shake;
  };
  // The events run in this order on the same entities, so the two deaths stand last; moved up,
  // they would take m1 and b1 from the rows that need them. In the booms the rings fit 1.15 and
  // 0.6 times the radius: "r" 40 gives 46 and 24, and without "r" a radius of 60 gives 69 and 36.
  // The shake falls with the distance from the hero: 0.22 at 300 away, nothing at 4900.
  const std::vector<Row> rows = {
      {{{"t", "hit"}, {"id", "m1"}, {"a", 12}, {"c", 1}, {"ally", 0}},
       {"float 12 #ffd76a -66 18 big", "proj_hit a"}, {"impact crit"}, 0.1},
      {{{"t", "hit"}, {"id", "m1"}, {"a", 4}, {"ally", 0}}, {"float 4 #fbf5e6 -66 14", "proj_hit a"}, {"impact"}, 0},
      {{{"t", "hit"}, {"id", "q"}, {"a", 5}}, {"float 5 #ff8a7a -70 0"}, {"hurt"}, 0},
      {{{"t", "hit"}, {"id", "p1"}, {"a", 6}}, {"float 6 #ff8a7a -70 0", "hud.hurt_flash"}, {"hurt"}, 0},
      {{{"t", "hit"}, {"id", "m1"}, {"a", 3}, {"dot", "poison"}}, {"float 3 #9be36b -66 0", "particles"}, {}, 0},
      {{{"t", "hit"}, {"id", "q"}, {"a", 2}, {"dot", "burn"}}, {"float 2 #ff9c40 -70 0", "particles"}, {}, 0},
      {{{"t", "hit"}, {"id", "b1"}, {"a", 7}, {"ally", 0}}, {"float 7 #fbf5e6 -105 14", "proj_hit b"}, {"impact"}, 0},
      {{{"t", "hit"}, {"id", "nobody"}, {"a", 7}}, {}, {}, 0},
      {{{"t", "heal"}, {"id", "q"}, {"a", 9}}, {"float +9 #8ee89a -70 10", "particles"}, {"heal"}, 0},
      {{{"t", "heal"}, {"id", "m1"}, {"a", 9}}, {"float +9 #8ee89a -48 10"}, {"heal"}, 0},
      {{{"t", "cast"}, {"id", "q"}, {"n", "Mend"}, {"e", "heal_light"}, {"x", 100}, {"y", 120}},
       {"ring 200,110 #8ee89a 26 0.7", "float Mend #f0c46a -80 8"}, {"cast heal_light"}, 0},
      {{{"t", "cast"}, {"id", "m1"}, {"n", "Bite"}, {"e", "fire"}}, {"ring 150,110 #f0c46a 26 0.7", "float Bite #f0c46a -80 8"}, {}, 0},
      {{{"t", "aoe"}, {"x", 10}, {"y", 20}}, {"ring 10,20 #e0673a 96 0.5"}, {}, 0},
      {{{"t", "swing"}, {"id", "m1"}, {"k", "melee"}, {"f", "west"}}, {"slash 150,98 west #e0673a"}, {}, 0},
      {{{"t", "swing"}, {"id", "q"}, {"k", "melee"}}, {"slash 200,98 south #f5e2b3"}, {"swing melee bow"}, 0},
      {{{"t", "lvl"}, {"id", "p1"}, {"lv", 5}}, {"float LEVEL UP! #ffd76a -84 12", "particles", "hud.level_banner 5 Ada"}, {"level_up"}, 0.16},
      {{{"t", "st"}, {"id", "m1"}, {"s", "slow"}}, {"float SLOW #b8f0a0 -58 8"}, {}, 0},
      {{{"t", "st"}, {"id", "q"}, {"s", "Rooted"}}, {"float ROOTED #b8f0a0 -80 8"}, {}, 0},
      {{{"t", "enrage"}, {"id", "b1"}}, {"float ENRAGED! #ff4a2a -180 16"}, {}, 0},
      {{{"t", "tele"}, {"id", "b1"}, {"k", "leap"}}, {"hud.telegraph leap"}, {}, 0},
      {{{"t", "boom"}, {"id", "b1"}, {"k", "slam"}, {"r", 40}, {"spots", Json::array({Json::array({100, 130}), Json::array({900, 900})})}},
       {"dust 100,130 #ff5a2a 46 0.9", "dust 100,130 #ffd08a 24 0.7", "dust 900,900 #ff5a2a 46 0.9"}, {"boom big"}, 0.38},
      {{{"t", "boom"}, {"spots", Json::array({Json::array({400, 120})})}}, {"dust 400,120 #ff5a2a 69 0.9"}, {"boom"}, 0.22},
      {{{"t", "boom"}, {"spots", Json::array({Json::array({5000, 120})})}}, {"dust 5000,120 #ffd08a 36 0.7"}, {"boom"}, 0},
      {{{"t", "gth"}, {"id", "p1"}, {"d", 3}, {"k", "ore"}, {"nx", 5}, {"ny", 5}}, {"hud.gather_bar 3 ore {}"}, {}, 0},
      {{{"t", "gthx"}, {"id", "p1"}}, {"hud.gather_bar 0  null"}, {}, 0},
      {{{"t", "bsay"}, {"id", "b1"}}, {"hud.boss_say b1"}, {}, 0},
      {{{"t", "die"}, {"id", "m1"}}, {"particles 10"}, {"death"}, 0.07},
      {{{"t", "die"}, {"id", "b1"}}, {}, {"boom big"}, 0},
  };
  for (const auto& r : rows) {
    StandInLog::clear();
    Dust::shake = 0;
    const std::size_t before = world->sfx->played().size();
    Vfx* vfx = world->vfx;
    ASSERT_TRUE(vfx);
    // A projectile at each monster's hit height: a hit takes the one at its monster.
    vfx->projectiles(Json::array({{{"id", "a"}, {"x", 150}, {"y", 96}}, {{"id", "b"}, {"x", 300}, {"y", 60}}}));
    vfx->update(1.0);
    // The counts are read after the update and right before the event, so entries beyond them are
    // what this event added.
    const std::size_t parts = vfx->particles().size();
    const std::size_t rings = vfx->rings().size(), slashes = vfx->slashes().size();
    const std::size_t dusts = Dust::inst() ? Dust::inst()->rings().size() : 0;
    world->_event(r.ev);
    // What the effect layers were given, in the table's words.
    std::vector<std::string> got = StandInLog::lines();
    for (const char* id : {"a", "b"}) {
      if (!vfx->projs.count(id)) got.push_back(std::string("proj_hit ") + id);
    }
    // Two entries for one fact: a row can ask for some particles or, as the death of m1 does, for
    // exactly 10.
    if (vfx->particles().size() > parts) {
      got.push_back("particles");
      got.push_back("particles " + std::to_string(vfx->particles().size() - parts));
    }
    auto pt = [](engine::Vec2 p) { return std::to_string(int(std::lround(p.x))) + "," + std::to_string(int(std::lround(p.y))); };
    auto hex = [](engine::Color c) {
      char b[16];
      // Colour parts are clamped before scaling, so a value above 1 gives ff and not three digits:
      // 1.2 would become 306, which is 132 in hex.
      auto by = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
      std::snprintf(b, sizeof b, "#%02x%02x%02x", by(c.r), by(c.g), by(c.b));
      return std::string(b);
    };
    auto num = [](double v) {
      char b[32];
      std::snprintf(b, sizeof b, "%g", v);
      return std::string(b);
    };
    for (std::size_t i = rings; i < vfx->rings().size(); ++i) {
      const auto& g = vfx->rings()[i];
      got.push_back("ring " + pt(g.c) + " " + hex(g.col) + " " + num(g.r) + " " + num(std::round(g.a * 10) / 10));
    }
    for (std::size_t i = slashes; i < vfx->slashes().size(); ++i) {
      const auto& g = vfx->slashes()[i];
      got.push_back("slash " + pt(g.p) + " " + g.facing + " " + hex(g.col));
    }
    for (std::size_t i = dusts; Dust::inst() && i < Dust::inst()->rings().size(); ++i) {
      const auto& g = Dust::inst()->rings()[i];
      got.push_back("dust " + pt(g.at) + " " + hex(g.col) + " " + num(std::round(g.r)) + " " + num(std::round(g.a * 10) / 10));
    }
    for (const auto& l : r.lines)
      EXPECT_EQ(std::count(got.begin(), got.end(), l), 1) << engine::json_dump(r.ev) << " lacks " << l;
    // With no lines expected the loop above checks nothing, so at least no floating text may have
    // appeared.
    if (r.lines.empty()) EXPECT_TRUE(StandInLog::with_prefix("float").empty()) << engine::json_dump(r.ev);
    const auto& played = world->sfx->played();
    std::vector<std::string> sounds(played.begin() + std::ptrdiff_t(std::min(before, played.size())), played.end());
    EXPECT_EQ(sounds, r.sounds) << engine::json_dump(r.ev);
    EXPECT_DOUBLE_EQ(Dust::shake, r.shake) << engine::json_dump(r.ev);
  }
  CharEnt* q = char_of("q");
  EXPECT_EQ(q->facing, "west");  // it faced the point it cast at
  EXPECT_DOUBLE_EQ(q->flash, 1.0);
  EXPECT_FALSE(world->ents.count("m1"));
  EXPECT_FALSE(world->ents.count("b1"));

  // Gathering swings, "plot" work and their end.
  world->_event({{"t", "gth"}, {"id", "q"}, {"d", 2}, {"nx", 210}});
  ASSERT_TRUE(q->gather);
  // The event leaves out "k" and "ny": the kind falls back to ore, and y to the character's own
  // 120.
  EXPECT_EQ(q->gather->k, "ore");
  EXPECT_DOUBLE_EQ(q->gather->x, 210.0);
  EXPECT_DOUBLE_EQ(q->gather->y, 120.0);
  EXPECT_NEAR(q->gather->until, now_s() + 2.0, 1e-9);
  world->_event({{"t", "gthd"}, {"id", "q"}});
  EXPECT_FALSE(q->gather);
  // "x" and "y" are tiles here, and the work is aimed at the middle of one: 2 * 32 + 16 = 80 and 3
  // * 32 + 16 = 112.
  world->_event({{"t", "plot"}, {"id", "q"}, {"a", "chop"}, {"x", 2}, {"y", 3}});
  ASSERT_TRUE(q->gather);
  EXPECT_EQ(q->gather->k, "tree");
  EXPECT_DOUBLE_EQ(q->gather->x, 80.0);
  EXPECT_DOUBLE_EQ(q->gather->y, 112.0);
  // Ports and leaving.
  world->_event({{"t", "port"}, {"id", "q"}, {"x", 400}});
  EXPECT_EQ(q->position(), (engine::Vec2{400, 120}));
  // The samples have to go with a port, or the next interpolation would put the character back on
  // its old path. A missing "y" keeps the character's own.
  EXPECT_EQ(q->sample_count(), 0u);
  world->_event({{"t", "leave"}, {"id", "q"}});
  EXPECT_FALSE(world->ents.count("q"));
  world->_event({{"t", "leave"}, {"id", "p1"}});
  EXPECT_TRUE(world->ents.count("p1"));
}

TEST_F(WorldSnap, ChampionDeathsBurstLargerAndTheCastFallbackNeedsAnEntity) {
  enter("town");
  snap({{"t", now_s()}, {"m", Json::array({row("m1", 120, 120, {{"n", "Wolf"}, {"ch", "Savage"}, {"lv", 2}})})}});
  MobEnt* m = mob_of("m1");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->champion, "Savage");
  EXPECT_EQ(m->label()->text(), "\u2605 Lv2 Savage Wolf");
  StandInLog::clear();
  Dust::shake = 0;
  Vfx* vfx = world->vfx;
  ASSERT_TRUE(vfx);
  world->_event({{"t", "die"}, {"id", "m1"}});
  EXPECT_EQ(vfx->particles().size(), 24u);  // 14 sparks and 10 rising stars
  int flashes = 0, ground_shocks = 0;
  for (const auto& sp : vfx->sprites()) {
    if (sp->tex == VfxTex::soft && sp->pos == engine::Vec2{120, 104}) ++flashes;
    if (sp->tex == VfxTex::ring && sp->ground && sp->pos == engine::Vec2{120, 116}) ++ground_shocks;
  }
  EXPECT_EQ(flashes, 2);  // the glow and its white core
  EXPECT_EQ(ground_shocks, 1);
  EXPECT_EQ(vfx->lights.size(), 1u);
  EXPECT_DOUBLE_EQ(Dust::shake, 0.22);
  EXPECT_EQ(world->sfx->played().back(), "champion_down");
  StandInLog::clear();
  world->_event({{"t", "cast"}, {"id", "ghost"}, {"n", "Bolt"}});
  EXPECT_TRUE(vfx->rings().empty());
  EXPECT_TRUE(StandInLog::with_prefix("float").empty());
}

TEST_F(WorldSnap, ShrineBeamsWaitAfterACeremony) {
  Json doors = Json::array({{{"k", "shrine"}, {"x", 200}, {"y", 200}}});
  enter("town", {{"doors", doors}});
  ASSERT_TRUE(world->shrine);
  auto beams = [] { return StandInLog::with_prefix("ShrineFx.beam").size(); };
  StandInLog::clear();
  world->_event({{"t", "shrine"}, {"r", 2}});
  EXPECT_TRUE(StandInLog::count("ShrineFx.beam #9fdcff"));  // no ceremony yet: nothing held back
  // The ceremony of a restored shard holds beams back for about 4 s: none at 3.9, one at 4.1. A
  // whole shard holds them for about 8 s, tried at 7.9 and 8.1.
  event("shard_restore", {{"region", 1}});
  StandInLog::clear();
  clock.advance_ms(3900);
  world->_event({{"t", "shrine"}, {"r", 1}});
  EXPECT_EQ(beams(), 0u);
  clock.advance_ms(200);  // 4.1 s
  world->_event({{"t", "shrine"}, {"r", 99}});
  EXPECT_TRUE(StandInLog::count("ShrineFx.beam #fff6e0"));
  event("shard_whole");
  StandInLog::clear();
  clock.advance_ms(7900);
  world->_event({{"t", "shrine"}});
  world->_event({{"t", "shrine_whole"}});
  EXPECT_EQ(beams(), 0u);
  EXPECT_EQ(StandInLog::with_prefix("ShrineFx.whole_ceremony").size(), 0u);
  clock.advance_ms(200);  // 8.1 s
  world->_event({{"t", "shrine"}});
  world->_event({{"t", "shrine_whole"}});
  // One, not two: the beam held back before is dropped and not made up for later.
  EXPECT_EQ(beams(), 1u);
  EXPECT_EQ(StandInLog::with_prefix("ShrineFx.whole_ceremony").size(), 1u);
}

TEST_F(WorldSnap, PlayersStandBetweenTheirSamplesEachFrame) {
  enter("town");
  const double t = now_s() + 100.0;
  snap({{"t", t}, {"p", Json::array({row("q", 200, 120)})}});
  snap({{"t", t + 0.1}, {"p", Json::array({row("q", 300, 120)})}});
  CharEnt* q = char_of("q");
  // With the display delay of 0.12 s, t + 0.17 shows the moment t + 0.05, halfway through the 0.1
  // s between the samples.
  world->_interp_all(t + 0.17);  // 0.05 s after the first sample
  EXPECT_NEAR(q->position().x, 250.0f, 0.01f);
  // The second sample set the offset to 100.1, so 50 ms on the server clock reads t + 0.15. The
  // character is drawn for t + 0.03 or a little later, which lies between the two places.
  clock.advance_ms(50);  // the estimate runs 0.1 s ahead: the newer sample set it
  frames(1);  // the frame step interpolates on the estimated server clock
  EXPECT_GT(q->position().x, 200.0f);
  EXPECT_LT(q->position().x, 300.0f);
}

}  // namespace
}  // namespace nadrel

namespace nadrel {
namespace {

TEST_F(WorldSnap, AGatheringCharacterSwingsItsToolFacingTheNodeUntilItsTimeRunsOut) {
  enter("town");
  const double t = now_s() + 100.0;
  snap({{"t", t}, {"p", Json::array({row("q", 200, 120, {{"look", {{"body", "dark"}, {"weapon", "bow"}}}})})}});
  CharEnt* q = char_of("q");
  ASSERT_TRUE(q);
  world->_event(Json{{"t", "gth"}, {"id", "q"}, {"d", 1.0}, {"k", "tree"}, {"nx", 150}, {"ny", 118}});
  ASSERT_TRUE(q->gather);
  frames(1);
  EXPECT_EQ(q->facing, "west");  // toward the tree
  EXPECT_EQ(q->attack_anim(), "slash");  // the hatchet's swing, not the bow's
  // A swing takes 6 / 15 = 0.4 s and 0.18 s of rest follow, so the next is due 0.58 s after the
  // first. 200 ms later it is still waiting; 700 ms later it is past due and a new time is set.
  const double first_next = q->gather->next;
  EXPECT_NEAR(first_next - now_s(), 6.0 / 15.0 + 0.18, 1e-6);
  clock.advance_ms(200);
  frames(1);
  EXPECT_DOUBLE_EQ(q->gather->next, first_next);  // one swing at a time
  clock.advance_ms(500);
  frames(1);
  EXPECT_GT(q->gather->next, first_next);  // the next swing
  // An ore node swings the pickaxe, an unknown kind too.
  EXPECT_EQ(CharSheet::gather_tool("ore"), "pickaxe");
  EXPECT_EQ(CharSheet::gather_tool("herb"), "hoe");
  EXPECT_EQ(CharSheet::gather_tool("tree"), "hatchet");
  EXPECT_EQ(CharSheet::gather_tool("moss"), "pickaxe");
  // After its time and 0.6 s more, the record goes and the swing stops.
  clock.advance_ms(1200);
  // 0.2 + 0.5 + 1.2 = 1.9 s have passed since the event, more than the 1.0 s of work plus 0.6 s.
  frames(1);
  EXPECT_FALSE(q->gather);
  EXPECT_FALSE(q->attacking);
  EXPECT_EQ(q->attack_anim(), "");
}

}  // namespace
}  // namespace nadrel
