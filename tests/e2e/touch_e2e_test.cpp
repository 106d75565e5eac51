// The touch controls of the whole client against the development server, with NADREL_TOUCH set:
// a finger on the joystick dragged east walks the hero east, a second finger on the attack
// button rests there meanwhile, and lifting both stops the hero. A screenshot goes to the build
// folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/world/hud/touch_controls.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/e2e/world_login.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// Drives the client from inside its own frame loop: the after_frame hook is a state machine that
// takes at most one step per frame, sends touch events through finger() and measures the hero's x.
// Waits are counted in frames from mark, which is set again at each new wait. The hook stores its
// findings in locals of the test, and most checks on them follow once run_client has returned.
// Their starting values fail those checks, so a run that stops early cannot pass.
void finger(engine::Input& input, engine::InputEventType type, int id, const nadrel::TouchControls* t,
            engine::Vec2 local, bool down) {
  // Callers give points in the touch layer's own coordinates, while the event carries root
  // coordinates.
  const engine::Vec2 at = t->transform_to_root().xform(local);
  engine::InputEvent e;
  e.type = type;
  e.finger = id;
  e.pressed = down;
  e.x = at.x;
  e.y = at.y;
  input.push_event(e);
}

TEST(TouchE2E, TheJoystickWalksTheHero) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", "12");
  engine::env_override("NADREL_TOUCH", "1");
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  enum class Step { login, town, walking, lifted, done };
  Step step = Step::login;
  testing_support::WorldLogin login;
  // mark 0 means "not set yet". That works because frame is raised before the switch, so no real
  // frame is 0.
  int frame = 0, mark = 0;
  double x0 = 0, walked = -1, after_lift = -1;
  bool controls = false, held_attack = false;
  const auto deadline = Clock::now() + 240s;

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    // Quitting here leaves step short of done, so a stuck run ends as a failed check on step
    // instead of a hang.
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    nadrel::TouchControls* touch = world && world->hud ? world->hud->touch : nullptr;
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::town;
        break;
      case Step::town:
        if (!testing_support::world_settled(world, "brightwater") || !touch || !world->me) break;
        // The first settled frame is remembered and 30 more pass before the touch: settled at
        // frame 200, the fingers go down at 230.
        if (!mark) mark = frame;
        if (frame < mark + 30) break;
        controls = touch->is_visible_in_tree();
        x0 = world->me->x;
        finger(app.input(), engine::InputEventType::touch, 0, touch, touch->_joy_home, true);
        // The same finger id 0 continues the press, 72 units to the right of the joystick's home
        // and level with it, so the pull is due east.
        finger(app.input(), engine::InputEventType::touch_drag, 0, touch, touch->_joy_home + engine::Vec2{72, 0}, true);
        {
          const engine::Button* b = touch->_buttons.at("attack");
          // Aims at the button's middle, half its scaled size from its position: 100 wide at scale
          // 0.5 gives 25.
          finger(app.input(), engine::InputEventType::touch, 1, touch,
                 b->get_position() + b->get_size() * b->scale().x * 0.5f, true);
        }
        mark = frame;
        step = Step::walking;
        break;
      case Step::walking:
        // count comes before at, so a finger that is not held gives false instead of a failed
        // lookup.
        if (frame == mark + 5) held_attack = touch->_held.count(1) && touch->_held.at(1) == "attack";
        if (frame == mark + 45) {
          // The picture is taken before the fingers lift, so both are still down in it.
          renderer.save_screen_png(shots + "/touch_controls.png", app.window().pixel_width(), app.window().pixel_height());
          walked = world->me->x - x0;
          finger(app.input(), engine::InputEventType::touch, 1, touch, {}, false);
          finger(app.input(), engine::InputEventType::touch, 0, touch, touch->_joy_home, false);
          mark = frame;
          step = Step::lifted;
        }
        break;
      case Step::lifted:
        // The hero gets 20 frames to come to rest before the reference x is read. The 20 frames
        // after that must not move him more than 2 units.
        if (frame == mark + 20) after_lift = world->me->x;
        if (frame == mark + 40) {
          EXPECT_NEAR(world->me->x, after_lift, 2.0) << "lifting the finger stops the hero";
          step = Step::done;
        }
        break;
      case Step::done:
        app.request_quit();
        break;
    }
  };

  const int code = testing_support::run_client(server.origin(), hooks);
  // The overrides outlive the client run, so they are dropped here for tests that run later in the
  // same process.
  engine::env_clear_override("NADREL_HOUR");
  engine::env_clear_override("NADREL_TOUCH");
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done);
  EXPECT_TRUE(controls);
  EXPECT_TRUE(held_attack) << "a second finger rests on a button while the first steers";
  EXPECT_GT(walked, 40) << "the joystick walked the hero east";
}

}  // namespace
