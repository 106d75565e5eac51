// The whole client against the development server: the town's fountain playing beside the hero,
// and footprints on the sand, snow and mud of the road to the gate, left by the hero walking
// across them and by a townsperson who walks the same road. Screenshots of every stop go to the
// build folder's set_piece_shots/.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/main_shell.h"
#include "client/ui/chat_dock.h"
#include "client/world/fx/footprints.h"
#include "client/world/fx/fountain.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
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
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using testing_support::world_settled;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr float T = 32.0f;
constexpr int SCAN_RIGHT = 79;
constexpr int SDLK_RIGHT_CODE = 0x4000004F;

TEST(SetPiecesE2E, TheFountainPlaysAndWalkersLeavePrintsOnSoftGround) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", std::nullopt);
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/set_piece_shots";
  std::filesystem::create_directories(shots);

  enum class Step { login, fountain_enter, fountain, road_enter, walking, behind, others, done };
  Step step = Step::login;
  int frame = 0, mark = 0, ready_before = 0;
  const auto deadline = Clock::now() + 150s;
  Clock::time_point until{};
  std::vector<std::string> taken;
  std::string failure;
  bool fountain_plays = false;
  std::set<std::string> hero_kinds;  // the terrains the hero's prints lie on
  std::size_t prints_at_stop = 0;
  bool others_printed = false;

  auto kind_of = [](const engine::Color& c) -> std::string {
    if (c == engine::Color::from_rgba8(74, 52, 32)) return "sand";
    if (c == engine::Color::from_rgba8(86, 105, 138)) return "snow";
    if (c == engine::Color::from_rgba8(26, 18, 10)) return "mud";
    return "?";
  };

  testing_support::WorldLogin login;
  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    if (Clock::now() > deadline) {
      failure = "ran out of time";
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shoot = [&](const std::string& name) {
      if (renderer.save_screen_png(shots + "/" + name + ".png", w, h)) taken.push_back(name);
    };
    auto enter = [&](const std::string& map, double hour, engine::Vec2 at, const char* facing) {
      ready_before = world->ready_sent();
      server.post_json("/__test/world_enter",
                       json{{"map", map}, {"hour", hour}, {"x", at.x}, {"y", at.y}, {"f", facing}}.dump());
      mark = frame;
    };
    auto arrived = [&](const std::string& map) {
      return world->ready_sent() > ready_before && world_settled(world, map) && world->me;
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell) && world_settled(world, "brightwater")) {
          enter("brightwater", 12.0, {24 * T, 20.4f * T}, "north");
          step = Step::fountain_enter;
        }
        break;
      case Step::fountain_enter:
        if (arrived("brightwater")) {
          mark = frame;
          step = Step::fountain;
        }
        break;
      case Step::fountain: {
        if (frame < mark + 40) break;
        auto* f = world->map->find_child_of_type<nadrel::Fountain>();
        fountain_plays = f && !f->drops().empty() && !f->ripples().empty();
        shoot("fountain");
        enter("brightwater", 12.0, {31.5f * T, 17 * T}, "east");
        step = Step::road_enter;
        break;
      }
      case Step::road_enter:
        if (arrived("brightwater") && std::abs(world->me->x - 31.5 * T) < 1 && frame > mark + 10) {
          app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, SDLK_RIGHT_CODE, true));
          until = Clock::now() + 20s;
          step = Step::walking;
        }
        break;
      case Step::walking:
        if (world->me->x >= 43.8f * T || Clock::now() > until) {
          app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, SDLK_RIGHT_CODE, false));
          if (world->footprints)
            for (const auto& p : world->footprints->prints()) hero_kinds.insert(kind_of(p.col));
          prints_at_stop = world->footprints ? world->footprints->prints().size() : 0;
          // The camera over the road's soft stretch, the hero at its end; the HUD and the chat
          // stand aside for this picture.
          world->cam_override = {38 * T, 17 * T};
          world->hud->hide();
          if (auto* chat = tree.root()->find_child_of_type<nadrel::ChatDock>()) chat->hide();
          mark = frame;
          step = Step::behind;
        }
        break;
      case Step::behind:
        // The camera settles; the hero's prints lie behind it, still fresh.
        if (frame < mark + 12) break;
        shoot("footprints_hero");
        until = Clock::now() + 40s;
        step = Step::others;
        break;
      case Step::others: {
        // The hero stands: new prints are the townsfolk's.
        const auto* fp = world->footprints;
        if (fp && fp->prints().size() > prints_at_stop + 1) {
          others_printed = true;
          if (frame > mark + 10) {
            shoot("footprints_others");
            step = Step::done;
            app.request_quit();
          }
        } else {
          mark = frame;
        }
        if (Clock::now() > until) {
          shoot("footprints_others");
          failure = "no one else walked the road";
          app.request_quit();
        }
        break;
      }
      case Step::done:
        break;
    }
  };
  std::string server_arg = "--server=" + server.origin();
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  const int code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(fountain_plays) << "the town's fountain has drops and ripples beside the hero";
  EXPECT_EQ(hero_kinds, (std::set<std::string>{"sand", "snow", "mud"}));
  EXPECT_TRUE(others_printed);
  EXPECT_EQ(taken, (std::vector<std::string>{"fountain", "footprints_hero", "footprints_others"}));
}

}  // namespace
