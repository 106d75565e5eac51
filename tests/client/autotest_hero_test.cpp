// The driver's steps that act beside the hero, on a slow map build: the plan's first step comes
// 3 s after the entry, and a step that needs the hero waits for it while its map is still being
// built, up to a bound, and says so; without a map entered it plays at once and says why it did
// nothing.
#include "tests/client/autotest_world.h"

#include "engine/core/env.h"

#include <gtest/gtest.h>

namespace nadrel::testing_world {
namespace {

// The driver is given its plan before any map is entered, so that a test can hold the map's
// download back.
class AutotestHero : public AutotestWorld {
 protected:
  void SetUp() override {
    AutotestWorld::SetUp();
    engine::env_override("MOBROW_SPRITES", "slime_1,wolf_1");
    catch_printed();
  }
};

TEST_F(AutotestHero, AStepBesideTheHeroWaitsForItsMapToBeBuilt) {
  held.insert("/maps/town.json");
  Autotest* a = driver("MOBROW@1,CLOSE");
  event("world_enter", entry("town"));
  wait(8.0);
  std::string o = out();
  EXPECT_TRUE(a->played.empty()) << o;
  EXPECT_NE(o.find("[auto] MOBROW waits for the hero"), std::string::npos) << o;
  EXPECT_EQ(o.find("[mobrow]"), std::string::npos) << o;
  // The map arrives: the hero is placed and the row is staged beside it.
  release("/maps/town.json", testing_support::http_reply(200, {}, engine::json_dump(docs["town"])));
  wait(0.5);
  o = out();
  ASSERT_FALSE(a->played.empty()) << o;
  EXPECT_EQ(a->played[0].first, "MOBROW");
  EXPECT_NE(o.find("[auto] MOBROW found the hero after"), std::string::npos) << o;
  EXPECT_NE(o.find("[mobrow] 2 families"), std::string::npos) << o;
  wait(1.5);
  EXPECT_EQ(a->played.size(), 2u) << "the list goes on at the step's own pace";
}

TEST_F(AutotestHero, WithoutTheHeroAStepPlaysAndSaysWhy) {
  struct Case {
    bool map_held;    // a map entry whose build never ends, or no map entered at all
    double begins_s;  // after the entry
    const char* line;
  };
  // In this order: the held build's map stays on the world screen.
  for (const Case c : {Case{false, 3.0, "[auto] MOBROW plays without the hero: no map entered"},
                       Case{true, 3.0 + Autotest::HERO_WAIT_S, "[auto] MOBROW plays without the hero: none after 20 s"}}) {
    held.clear();
    if (c.map_held) held.insert("/maps/town.json");
    Autotest* a = driver("MOBROW,CLOSE");
    out();
    // An entry that names no hero is refused: no map is built.
    event("world_enter", c.map_held ? entry("town") : Json{{"map", "town"}});
    const double t0 = a->t;
    wait(c.begins_s + 1.0);
    const std::string o = out();
    ASSERT_EQ(a->played.size(), 2u) << o;
    EXPECT_NEAR(a->played[0].second - t0, c.begins_s, 0.2) << o;
    EXPECT_NE(o.find(c.line), std::string::npos) << o;
    EXPECT_EQ(o.find("[mobrow]"), std::string::npos) << o;
  }
}

}  // namespace
}  // namespace nadrel::testing_world
