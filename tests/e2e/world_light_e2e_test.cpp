// The whole client against the development server, through the day: the town at noon, at half
// past six in the evening and at midnight (the night level, the torches, the sun's step), the dark
// cave, the inn's common room and the graded glade; the hero walks behind a tree, which fades and
// comes back, and stands behind the inn, which fades with its sign. Screenshots of every stop go
// to the build folder (with NADREL_LIGHT_TOUR also the graded glade, the field's morning and
// evening shadows and its ground close up).
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/map/occlusion.h"
#include "client/world/map/shadows.h"
#include "client/world/world_collision.h"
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
#include "engine/render/offscreen_canvas.h"
#include "engine/render/renderer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

constexpr int SDL_KEYCODE_RETURN = 13;
constexpr int SCAN_RIGHT = 79;
constexpr int KEY_RIGHT = 0x4000004F;

std::string area_of(const nadrel::WorldScreen* w) { return engine::jstr(w->data, "area"); }

bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w->active() && area_of(w) == area && !w->hud->covered() && !w->hud->cover()->visible();
}

template <class T>
T* layer_of(nadrel::MapView* map) {
  for (std::size_t i = 0; map && i < map->child_count(); ++i)
    if (auto* l = dynamic_cast<T*>(map->child_at(i))) return l;
  return nullptr;
}

// What one stop of the day saw.
struct Seen {
  std::string map;
  double hour = -1, night = -1, darkness = -1;
  bool torches = false, overlay = false;
  int step = 99, sun_step = 99;
};

// A tree the hero can walk behind from left to right at 20 px above its sort line.
struct Walk {
  std::size_t occluder = 0;
  float y = 0, x0 = 0, x1 = 0;
};

std::optional<Walk> find_walk(nadrel::WorldScreen* w) {
  auto* occ = layer_of<nadrel::Occlusion>(w->map);
  if (!occ || !w->col) return std::nullopt;
  for (std::size_t i = 0; i < occ->occluders().size(); ++i) {
    const auto& o = occ->occluders()[i];
    if (!(o.name.starts_with("tree_") || o.name.starts_with("cherry"))) continue;
    auto* spr = o.spr.get();
    if (!spr || !o.extra.empty()) continue;
    const float y = spr->position().y - 20;
    const float x0 = o.x - 30, x1 = o.x + o.w + 30;
    bool free = true;
    for (float x = x0; x <= x1 && free; x += 4) free = !w->col->blocked(x, y);
    // No other tall prop in front of the way, so only this one fades.
    for (std::size_t j = 0; j < occ->occluders().size() && free; ++j) {
      const auto& p = occ->occluders()[j];
      if (j == i || !p.spr.get()) continue;
      if (p.x < x1 + 20 && p.x + p.w > x0 - 20 && p.y < y + 10 && p.y + p.h > y - 60) free = false;
    }
    if (free) return Walk{i, y, x0, x1};
  }
  return std::nullopt;
}

TEST(WorldLightE2E, TheTownThroughTheDayTheCaveTheInnAndATreeThatFades) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::env_override("NADREL_HOUR", std::nullopt);
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  struct Stop {
    const char* map;
    double hour;
    const char* shot;
  };
  std::vector<Stop> stops = {
      {"brightwater", 12.5, "light_town_noon.png"},    {"brightwater", 18.5, "light_town_1830.png"},
      {"brightwater", 0.0, "light_town_midnight.png"}, {"emberdeep", 12.0, "light_cave.png"},
      {"sleeping_fox", 0.0, "light_inn.png"},
  };
  // The whole tour, for a look at every picture (NADREL_LIGHT_TOUR): the graded glade and the
  // field's morning and evening shadows too.
  if (engine::env_has("NADREL_LIGHT_TOUR")) {
    stops.push_back({"misty_hollow", 12.5, "light_hollow_graded.png"});
    stops.push_back({"forest_edge", 8.0, "light_field_morning.png"});
    stops.push_back({"forest_edge", 17.0, "light_field_evening.png"});
  }
  enum class Step { login, first, stop, walk_enter, walking, walked, inn_enter, inn, done };
  Step step = Step::login;
  std::size_t at = 0;
  testing_support::WorldLogin login;
  int frame = 0, mark = 0;
  std::vector<Seen> seen;
  std::vector<std::string> shot_files;
  std::optional<Walk> walk;
  double min_alpha = 1.0, alpha_after = 0.0;
  int back_frames = -1;
  std::size_t fading_after = 99;
  double inn_alpha = 1.0, sign_alpha = 1.0;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine

  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, w, h)) shot_files.push_back(path);
      return path;
    };
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    auto enter = [&](const std::string& map, double hour, std::optional<engine::Vec2> p = std::nullopt) {
      nlohmann::json body = {{"map", map}, {"hour", hour}};
      if (p) body["x"] = p->x, body["y"] = p->y;
      server.post_json("/__test/world_enter", body.dump());
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::first;
        break;
      case Step::first:
        if (world && settled(world, "brightwater")) {
          enter(stops[0].map, stops[0].hour);
          mark = frame;
          step = Step::stop;
        }
        break;
      case Step::stop: {
        const Stop& s = stops[at];
        // The entry before may be the same map: wait for the new one to settle.
        if (frame < mark + 3 || !settled(world, s.map) || world->ready_sent() < int(at) + 2) break;
        if (frame < mark + 20) break;
        Seen v;
        v.map = s.map;
        v.hour = world->world_hour();
        if (auto* l = world->lighting) {
          v.night = l->night;
          v.darkness = l->look().darkness;
          v.torches = l->torches_lit;
          v.overlay = l->overlay() && l->overlay()->visible();
        }
        if (auto* sh = layer_of<nadrel::Shadows>(world->map)) v.step = sh->current_step().value_or(99);
        v.sun_step = nadrel::Shadows::sun_step(v.hour);
        seen.push_back(v);
        shot(s.shot);
        if (std::string(s.map) == "forest_edge" && s.hour == 17.0) {
          // The ground close up: the middle of the view, three times its size.
          auto bytes = engine::files::read_file(shots + "/" + s.shot);
          if (bytes) {
            if (auto img = engine::Image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()))) {
              engine::Image part = img->cropped({img->width() / 2 - 160, img->height() / 2 + 40, 320, 200});
              part.resized(960, 600, engine::Interpolation::nearest).save_png(shots + "/light_ground_close.png");
            }
          }
        }
        ++at;
        mark = frame;
        if (at < stops.size()) {
          enter(stops[at].map, stops[at].hour);
        } else {
          enter("brightwater", 12.5);
          step = Step::walk_enter;
        }
        break;
      }
      case Step::walk_enter:
        if (frame < mark + 3 || !settled(world, "brightwater") || world->ready_sent() < int(stops.size()) + 2) break;
        if (frame < mark + 20) break;
        if (!walk) {
          walk = find_walk(world);
          if (!walk) {
            step = Step::done;
            break;
          }
          enter("brightwater", 12.5, engine::Vec2{walk->x0, walk->y});
          mark = frame;
          break;
        }
        if (world->me && std::abs(world->me->x - walk->x0) < 1 && frame > mark + 20) {
          app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, KEY_RIGHT, true));
          mark = frame;
          step = Step::walking;
        }
        break;
      case Step::walking: {
        auto* occ = layer_of<nadrel::Occlusion>(world->map);
        if (!occ || !world->me) break;
        const auto& o = occ->occluders()[walk->occluder];
        min_alpha = std::min(min_alpha, o.a);
        if (o.a < 0.6 && std::abs(o.a - 0.4) < 0.05) shot("light_tree_faded.png");
        if (world->me->x >= walk->x1 || frame > mark + 600) {
          app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, KEY_RIGHT, false));
          mark = frame;
          step = Step::walked;
        }
        break;
      }
      case Step::walked: {
        auto* occ = layer_of<nadrel::Occlusion>(world->map);
        const auto& o = occ->occluders()[walk->occluder];
        if (o.a >= 1.0 && back_frames < 0) back_frames = frame - mark;
        if (frame == mark + 90) {
          alpha_after = o.a;
          fading_after = occ->fading().size();
          // Behind the inn, by its sign.
          nadrel::MapView* map = world->map;
          for (const auto& d : map->door_props) {
            if (d.name != "inn") continue;
            enter("brightwater", 12.5, engine::Vec2{d.x + d.m.w / 2 + 40, d.y + d.ground - 44});
          }
          mark = frame;
          step = Step::inn_enter;
        }
        break;
      }
      case Step::inn_enter:
        if (frame < mark + 3 || !settled(world, "brightwater")) break;
        if (frame == mark + 60) {
          auto* occ = layer_of<nadrel::Occlusion>(world->map);
          for (const auto& o : occ->occluders()) {
            if (o.name != "inn") continue;
            inn_alpha = o.a;
            for (const auto& e : o.extra)
              if (auto* n = e.get()) sign_alpha = n->modulate().a;
          }
          shot("light_inn_faded.png");
          step = Step::done;
          app.request_quit();
        }
        break;
      case Step::inn:
      case Step::done:
        app.request_quit();
        break;
    }
  };

  const int code = testing_support::run_client(server.origin(), hooks);
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  EXPECT_EQ(step, Step::done);
  ASSERT_EQ(seen.size(), stops.size()) << "stopped at stop " << at;
  auto near_hour = [](double got, double want) { return std::abs(got - want) < 0.2 || std::abs(got - want) > 23.8; };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const Seen& v = seen[i];
    SCOPED_TRACE(v.map + " at " + std::to_string(stops[i].hour));
    EXPECT_TRUE(near_hour(v.hour, stops[i].hour)) << v.hour;
    if (v.map == "emberdeep") {
      EXPECT_DOUBLE_EQ(v.night, 1.0);
      EXPECT_NEAR(v.darkness, 0.86, 1e-9);
      EXPECT_TRUE(v.torches);
      EXPECT_EQ(v.step, 99);  // caves keep the default sun
    } else if (v.map == "sleeping_fox") {
      EXPECT_DOUBLE_EQ(v.night, 0.0);
      EXPECT_FALSE(v.overlay);
      EXPECT_TRUE(v.torches);
    } else {
      EXPECT_NEAR(v.night, nadrel::WorldScreen::day_light(v.hour).night, 0.02);
      EXPECT_EQ(v.step, v.sun_step);
      EXPECT_TRUE(v.overlay);
    }
  }
  EXPECT_DOUBLE_EQ(seen[0].night, 0.0);
  EXPECT_FALSE(seen[0].torches);
  EXPECT_EQ(seen[0].step, 0);
  EXPECT_LT(seen[1].night, 0.18);  // half past six: not dark enough for the torches yet
  EXPECT_FALSE(seen[1].torches);
  EXPECT_EQ(seen[1].step, 7);  // the last step, 8, begins at 18:35
  EXPECT_DOUBLE_EQ(seen[2].night, 1.0);
  EXPECT_TRUE(seen[2].torches);
  EXPECT_EQ(seen[2].step, -8);
  EXPECT_NEAR(seen[2].darkness, 0.6, 1e-9);

  ASSERT_TRUE(walk) << "no tree to walk behind";
  EXPECT_LT(min_alpha, 0.45) << "the tree did not fade while the hero walked behind it";
  EXPECT_DOUBLE_EQ(alpha_after, 1.0);
  EXPECT_EQ(fading_after, 0u);
  EXPECT_GT(back_frames, 0);
  EXPECT_LT(inn_alpha, 0.45) << "the inn did not fade with the hero behind it";
  EXPECT_LT(sign_alpha, 0.45) << "the inn's sign did not fade with it";
}

}  // namespace
