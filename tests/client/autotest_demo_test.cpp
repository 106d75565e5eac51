// The driver's staging steps on a built map, through the main shell, on a hand-stepped clock: the
// hit row's pictures on a slow machine and the shrine states.
#include "client/world/fx/shrine_fx.h"
#include "client/world/fx/weather.h"
#include "client/world/map/map_view.h"
#include "tests/client/autotest_world.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/render/frame_report.h"

#include <gtest/gtest.h>

#include <functional>

namespace nadrel::testing_world {
namespace {

TEST_F(AutotestWorld, TheHitRowsPicturesShowTheNumbersOnASlowMachine) {
  // Two monsters staged beside the hero, hit; every frame from then on takes 0.4 s, as the
  // software rasteriser draws on a loaded machine.
  engine::env_override("MOBROW_SPRITES", "slime_1,wolf_1");
  Autotest* a = play("MOBROW@0.5,HITROW@1");
  for (int i = 0; i < 400 && a->played.size() < 2; ++i) frames(1);
  ASSERT_EQ(a->played.size(), 2u);
  std::vector<int> shown;
  for (int i = 0; i < 60 && shown.size() < 3; ++i) {
    clock.advance_ms(400);
    tree->step();
    engine::FrameReports::record(1.0, {}, true);  // the frame is drawn
    if (Autotest::pending_pictures() == 0) continue;
    shown.push_back(numbers_shown());
    Autotest::write_pictures([](const std::string&) { return true; });
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 2, 2}));
  // The game's clock steps as before once they are taken.
  EXPECT_EQ(tree->max_delta_s(), 0.0);
}

TEST_F(AutotestWorld, ShrineStatesShowAtOnce) {
  struct Case {
    const char* plan;
    size_t restored;
    bool whole;
  };
  for (const Case c : {Case{"SHRINE=3", 3, false}, Case{"SHRINE=whole", 7, true}, Case{"SHRINE=12", 7, false},
                       Case{"SHRINE=-2", 0, false}}) {
    SCOPED_TRACE(c.plan);
    Autotest* a = play(c.plan, {{"doors", Json::array({{{"k", "shrine"}, {"x", 400}, {"y", 300}, {"w", 64}, {"h", 32}}})}});
    ASSERT_TRUE(world && world->shrine);
    for (int i = 0; i < 400 && a->played.empty(); ++i) frames(1);
    ShrineFx* s = world->shrine;
    EXPECT_EQ(s->restored.size(), c.restored);
    EXPECT_EQ(s->whole, c.whole);
    for (size_t r = 0; r < c.restored; ++r) EXPECT_EQ(s->_show[int(r)], 1.0) << r;
    EXPECT_EQ(s->_whole_show, c.whole ? 1.0 : 0.0);
    EXPECT_EQ(s->_gather, c.whole ? 1.0 : 0.0);
  }
}

TEST_F(AutotestWorld, StagedMonstersHitsAndScenes) {
  // A real monster beside the hero, nearer than any staged one.
  struct Case {
    const char* plan;
    size_t steps;
    std::vector<std::string> lines;
    std::function<void(WorldScreen*)> check;
  };
  std::vector<std::string> scenes;
  game->server_event.connect(shell, [&](const std::string& n, const Json& d) {
    if (n == "zizizoz_scene") scenes.push_back(engine::jstr(d, "kind"));
  });
  const std::vector<Case> cases = {
      // The hit goes to the staged monster, which stays known to the world screen.
      {"MOBDEMO=slime_1,HIT", 2, {"[hit-demo] on Bramble Lurker at (210, 130)"},
       [](WorldScreen* w) { EXPECT_EQ(w->ents.count("demo_mob"), 1u); }},
      // The row's monsters are hit and left out of the entity table again.
      {"MOBDEMO=slime_1,HITROW", 2, {"[hitrow] t="},
       [](WorldScreen* w) { EXPECT_EQ(w->ents.count("demo_mob"), 0u); }},
      {"SCENE=0,SCENE=6,SCENE=3", 3, {}, [&](WorldScreen*) {
         EXPECT_EQ(scenes, (std::vector<std::string>{"smite", "death", "taunt"}));
       }},
      // The forced level, and whether the map rains of itself.
      {"RAIN=0.8", 1, {"[rain] force 0.80 can_rain true"},
       [](WorldScreen* w) {
         ASSERT_TRUE(w->weather);
         EXPECT_DOUBLE_EQ(w->weather->force_rain, 0.8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    Autotest* a = play(c.plan);
    ASSERT_TRUE(world && world->me);
    world->_on_snap({{"t", double(clock.monotonic_ms()) / 1000.0},
                     {"m", Json::array({Json{{"id", "m1"}, {"x", 120}, {"y", 125}, {"n", "Rat"}, {"hp", 50}, {"mhp", 50}}})}});
    frames(2);
    ASSERT_EQ(world->ents.count("m1"), 1u);
    const std::string o = until_played(a, c.steps);
    EXPECT_EQ(a->played.size(), c.steps);
    for (const std::string& line : c.lines) EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
    c.check(world);
  }
}

}  // namespace
}  // namespace nadrel::testing_world
