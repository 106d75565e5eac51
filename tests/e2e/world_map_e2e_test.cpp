// The active events panel and the world map of the whole client against the development server:
// in town the panel lists the server's events, the player closes it and the action "events"
// reopens it; the waystone's offer opens the map with travel, a double click on an open region
// sends one warp and the hero arrives in that region's map. Screenshots go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/world_map_window.h"
#include "client/ui/windows_host.h"
#include "client/world/hud/events_widget.h"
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
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// Two presses on a control's middle, the second one marked as a double click, as the system
// reports them.
void double_click(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  for (bool second : {false, true}) {
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y, second));
    input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y, second));
  }
}

TEST(WorldMapE2E, EventsPanelAndTravelFromTheWaystone) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", "12");
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  enum class Step { login, town, closed, reopened, offer, map, arrived, done };
  Step step = Step::login;
  testing_support::WorldLogin login;
  int frame = 0, mark = 0;
  std::size_t rows_seen = 0;
  bool closed_hidden = false, reopened_shown = false, travel_offered = false, pins_seen = false;
  std::string arrived_map;
  const auto deadline = Clock::now() + 240s;

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) { renderer.save_screen_png(shots + "/" + name, w, h); };
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    nadrel::WorldHud* hud = world ? world->hud : nullptr;
    nadrel::UI* ui = nadrel::UI::inst();
    auto* map = ui ? dynamic_cast<nadrel::WorldMapWindow*>(ui->get_window_by_key("map")) : nullptr;
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::town;
        break;
      case Step::town:
        if (!testing_support::world_settled(world, "brightwater") || !hud->events->visible()) break;
        if (frame < mark + 30 && mark) break;
        if (!mark) {
          mark = frame;
          break;
        }
        rows_seen = hud->events->rows->child_count();
        shot("events_panel.png");
        testing_support::click_control(app.input(), hud->events->close_button);
        mark = frame;
        step = Step::closed;
        break;
      case Step::closed:
        if (frame == mark + 5) {
          closed_hidden = !hud->events->visible() && hud->events->user_closed;
          shell->windows->open("events");
          mark = frame;
          step = Step::reopened;
        }
        break;
      case Step::reopened:
        if (hud->events->visible()) {
          reopened_shown = true;
          server.post_json("/__test/map", R"({"open_waystone": true})");
          mark = frame;
          step = Step::offer;
        }
        if (frame > mark + 600) step = Step::done;
        break;
      case Step::offer:
        if (map && map->travel && map->pins->child_count() == 7) {
          travel_offered = true;
          pins_seen = true;
          mark = frame;
          step = Step::map;
        }
        break;
      case Step::map:
        if (frame == mark + 20) {
          shot("world_map_travel.png");
          // Region III, the frozen pass: open and not the current one.
          double_click(app.input(), static_cast<engine::Control*>(map->pins->child_at(2)));
        }
        if (frame > mark + 20 && !map && world->active() && engine::jstr(world->data, "map") == "frostmere") {
          arrived_map = "frostmere";
          mark = frame;
          step = Step::arrived;
        }
        break;
      case Step::arrived:
        if (testing_support::world_settled(world, "frostmere") || frame > mark + 300) {
          shot("world_map_arrived.png");
          step = Step::done;
        }
        break;
      case Step::done:
        app.request_quit();
        break;
    }
  };

  const int code = testing_support::run_client(server.origin(), hooks);
  engine::env_clear_override("NADREL_HOUR");
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done);
  EXPECT_EQ(rows_seen, 4u) << "one row per event of the server's list";
  EXPECT_TRUE(closed_hidden);
  EXPECT_TRUE(reopened_shown) << "the action reopens the closed panel";
  EXPECT_TRUE(travel_offered);
  EXPECT_TRUE(pins_seen);
  EXPECT_EQ(arrived_map, "frostmere");
  const auto warps = server.wait_received("kind=warp", 1000ms);
  ASSERT_TRUE(warps.is_array());
  ASSERT_EQ(warps.size(), 1u) << "one double click, one warp: " << warps.dump();
  EXPECT_EQ(warps[0].value("region_index", -1), 2);
  EXPECT_EQ(warps[0].value("outcome", ""), "ok");
}

}  // namespace
