// The whole client walking in the development server's living world: the automation driver takes
// it into the town, where the simulated players are drawn between two of their snapshot samples
// and a standing hero sends nothing; held arrow keys walk the hero to the east gate, the server
// sees "world_move" at most every 100 ms (a start or stop sooner) with whole numbers, and the
// door brings the field with the hero at its arrival point; a "world_correct" pushed there moves
// the hero, and monsters wander round it. With the town watch on, entering the town prints
// "[town] in" and saves the next 16 frames (then the folder is taken away, as writing a picture
// per frame slows the walk), and walking out of the safe zone prints "[town] out". Pictures of
// the hero walking to the gate and of the field go to the build folder.
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/hud/world_hud.h"
#include "client/main_shell.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "source_paths.h"

#include "engine/platform/input.h"
#include "engine/ui/color_rect.h"
#include "engine/platform/input_event.h"
#include "engine/platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

constexpr int SCAN_RIGHT = 79;
constexpr int SDLK_RIGHT_CODE = 0x4000004F;

std::string area_of(const nadrel::WorldScreen* w) { return engine::jstr(w->data, "area"); }

bool settled(const nadrel::WorldScreen* w, const std::string& area) {
  return w && w->active() && area_of(w) == area && w->me && !w->hud->covered() && !w->hud->cover()->visible();
}

// The entity stands inside the box of two consecutive samples of its buffer (half a pixel of slack).
bool between_samples(const nadrel::CharEnt* c) {
  const auto& s = c->samples();
  const engine::Vec2 p = c->position();
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    const engine::Vec2 a = s.pos(i), b = s.pos(i + 1);
    if (p.x >= std::min(a.x, b.x) - 0.5f && p.x <= std::max(a.x, b.x) + 0.5f && p.y >= std::min(a.y, b.y) - 0.5f &&
        p.y <= std::max(a.y, b.y) + 0.5f)
      return true;
  }
  return false;
}

TEST(WorldWalkE2E, HeldKeysWalkThroughTheGateIntoTheFieldAmongOthers) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::string shots = std::string(NADREL_BINARY_DIR) + "/world_shots";
  std::filesystem::create_directories(shots);
  const std::filesystem::path watch = dir.path() / "town_watch";
  std::filesystem::create_directories(watch);

  enum class Step { town, watch, gate, walking, field, correct, monsters, done };
  Step step = Step::town;
  int frame = 0, mark = 0, watched = 0, between = 0, inside = 0, moves_standing = -1, mobs = 0;
  std::string failure;
  double correct_y = 0, arrive_x = 0, arrive_y = 0;
  Clock::time_point until{};
  bool shot = false, walk_shot = false;

  auto moves = [&]() { return server.get("/__test/received?kind=socket&event=world_move"); };
  auto move_count = [&]() {
    const auto reply = moves();
    const auto j = nlohmann::json::parse(reply.body, nullptr, false);
    return j.is_object() ? int(j.value("records", nlohmann::json::array()).size()) : -1;
  };

  const auto run = testing_support::run_autotest(
      server.origin(), dir.path(),
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_HOUR", "12"},
       {"NADREL_QUIT", "80"},
       {"NADREL_DEBUG_TOWN", "1"},
       {"NADREL_SHOTS", watch.string()},
       {"NADREL_SHOT_TIMES", ""}},
      90.0,
      [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
        ++frame;
        auto* shell = tree.root()->find_child_of_type<nadrel::Main>();
        nadrel::WorldScreen* world = shell ? shell->world : nullptr;
        if (!world) return;
        switch (step) {
          case Step::town:
            if (settled(world, "brightwater")) {
              mark = frame;
              until = Clock::now() + 1500ms;
              step = Step::watch;
            }
            break;
          case Step::watch:
            // The others walk between their samples while the hero stands.
            for (const auto& [id, weak] : world->ents) {
              auto* c = dynamic_cast<nadrel::CharEnt*>(weak.get());
              if (!c || id == world->me_id || c->sample_count() < 3) continue;
              ++watched;
              if (between_samples(c)) ++between;
              else if (failure.empty())
                failure = id + " at " + std::to_string(c->position().x) + "," + std::to_string(c->position().y);
              if (c->moving && c->position() != *c->samples().newest()) ++inside;
            }
            if (Clock::now() >= until && std::filesystem::exists(watch / "town_in_15.png")) {
              engine::env_override("NADREL_SHOTS", std::nullopt);
              // One send at entry (the first position), none afterwards while standing.
              moves_standing = move_count();
              server.post_json("/__test/world_enter", R"({"to": "tester", "map": "brightwater", "x": 1400, "y": 528,
                                                          "f": "east"})");
              step = Step::gate;
            }
            break;
          case Step::gate:
            if (settled(world, "brightwater") && std::abs(world->me->x - 1400) < 0.5) {
              app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, SDLK_RIGHT_CODE, true));
              step = Step::walking;
              until = Clock::now() + 20s;
            }
            break;
          case Step::walking:
            // Halfway to the gate the hero is mid-stride: that frame goes to the build folder too.
            if (!walk_shot && area_of(world) == "brightwater" && world->me && world->me->x >= 1450)
              walk_shot = renderer.save_screen_png(shots + "/town_walk.png", app.window().pixel_width(),
                                                   app.window().pixel_height());
            if (area_of(world) == "forest_edge") {
              app.input().push_event(engine::InputEvent::key(SCAN_RIGHT, SDLK_RIGHT_CODE, false));
              step = Step::field;
            } else if (Clock::now() > until) {
              failure = "the gate never took the hero to the field; it stands at " + std::to_string(world->me->x) +
                        "," + std::to_string(world->me->y);
              app.request_quit();
            }
            break;
          case Step::field:
            if (settled(world, "forest_edge")) {
              arrive_x = world->me->x;
              arrive_y = world->me->y;
              correct_y = std::round(world->me->y) - 20;
              server.post_json("/__test/emit", R"({"event": "world_correct", "to": "tester", "data": {"x": 112, "y": )" +
                                                   std::to_string(int(correct_y)) + "}}");
              until = Clock::now() + 5s;
              step = Step::correct;
            }
            break;
          case Step::correct:
            if (std::abs(world->me->y - correct_y) < 0.01 && std::abs(world->me->x - 112) < 0.01) {
              until = Clock::now() + 1200ms;
              step = Step::monsters;
            } else if (Clock::now() > until) {
              failure = "the correction never moved the hero";
              app.request_quit();
            }
            break;
          case Step::monsters:
            if (Clock::now() >= until) {
              for (const auto& [id, weak] : world->ents) {
                if (dynamic_cast<nadrel::MobEnt*>(weak.get())) ++mobs;
              }
              const int w = app.window().pixel_width(), h = app.window().pixel_height();
              shot = renderer.save_screen_png(shots + "/field_walk.png", w, h);
              step = Step::done;
              app.request_quit();
            }
            break;
          case Step::done:
            break;
        }
      });

  EXPECT_FALSE(run.guarded) << "stopped at step " << int(step);
  EXPECT_EQ(step, Step::done) << "stopped at step " << int(step) << ": " << failure;
  EXPECT_TRUE(failure.empty()) << failure;
  // Counted per frame and player: a slow machine draws fewer frames in the same time.
  EXPECT_GT(watched, 3) << "no simulated players were drawn";
  EXPECT_EQ(between, watched) << failure;
  EXPECT_GT(inside, 0) << "no simulated player was ever drawn between samples while walking";
  EXPECT_LE(moves_standing, 1) << "a standing hero sends nothing after its first position";
  EXPECT_NEAR(arrive_x, 3 * 32 + 16, 0.01);
  EXPECT_NEAR(arrive_y, 22 * 32, 0.01);
  EXPECT_GT(mobs, 0) << "no monsters round the hero in the field";
  EXPECT_TRUE(shot);
  EXPECT_TRUE(walk_shot) << "no frame was drawn on the way to the gate";

  // The walk to the gate, as the server saw it: whole numbers, at most every 100 ms (a start or a
  // stop 33 ms after the previous send), none unchanged, none rejected.
  const auto world_moves = server.wait_received("kind=world&event=move", 1000ms);
  ASSERT_TRUE(world_moves.is_array());
  const auto sent = server.wait_received("kind=socket&event=world_move", 1000ms);
  ASSERT_TRUE(sent.is_array());
  ASSERT_GE(sent.size(), 6u) << sent.dump();
  for (const auto& r : world_moves) EXPECT_TRUE(r.value("ok", false)) << r.dump();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& d = sent[i]["data"];
    ASSERT_TRUE(d.is_object()) << sent[i].dump();
    EXPECT_TRUE(d["x"].is_number_integer() && d["y"].is_number_integer()) << d.dump();
    if (i == 0) continue;
    const auto& p = sent[i - 1]["data"];
    const double gap_ms = sent[i].value("t_ms", 0.0) - sent[i - 1].value("t_ms", 0.0);
    const bool flip = d.value("m", 0) != p.value("m", 0) || d.value("sp", 0) != p.value("sp", 0);
    EXPECT_GE(gap_ms, flip ? 25.0 : 90.0) << p.dump() << " then " << d.dump();
    EXPECT_TRUE(flip || d["x"] != p["x"] || d["y"] != p["y"]) << "an unchanged position was sent: " << d.dump();
  }
  const auto doors = server.wait_received("kind=world&event=door", 1000ms);
  EXPECT_EQ(doors.size(), 1u) << doors.dump() << server.get("/__test/received?kind=world").body;

  // The town watch: in at the spawn with its 16 frames, out on the way to the gate (no folder by then).
  const std::size_t in_at = run.out.find("[town] in t=");
  const std::size_t out_at = run.out.find("[town] out t=");
  EXPECT_NE(in_at, std::string::npos);
  EXPECT_NE(out_at, std::string::npos);
  EXPECT_LT(in_at, out_at);
  for (int i = 0; i < 16; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "town_in_%02d.png", i);
    ASSERT_TRUE(std::filesystem::exists(watch / name)) << name;
    std::ifstream png(watch / name, std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG") << name;
  }
  EXPECT_FALSE(std::filesystem::exists(watch / "town_in_16.png")) << "more than 16 frames";
  EXPECT_FALSE(std::filesystem::exists(watch / "town_out_00.png"));
  std::filesystem::copy_file(watch / "town_in_08.png", std::filesystem::path(shots) / "town_watch_in.png",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
