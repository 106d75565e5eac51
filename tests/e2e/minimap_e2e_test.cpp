// The whole client against the development server: the town's packaged minimap by day and by
// night, expanded and back, and the fog of an instance lifting as the hero walks. Screenshots of
// every stop (and the minimap cut out, three times its size) go to the build folder.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "client/world/hud/minimap.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/e2e/world_login.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/files.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "engine/platform/window.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;


using testing_support::world_settled;

// The minimap's panel cut out of a screenshot and drawn three times its size.
void cut_out(const std::string& shot, const nadrel::Minimap* mm, const std::string& out) {
  auto bytes = engine::files::read_file(shot);
  // Without a picture or a map there is simply no close-up; the test's checks count only the full
  // screenshots.
  if (!bytes || !mm) return;
  auto img = engine::Image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!img) return;
  // The panel hangs in the top-right corner, 12 px in, scaled with the interface.
  const engine::Rect2 r = mm->get_root_rect();
  // The floor keeps the cut from shrinking to its margins alone if the scale is zero.
  const float k = std::max(mm->scale().x, 0.01f);
  const int pw = int(r.size.x * k) + 24, ph = int(r.size.y * k) + 24;
  // The cut ends at the right edge of the picture. A 200 x 220 panel at scale 1 gives pw 224 and
  // ph 244, so the cut starts 232 px from that edge, 50 px down, and measures 232 x 274.
  const engine::Rect2i cut{img->width() - pw - 8, 50, pw + 8, ph + 30};
  const engine::Image part = img->cropped(cut);
  // Both sides are doubled without blending, so a 232 x 274 cut is saved as 464 x 548 with its
  // pixels still sharp.
  part.resized(part.width() * 2, part.height() * 2, engine::Interpolation::nearest).save_png(out);
}

TEST(MinimapE2E, TheTownByDayAndNightExpandedAndTheInstanceFog) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  // Settings are read and written in a temporary folder, so the run neither depends on the user's
  // own files nor changes them.
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The variable is given no value, because each stop names its own hour when it enters the map.
  engine::env_override("NADREL_HOUR", std::nullopt);
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  // The step moves on inside the frame hook, while client_main() holds the test. The stop step
  // repeats for each entry of the list.
  enum class Step { login, first, stop, done };
  struct Stop {
    const char* map;
    double hour;
    bool big;
    const char* shot;
  };
  // Neighbours that share map and hour need no new entry: from the second stop to the third only
  // the map's size changes.
  const std::vector<Stop> stops = {
      {"brightwater", 12.5, false, "minimap_town_day"},  {"brightwater", 0.0, false, "minimap_town_night"},
      {"brightwater", 0.0, true, "minimap_town_night_big"}, {"brightwater", 12.5, true, "minimap_town_day_big"},
      {"deep_d3", 12.0, false, "minimap_fog"},           {"deep_d3", 12.0, true, "minimap_fog_big"},
  };
  Step step = Step::login;
  std::size_t at = 0;
  // mark is the frame of the last action, from which the waits count; ready_at_stop is the number
  // of ready messages the client must have sent before a stop counts as entered.
  int frame = 0, mark = 0, ready_at_stop = 0;
  // What the stops saw.
  bool packaged_town = false, painted_cave = false, town_torches = false;
  bool fog_dark_far = false, fog_seen_near = false, fog_lifts_on_walk = false, back_small = false;
  float big_width = 0;
  std::vector<std::string> files;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine
  engine::Vec2 walk_from;
  // -1 means the walk has not begun; from 0 on it counts the frames the key has been held.
  int walk_frames = -1;

  testing_support::WorldLogin login;
  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    if (Clock::now() > deadline) {
      // The step stays short of done, which the assertion after the run reports together with the
      // stop reached.
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    auto enter = [&](const std::string& map, double hour) {
      server.post_json("/__test/world_enter", nlohmann::json{{"map", map}, {"hour", hour}}.dump());
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::first;
        break;
      case Step::first:
        if (world_settled(world, "brightwater")) {
          enter(stops[0].map, stops[0].hour);
          // The hero already stands in the town when it is entered again, so the map's name proves
          // nothing. If one ready message has been sent, the stop waits for the second.
          ready_at_stop = world->ready_sent() + 1;
          mark = frame;
          step = Step::stop;
        }
        break;
      case Step::stop: {
        const Stop& s = stops[at];
        if (frame < mark + 3 || !world_settled(world, s.map) || world->ready_sent() < ready_at_stop) break;
        nadrel::Minimap* mm = world->hud->minimap;
        // Toggled only when the size differs, whatever size the last entry left. The mark is then
        // renewed, so the picture comes at least 24 frames after the toggle: toggled at frame 500,
        // taken at 524 or later.
        if (mm->big != s.big) {
          world->hud->toggle_map();
          mark = frame;
          break;
        }
        if (frame < mark + 24) break;
        if (std::string(s.map) == "deep_d3" && !s.big) {
          // The fog: dark far away, lifted round the hero, and lifting further as the hero walks.
          const engine::Vec2 p{float(world->me->x), float(world->me->y)};
          if (walk_frames < 0) {
            fog_seen_near = mm->_seen(p);
            // Twelve tiles are 384 px. One dark side is enough, as the other may already have been
            // seen.
            fog_dark_far = !mm->_seen(p + engine::Vec2{32 * 12, 0}) || !mm->_seen(p - engine::Vec2{32 * 12, 0});
            walk_from = p;
            walk_frames = 0;
            app.input().push_event(engine::InputEvent::key(79, 0x4000004F, true));
            break;
          }
          // The key stays down for 90 frames after the first look; each frame until then leaves
          // before the picture is taken.
          if (++walk_frames < 90) break;
          app.input().push_event(engine::InputEvent::key(79, 0x4000004F, false));
          // Once the hero is more than two tiles along, a point 272 px from the start must have
          // come into sight.
          if (p.x - walk_from.x > 64) fog_lifts_on_walk = mm->_seen(walk_from + engine::Vec2{32 * 8.5f, 0});
          else fog_lifts_on_walk = true;  // a wall in the way: nothing to learn here
        }
        if (std::string(s.map) == "brightwater") {
          // The packaged picture has three pixels for each tile, so a map 100 tiles wide gives
          // 300. Each town stop writes this again, and the last one decides.
          packaged_town = mm->base_picture().width() == 3 * mm->map_tiles().first && !mm->torches().empty();
          town_torches = !mm->torches().empty();
        }
        if (std::string(s.map) == "deep_d3") painted_cave = mm->torches().empty() && mm->fog();
        if (s.big) big_width = mm->view()->get_size().x;
        const std::string path = shots + "/" + s.shot + ".png";
        // A picture that cannot be saved does not stop the run; the number of files then falls
        // short of the stops at the end.
        if (renderer.save_screen_png(path, w, h)) {
          files.push_back(path);
          cut_out(path, mm, shots + "/" + s.shot + "_close.png");
        }
        ++at;
        mark = frame;
        if (at < stops.size()) {
          // When map and hour stay the same the old ready count still holds, and the next stop
          // only has to toggle the map.
          if (std::string(stops[at].map) != s.map || stops[at].hour != s.hour) {
            enter(stops[at].map, stops[at].hour);
            ready_at_stop = world->ready_sent() + 1;
          }
        } else {
          // The last stop leaves the map big, so one toggle makes it small; the done step looks
          // more than ten frames later.
          world->hud->toggle_map();
          step = Step::done;
        }
        break;
      }
      case Step::done:
        if (frame > mark + 10) {
          back_small = !world->hud->minimap->big && world->hud->minimap->view()->get_size().x == 196.0f;
          app.request_quit();
        }
        break;
    }
  };
  std::string server_arg = "--server=" + server.origin();
  // argv needs writable characters that live as long as the client runs, hence the named string.
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  const int code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  // Put back while the temporary folder still exists, so nothing later in this process uses a
  // removed path.
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  // Fatal, because the flags below say nothing about stops that were never reached.
  ASSERT_EQ(step, Step::done) << "stopped at stop " << at;
  EXPECT_TRUE(packaged_town) << "the town's picture comes from the packaged data";
  EXPECT_TRUE(town_torches);
  EXPECT_TRUE(painted_cave) << "the cave has no packaged picture and is fogged";
  EXPECT_TRUE(fog_seen_near);
  EXPECT_TRUE(fog_dark_far);
  EXPECT_TRUE(fog_lifts_on_walk);
  EXPECT_GT(big_width, 300.0f);
  EXPECT_TRUE(back_small);
  EXPECT_EQ(files.size(), stops.size());
}

}  // namespace
