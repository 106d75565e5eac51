// The life of the map's non-player characters on the world screen, on a hand-stepped clock with a
// scripted random source: server walks and their speeds, the jump to a far start, acts picked by
// weight in the table's order, fidgets round the home spot, which way an NPC faces, and its lines.
#include "tests/client/world_screen_fixture.h"

#include "client/world/entities/char_ent.h"

#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

namespace nadrel {
namespace {

using engine::Json;
using testing_world::WorldFixture;

class NpcLifeTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Scripted numbers first, then the seeded source.
    world->npc_random = [this] {
      if (!script.empty()) {
        const double u = script.front();
        script.pop_front();
        return u;
      }
      return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    };
  }
  static Json npc(const std::string& id, double x, double y, const Json& more = Json::object()) {
    Json r{{"id", id}, {"x", x}, {"y", y}, {"f", "south"}, {"look", "merchant"}, {"n", "Bob"}, {"k", "merchant"}};
    for (auto it = more.begin(); it != more.end(); ++it) r[it.key()] = it.value();
    return r;
  }
  void enter_with(const Json& npcs) { enter("town", {{"npcs", npcs}}); }
  CharEnt* ent(const std::string& id) {
    auto it = world->npcs.find(id);
    return it == world->npcs.end() ? nullptr : it->second.get();
  }
  NpcLife& life(const std::string& id) { return *ent(id)->npc_life; }
  double now_s() const { return double(clock.monotonic_ms()) / 1000.0; }
  // Keeps the NPC from starting acts or lines on its own while a test looks at one thing.
  void hush(const std::string& id) {
    life(id).next = 1e9;
    life(id).chat_at = 1e9;
  }
  void place_me(double x, double y) {
    world->me->x = x;
    world->me->y = y;
  }
  std::string said(const std::string& id) {
    auto* l = ent(id)->bubble_label();
    return l && ent(id)->bubble() && ent(id)->bubble()->visible() ? l->text() : "";
  }

  std::deque<double> script;
  std::mt19937 rng{7};
};

TEST_F(NpcLifeTest, ServerWalksTakeTheirTimeAndJumpOnlyToAFarStart) {
  enter_with(Json::array({npc("npc1", 200, 200, {{"r", true}}), npc("npc2", 400, 200, {{"r", true}})}));
  place_me(900, 900);
  ASSERT_TRUE(ent("npc1") && ent("npc2"));

  struct Case {
    double from_x, to_x, secs, speed;
    const char* why;
  };
  const Case cases[] = {
      {200, 300, 0.04, 52.0, "a walk due at once goes at twice the walking speed"},
      {200, 210, 5.0, 8.0, "a slow walk goes no slower than 8 px/s"},
      {200, 300, 2.0, 50.0, "otherwise the distance over the time"},
  };
  for (const auto& c : cases) {
    NpcLife& l = life("npc1");
    l.x = l.tx = 200;
    l.y = l.ty = 200;
    world->_npc_walk("npc1", {float(c.from_x), 200}, {float(c.to_x), 200}, c.secs);
    EXPECT_DOUBLE_EQ(l.spd, c.speed) << c.why;
  }

  // The walk moves at its speed, frame by frame, and faces its way.
  NpcLife& l = life("npc1");
  l.x = l.tx = 200;
  l.y = l.ty = 200;
  hush("npc1");
  world->_npc_walk("npc1", {200, 200}, {300, 200}, 2.0);
  frames(10);  // 0.16 s at 50 px/s
  EXPECT_NEAR(l.x, 208.0, 0.01);
  EXPECT_EQ(ent("npc1")->facing, "east");
  EXPECT_TRUE(ent("npc1")->moving);
  EXPECT_EQ(ent("npc1")->position(), engine::Vec2(208, 200)) << "drawn at whole pixels";

  // Through the snapshot's "npcw" (NPC number 2): a start 60 px away is jumped to first, one 40 px
  // away is walked from where the NPC stands.
  hush("npc2");
  world->_on_snap({{"t", world->server_now()},
                   {"ev", Json::array({{{"t", "npcw"}, {"i", 2}, {"fx", 460}, {"fy", 200}, {"tx", 500}, {"ty", 200},
                                        {"d", 4}}})}});
  EXPECT_DOUBLE_EQ(life("npc2").x, 460.0);
  EXPECT_DOUBLE_EQ(life("npc2").tx, 500.0);
  EXPECT_DOUBLE_EQ(life("npc2").spd, 10.0);
  NpcLife& two = life("npc2");
  two.x = two.tx = 400;
  world->_npc_walk("npc2", {440, 200}, {480, 200}, 4.0);
  EXPECT_DOUBLE_EQ(two.x, 400.0) << "40 px from the start: no jump";
  EXPECT_DOUBLE_EQ(two.spd, 20.0) << "the 80 px left, over 4 s";

  // Walks for NPCs the map does not hold, and nonsense numbers, change nothing.
  world->_npc_walk("npc9", {0, 0}, {10, 10}, 1.0);
  world->_npc_walk("npc2", {NAN, 200}, {480, 200}, 4.0);
  EXPECT_DOUBLE_EQ(two.tx, 480.0);
}

TEST_F(NpcLifeTest, AWalkUnderWayAtEntryStartsFromWhereTheNpcStands) {
  enter_with(Json::array({npc("npc1", 200, 200, {{"r", true}, {"cx", 240}, {"cy", 200}, {"w", Json::array({340, 200, 2})}})}));
  ASSERT_TRUE(ent("npc1"));
  EXPECT_DOUBLE_EQ(life("npc1").hx, 200.0);
  EXPECT_GT(life("npc1").x, 240.0) << "under way from where it stands";
  EXPECT_LT(life("npc1").x, 252.0);
  EXPECT_DOUBLE_EQ(life("npc1").tx, 340.0);
  EXPECT_DOUBLE_EQ(life("npc1").spd, 50.0);
}

TEST_F(NpcLifeTest, ActsArePickedByWeightInTheTablesOrder) {
  // Parsed from text, as the packaged tables are: "work" comes first although "look" sorts first.
  world->_tables["NPC_ACTS"] = *engine::json_parse(R"({"smith": {"work": 1, "look": 3}, "default": {"fidget": 1}})");
  enter_with(Json::array({npc("npc1", 200, 200, {{"k", "smith"}, {"f", "west"}}), npc("npc2", 300, 200, {{"k", "baker"}})}));
  place_me(900, 900);
  hush("npc2");

  struct Case {
    double u;
    bool works;
  };
  // u scales the total weight 4: below 1 falls in "work", from 1 in "look".
  for (const Case c : {Case{0.1, true}, Case{0.249, true}, Case{0.25, false}, Case{0.9, false}}) {
    NpcLife& l = life("npc1");
    l.next = 1e9;
    l.work = 0;
    frames(60);  // a swing of the case before has ended
    l.work = 0;
    l.look_until = 0;
    l.chat_at = 1e9;
    l.next = now_s();
    script = {c.u, 0.0, 0.0, 0.0, 0.0};
    frames(1);
    EXPECT_EQ(l.work > 0, c.works) << c.u;
    EXPECT_EQ(l.look_until > now_s(), !c.works) << c.u;
    EXPECT_GE(l.next, now_s() + 2.4) << "the next act 2.5 to 7.5 s on";
  }
  // A work swing every 0.75 s, none while one plays.
  NpcLife& l = life("npc1");
  l.next = 1e9;
  frames(60);
  l.work = 2;
  l.work_at = 0;
  l.look_until = 0;
  frames(1);
  EXPECT_EQ(l.work, 1);
  EXPECT_FALSE(ent("npc1")->attack_anim().empty());
  EXPECT_EQ(ent("npc1")->facing, "west");
  frames(20);
  EXPECT_EQ(l.work, 1);
  frames(40);
  EXPECT_EQ(l.work, 0);

  // A kind with no acts of its own takes "default": only fidgets.
  NpcLife& b = life("npc2");
  b.next = now_s();
  script = {0.99, 0.0, 1.0 - 1e-9, 1.0 - 1e-9};
  frames(1);
  EXPECT_NEAR(b.tx, 308.0, 0.01);
  EXPECT_NEAR(b.ty, 204.0, 0.01);
}

TEST_F(NpcLifeTest, FidgetsStayNearHomeAndComeBackBetween) {
  world->_tables["NPC_ACTS"] = Json{{"merchant", {{"fidget", 1}}}};
  enter_with(Json::array({npc("npc1", 200, 200)}));
  place_me(900, 900);
  NpcLife& l = life("npc1");
  int wanders = 0, homecomings = 0;
  for (int i = 0; i < 60; ++i) {
    const bool home = std::hypot(l.x - l.hx, l.y - l.hy) <= 2.0;
    l.next = now_s();
    l.chat_at = 1e9;
    frames(1);
    if (home) {
      ++wanders;
      EXPECT_LE(std::fabs(l.tx - l.hx), 8.0);
      EXPECT_LE(std::fabs(l.ty - l.hy), 4.0);
    } else {
      ++homecomings;
      EXPECT_DOUBLE_EQ(l.tx, l.hx);
      EXPECT_DOUBLE_EQ(l.ty, l.hy);
    }
    frames(int(rng() % 40));
  }
  EXPECT_GT(wanders, 5);
  EXPECT_GT(homecomings, 5);

  // A roaming NPC never fidgets: it stands where its last walk ended.
  world->_tables["NPC_ACTS"] = Json{{"walker", {{"fidget", 1}}}};
  enter_with(Json::array({npc("npc1", 200, 200, {{"r", true}, {"k", "walker"}})}));
  NpcLife& r = life("npc1");
  r.next = now_s();
  frames(1);
  EXPECT_DOUBLE_EQ(r.tx, 200.0);
  EXPECT_DOUBLE_EQ(r.ty, 200.0);
}

TEST_F(NpcLifeTest, FacesThePlayerNearbyItsWayWhenWalkingAndItsGlanceOtherwise) {
  enter_with(Json::array({npc("npc1", 200, 200, {{"f", "west"}})}));
  hush("npc1");
  NpcLife& l = life("npc1");
  CharEnt* e = ent("npc1");

  place_me(260, 210);  // 61 px east
  frames(2);
  EXPECT_EQ(e->facing, "east") << "a player within 96 px";
  place_me(200, 120);  // 80 px north
  frames(2);
  EXPECT_EQ(e->facing, "north");
  for (int i = 0; i < 20; ++i) {
    frames(3);
    ASSERT_EQ(e->facing, "north") << "it keeps facing the player";
  }

  // Walking south-west while the player stands north: it faces its way.
  l.tx = 150;
  l.ty = 200;
  l.spd = 26;
  frames(2);
  EXPECT_EQ(e->facing, "west");

  // Far from the player: its glance until the glance ends, then its base facing.
  l.x = l.tx = 200;
  l.y = l.ty = 200;
  place_me(900, 900);
  l.look_f = "east";
  l.look_until = now_s() + 0.5;
  frames(2);
  EXPECT_EQ(e->facing, "east");
  clock.advance_ms(600);
  frames(2);
  EXPECT_EQ(e->facing, "west");
}

TEST_F(NpcLifeTest, LinesFallBackByNameKindAndGuardAndWaitForAnEar) {
  world->_tables["NPC_NAME_LINES"] = Json{{"Mara", Json::array({"Fresh bread!"})}, {"Quiet", Json::array()}};
  world->_tables["NPC_LINES"] = Json{{"merchant", Json::array({"Wares for sale."})}, {"guard", Json::array({"Halt."})}};
  enter_with(Json::array({npc("npc1", 200, 200, {{"n", "Mara"}}), npc("npc2", 240, 200),
                          npc("npc3", 280, 200, {{"k", "farmer"}}), npc("npc4", 320, 200, {{"n", "Quiet"}})}));
  place_me(260, 260);
  for (const char* id : {"npc1", "npc2", "npc3", "npc4"}) {
    life(id).next = 1e9;
    life(id).chat_at = now_s();
  }
  frames(1);
  EXPECT_EQ(said("npc1"), "Fresh bread!") << "its name's lines first";
  EXPECT_EQ(said("npc2"), "Wares for sale.") << "then its kind's";
  EXPECT_EQ(said("npc3"), "Halt.") << "then the guard's";
  EXPECT_EQ(said("npc4"), "Wares for sale.") << "an empty list of its name falls back to its kind";
  const double next = life("npc1").chat_at;
  EXPECT_GE(next, now_s() + 13.9);
  EXPECT_LE(next, now_s() + 36.1);

  // Paused, or with the player 340 px away: nothing said, the next line still scheduled.
  enter_with(Json::array({npc("npc1", 200, 200, {{"n", "Mara"}}), npc("npc2", 600, 200, {{"n", "Mara"}})}));
  place_me(260, 200);
  for (const char* id : {"npc1", "npc2"}) {
    life(id).next = 1e9;
    life(id).chat_at = now_s();
  }
  world->paused = true;
  frames(1);
  world->paused = false;
  EXPECT_EQ(said("npc1"), "");
  EXPECT_GT(life("npc1").chat_at, now_s() + 13.0);
  EXPECT_EQ(said("npc2"), "") << "exactly 340 px away";
  EXPECT_GT(life("npc2").chat_at, now_s() + 13.0);
  frames(5);
  EXPECT_EQ(said("npc1"), "") << "the missed line is not said late";
}

TEST_F(NpcLifeTest, AMissingLookWearsTheMerchants) {
  enter_with(Json::array({npc("npc1", 200, 200, {{"look", "nobody"}}), npc("npc2", 260, 200, {{"look", "guard"}})}));
  ASSERT_TRUE(ent("npc1") && ent("npc2"));
  EXPECT_EQ(engine::jstr(ent("npc1")->look, "body"), "merchant");
  EXPECT_EQ(engine::jstr(ent("npc2")->look, "body"), "guard");
}

}  // namespace
}  // namespace nadrel
