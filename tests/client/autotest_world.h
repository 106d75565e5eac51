#pragma once
// The automation driver's test fixtures. `AutotestHarness` puts the driver on the real main shell
// over any fixture's services, with the clock stepped by hand (`wait`) and what the driver prints
// caught (`out`, `printed`). `AutotestWorld` is the driver on a built map: the shell past the
// login, with the world screen it makes on entry. `play` gives the driver a plan and enters a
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

#include <functional>
#include <string>

namespace nadrel::testing_world {

// The automation driver on the main shell, on the fixture's hand-stepped clock, with what it
// prints caught from standard output. `Base` is the fixture that builds the services the shell
// runs on.
template <class Base>
class AutotestHarness : public Base {
 protected:
  void TearDown() override {
    if (catching) ::testing::internal::GetCapturedStdout();
    catching = false;
    Autotest::write_pictures({});
    Base::TearDown();
  }
  // The driver switched on, everything else it reads unset, and its quit put far off.
  static void driver_env() {
    engine::env_override("NADREL_AUTOTEST", "1");
    for (const char* v : {"NADREL_SHOTS", "NADREL_SHOT_TIMES", "NADREL_WALK", "NADREL_USER", "NADREL_SLOT",
                          "NADREL_SLOT2", "NADREL_FAKE_TITLE", "NADREL_NEWGAME", "NADREL_CLASS", "NADREL_NO_RICH",
                          "NADREL_QUESTS", "NADREL_QUEST_ID", "NADREL_CREATE_BAD", "MOBROW_SPRITES"})
      engine::env_override(v, std::nullopt);
    engine::env_override("NADREL_QUIT", "9999");
  }
  // The main shell on a 1280×800 screen, with its own driver. With `input`, the client's one
  // input queue is wired as the client's loop wires it: before the world screen and its HUD are
  // made, so they hook it too.
  void open_shell(engine::Input* input = nullptr) {
    if (input) {
      engine::UiRoot::install(*input);
      UI::inst()->install(*input);
    }
    shell = this->root()->template make_child<Main>();
    shell->set_screen({1280, 800});
    if (input) shell->install(*input);
    this->frames(2);
  }
  // A fresh driver, reading the environment as it stands.
  Autotest* fresh() {
    if (shell->autotest) shell->autotest->queue_free();
    this->frames(1);
    shell->autotest = shell->add_child(std::make_unique<Autotest>());
    return drv();
  }
  // A fresh driver with the plan.
  Autotest* driver(const std::string& plan) {
    engine::env_override("NADREL_WALK", plan);
    return fresh();
  }
  Autotest* drv() { return static_cast<Autotest*>(shell->autotest); }

  // The clock stepped by `s` seconds, in frames of 50 ms.
  void wait(double s) {
    for (double t = 0; t < s; t += 0.05) {
      this->clock.advance_ms(50);
      this->tree->step();
    }
  }
  // What is printed from here to the end of the test is caught; `out` hands it over.
  void catch_printed() {
    if (catching) return;
    ::testing::internal::CaptureStdout();
    catching = true;
  }
  // What was printed since the last call (and catching goes on).
  std::string out() {
    if (!catching) {
      catch_printed();
      return {};
    }
    std::string o = std::move(kept) + ::testing::internal::GetCapturedStdout();
    kept.clear();
    ::testing::internal::CaptureStdout();
    return o;
  }
  // What is printed while `f` runs.
  std::string printed(const std::function<void()>& f) {
    if (catching) {
      std::string before = out();
      f();
      std::string o = out();
      kept = std::move(before);
      return o;
    }
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
  }

  Main* shell = nullptr;

 private:
  bool catching = false;
  std::string kept;  // printed before a `printed`, for the next `out`
};

class AutotestWorld : public AutotestHarness<WorldFixture> {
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
    driver_env();
    // Pictures are asked for (the test writes none), and only those of the steps.
    engine::env_override("NADREL_SHOTS", "/nonexistent/pictures");
    engine::env_override("NADREL_SHOT_TIMES", "");
    open_shell(wire_input ? &input : nullptr);
    // Past the login: the page with the world screen shows.
    shell->login->logged_in.emit();
    frames(2);
  }
  void TearDown() override {
    engine::FrameReports::reset();
    Relief::force_k = -1.0f;
    Relief::force_hour = -1.0f;
    AutotestHarness::TearDown();
  }
  // With `wire_input` set before SetUp, the shell is opened on the client's input queue (for
  // steps that inject pointer and touch events); `tick` dispatches it each frame.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      input.dispatch_pending();
      frames(1);
    }
  }
  // Frames until the driver has begun `steps` steps (and `after` more), with what it printed.
  std::string until_played(Autotest* a, size_t steps, int after = 3) {
    return printed([&] {
      for (int i = 0; i < 400 && a->played.size() < steps; ++i) tick();
      tick(after);
    });
  }
  // A driver with the plan, and the map entered; the plan starts 3 s later.
  Autotest* play(const std::string& plan, const Json& more = Json::object(), const std::string& area = "town") {
    Autotest* a = driver(plan);
    enter(area, more);
    world = shell->world;
    EXPECT_TRUE(world && world->map);
    return a;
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

  bool wire_input = false;
  engine::Input input;
};

}  // namespace nadrel::testing_world
