// The whole client drawing combat effects that the development server sends: the automation
// driver takes it into the town, the server's showcase puts a caster and a practice dummy
// beside the hero, and each scene below arrives in the snapshots (casts, areas, projectiles in
// flight, melee, support, hits with their numbers and a boss's landing), then a teleport moves
// the hero with its beams. Each scene's picture goes to the build folder's fx_shots/, and the
// effect layer is checked to hold what the scene asks for: records that live long enough to be
// seen between two frames of a slow (sanitizer, software GL) run.
#include "client/main_shell.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/vfx.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/platform/window.h"
#include "engine/ui/color_rect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

struct Scene {
  std::string name;
  std::function<json(double hx, double hy, const std::string& me)> fx;  // the body of POST /__test/fx
  std::chrono::milliseconds shot_after;  // at the soonest, after the server was asked
  // What the layer holds when the picture is taken: it is taken as soon as this holds (the
  // events ride on the next snapshot, and a slow frame may come between).
  std::function<bool(const nadrel::Vfx&)> check;
  std::chrono::milliseconds linger = 0ms;  // then this long before the picture
  std::chrono::milliseconds settle = 600ms;  // and this long before the next scene
};

// Sprites of a texture the layer shows.
size_t count(const nadrel::Vfx& v, nadrel::VfxTex t) {
  size_t n = 0;
  for (const auto& s : v.sprites()) n += s->tex == t;
  return n;
}

json cast(const std::string& n, const std::string& e, double x, double y) {
  return {{"t", "cast"}, {"id", "fx_caster"}, {"n", n}, {"e", e}, {"x", x}, {"y", y}};
}
json area(const std::string& n, double x, double y, double r) {
  return {{"t", "aoe"}, {"n", n}, {"e", "damage_all"}, {"x", x}, {"y", y}, {"r", r}};
}

std::vector<Scene> scenes() {
  // Where the showcase stands its figures, from the hero (hx, hy).
  auto cx = [](double hx) { return hx - 70; };
  auto ax = [](double hx) { return hx + 130; };
  return {
      {"meteor",
       [=](double hx, double hy, const std::string&) {
         return json{{"ev", {cast("Meteor", "damage_all", ax(hx), hy - 10), area("Meteor", ax(hx), hy - 10, 100)}}};
       },
       60ms, [](const nadrel::Vfx& v) { return !v.cracks().empty(); }, 140ms},
      {"blizzard",
       [=](double hx, double hy, const std::string&) { return json{{"ev", {area("Blizzard", ax(hx), hy - 10, 110)}}}; },
       60ms, [](const nadrel::Vfx& v) { return count(v, nadrel::VfxTex::rune) > 0; }, 350ms},
      {"knives",
       [=](double hx, double hy, const std::string&) { return json{{"ev", {area("Fan of Knives", ax(hx), hy - 10, 100)}}}; },
       60ms, [](const nadrel::Vfx& v) { return v.particles().size() >= 20; }},
      {"projectiles",
       [=](double hx, double hy, const std::string&) {
         json fly = json::array();
         const char* looks[][2] = {{"Void Orb", "spell"}, {"Lightning Lance", "spell"}, {"Arrow Shot", "arrow"},
                                   {"", "spell"},         {"", "arrow"},           {"", "holy"}};
         for (int i = 0; i < 6; ++i) {
           const double y = hy - 130 + i * 36;
           json f{{"k", looks[i][1]}, {"from", {hx - 260, y}}, {"to", {hx + 260, y}}};
           if (*looks[i][0]) f["n"] = looks[i][0];
           fly.push_back(f);
         }
         return json{{"fly", fly}};
       },
       600ms, [](const nadrel::Vfx& v) { return v.projs.size() >= 6 && v.particles().size() > 20; }, 0ms, 1800ms},
      {"slash",
       [=](double hx, double hy, const std::string&) {
         return json{{"ev", {cast("Heavy Cleave", "damage", cx(hx) + 60, hy + 10),
                             {{"t", "swing"}, {"id", "fx_caster"}, {"k", "melee"}, {"f", "east"}}}}};
       },
       30ms, [](const nadrel::Vfx& v) { return v.particles().size() >= 20; }},
      {"quake",
       [=](double hx, double hy, const std::string&) { return json{{"ev", {cast("Earthquake", "damage", cx(hx) + 60, hy + 10)}}}; },
       30ms, [](const nadrel::Vfx& v) { return !v.cracks().empty(); }},
      {"mark",
       [=](double hx, double hy, const std::string&) { return json{{"ev", {cast("Poison Blade", "damage", cx(hx) + 60, hy + 10)}}}; },
       30ms, [](const nadrel::Vfx& v) { return count(v, nadrel::VfxTex::rune) > 0; }, 120ms},
      {"support",
       [=](double, double, const std::string& me) {
         return json{{"ev",
                      {{{"t", "heal"}, {"id", "fx_caster"}, {"a", 120}, {"rev", 1}},
                       {{"t", "buff"}, {"id", me}, {"n", "Stone Skin"}},
                       {{"t", "heal"}, {"id", me}, {"a", 35}},
                       {{"t", "lvl"}, {"id", "fx_dummy"}, {"lv", 13}}}}};
       },
       250ms, [](const nadrel::Vfx& v) { return v.sprites().size() >= 6; }},
      {"numbers",
       [=](double hx, double hy, const std::string& me) {
         return json{{"ev",
                      {{{"t", "hit"}, {"id", "fx_dummy"}, {"a", 187}, {"c", 1}, {"ally", 0}},
                       {{"t", "hit"}, {"id", me}, {"a", 23}},
                       {{"t", "hit"}, {"id", "fx_caster"}, {"a", 6}, {"dot", "poison"}},
                       {{"t", "boom"}, {"k", "slam"}, {"r", 60}, {"spots", {{hx + 40, hy + 90}, {hx - 110, hy + 70}}}}}}};
       },
       30ms, [](const nadrel::Vfx&) { return nadrel::Dust::inst() && nadrel::Dust::inst()->rings().size() >= 4; }, 90ms},
  };
}

bool settled(const nadrel::WorldScreen* w) {
  return w && w->active() && w->me && w->vfx && !w->hud->covered() && !w->hud->cover()->visible();
}

TEST(VfxShowcaseE2E, TheServersCombatReachesTheScreen) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/fx_shots";
  std::filesystem::create_directories(shots);
  const auto list = scenes();

  enum class Step { town, staged, scene, teleport_out, teleport_wait, teleport_in, done };
  Step step = Step::town;
  size_t index = 0;
  Clock::time_point at{}, held_at{};
  bool seen = false;
  std::vector<std::string> taken, failed;
  std::string failure;

  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"}, {"NADREL_PASS", "tester-pass"}, {"NADREL_HOUR", "12"}, {"NADREL_QUIT", "90"}}, 90.0,
      [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        nadrel::WorldScreen* world = shell ? shell->world : nullptr;
        if (!world) return;
        auto shoot = [&](const std::string& name) {
          const int w = app.window().pixel_width(), h = app.window().pixel_height();
          if (renderer.save_screen_png(shots + "/fx_" + name + ".png", w, h)) taken.push_back(name);
        };
        switch (step) {
          case Step::town:
            if (settled(world)) {
              server.post_json("/__test/showcase", R"({"to": "tester", "play": false})");
              at = Clock::now() + 600ms;  // the caster and the dummy arrive with the snapshots
              step = Step::staged;
            }
            break;
          case Step::staged:
            if (Clock::now() >= at && world->ents.count("fx_caster") && world->ents.count("fx_dummy")) {
              server.post_json("/__test/fx", list[index].fx(world->me->x, world->me->y, world->me_id).dump());
              at = Clock::now() + list[index].shot_after;
              step = Step::scene;
            }
            break;
          case Step::scene:
            if (Clock::now() >= at && held_at == Clock::time_point{} &&
                ((world->vfx && list[index].check(*world->vfx)) || Clock::now() >= at + 3s)) {
              seen = world->vfx && list[index].check(*world->vfx);
              held_at = Clock::now();
            }
            if (held_at != Clock::time_point{} && Clock::now() >= held_at + list[index].linger) {
              held_at = {};
              shoot(list[index].name);
              if (!seen) failed.push_back(list[index].name);
              at = Clock::now() + list[index].settle;  // let the scene fade before the next
              ++index;
              step = index < list.size() ? Step::staged : Step::teleport_out;
              if (step == Step::teleport_out) {
                at = Clock::now() + 900ms;
              }
            }
            break;
          case Step::teleport_out:
            if (Clock::now() >= at) {
              server.post_json("/__test/teleport", "{\"to\": \"tester\", \"fade_ms\": 500, \"x\": " +
                                                       std::to_string(int(world->me->x + 160)) +
                                                       ", \"y\": " + std::to_string(int(world->me->y)) + "}");
              at = Clock::now() + 330ms;
              step = Step::teleport_wait;
            }
            break;
          case Step::teleport_wait:
            if (Clock::now() >= at && at != Clock::time_point{}) {
              shoot("teleport_out");
              at = Clock::time_point{};
            }
            if (at == Clock::time_point{} && world->hud->covered()) step = Step::teleport_in;
            break;
          case Step::teleport_in:
            if (!world->hud->covered() && at == Clock::time_point{}) at = Clock::now() + 330ms;
            if (at != Clock::time_point{} && Clock::now() >= at) {
              shoot("teleport_in");
              step = Step::done;
              app.request_quit();
            }
            break;
          case Step::done:
            break;
        }
      });

  std::printf("[fx] %d frames\n", run.frames);
  EXPECT_FALSE(run.guarded) << "stopped at step " << int(step) << " scene " << index << ": " << failure;
  EXPECT_EQ(step, Step::done);
  EXPECT_EQ(taken.size(), list.size() + 2) << "pictures taken";
  EXPECT_TRUE(failed.empty()) << "scenes whose effects were missing: " << ::testing::PrintToString(failed);
}

}  // namespace
