// The whole client's weather in the development server's town at dusk: the wind and clouds as the
// map enters, then a shower on this client (streaks, wet ground and splashes), a lightning strike,
// then the same town under each overlay kind (snow, ash, blight and fog by night; the server's
// maps carry no such kind, so the test gives the town's meta the kind and builds the weather anew).
// Pictures go to the build folder's weather_shots/ to be looked at.
#include "client/main_shell.h"
#include "client/world/fx/weather.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/core/env.h"
#include "client/world/map/map_view.h"
#include "engine/platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

bool settled(const nadrel::WorldScreen* w) {
  return w && w->active() && w->me && w->weather && !w->hud->covered() && !w->hud->cover()->visible();
}

TEST(WeatherE2E, AShowerAtDuskInTheTown) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/weather_shots";
  std::filesystem::create_directories(shots);

  enum class Step { town, dry, raining, strike, kinds, done };
  const std::vector<std::string> kinds = {"snow", "ash", "blight", "fog"};
  size_t kind = 0;
  std::vector<std::string> overlays;
  Step step = Step::town;
  Clock::time_point at{};
  std::vector<std::string> taken;
  bool had_rain_layer = false, wet = false, flashed = false, clouds = false, wind = false;

  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_HOUR", "18.5"}, {"NADREL_QUIT", "90"}},
      90.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        nadrel::WorldScreen* world = shell ? shell->world : nullptr;
        if (!world) return;
        auto shoot = [&](const std::string& name) {
          const int w = app.window().pixel_width(), h = app.window().pixel_height();
          if (renderer.save_screen_png(shots + "/" + name + ".png", w, h)) taken.push_back(name);
        };
        nadrel::Weather* weather = world->weather;
        switch (step) {
          case Step::town:
            if (settled(world)) {
              at = Clock::now() + 1500ms;
              step = Step::dry;
            }
            break;
          case Step::dry:
            if (Clock::now() >= at) {
              clouds = weather->layers().clouds != nullptr;
              wind = weather->strength > 0.15 && weather->can_rain;
              shoot("town_dusk_dry");
              weather->force_rain = 1.0;  // as the chat's rain command does
              at = Clock::now() + 4s;
              step = Step::raining;
            }
            break;
          case Step::raining:
            if (Clock::now() >= at && weather->rain > 0.6) {
              had_rain_layer = weather->layers().rain && weather->layers().rain->visible();
              wet = weather->wet > 0.5 && weather->layers().wet_mul->visible();
              shoot("town_dusk_shower");
              weather->next_thunder = weather->running_clock() + 0.01;  // the next strike now
              step = Step::strike;
            }
            break;
          case Step::strike:
            if (weather->strikes > 0 && weather->layers().flash->self_modulate().a > 0.05f) {
              flashed = true;
              shoot("town_dusk_lightning");
              at = Clock::time_point{};
              step = Step::kinds;
            }
            break;
          case Step::kinds:
            if (at == Clock::time_point{}) {
              engine::env_override("NADREL_HOUR", "23");
              world->map->meta.weather = kinds[kind];
              world->weather->queue_free();
              world->weather = world->map->make_child<nadrel::Weather>();
              world->weather->setup(world, world->map);
              at = Clock::now() + 2500ms;
            } else if (Clock::now() >= at) {
              if (weather->layers().overlay && !weather->can_rain) overlays.push_back(kinds[kind]);
              shoot("town_night_" + kinds[kind]);
              at = Clock::time_point{};
              if (++kind == kinds.size()) {
                step = Step::done;
                app.request_quit();
              }
            }
            break;
          case Step::done:
            break;
        }
      });

  engine::env_clear_override("NADREL_HOUR");
  std::printf("[weather] %d frames\n", run.frames);
  EXPECT_FALSE(run.guarded) << "stopped at step " << int(step);
  EXPECT_EQ(step, Step::done);
  EXPECT_TRUE(clouds) << "the packaged cloud picture drifts over the town";
  EXPECT_TRUE(wind);
  EXPECT_TRUE(had_rain_layer);
  EXPECT_TRUE(wet);
  EXPECT_TRUE(flashed);
  EXPECT_EQ(overlays, kinds) << "each kind draws its overlay and has no rain";
  EXPECT_EQ(taken.size(), 3u + kinds.size());
}

}  // namespace
