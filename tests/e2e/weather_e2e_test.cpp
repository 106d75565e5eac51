// The whole client's weather on the development server's maps. The town at dusk on a dry clock
// (wind and clouds), then with the town's clock set to a shower (the schedule itself brings the
// rain, wet ground and splashes, and later a lightning strike); then the town at noon (grass
// sheen, leaves and wisps, the atmosphere), the Hushwood's tree line in two frames, the Frostmere
// snow field (flakes, glint, ice, a bonfire with snow caps and smoke), ash, blight and fog by
// night, the hearth inside the inn and the town's beacon at night, each reached by the server's
// teleport with the picture's hour in NADREL_HOUR. Pictures go to the build folder's
// weather_shots/ to be looked at.
#include "client/main_shell.h"
#include "client/world/fx/fires.h"
#include "client/world/fx/weather.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/env.h"
#include "engine/platform/json.h"
#include "engine/platform/window.h"
#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr float T = 32.0f;

bool settled(const nadrel::WorldScreen* w, const std::string& map) {
  return w && w->active() && w->me && w->weather && w->map && !w->hud->covered() && !w->hud->cover()->visible() &&
         engine::jstr(w->data, "map") == map;
}

nadrel::Fires* fires_of(nadrel::WorldScreen* w) { return w->map ? w->map->find_child_of_type<nadrel::Fires>() : nullptr; }

// An offset from a day's whole number of seconds on at which the schedule stays dry for a minute.
double dry_offset(double now) {
  for (int k = 0; k < 400; ++k) {
    const double off = 37.0 * k;
    bool dry = true;
    for (double t = 0; t <= 60 && dry; t += 2) dry = nadrel::Weather::rain_at(now + off + t) == 0.0;
    if (dry) return off;
  }
  return 0.0;
}

// One picture after a teleport: the map, the hour, where the hero stands, and what must hold.
struct Stop {
  std::string map;
  double hour;
  std::optional<engine::Vec2> at;
  std::string name;
  std::function<bool(nadrel::WorldScreen*)> check;
  bool twice = false;  // a second picture 0.6 s after the first
};

TEST(WeatherE2E, EveryKindOfWeatherOnTheServersMaps) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/weather_shots";
  std::filesystem::create_directories(shots);

  auto overlay_kind = [](const char* kind) {
    return [kind](nadrel::WorldScreen* w) {
      return w->weather->kind == kind && w->weather->layers().overlay && !w->weather->can_rain;
    };
  };
  const std::vector<Stop> stops = {
      {"brightwater", 12, std::nullopt, "town_noon",
       [](nadrel::WorldScreen* w) {
         return w->weather->layers().grass && w->weather->can_rain &&
                (!w->weather->leaves().empty() || !w->weather->wisps().empty());
       }},
      {"hushwood", 11, engine::Vec2{17 * T, 14 * T}, "treeline", overlay_kind("fog"), true},
      {"frostmere", 10, engine::Vec2{19 * T, 17 * T}, "snow_field",
       [](nadrel::WorldScreen* w) {
         nadrel::Fires* f = fires_of(w);
         std::printf("[weather] snow %d glint %d overlay %d ice %zu fires %d snowy %d count %zu puffs %zu\n",
                     w->weather->snowy, bool(w->weather->layers().glint), bool(w->weather->layers().overlay),
                     w->weather->ice_materials().size(), bool(f), f && f->snowy(), f ? f->fires().size() : 0,
                     f && !f->fires().empty() ? f->fires()[0].puffs.size() : 0);
         return w->weather->snowy && w->weather->layers().glint && w->weather->layers().overlay &&
                !w->weather->ice_materials().empty() && f && f->snowy() && !f->fires().empty() &&
                f->fires()[0].kind == nadrel::Fires::Kind::bonfire && !f->fires()[0].puffs.empty();
       }},
      {"cinder_waste", 23, std::nullopt, "ash_night", overlay_kind("ash")},
      {"gloam_marsh", 23, std::nullopt, "blight_night", overlay_kind("blight")},
      {"hushwood", 23, std::nullopt, "fog_night", overlay_kind("fog")},
      {"sleeping_fox", 20, std::nullopt, "inn_hearth",
       [](nadrel::WorldScreen* w) {
         nadrel::Fires* f = fires_of(w);
         if (!f || !w->weather->interior) return false;
         for (const auto& fire : f->fires())
           if (fire.kind == nadrel::Fires::Kind::hearth && fire.holder.get() && fire.holder.get()->position().y == 105)
             return true;  // the hearth's picture ends at 104: the flame sorts just in front of it
         return false;
       }},
      {"brightwater", 23, engine::Vec2{39 * T, 15 * T}, "town_beacon_night",
       [](nadrel::WorldScreen* w) {
         nadrel::Fires* f = fires_of(w);
         if (!f) return false;
         for (const auto& fire : f->fires())
           if (fire.kind == nadrel::Fires::Kind::beacon && fire.glow.get() && fire.glow.get()->modulate().a > 0.5f)
             return true;
         return false;
       }},
  };

  enum class Step { town, dry_enter, dry, rain_enter, raining, strike, stop_enter, stop, done };
  Step step = Step::town;
  size_t stop = 0;
  int ready_before = 0;
  Clock::time_point at{};
  std::vector<std::string> taken, held;
  bool dry = false, had_rain_layer = false, wet = false, flashed = false, clouds = false, wind = false;
  std::optional<engine::Image> first_frame;
  int frame_diff = 0;
  bool scheduled = false, thunder_in_range = false;

  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_HOUR", "18.5"}, {"NADREL_QUIT", "240"}},
      240.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        nadrel::WorldScreen* world = shell ? shell->world : nullptr;
        if (!world) return;
        const int w = app.window().pixel_width(), h = app.window().pixel_height();
        auto shoot = [&](const std::string& name) {
          if (renderer.save_screen_png(shots + "/" + name + ".png", w, h)) taken.push_back(name);
        };
        auto teleport = [&](const std::string& map, std::optional<double> hour, std::optional<engine::Vec2> p) {
          json body{{"map", map}};
          if (hour) body["hour"] = *hour;
          if (p) body["x"] = p->x, body["y"] = p->y;
          ready_before = world->ready_sent();
          server.post_json("/__test/world_enter", body.dump());
        };
        auto arrived = [&](const std::string& map) { return world->ready_sent() > ready_before && settled(world, map); };
        nadrel::Weather* weather = world->weather;
        switch (step) {
          case Step::town:
            if (settled(world, "brightwater")) {
              // A clock on which the town stays dry for a while.
              const double off = dry_offset(world->server_now());
              server.post_json("/__test/world_clock", json{{"map", "brightwater"}, {"offset", off}}.dump());
              teleport("brightwater", std::nullopt, std::nullopt);
              step = Step::dry_enter;
            }
            break;
          case Step::dry_enter:
            if (arrived("brightwater")) {
              at = Clock::now() + 1500ms;
              step = Step::dry;
            }
            break;
          case Step::dry:
            if (Clock::now() >= at) {
              dry = weather->rain == 0.0 && weather->force_rain < 0;
              clouds = weather->layers().clouds != nullptr;
              wind = weather->strength > 0.15 && weather->can_rain;
              shoot("town_dusk_dry");
              // The town's clock moved to a shower, as every client on the map would see it.
              server.post_json("/__test/world_clock", json{{"map", "brightwater"}, {"rain", true}}.dump());
              teleport("brightwater", std::nullopt, std::nullopt);
              step = Step::rain_enter;
            }
            break;
          case Step::rain_enter:
            if (arrived("brightwater")) {
              at = Clock::now() + 4s;
              step = Step::raining;
            }
            break;
          case Step::raining:
            if (Clock::now() >= at && weather->rain > 0.6) {
              had_rain_layer = weather->layers().rain && weather->layers().rain->visible();
              wet = weather->wet > 0.5 && weather->layers().wet_mul->visible();
              shoot("town_dusk_shower");
              at = Clock::now() + 30s;
              step = Step::strike;
            }
            break;
          case Step::strike:
            // The schedule sets the first strike 6 to 20 s (of the weather's own clock) after the
            // level passed 0.6; once it is set, the test brings it forward rather than wait for
            // it on a loaded machine.
            if (!scheduled && weather->next_thunder > 0) {
              scheduled = true;
              const double ahead = weather->next_thunder - weather->running_clock();
              thunder_in_range = ahead <= 20.0 + 1e-6 && ahead >= -0.5;
              weather->next_thunder = weather->running_clock() + 0.01;
            }
            if (weather->strikes > 0 && weather->layers().flash->self_modulate().a > 0.05f) {
              flashed = true;
              shoot("town_dusk_lightning");
            }
            if (flashed || Clock::now() >= at) {
              std::printf("[weather] strikes %d rain %.3f next %.2f clock %.2f\n", weather->strikes, weather->rain,
                          weather->next_thunder, weather->running_clock());
              server.post_json("/__test/world_clock", json{{"map", "brightwater"}, {"offset", nullptr}}.dump());
              step = Step::stop_enter;
              engine::env_override("NADREL_HOUR", std::to_string(stops[0].hour));
              teleport(stops[0].map, stops[0].hour, stops[0].at);
            }
            break;
          case Step::stop_enter:
            if (arrived(stops[stop].map)) {
              at = Clock::now() + 2500ms;
              first_frame.reset();
              step = Step::stop;
            }
            break;
          case Step::stop: {
            const Stop& s = stops[stop];
            if (Clock::now() < at) break;
            if (s.twice && !first_frame) {
              first_frame = renderer.capture_screen(w, h);
              first_frame->save_png(shots + "/" + s.name + "_a.png");
              at = Clock::now() + 600ms;
              break;
            }
            if (s.twice) {
              const engine::Image second = renderer.capture_screen(w, h);
              second.save_png(shots + "/" + s.name + "_b.png");
              // The upper half of the view holds the tree line: count pixels that moved.
              for (int y = h / 8; y < h / 2; ++y)
                for (int x = 0; x < w; x += 2)
                  frame_diff += std::abs(second.get_pixel(x, y).g - first_frame->get_pixel(x, y).g) > 0.08f;
              taken.push_back(s.name);
            } else {
              shoot(s.name);
            }
            if (s.check(world)) held.push_back(s.name);
            if (++stop == stops.size()) {
              step = Step::done;
              app.request_quit();
              break;
            }
            engine::env_override("NADREL_HOUR", std::to_string(stops[stop].hour));
            teleport(stops[stop].map, stops[stop].hour, stops[stop].at);
            step = Step::stop_enter;
            break;
          }
          case Step::done:
            break;
        }
      });

  engine::env_clear_override("NADREL_HOUR");
  for (size_t at = run.out.find("[weather]"); at != std::string::npos; at = run.out.find("[weather]", at + 1))
    std::printf("%s\n", run.out.substr(at, run.out.find('\n', at) - at).c_str());
  std::printf("[weather] %d frames, %d pixels changed between the tree line's frames\n", run.frames, frame_diff);
  EXPECT_FALSE(run.guarded) << "stopped at step " << int(step) << ", stop " << stop;
  EXPECT_EQ(step, Step::done);
  EXPECT_TRUE(dry) << "the dry clock keeps the town dry";
  EXPECT_TRUE(clouds) << "the packaged cloud picture drifts over the town";
  EXPECT_TRUE(wind);
  EXPECT_TRUE(had_rain_layer) << "the schedule brought the shower";
  EXPECT_TRUE(wet);
  EXPECT_TRUE(scheduled) << "a heavy shower schedules thunder";
  EXPECT_TRUE(thunder_in_range) << "at most 20 s ahead";
  EXPECT_TRUE(flashed);
  std::vector<std::string> names;
  for (const Stop& s : stops) names.push_back(s.name);
  EXPECT_EQ(held, names) << "each stop shows what its map asks for";
  EXPECT_GT(frame_diff, 200) << "the trees sway between the two frames";
  EXPECT_EQ(taken.size(), 3u + stops.size());
}

}  // namespace
