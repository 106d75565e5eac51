// The driver's staging steps on a built map, through the main shell, on a hand-stepped clock: the
// hit row's pictures on a slow machine and the shrine states.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/map/map_view.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/render/frame_report.h"

#include <gtest/gtest.h>

namespace nadrel::testing_world {
namespace {

class AutotestWorld : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The shell makes its own world screen on entry.
    page->queue_free();
    page = nullptr;
    world = nullptr;
    frames(1);
    engine::env_override("NADREL_AUTOTEST", "1");
    for (const char* v : {"NADREL_SHOTS", "NADREL_SHOT_TIMES", "NADREL_USER", "NADREL_WALK", "MOBROW_SPRITES"})
      engine::env_override(v, std::nullopt);
    engine::env_override("NADREL_QUIT", "9999");
    // Pictures are asked for (the test writes none), and only those of the steps.
    engine::env_override("NADREL_SHOTS", "/nonexistent/pictures");
    engine::env_override("NADREL_SHOT_TIMES", "");
    shell = root()->make_child<Main>();
    shell->set_screen({1280, 800});
    frames(2);
    // Past the login: the page with the world screen shows.
    shell->login->logged_in.emit();
    frames(2);
  }
  void TearDown() override {
    Autotest::write_pictures({});
    engine::FrameReports::reset();
    WorldFixture::TearDown();
  }
  // A driver with the plan, and the map entered; the plan starts 3 s later.
  Autotest* play(const std::string& plan, const Json& more = Json::object()) {
    engine::env_override("NADREL_WALK", plan);
    if (shell->autotest) shell->autotest->queue_free();
    frames(1);
    shell->autotest = shell->add_child(std::make_unique<Autotest>());
    enter("town", more);
    world = shell->world;
    EXPECT_TRUE(world && world->map);
    return static_cast<Autotest*>(shell->autotest);
  }
  // The hit numbers on the map that a picture taken now shows plainly.
  int numbers_shown() const {
    int n = 0;
    for (const auto& c : world->map->children()) {
      auto* l = dynamic_cast<engine::Label*>(c.get());
      if (l && l->text() == "77" && l->modulate().a > 0.3f) ++n;
    }
    return n;
  }

  Main* shell = nullptr;
};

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

}  // namespace
}  // namespace nadrel::testing_world
