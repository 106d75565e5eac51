// The story scene of the whole client against the development server: the server stages a
// "smite" scene under its own prompt; the villain and the hero appear in the murk, each line is
// clicked through once its text is typed, the lightning strikes the hero, the caption runs out
// and the scene answers "ok" exactly once, then frees itself. Screenshots of a spoken line and of
// the strike go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/world/entities/char_ent.h"
#include "client/world/hud/zizizoz_scene.h"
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

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

TEST(StorySceneE2E, ASmiteSceneStrikesTheHeroAndAnswersOkOnce) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  enum class Step { login, scene, lines, strike, caption, gone, done };
  Step step = Step::login;
  std::string failure;
  testing_support::WorldLogin login;
  Clock::time_point until = Clock::now() + 90s;
  std::vector<std::string> said;
  bool hero_shown = false, struck = false, down = false, layered = false;
  int clicks = 0;
  std::vector<std::string> shot_files;

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    const auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, app.window().pixel_width(), app.window().pixel_height()))
        shot_files.push_back(path);
    };
    const auto fail = [&](const std::string& why) {
      failure = why;
      app.request_quit();
    };
    if (Clock::now() > until) return fail("timed out at step " + std::to_string(int(step)));
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    nadrel::ZizizozScene* scene = shell->story_scene();
    const auto click_middle = [&] {
      const float x = float(app.window().pixel_width()) / 2, y = float(app.window().pixel_height()) / 3;
      app.input().push_event(engine::InputEvent::mouse_motion(x, y));
      engine::InputEvent press = engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, x, y);
      press.button_mask = 1;
      app.input().push_event(press);
      app.input().push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, x, y));
      ++clicks;
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell) && testing_support::world_settled(world, "brightwater")) {
          server.post_json("/__test/hud", R"({"to": "tester", "what": "scene", "kind": "smite"})");
          step = Step::scene;
        }
        break;
      case Step::scene:
        if (scene) {
          layered = scene->layer() == nadrel::ZizizozScene::LAYER;
          hero_shown = scene->hero() != nullptr;
          step = Step::lines;
        }
        break;
      case Step::lines:
        if (!scene) return fail("the scene ended during its lines");
        if (scene->outro_started()) {
          step = Step::strike;
          break;
        }
        // Each line is read to its end, then clicked on (a voiced one may also move on by itself).
        if (scene->line() >= 0 && !scene->typing() && scene->hint_shown()) {
          if (said.size() <= std::size_t(scene->line())) {
            said.push_back(scene->shown_text());
            if (said.size() == 2) shot("story_scene_line.png");
          }
          click_middle();
        }
        break;
      case Step::strike:
        if (!scene) return fail("the scene ended before its strike");
        if (scene->bolt_brightness() > 0.75 && !struck) {
          struck = true;
          shot("story_scene_bolt.png");
        }
        if (scene->hero() && scene->hero()->down) down = true;
        if (struck && down && scene->awaiting()) {
          // The caption: two presses complete it and do not start the ending again.
          click_middle();
          click_middle();
          step = Step::caption;
        }
        break;
      case Step::caption:
        if (!scene || scene->ended()) step = Step::gone;
        break;
      case Step::gone:
        if (!scene) {
          step = Step::done;
          app.request_quit();
        }
        break;
      case Step::done:
        break;
    }
  };
  const int code = testing_support::run_client(server.origin(), hooks);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done) << failure;
  EXPECT_TRUE(layered);
  EXPECT_TRUE(hero_shown) << "a smite shows the hero";
  EXPECT_EQ(said, (std::vector<std::string>{"So the little light still flickers.",
                                            "Ha! You walk where my shadow has already been.",
                                            "Come, then. Walk into my dark."}));
  EXPECT_TRUE(struck);
  EXPECT_TRUE(down) << "the hero goes down under the bolt";
  const auto answers = server.wait_received("kind=world&event=answer", 3000ms);
  ASSERT_TRUE(answers.is_array());
  // A second answer would come at once after the first: a moment more shows there is none.
  std::this_thread::sleep_for(500ms);
  const auto again = server.wait_received("kind=world&event=answer", 1000ms);
  int scene_answers = 0;
  for (const auto& r : again)
    if (r.value("question", "") == "scene") {
      ++scene_answers;
      EXPECT_EQ(r.value("choice", ""), "ok");
      EXPECT_EQ(r.value("scene", ""), "smite");
    }
  EXPECT_EQ(scene_answers, 1) << again.dump();
  for (const auto& f : shot_files) std::printf("[story scene e2e] screenshot %s\n", f.c_str());
}

}  // namespace
