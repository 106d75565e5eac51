#pragma once
// The automation driver on a built map: the real main shell, past the login, with the world
// screen it makes on entry, on a hand-stepped clock. `play` gives the driver a plan and enters a
// map; the plan starts 3 s later.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "client/ui/ui.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/input.h"
#include "engine/render/frame_report.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <string>

namespace nadrel::testing_world {

class AutotestWorld : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The shell makes its own world screen on entry.
    page->queue_free();
    page = nullptr;
    world = nullptr;
    frames(1);
    // A map larger than the view, where the camera follows its point unclamped.
    docs["wide"] = map_doc(120, 80);
    engine::env_override("NADREL_AUTOTEST", "1");
    for (const char* v : {"NADREL_SHOTS", "NADREL_SHOT_TIMES", "NADREL_USER", "NADREL_WALK", "MOBROW_SPRITES"})
      engine::env_override(v, std::nullopt);
    engine::env_override("NADREL_QUIT", "9999");
    // Pictures are asked for (the test writes none), and only those of the steps.
    engine::env_override("NADREL_SHOTS", "/nonexistent/pictures");
    engine::env_override("NADREL_SHOT_TIMES", "");
    if (wire_input) {
      engine::UiRoot::install(input);
      UI::inst()->install(input);
    }
    shell = root()->make_child<Main>();
    shell->set_screen({1280, 800});
    if (wire_input) shell->install(input);
    frames(2);
    // Past the login: the page with the world screen shows.
    shell->login->logged_in.emit();
    frames(2);
  }
  void TearDown() override {
    Autotest::write_pictures({});
    engine::FrameReports::reset();
    Relief::force_k = -1.0f;
    Relief::force_hour = -1.0f;
    WorldFixture::TearDown();
  }
  // With `wire_input` set before SetUp, the client's one input queue is wired as the client's
  // loop wires it (before the world screen and its HUD are made, so they hook it too), for steps
  // that inject pointer and touch events; `tick` dispatches it each frame.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      input.dispatch_pending();
      frames(1);
    }
  }
  // Frames until the driver has begun `steps` steps (and `after` more), with what it printed.
  std::string until_played(Autotest* a, size_t steps, int after = 3) {
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 400 && a->played.size() < steps; ++i) tick();
    tick(after);
    return ::testing::internal::GetCapturedStdout();
  }
  // A driver with the plan, and the map entered; the plan starts 3 s later.
  Autotest* play(const std::string& plan, const Json& more = Json::object(), const std::string& area = "town") {
    engine::env_override("NADREL_WALK", plan);
    if (shell->autotest) shell->autotest->queue_free();
    frames(1);
    shell->autotest = shell->add_child(std::make_unique<Autotest>());
    enter(area, more);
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
  bool wire_input = false;
  engine::Input input;
};

}  // namespace nadrel::testing_world
