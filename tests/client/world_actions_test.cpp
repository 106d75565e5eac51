// The player's actions on the world screen: aim assist and the monster under a point, the
// mouse actions and skills with their refusals, potions, the world's action ids from keys and the
// pad, build-mode keys, click-to-move steering, the interaction prompts and the unstuck reply.
#include "tests/client/world_screen_fixture.h"

#include "client/keys.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/world/entities/char_ent.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/world_objects.h"

#include "engine/platform/input_event.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

class WorldActions : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Pad::reset_run_state();
  }
  void TearDown() override {
    WorldScreen::left_button_source = {};
    Pad::reset_run_state();
    WorldFixture::TearDown();
  }
  double now_s() const { return double(clock.monotonic_ms()) / 1000.0; }
  // Monster rows through a snapshot at the current server time.
  void mobs(const Json& rows) {
    world->_on_snap({{"t", world->srv_off_set() ? world->server_now() : now_s()}, {"m", rows}});
  }
  static Json mob(const std::string& id, double x, double y, const Json& more = Json::object()) {
    Json r{{"id", id}, {"x", x}, {"y", y}, {"hp", 10}, {"mhp", 10}, {"n", "Rat"}};
    for (auto it = more.begin(); it != more.end(); ++it) r[it.key()] = it.value();
    return r;
  }
  MobEnt* mob_of(const std::string& id) {
    auto it = world->ents.find(id);
    return it == world->ents.end() ? nullptr : dynamic_cast<MobEnt*>(it->second.get());
  }
  void self(const Json& s) { event("world_self", s); }
  void place(double x, double y) {
    world->me->x = x;
    world->me->y = y;
  }
  bool press(int physical) {
    engine::InputEvent e = engine::InputEvent::key(physical, 0, true);
    return world->_key(e);
  }
  std::size_t nags() const { return StandInLog::with_prefix("float No fighting in town").size(); }
  static Json warrior(double mp = 50) {
    return Json{{"party", Json::array({{{"id", "p1"}, {"n", "Aria"}, {"mp", mp}}})},
                {"skills", Json::array({{{"n", "Cleave"}, {"e", "damage"}, {"mp", 10}, {"cd", 4}},
                                        {{"n", "Heal"}, {"e", "heal"}, {"mp", 5}, {"cd", 2}},
                                        {{"n", "Rally"}, {"e", "buff"}, {"mp", 80}, {"cd", 1}, {"rem", 0.5}}})},
                {"binds", {{"lmb", "attack"}, {"rmb", "Heal"}}},
                {"atk_cd", 0.6}};
  }
};

TEST_F(WorldActions, AimAssistAndMonsterUnderAPoint) {
  enter("field");
  // a: an ordinary monster at (200, 200); b: another at (230, 200), later in `ents` order;
  // boss at (500, 300).
  mobs(Json::array({mob("a", 200, 200), mob("b", 230, 200), mob("boss", 500, 300, {{"bo", 1}})}));
  ASSERT_TRUE(mob_of("a") && mob_of("b") && mob_of("boss"));
  struct Row {
    Vec2 point, aim;
    const char* why;
  };
  const Row aims[] = {
      {{200, 170}, {200, 198}, "on its body: its position raised by 2"},
      {{215, 170}, {200, 198}, "half way between two: the first in ents order"},
      {{200, 213}, {200, 213}, "below the spot 12 px under its feet: no candidate"},
      {{200, 123}, {200, 198}, "89 px above that spot: still a candidate"},
      {{200, 121}, {200, 121}, "more than 90 px above it: no candidate"},
      {{275, 150}, {275, 150}, "35 px to the side of b: too far for an ordinary monster"},
      {{570, 200}, {500, 256}, "70 px to the side and 112 above a boss: its position raised by 44"},
  };
  for (const auto& r : aims) {
    EXPECT_EQ(world->_aim_at(r.point), r.aim) << r.why;
  }
  struct Under {
    Vec2 point;
    const char* id;
  };
  const Under under[] = {{{200, 180}, "a"},  {{214, 180}, "a"},   {{216, 180}, "b"}, {{200, 216}, nullptr},
                         {{236, 180}, "b"},  {{500, 210}, "boss"}, {{500, 360}, nullptr}};
  for (const auto& u : under) {
    MobEnt* m = world->_mob_at(u.point);
    EXPECT_EQ(m ? m->id : std::string("-"), u.id ? u.id : "-") << u.point.x << "," << u.point.y;
  }
  // The aim takes the newest position; the monster under a point goes by where it is drawn.
  clock.advance_ms(100);
  mobs(Json::array({mob("a", 260, 200), mob("b", 330, 200), mob("boss", 500, 300)}));
  const Vec2 drawn = mob_of("a")->position();
  EXPECT_LT(drawn.x, 259.0f);
  EXPECT_EQ(world->_aim_at({drawn.x, 170}), Vec2(260, 198));
  // A monster with no health left is under no point but still draws the aim.
  clock.advance_ms(100);
  mobs(Json::array({mob("a", 260, 200, {{"hp", 0}}), mob("b", 330, 200), mob("boss", 500, 300)}));
  MobEnt* still = world->_mob_at({drawn.x, drawn.y - 20});
  EXPECT_TRUE(!still || still->id != "a");
}

TEST_F(WorldActions, DefaultAndPadAimScoreTheMonstersAhead) {
  enter("field");
  place(100, 100);
  world->me->f = "west";
  EXPECT_EQ(world->default_aim(), Vec2(-20, 100));  // nothing near: 120 px ahead
  world->me->f = "sideways";
  EXPECT_EQ(world->default_aim(), Vec2(100, 220));  // an unknown facing counts as south
  mobs(Json::array({mob("far", 530, 100), mob("east", 300, 100), mob("ne", 300, -50), mob("south", 100, 250)}));
  EXPECT_EQ(world->default_aim(), Vec2(100, 234));  // the nearest within 420, 16 px up
  Pad::switch_fake_on();
  EXPECT_EQ(world->pad_aim(), world->default_aim());  // the right stick at rest
  Pad::set_fake_axis(Pad::AXIS_RIGHT_X, 1.0f);
  // East and north-east are both within about 37 degrees of the stick: the straighter one wins.
  EXPECT_EQ(world->pad_aim(), Vec2(300, 84));
  Pad::set_fake_axis(Pad::AXIS_RIGHT_X, -1.0f);
  EXPECT_EQ(world->pad_aim(), Vec2(-60, 100));  // nothing ahead: 160 px along the stick
}

TEST_F(WorldActions, PotionsFallBackInOrderAndTheMissingOneIsToasted) {
  enter("town");
  struct Row {
    Json self;
    const char* slot;
    std::optional<std::string> potion;
  };
  const Row rows[] = {
      {{{"pots", {{"hp", "Big Red"}}}, {"items", {{"Big Red", 2}, {"Health Potion", 1}}}}, "hp", "Big Red"},
      {{{"pots", {{"hp", "Big Red"}}}, {"items", {{"Big Red", 0}, {"Mega Potion", 1}}}}, "hp", "Mega Potion"},
      {{{"pots", {{"hp", 7}}}, {"items", {{"Elixir", 1}}}}, "hp", "Elixir"},
      {{{"items", {{"Ether", 1}, {"MP Tonic", 3}}}}, "mp", "MP Tonic"},
      {{{"items", {{"Elixir", 1}, {"Ether", 1}}}}, "mp", "Ether"},
      {{{"items", {{"Health Potion", 1}}}}, "mp", std::nullopt},
      {{{"items", "not a table"}}, "hp", std::nullopt},
  };
  for (const auto& r : rows) {
    world->self_state = r.self;
    EXPECT_EQ(world->potion_for(r.slot), r.potion) << engine::json_dump(r.self) << " " << r.slot;
  }
  world->self_state = rows[0].self;
  world->world_action("hp_potion");
  ASSERT_EQ(sent("world_item").size(), 1u);
  EXPECT_EQ(sent("world_item")[0], (Json{{"name", "Big Red"}, {"tid", nullptr}}));  // no target chosen
  EXPECT_EQ(StandInLog::count("hud.quests.step_done potion"), 1u);
  world->world_action("mp_potion");
  frames(2);
  EXPECT_TRUE(toast_shows("No mana potions."));
  EXPECT_EQ(sent("world_item").size(), 1u);
}

TEST_F(WorldActions, MouseActionsAndSkillsAreRefusedByCoolDownManaAndTheSafeZone) {
  enter("town", {{"zones", Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 320}, {"h", 480}}})}});
  self(warrior());
  place(100, 120);  // in the safe zone
  ASSERT_TRUE(world->in_safe());
  EXPECT_TRUE(world->in_town());
  // Attacks in town: the notice, at most once every 1.5 s however fast the clicks come.
  for (int i = 0; i < 10; ++i) {
    world->use("lmb", {150, 120});
    clock.advance_ms(100);
  }
  EXPECT_EQ(nags(), 1u);
  clock.advance_ms(600);
  world->use("lmb", {150, 120});
  EXPECT_EQ(nags(), 2u);
  EXPECT_TRUE(sent("world_use").empty());
  // A heal bound to the right button works in town.
  world->use("rmb", {150, 120});
  ASSERT_EQ(sent("world_use").size(), 1u);
  EXPECT_EQ(sent("world_use")[0], (Json{{"btn", "rmb"}, {"x", 150}, {"y", 120}}));
  EXPECT_EQ(world->me->f, "east");
  world->use("rmb", {150, 120});  // its 2 s cool-down
  EXPECT_EQ(sent("world_use").size(), 1u);
  // Damage skills from the bar are refused in town too.
  world->cast_slot(0, {150, 120});
  EXPECT_TRUE(sent("world_cast").empty());

  // Out of the safe zone.
  place(400, 120);
  ASSERT_FALSE(world->in_safe());
  world->use("lmb", {450.4f, 119.6f});
  ASSERT_EQ(sent("world_use").size(), 2u);
  EXPECT_EQ(sent("world_use")[1], (Json{{"btn", "lmb"}, {"x", 450}, {"y", 120}}));
  clock.advance_ms(500);
  world->use("lmb", {450, 120});  // within the 0.6 s attack cool-down
  EXPECT_EQ(sent("world_use").size(), 2u);
  clock.advance_ms(150);
  world->use("lmb", {450, 120});
  EXPECT_EQ(sent("world_use").size(), 3u);

  // Mana: `use` counts the own hero's mana (0 without party information), `cast_slot` only tests it
  // with party information.
  world->cast_slot(0, {450, 120});
  EXPECT_EQ(sent("world_cast").size(), 1u);
  EXPECT_EQ(sent("world_cast")[0], (Json{{"slot", 0}, {"x", 450}, {"y", 120}}));
  world->cast_slot(2, {450, 120});  // `rem` of the server's cool-down still running
  world->cast_slot(3, {450, 120});  // no such slot
  EXPECT_EQ(sent("world_cast").size(), 1u);
  world->cooldowns.clear();
  Json poor = warrior(0);
  poor["binds"] = {{"rmb", "Cleave"}};
  self(poor);
  world->use("rmb", {450, 120});
  EXPECT_EQ(sent("world_use").size(), 3u);
  Json no_party = warrior();
  no_party["party"] = Json::array();
  no_party["binds"] = {{"rmb", "Heal"}};
  no_party["skills"][1]["mp"] = 0;
  self(no_party);
  clock.advance_ms(300);
  world->use("rmb", {450, 120});  // mana counts as 0, and 0 is not below 0
  EXPECT_EQ(sent("world_use").size(), 4u);
  no_party["skills"][1]["mp"] = 1;
  self(no_party);
  clock.advance_ms(2100);
  world->use("rmb", {450, 120});
  EXPECT_EQ(sent("world_use").size(), 4u);
  // Refused for mana: the next try waits 0.25 s even once the mana is there.
  no_party["party"] = warrior()["party"];
  self(no_party);
  clock.advance_ms(200);
  world->use("rmb", {450, 120});
  EXPECT_EQ(sent("world_use").size(), 4u);
  clock.advance_ms(60);
  world->use("rmb", {450, 120});
  EXPECT_EQ(sent("world_use").size(), 5u);
  clock.advance_ms(4100);
  no_party["skills"][0]["mp"] = 1000;
  self(no_party);
  world->cast_slot(0, {450, 120});  // party information now: too little mana
  EXPECT_EQ(sent("world_cast").size(), 1u);
  // Nothing while paused.
  event("world_pause");
  clock.advance_ms(4100);
  world->use("lmb", {450, 120});
  EXPECT_EQ(sent("world_use").size(), 5u);
}

TEST_F(WorldActions, KeysInClickModeBuildModeAndThePad) {
  enter("farm", {{"plot", {{"perm", "owner"}, {"plot", {{"rect", {0, 0, 16, 16}}}}}}});
  self(warrior());
  place(400, 300);
  // The classic scheme: 1 chooses the potion target.
  EXPECT_TRUE(press(Keys::KEY_1));
  EXPECT_EQ(world->hud->potion_target().value_or(""), "p1");
  EXPECT_TRUE(sent("world_cast").empty());
  // Click mode: 1 to 5 cast slots 0 to 4, the potion targets stay.
  Settings::inst()->set_value("control_scheme", "click");
  ASSERT_TRUE(world->click_mode());
  EXPECT_TRUE(press(Keys::KEY_1));
  EXPECT_EQ(world->hud->potion_target().value_or(""), "p1");
  ASSERT_EQ(sent("world_cast").size(), 1u);
  EXPECT_EQ(engine::jint(sent("world_cast")[0], "slot"), 0);
  // Build mode: R flips the carried piece instead of drinking a mana potion, Delete throws away
  // the hovered piece, Escape leaves.
  ASSERT_TRUE(world->world_action("build"));
  ASSERT_TRUE(world->plot->building);
  world->self_state["items"] = {{"MP Tonic", 2}};
  press(Keys::KEY_R);
  EXPECT_EQ(StandInLog::count("PlotLayer.flip_carry"), 1u);
  EXPECT_TRUE(sent("world_item").empty());
  press(76);  // Delete
  EXPECT_EQ(StandInLog::count("PlotLayer.discard_hovered"), 1u);
  press(Keys::KEY_ESCAPE);
  EXPECT_FALSE(world->plot->building);
  press(Keys::KEY_R);
  EXPECT_EQ(sent("world_item").size(), 1u);
  // Enter and I are the world's; other keys are left to the shell.
  EXPECT_TRUE(press(Keys::KEY_ENTER));
  EXPECT_TRUE(press(12));
  EXPECT_FALSE(press(Keys::KEY_G));

  // The pad's action ids.
  struct Row {
    const char* id;
    bool taken;
    const char* line;
  };
  const Row rows[] = {{"journal", true, "hud.toggle_journal"},   {"character", true, nullptr},
                      {"map", true, nullptr},                    {"target4", true, nullptr},
                      {"target5", false, nullptr},               {"skill9", true, nullptr},
                      {"skill", false, nullptr},                 {"skill10", false, nullptr},
                      {"guild", false, nullptr},                 {"build", true, "PlotLayer.toggle_build on"}};
  for (const auto& r : rows) {
    StandInLog::clear();
    EXPECT_EQ(world->pad_action(r.id), r.taken) << r.id;
    if (r.line) EXPECT_EQ(StandInLog::count(r.line), 1u) << r.id;
  }
  const std::size_t casts = sent("world_cast").size();
  clock.advance_ms(5000);
  EXPECT_TRUE(world->pad_action("skill2"));
  EXPECT_EQ(sent("world_cast").size(), casts + 1);
  EXPECT_EQ(engine::jint(sent("world_cast").back(), "slot"), 1);
  event("world_pause");
  EXPECT_FALSE(world->pad_action("journal"));
}

TEST_F(WorldActions, ClickToMoveSteersAttacksAndGivesUpWhenStuck) {
  enter("field");
  self(warrior());
  Settings::inst()->set_value("control_scheme", "click");
  place(100, 100);
  // A point goal: steer toward it; within 6 px it is reached.
  world->_goal = Vec2{200, 100};
  world->_goal_stuck = 0;
  EXPECT_EQ(world->_click_steer(0.016), Vec2(1, 0));
  place(196, 100);
  EXPECT_EQ(world->_click_steer(0.016), Vec2(0, 0));
  EXPECT_FALSE(world->_goal.has_value());
  // Stuck: no progress for more than 0.6 s drops a goal that is not held.
  world->_goal = Vec2{100, 300};
  world->_click_steer(0.1);
  for (int i = 0; i < 6; ++i) EXPECT_NE(world->_click_steer(0.1), Vec2(0, 0)) << i;
  EXPECT_EQ(world->_click_steer(0.1), Vec2(0, 0));
  EXPECT_FALSE(world->_goal.has_value());
  // A goal monster: a melee hero attacks from max(30, arange - 6) = 44 px, a ranged one from
  // max(30, arange - 24).
  place(100, 100);
  mobs(Json::array({mob("rat", 150, 100)}));
  world->_goal_mob = "rat";
  EXPECT_EQ(world->_click_steer(0.016), Vec2(1, 0));
  EXPECT_TRUE(sent("world_cast").empty());
  place(106, 100);
  EXPECT_EQ(world->_click_steer(0.016), Vec2(0, 0));
  ASSERT_EQ(sent("world_cast").size(), 1u);
  EXPECT_EQ(sent("world_cast")[0], (Json{{"slot", -1}, {"x", 150}, {"y", 84}}));
  world->_click_steer(0.016);  // the attack cool-down
  EXPECT_EQ(sent("world_cast").size(), 1u);
  world->self_state["kind"] = "ranged";
  world->self_state["arange"] = 200;
  place(-20, 100);
  clock.advance_ms(700);
  EXPECT_EQ(world->_click_steer(0.016), Vec2(0, 0));  // 170 px: within 176
  EXPECT_EQ(sent("world_cast").size(), 2u);
  place(-30, 100);
  EXPECT_EQ(world->_click_steer(0.016), Vec2(1, 0));
  // A dead goal monster is dropped.
  mobs(Json::array({mob("rat", 150, 100, {{"hp", 0}})}));
  EXPECT_EQ(world->_click_steer(0.016), Vec2(0, 0));
  EXPECT_TRUE(world->_goal_mob.empty());
  // A held goal follows the mouse while the button is down and is never dropped as stuck.
  bool down = true;
  WorldScreen::left_button_source = [&down] { return down; };
  world->_goal = Vec2{0, 0};
  world->_move_held = true;
  for (int i = 0; i < 10; ++i) world->_click_steer(0.1);
  EXPECT_TRUE(world->_goal.has_value());
  down = false;
  world->_click_steer(0.1);
  EXPECT_FALSE(world->_move_held);
  world->clear_click_goal();
  EXPECT_FALSE(world->_goal || world->_move_held);
}

TEST_F(WorldActions, AClickAttackInASafeZoneNagsAndDropsTheGoal) {
  // Monsters may stand in a safe zone (one wandered in from the field): walking to one is allowed,
  // striking it is not.
  enter("town", {{"zones", Json::array({{{"k", "safe"}, {"x", 0}, {"y", 0}, {"w", 320}, {"h", 480}}})}});
  self(warrior());
  Settings::inst()->set_value("control_scheme", "click");
  ASSERT_TRUE(world->click_mode());
  place(100, 120);
  mobs(Json::array({mob("rat", 200, 120)}));
  world->_goal_mob = "rat";
  EXPECT_EQ(world->_click_steer(0.016), Vec2(1, 0)) << "out of reach: it walks there";
  EXPECT_EQ(nags(), 0u);
  place(160, 120);  // within 44 px
  EXPECT_EQ(world->_click_steer(0.016), Vec2(0, 0));
  EXPECT_EQ(nags(), 1u);
  EXPECT_TRUE(world->_goal_mob.empty()) << "the goal is dropped";
  EXPECT_FALSE(world->_goal.has_value());
  EXPECT_TRUE(sent("world_cast").empty());
  // The hero stands still afterwards: no goal steers it, and the next click nags no sooner than
  // 1.5 s on.
  frames(3);
  EXPECT_FALSE(world->me->moving);
  world->_goal_mob = "rat";
  world->_click_steer(0.016);
  EXPECT_EQ(nags(), 1u);
  EXPECT_TRUE(world->_goal_mob.empty());
  clock.advance_ms(1500);
  world->_goal_mob = "rat";
  world->_click_steer(0.016);
  EXPECT_EQ(nags(), 2u);
  EXPECT_TRUE(sent("world_cast").empty());
}

TEST_F(WorldActions, PromptsNameTheNearestThing) {
  Json doors = Json::array({
      {{"k", "exit"}, {"x", 0}, {"y", 0}, {"w", 32}, {"h", 32}, {"label", "Out"}},
      {{"k", "leave"}, {"x", 1000}, {"y", 100}, {"w", 20}, {"h", 20}, {"label", "Leave the cave"}},
      {{"k", "stash"}, {"x", 1000}, {"y", 300}, {"w", 20}, {"h", 20}},
      {{"k", "craft"}, {"x", 1000}, {"y", 500}, {"w", 20}, {"h", 20}, {"label", "Forge"}},
      {{"k", "broker"}, {"x", 1000}, {"y", 700}, {"w", 20}, {"h", 20}},
      {{"k", "well"}, {"x", 1000}, {"y", 900}, {"w", 20}, {"h", 20}},
      {{"k", "waystone"}, {"x", 1000}, {"y", 1100}, {"w", 20}, {"h", 20}, {"label", "Brightwater"}},
      {{"k", "shrine"}, {"x", 1000}, {"y", 1300}, {"w", 20}, {"h", 20}},
      {{"k", "dungeon"}, {"x", 1000}, {"y", 1500}, {"w", 20}, {"h", 20}, {"label", "the Crypt"}, {"sealed", true}},
      {{"k", "dungeon"}, {"x", 1000}, {"y", 1700}, {"w", 20}, {"h", 20}, {"label", "the Crypt"}, {"sealed", true},
       {"seal_hint", "Burn the webs"}},
      {{"k", "dungeon"}, {"x", 1000}, {"y", 1900}, {"w", 20}, {"h", 20}, {"label", "the Crypt"}},
      {{"k", "down"}, {"x", 1400}, {"y", 100}, {"w", 20}, {"h", 20}, {"label", "Go down"}},
  });
  docs["big"] = testing_world::map_doc(60, 70);
  enter("big", {{"doors", doors},
               {"npcs", Json::array({{{"id", "npc1"}, {"x", 300}, {"y", 300}, {"n", "Mara"}}})},
               {"nodes", Json::array({{{"id", 1}, {"x", 1400}, {"y", 150}, {"k", "ore"}, {"n", "Copper Vein"}},
                                      {{"id", 2}, {"x", 1600}, {"y", 100}, {"k", "herb"}, {"m", "Sage"}},
                                      {{"id", 3}, {"x", 1800}, {"y", 100}, {"k", "moss"}}})},
               {"chests", Json::array({{{"n", "c1"}, {"x", 1800}, {"y", 300}}})}});
  const std::string e = Keys::label("interact");
  auto at = [this](double x, double y) {
    place(x, y);
    clock.advance_ms(120);
    frames(1);
    return world->hint_text;
  };
  struct Row {
    double x, y;
    std::string text;
  };
  const Row rows[] = {
      {1010, 150, e + "  Leave the cave"},
      {1010, 350, e + "  Open your stash"},
      {1010, 550, e + "  Use the Forge"},
      {1010, 750, e + "  Trade at the broker"},
      {1010, 950, e + "  Refill the watering can"},
      {1010, 1150, e + "  Travel (Brightwater)"},
      {1010, 1350, e + "  Travel (Duzuduzir Shrine)"},
      {1010, 1550, e + "  Examine the webbed cave mouth"},
      {1010, 1750, e + "  Burn the webs"},
      {1010, 1950, e + "  Enter the Crypt"},
      {20, 20, ""},                                   // an exit has no prompt
      {1400, 140, e + "  Mine Copper Vein"},          // the node is nearer than the door's centre
      {1410, 100, e + "  Go down"},                   // the door's centre is nearer than the node
      {1600, 110, e + "  Gather Sage"},
      {1800, 110, e + "  Gather "},
      {1800, 350, e + "  Open the chest"},
      {1600, 600, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(at(r.x, r.y), r.text) << r.x << "," << r.y;
  // The shrine offers to set the shards while one is carried, or all seven are there and the
  // stone is not yet whole, as its set piece has it now.
  ASSERT_TRUE(world->shrine);
  const struct {
    bool carrying;
    std::vector<int> restored;
    bool whole;
    bool set;
  } shrine_rows[] = {
      {true, {}, false, true}, {false, {0, 1, 2, 3, 4, 5, 6}, false, true},
      {false, {0, 1, 2, 3, 4, 5, 6}, true, false}, {false, {0, 1}, false, false}};
  for (const auto& r : shrine_rows) {
    world->shrine->carrying = r.carrying, world->shrine->restored = r.restored, world->shrine->whole = r.whole;
    EXPECT_EQ(at(1010, 1350), e + (r.set ? "  Set your shards in the Duzuduzir Shrine" : "  Travel (Duzuduzir Shrine)"));
  }
  // Next to an NPC: its own prompt and no hint.
  EXPECT_EQ(at(300, 330), "");
  CharEnt* mara = world->npcs["npc1"].get();
  ASSERT_TRUE(mara);
  ASSERT_TRUE(mara->prompt_label());
  EXPECT_EQ(mara->prompt_label()->text(), e + "  Talk");
  EXPECT_TRUE(mara->prompt_label()->visible());
  at(300, 400);
  EXPECT_FALSE(mara->prompt_label()->visible());
}

TEST_F(WorldActions, WalkAndTalkArrivesAtTalkingRangeHoweverSlowTheFrames) {
  enter("town", {{"npcs", Json::array({{{"id", "npc1"}, {"x", 400}, {"y", 120}, {"n", "Mara"}}})}});
  CharEnt* mara = world->npcs["npc1"].get();
  ASSERT_TRUE(mara && mara->npc_life);
  mara->npc_life->next = mara->npc_life->chat_at = 1e9;  // she stands still
  place(100, 120);
  // A few frames a second, as on a loaded machine: each frame walks at most the frame cap, so
  // the walk takes far longer than its limit by the wall clock.
  const double start = now_s();
  world->_walk_and_talk(mara);
  for (int i = 0; i < 300 && sent("world_interact").empty(); ++i) {
    clock.advance_ms(400);
    tree->step();
  }
  ASSERT_FALSE(sent("world_interact").empty()) << "gave up after " << now_s() - start << " s";
  EXPECT_GT(now_s() - start, 6.0);
  const double d = std::hypot(world->me->x - 400, world->me->y - 120);
  EXPECT_LT(d, WorldScreen::INTERACT_RANGE) << "within the talk prompt's range";
  EXPECT_GT(d, 40.0) << "not standing on her";
  frames(8);
  ASSERT_TRUE(mara->prompt_label());
  EXPECT_TRUE(mara->prompt_label()->visible());
}

TEST_F(WorldActions, TheWaystoneFromAfarToastsTheServersAnswer) {
  enter("town", {{"doors", Json::array({{{"k", "waystone"}, {"x", 600}, {"y", 100}, {"w", 20}, {"h", 20}}})}});
  place(460, 110);  // 150 px from its centre: far, and asked from where the hero stands
  world->_waystone(engine::jarr(world->data, "doors")[0]);
  for (int i = 0; i < 100 && sent("world_waystone").empty(); ++i) frames(1);
  // The request carries an acknowledgement id; the answer to it names the distance.
  std::string id;
  for (const std::string& t : sockets.all_sent_texts())
    if (t.find("[\"world_waystone\"") != std::string::npos) id = t.substr(2, t.find('[') - 2);
  ASSERT_FALSE(id.empty());
  EXPECT_FALSE(toast_shows(WorldScreen::FAR_TEXT));
  sockets.last()->push_text("43" + id + R"([{"far":true}])");
  frames(2);
  EXPECT_TRUE(toast_shows(WorldScreen::FAR_TEXT));
}

TEST_F(WorldActions, UnstuckRefusalEscapesTheServerText) {
  enter("town");
  event("world_unstuck", {{"ok", false}, {"msg", "Wait [b]a bit[/b]"}, {"wait", 60}});
  EXPECT_EQ(StandInLog::count("hud.feed [color=#e05555]Wait [lb]b]a bit[lb]/b] (1m 0s)[/color]"), 1u);
}

}  // namespace
}  // namespace nadrel
