// A whole world frame against a hand-written baseline, measured in the same run. The development
// server runs as a child process and serves the town (its generated map, props and tiles), the
// character parts and the monster pictures over loopback. The real world screen enters the town
// by day, offscreen at 1280 x 720, and a snapshot every 80 ms of server time brings 100 characters
// (players with looks, names, titles and guilds) and 100 monsters (rig families and humanoid
// bandits, a few champions) walking about in view: map layers, props, labels, bars, blob and cast
// shadows, all of it. The baseline writes as many textured quads as the world frame drew
// triangles / 2 straight into one vertex buffer from one picture and draws them in one call (the
// method of bench/render_bench.cpp). The two alternate frame by frame.
//
// Prints per frame and for each path the CPU time of the main thread (for the world: the tree's
// step, then the canvas walk with its GL calls), the wall time to a finished frame (glFinish), the
// draw calls and triangles, and the ratios (target: the world frame's CPU at most twice the
// baseline's).
//
//   bench_world_bench [frames] [picture.png]   (the picture: the last world frame)
#include "bench/bench_support.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/world_screen.h"
#include "tests/support/devserver.h"

#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/app.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/gl_backend.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_root.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Json;

constexpr int W = 1280, H = 720;
constexpr int CHARACTERS = 100;
constexpr int MONSTERS = 100;
constexpr int SNAP_EVERY = 5;  // frames of 16 ms: a snapshot each 80 ms

Json look(const char* body, const char* hair, const char* torso, const char* weapon) {
  return {{"body", body}, {"head", body},    {"eyes", "brown"}, {"legs", "pants_brown"},
          {"feet", "boots_brown"}, {"torso", torso}, {"hair", hair},     {"weapon", weapon}};
}

// One snapshot at server time t: every entity a step further round its loop about its home in
// view of the hero; looks and monster statics only when `first`.
Json snapshot(double t, bool first, engine::Vec2 centre) {
  static const char* faces[] = {"east", "south", "west", "north"};
  static const Json looks[] = {look("male", "short_brown", "plate_iron", "sword"),
                               look("female", "long_black", "robe_blue", "staff"),
                               look("female", "bob", "leather_green", "bow"),
                               look("male", "mohawk_red", "leather_black", "dagger"),
                               look("female", "bun_blonde", "robe_white", "wand"),
                               look("male", "bald", "robe_white", "staff")};
  auto place = [&](int i, int n, double speed, double phase) {
    const int cols = 10;
    const double hx = centre.x - 560.0 + 1120.0 * ((i % cols) + 0.5) / cols;
    const double hy = centre.y - 300.0 + 600.0 * ((i / cols) % (n / cols) + 0.5) / (n / cols);
    const double a = phase + t * speed / 40.0;
    return std::pair{hx + 24.0 * std::cos(a), hy + 12.0 * std::sin(a)};
  };
  Json p = Json::array();
  for (int i = 0; i < CHARACTERS; ++i) {
    const bool walks = i % 4 != 0;
    const auto [x, y] = place(i, CHARACTERS, walks ? 40.0 : 0.0, i * 0.7);
    Json row{{"id", fmt::format("p_{}_0", i)}, {"x", x}, {"y", y}, {"u", fmt::format("p_{}", i)},
             {"n", fmt::format("Hero {}", i)}, {"ti", i % 3 == 0 ? "the Bold" : ""},
             {"gn", i % 4 == 0 ? "Lanternbearers" : ""}, {"hp", 120 + i % 80}, {"mhp", 200},
             {"f", faces[(i + int(t * 0.5)) % 4]}, {"m", walks ? 1 : 0}, {"sp", 0}};
    if (first) row["look"] = looks[i % std::size(looks)];
    p.push_back(std::move(row));
  }
  static const char* sprites[] = {"001_1", "002_1", "003_1", "004_1", "005_1", "006_1", "007_1", "008_1", "bandit"};
  Json m = Json::array();
  for (int i = 0; i < MONSTERS; ++i) {
    const bool walks = i % 3 != 0;
    auto [x, y] = place(i, MONSTERS, walks ? 50.0 : 0.0, i * 1.3);
    x += 40.0;  // between the characters
    y += 24.0;
    Json row{{"id", fmt::format("m{}", i)}, {"x", x}, {"y", y}, {"hp", 30 + i % 60},
             {"f", faces[i % 2 == 0 ? 0 : 2]}, {"m", walks ? 1 : 0}, {"st", walks ? "wander" : "idle"}};
    if (first) {
      row["n"] = "Field Beast";
      row["s"] = sprites[i % std::size(sprites)];
      row["lv"] = 2 + i % 6;
      row["mhp"] = 90;
      if (i % 25 == 7) row["ch"] = "Savage";
    }
    m.push_back(std::move(row));
  }
  return Json{{"t", t}, {"p", std::move(p)}, {"m", std::move(m)}, {"ev", Json::array()}, {"pr", Json::array()}};
}

struct Totals {
  double step = 0, draw = 0, wall = 0;
  std::uint32_t calls = 0, prims = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const auto entries = bench::world_entries(bench::world_dir());
  if (!entries) {
    std::fprintf(stderr, "world_bench: no generated world (node and the devserver's packages are needed)\n");
    return 1;
  }
  testing_support::DevServer server;
  if (auto started = server.start(); !started) {
    std::fprintf(stderr, "world_bench: the development server did not start: %s\n", started.message());
    return 1;
  }

  engine::App app;
  engine::Renderer renderer;
  if (!bench::open_offscreen(app, renderer, W, H, "world_bench")) return 1;

  const auto user = std::filesystem::temp_directory_path() / fmt::format("nadrel_world_bench_{}", getpid());
  std::filesystem::create_directories(user);
  engine::set_user_data_dir(user);
  engine::env_override("NADREL_HOUR", "12");
  engine::ManualClock clock;
  auto tree = std::make_unique<engine::SceneTree>(clock);
  tree->root()->make_child<nadrel::Settings>();
  auto* api = tree->root()->make_child<nadrel::Api>();
  api->base = server.origin();
  auto* page = tree->root()->make_child<engine::UiRoot>("page");
  page->set_viewport_size({float(W), float(H)});
  auto* world = page->make_child<nadrel::WorldScreen>();
  engine::CanvasRenderer canvas;
  const engine::Vec2 screen{float(W), float(H)};

  double server_t = 1.0e6;
  int frame_no = 0;
  engine::Vec2 centre;
  // One world frame; `timed` gives the figures of its parts.
  auto frame = [&](Totals* timed) {
    clock.advance_ms(16);
    engine::drain_main_queue();
    if (++frame_no % SNAP_EVERY == 0 && world->active()) {
      server_t += 0.016 * SNAP_EVERY;
      world->_on_snap(snapshot(server_t, false, centre));
    }
    const double c0 = bench::thread_cpu_ms(), w0 = bench::wall_ms();
    tree->step();
    const double c1 = bench::thread_cpu_ms();
    renderer.begin_frame();
    canvas.draw(tree->root(), renderer, screen, engine::Color::black());
    const double c2 = bench::thread_cpu_ms();
    renderer.backend().finish();
    const double w1 = bench::wall_ms();
    renderer.end_frame();
    if (timed) {
      timed->step += c1 - c0;
      timed->draw += c2 - c1;
      timed->wall += w1 - w0;
      timed->calls = renderer.last_stats().draw_calls;
      timed->prims = renderer.last_stats().primitives;
    }
  };

  for (int i = 0; i < 3; ++i) frame(nullptr);
  const Json& town = (*entries)["brightwater"];
  world->_enter(bench::town_entry(town, look("male", "short_brown", "leather_brown", "sword")));
  for (int i = 0; i < 3000 && !world->active(); ++i) {
    engine::WorkerPool::shared().wait_idle();
    frame(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!world->active() || !world->me) {
    std::fprintf(stderr, "world_bench: the town did not build\n");
    return 1;
  }
  centre = {float(world->me->x), float(world->me->y)};
  world->_on_snap(snapshot(server_t, true, centre));

  // Every body has arrived: the characters' sheets, the monsters' pictures and looks.
  auto bodies_ready = [&]() {
    int chars = 0, mobs = 0;
    for (const auto& [id, weak] : world->ents) {
      engine::Node* n = weak.get();
      if (auto* c = dynamic_cast<nadrel::CharEnt*>(n)) {
        chars += c->body() && c->body()->region().texture ? 1 : 0;
      } else if (auto* m = dynamic_cast<nadrel::MobEnt*>(n)) {
        nadrel::CharEnt* mc = m->character();
        mobs += m->rig() || (mc && mc->body() && mc->body()->region().texture) ? 1 : 0;
      }
    }
    return std::pair{chars, mobs};
  };
  const double load_from = bench::wall_ms();
  auto ready = bodies_ready();
  while ((ready.first < CHARACTERS || ready.second < MONSTERS) && bench::wall_ms() - load_from < 180000.0) {
    engine::WorkerPool::shared().wait_idle();
    frame(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ready = bodies_ready();
  }
  if (ready.first < CHARACTERS || ready.second < MONSTERS)
    std::fprintf(stderr, "world_bench: only %d characters and %d monsters have their bodies\n", ready.first,
                 ready.second);
  for (int i = 0; i < 60; ++i) frame(nullptr);

  // The baseline's picture and quads: as many as the world frame draws triangles / 2, 32 px each,
  // spread over the screen and moving each frame.
  Totals probe;
  frame(&probe);
  const std::uint32_t quads = std::max<std::uint32_t>(1, probe.prims / 2);
  auto atlas = engine::Texture::from_image(engine::Image(256, 256, engine::Color::white()),
                                           engine::TextureFilter::nearest);
  std::vector<engine::Vec2> homes;
  for (std::uint32_t i = 0; i < quads; ++i)
    homes.push_back({float((i * 7919u) % unsigned(W - 32)), float((i * 104729u) % unsigned(H - 32))});
  std::vector<engine::Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<engine::Batch> batches(1);
  engine::FrameStats stats;
  const std::uint32_t white = engine::Color::white().to_rgba8();
  auto baseline = [&](int f, Totals& t) {
    const double c0 = bench::thread_cpu_ms(), w0 = bench::wall_ms();
    renderer.begin_frame();
    vertices.clear();
    indices.clear();
    for (std::uint32_t i = 0; i < quads; ++i) {
      const engine::Vec2 p = homes[i] + engine::Vec2{float((i + unsigned(f)) % 5) * 0.25f, 0.0f};
      const float u = float(i % 8) / 8.0f, v = float((i / 8) % 8) / 8.0f;
      const std::uint32_t b = std::uint32_t(vertices.size());
      vertices.push_back({p.x, p.y, u, v, white});
      vertices.push_back({p.x + 32, p.y, u + 0.125f, v, white});
      vertices.push_back({p.x + 32, p.y + 32, u + 0.125f, v + 0.125f, white});
      vertices.push_back({p.x, p.y + 32, u, v + 0.125f, white});
      const std::uint32_t q[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
      indices.insert(indices.end(), q, q + 6);
    }
    batches[0] = engine::Batch{atlas.get(), nullptr, engine::BlendMode::mix, false, {}, 0, std::uint32_t(indices.size())};
    const double c1 = bench::thread_cpu_ms();
    renderer.backend().begin_pass(0, W, H, engine::RowOrder::bottom_up);
    renderer.backend().clear(engine::Color::black());
    renderer.backend().draw(vertices, indices, batches, stats);
    const double c2 = bench::thread_cpu_ms();
    renderer.backend().finish();
    const double w1 = bench::wall_ms();
    renderer.end_frame();
    t.step += c1 - c0;
    t.draw += c2 - c1;
    t.wall += w1 - w0;
    t.calls = 1;
    t.prims = std::uint32_t(indices.size() / 3);
  };

  Totals world_t, base_t;
  for (int f = 0; f < frames; ++f) {
    frame(&world_t);
    baseline(f, base_t);
  }
  if (argc > 2) {
    frame(nullptr);
    if (!renderer.save_screen_png(argv[2], W, H)) std::fprintf(stderr, "world_bench: could not write %s\n", argv[2]);
  }
  for (Totals* t : {&world_t, &base_t}) {
    t->step /= frames;
    t->draw /= frames;
    t->wall /= frames;
  }
  std::size_t chars = 0, mobs = 0, rigs = 0, culled = 0;
  for (const auto& [id, weak] : world->ents) {
    if (id != world->me_id && dynamic_cast<nadrel::CharEnt*>(weak.get())) ++chars;
    if (auto* m = dynamic_cast<nadrel::MobEnt*>(weak.get())) {
      ++mobs;
      rigs += m->rig() ? 1 : 0;
      culled += m->culled() ? 1 : 0;
    }
  }
  const double world_cpu = world_t.step + world_t.draw, base_cpu = base_t.step + base_t.draw;
  std::printf("world_bench: the town by day with %zu characters and %zu monsters (%zu on rigs, %zu out of view), "
              "%dx%d offscreen (%s), %d frames each\n",
              chars, mobs, rigs, culled, W, H, renderer.backend().renderer_name().c_str(), frames);
  std::printf("  per frame, ms     step/write CPU   draw CPU   CPU total   wall (with GPU)   draw calls   triangles\n");
  std::printf("  world frame       %14.3f   %8.3f   %9.3f   %15.3f   %10u   %9u\n", world_t.step, world_t.draw,
              world_cpu, world_t.wall, world_t.calls, world_t.prims);
  std::printf("  one buffer        %14.3f   %8.3f   %9.3f   %15.3f   %10u   %9u\n", base_t.step, base_t.draw, base_cpu,
              base_t.wall, base_t.calls, base_t.prims);
  std::printf("  ratio             %14s   %8s   %9.2f   %15.2f   (target: CPU total <= 2)\n", "", "",
              world_cpu / std::max(1e-9, base_cpu), world_t.wall / std::max(1e-9, base_t.wall));
  std::fflush(stdout);
  tree.reset();
  engine::drain_main_queue();
  engine::env_clear_overrides();
  std::error_code ec;
  std::filesystem::remove_all(user, ec);
  return 0;
}
