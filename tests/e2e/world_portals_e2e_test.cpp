// The whole client against the development server: the field's pond and bog and the cave's lava
// move; the dungeon approach shows its portals in every host, the free ovals, the cave-mouth fit,
// the green gate and the seven seals; breaking a seal (the test route that stands for the lever)
// brings "dungeon_unseal", and 2.6 s later the portal is open and its door record unsealed; on
// Vadudadoz a restored shard leaves 30 % of the rifts. Screenshots of every stop go to the build
// folder's world_shots.
//
// With NADREL_TEST_DEVSERVER_PORT the server listens on that port; with SDL_VIDEODRIVER set (x11
// and a DISPLAY) the client draws on that display instead of offscreen.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/map/portals.h"
#include "client/world/map/rifts.h"
#include "client/world/map/water.h"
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
#include "engine/ui/color_rect.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

constexpr int SDL_KEYCODE_RETURN = 13;
// Pixels per tile: positions below are written in tiles, so {38 * T, 28 * T} is the point (1216,
// 896).
constexpr float T = 32;

// Compares the "area" key, which carries the instance suffix, where world_settled compares "map".
// `w` must not be null; the first step checks that before its call.
bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w->active() && engine::jstr(w->data, "area") == area && !w->hud->covered() && !w->hud->cover()->visible();
}

// The liquids are looked up among the children of the map's ground, not of the map itself. Gives
// null for a null map, a map without ground or a ground without water.
nadrel::Water* water_of(nadrel::MapView* map) {
  for (std::size_t i = 0; map && map->ground && i < map->ground->child_count(); ++i)
    if (auto* w = dynamic_cast<nadrel::Water*>(map->ground->child_at(i))) return w;
  return nullptr;
}

TEST(WorldPortalsE2E, LiquidsPortalsSealsAndRifts) {
  DevServer::Options options;
  if (auto port = engine::env_get("NADREL_TEST_DEVSERVER_PORT")) options.args = {"--port", *port};
  DevServer server(options);
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  // Set before the client starts, so that whatever it keeps for the user lands in the temporary
  // folder.
  engine::set_user_data_dir(dir.path());
  ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Each stop sends its own hour with its entry, so no hour is pinned here.
  engine::env_override("NADREL_HOUR", std::nullopt);
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);

  // Each stop: a map, an hour, where the hero stands, and the picture taken there.
  struct Stop {
    const char* map;
    double hour;
    engine::Vec2 at;
    const char* shot;
  };
  const std::vector<Stop> stops = {
      {"forest_edge", 12.5, {38 * T, 28 * T}, "liquid_pond.png"},
      {"forest_edge", 12.5, {14 * T, 31 * T}, "liquid_swamp.png"},
      {"emberdeep", 12.0, {27 * T, 21 * T}, "liquid_lava.png"},
      {"dungeon_approach", 12.5, {12 * T, 27 * T}, "portals_house_gate.png"},
      {"dungeon_approach", 12.5, {34 * T, 26 * T}, "portals_temple_tomb.png"},
      {"dungeon_approach", 12.5, {56 * T, 26 * T}, "portals_citadel.png"},
      {"dungeon_approach", 12.5, {58 * T, 44 * T}, "portals_cave_mouths.png"},
      {"dungeon_approach", 0.0, {12 * T, 27 * T}, "portals_night.png"},
  };
  enum class Step { login, first, stop, unseal, burning, opened, rifts_day, rifts_night, restore, done };
  Step step = Step::login;
  std::size_t at = 0;
  testing_support::WorldLogin login;
  // `entries` starts at 1 for the entry that follows the login, which no call of enter() makes.
  int frame = 0, mark = 0, entries = 1;
  std::size_t water_quads = 0, lava_quads = 0, portal_count = 0, sealed_count = 0, green_count = 0, hosted_count = 0;
  bool fitted = false, too_wide_fit = false, unseal_seen = false, open_after = false, door_unsealed = false, still_sealed_other = false;
  double burn_seen_at = -1, open_at = -1;
  // The start values of the results cannot pass the checks at the end, so a step that was never
  // reached shows up as a failure: 99 rifts left, region -9.
  std::size_t rifts_before = 0, rifts_after = 99;
  int region = -9;
  Clock::time_point unseal_sent;
  std::vector<std::string> shot_files;
  const auto deadline = Clock::now() + 600s;  // a last stop short of the test runner's own limit, on a loaded machine

  nadrel::ClientHooks hooks;
  // Runs after each frame and does at most one step's work. It captures the test's locals by
  // reference, which holds because run_client returns only after the client has ended.
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++frame;
    const int w = app.window().pixel_width(), h = app.window().pixel_height();
    auto shot = [&](const std::string& name) {
      const std::string path = shots + "/" + name;
      if (renderer.save_screen_png(path, w, h)) shot_files.push_back(path);
    };
    // Quitting here leaves `step` short of done, and the check on it after the run then fails.
    if (Clock::now() > deadline) {
      app.request_quit();
      return;
    }
    auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
    if (!shell) return;
    nadrel::WorldScreen* world = shell->world;
    // Region and field entries come as instances ("#" and "~" parts after the map id).
    auto enter = [&](const std::string& map, double hour, engine::Vec2 p) {
      nlohmann::json body = {{"map", map}, {"hour", hour}, {"x", p.x}, {"y", p.y}};
      if (map == "vadudadoz") body["area"] = "#2~b";
      if (map == "forest_edge") body["area"] = "~calm";
      server.post_json("/__test/world_enter", body.dump());
      // Counted here so that arrived() can tell this entry from the one before. `mark` restarts
      // the frame count for the same reason.
      ++entries;
      mark = frame;
    };
    // The area alone is not enough, since two stops in a row may share it: after the pond the old
    // "forest_edge~calm" still looks settled when the bog is asked for. By then `entries` is 3, so
    // the client must have reported ready a third time. The 30 frames give the scene time to draw
    // before a picture. The suffixes must match those in enter().
    auto arrived = [&](const std::string& map) {
      std::string area = map;
      if (map == "vadudadoz") area += "#2~b";
      if (map == "forest_edge") area += "~calm";
      return frame >= mark + 3 && settled(world, area) && world->ready_sent() >= entries && frame >= mark + 30;
    };
    switch (step) {
      case Step::login:
        if (login.advance(app.input(), *shell)) step = Step::first;
        break;
      case Step::first:
        if (world && settled(world, "brightwater")) {
          enter(stops[0].map, stops[0].hour, stops[0].at);
          step = Step::stop;
        }
        break;
      case Step::stop: {
        const Stop& s = stops[at];
        if (!arrived(s.map)) break;
        // Added up over the stops, so the pond, the bog and the cave share two totals that only
        // have to be above zero.
        if (auto* water = water_of(world->map)) {
          for (const auto& q : water->quads) (q.lava ? lava_quads : water_quads) += 1;
        }
        // Five stops lie on this map; the test for zero takes the counts at the first that has
        // portals, otherwise the seven seals would be added again at each later one.
        if (std::string(s.map) == "dungeon_approach" && world->portals && portal_count == 0) {
          portal_count = world->portals->portals.size();
          for (const auto& p : world->portals->portals) {
            sealed_count += p.sealed ? 1 : 0;
            green_count += p.green ? 1 : 0;
            hosted_count += p.hosted ? 1 : 0;
            // The 12-tile mouth (384 x 160 px) fits k = min(3.52, 1.14): 69 x 96; the 13-tile one is ignored.
            if (p.dg == 7 && p.w == 69 && p.h == 96) fitted = true;
            // 60 x 84 is the size without a fit (84 x 1.14 is about 96, the height of the fitted
            // one), so any other size here means the wide mouth was used after all.
            if (p.dg == 8 && !(p.w == 60 && p.h == 84)) fitted = false, too_wide_fit = true;
          }
        }
        shot(s.shot);
        if (++at < stops.size()) {
          enter(stops[at].map, stops[at].hour, stops[at].at);
        } else {
          // A new entry at midday, since the last stop left the map at midnight.
          enter("dungeon_approach", 12.5, {6 * T, 25 * T});
          step = Step::unseal;
        }
        break;
      }
      case Step::unseal:
        if (!arrived("dungeon_approach")) break;
        server.post_json("/__test/world_unseal", R"({"dg": 1})");
        // Taken after the request has returned; the times in the next two steps count from here.
        unseal_sent = Clock::now();
        step = Step::burning;
        break;
      case Step::burning: {
        auto* portals = world->portals;
        if (!portals || portals->portals.empty()) break;
        // The first portal of the list is taken as the one of dungeon 1, whose seal was just
        // broken.
        const auto& p = portals->portals[0];
        const double since = std::chrono::duration<double>(Clock::now() - unseal_sent).count();
        // `burn` is below zero until the seal starts to burn. The first frame that sees it fixes
        // the start of the wait in the next step.
        if (p.burn >= 0 && !unseal_seen) {
          unseal_seen = true;
          burn_seen_at = since;
        }
        // Late enough for the fire to show, but with the web still there, for the picture.
        if (unseal_seen && p.burn >= 0.8 && p.web) {
          shot("portal_seal_burning.png");
          mark = frame;
          step = Step::opened;
        }
        // Gives up after ten seconds without hanging the run; if no burn was seen, the check on
        // `unseal_seen` reports it.
        if (since > 10) step = Step::opened;
        break;
      }
      case Step::opened: {
        auto* portals = world->portals;
        const double since = std::chrono::duration<double>(Clock::now() - unseal_sent).count();
        // Counted from the burn's first sight, a little over the 2.6 s it takes: seen at 0.3 s,
        // the portal is looked at from 3.0 s on.
        if (!portals || since < burn_seen_at + 2.7) break;
        const auto& p = portals->portals[0];
        // Open means all of it together: the web gone, the seal flag cleared and the portal's quad
        // drawn at practically full strength.
        open_after = !p.web && !p.sealed && p.quad && p.quad->visible() && p.quad->modulate().a > 0.99f;
        open_at = since;
        // The door of dungeon 1 must have lost its "sealed" key altogether, while that of dungeon
        // 3 still has it, which shows that one seal broke and not all.
        for (const auto& d : world->data["doors"]) {
          if (engine::jint(d, "dg", -1) == 1) door_unsealed = !d.contains("sealed");
          if (engine::jint(d, "dg", -1) == 3) still_sealed_other = d.value("sealed", false);
        }
        shot("portal_open_storm.png");
        enter("vadudadoz", 12.5, {50 * T, 54 * T});
        step = Step::rifts_day;
        break;
      }
      case Step::rifts_day:
        if (!arrived("vadudadoz")) break;
        if (world->rifts) {
          rifts_before = world->rifts->rifts.size();
          region = world->rifts->region();
          // The hero is sent 140 px below the first rift to get it into the picture. Without rifts
          // the run ends here and the count of 0 fails below.
          if (!world->rifts->rifts.empty()) {
            const auto& r = world->rifts->rifts[0];
            enter("vadudadoz", 12.5, {r.x, r.y + 140});
            step = Step::rifts_night;
            break;
          }
        }
        step = Step::done;
        break;
      case Step::rifts_night:
        if (!arrived("vadudadoz")) break;
        if (frame == mark + 30) {
          shot("rifts_day.png");
          const auto& r = world->rifts->rifts[0];
          enter("vadudadoz", 0.0, {r.x, r.y + 140});
          step = Step::restore;
        }
        break;
      case Step::restore:
        if (!arrived("vadudadoz")) break;
        if (frame == mark + 30) {
          shot("rifts_night.png");
          // The same region that the rifts reported by day is expected to be, so these rifts are
          // the ones that shrink.
          server.post_json("/__test/shard_restore", R"({"region": 0})");
        }
        // The server's change arrives some frames later, so the step waits for the number to fall;
        // after 400 frames it stops waiting and `rifts_after` stays 99.
        if (frame > mark + 30 && world->rifts && world->rifts->rifts.size() < rifts_before) {
          rifts_after = world->rifts->rifts.size();
          step = Step::done;
        }
        if (frame > mark + 400) step = Step::done;
        break;
      case Step::done:
        app.request_quit();
        break;
    }
  };

  const int code = testing_support::run_client(server.origin(), hooks);
  engine::set_user_data_dir({});

  EXPECT_EQ(code, 0);
  // The steps that give up also end in done, so this only rules out the deadline; the values below
  // tell whether each step worked.
  EXPECT_EQ(step, Step::done);
  EXPECT_EQ(at, stops.size());
  EXPECT_GT(water_quads, 0u) << "no water chunks: the packaged water data is missing";
  EXPECT_GT(lava_quads, 0u);
  EXPECT_EQ(portal_count, 11u);
  // Counted before the unseal, with every seal still in place.
  EXPECT_EQ(sealed_count, 7u);
  EXPECT_EQ(green_count, 1u);
  EXPECT_EQ(hosted_count, 6u);
  EXPECT_TRUE(fitted) << "the 12-tile cave mouth did not fit its portal";
  EXPECT_FALSE(too_wide_fit) << "the 13-tile cave mouth fitted a portal";
  EXPECT_TRUE(unseal_seen) << "dungeon_unseal did not reach the portals";
  EXPECT_TRUE(open_after) << "the portal was not open 2.6 s after the seal broke";
  EXPECT_TRUE(door_unsealed);
  EXPECT_TRUE(still_sealed_other);
  EXPECT_EQ(region, 0);
  EXPECT_GE(rifts_before, 2u);
  // The expected number comes from the client's own rule, so the share is not worked out a second
  // time here.
  EXPECT_EQ(rifts_after, std::size_t(nadrel::Rifts::_keep(int(rifts_before))));
  // The four beyond the stops are the burning seal, the open portal and the rifts by day and by
  // night: 8 + 4 = 12 saved pictures.
  EXPECT_GE(shot_files.size(), stops.size() + 4);
}

}  // namespace
