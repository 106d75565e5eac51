// Characters in the world, frame by frame: a crowd of walking character entities with composed
// sheets (part pictures served by an in-process transport), each frame's entity step (walking
// frames, breathing, blinking, lean, cast shadow, bar) and the canvas walk that records and
// batches them. The "dressed" crowd adds gear glow on a third of them (with weapon flames, the
// effects layer present) and an aura on every sixth.
//
// Prints per-frame CPU time for the tree's step and for the canvas build, and the flames and
// aura motes alive, for 50 and 200 characters.
#include "client/net/api.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/fx/vfx.h"

#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/net/http_client.h"
#include "engine/platform/user_dir.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/image.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/sprite.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Color;
using engine::Image;
using engine::Json;

// Serves every walking part as a nine-frame strip with a coloured block where that part sits;
// attack layers are missing (the figures then swing without them).
class PartServer : public engine::HttpTransport {
 public:
  // Registers itself as the engine's HTTP transport for as long as it lives. The destructor sets
  // the transport back to null so that no pointer to a destroyed object stays registered.
  PartServer() { engine::set_http_transport(this); }
  ~PartServer() override { engine::set_http_transport(nullptr); }

  engine::HttpHandle start(engine::HttpRequest request, engine::HttpCallback on_done) override {
    auto state = std::make_shared<engine::HttpTransferState>();
    engine::HttpResponse r;
    const std::string& url = request.url;
    const auto at = url.find("/avatars/anim/");
    if (at == std::string::npos || url.find("/anim/attack/") != std::string::npos) {
      r.code = 404;
    } else {
      r.code = 200;
      r.headers = {"Content-Type: image/png"};
      r.body = picture(url.substr(url.rfind('/') + 1));
    }
    // The answer is ready already but is posted to the main queue, so the caller holds its handle
    // before `on_done` runs. The shared state keeps the cancel flag alive until delivery, and a
    // request cancelled in between drops its callback.
    engine::post_to_main([state, done = std::move(on_done), r = std::move(r)]() mutable {
      if (!state->cancelled()) done(std::move(r));
    });
    return engine::HttpHandle(state);
  }

 private:
  // Encodes each file name's picture once and serves later requests from `_png`. The returned
  // reference stays valid while other pictures are added, since std::map does not move its
  // elements.
  const std::string& picture(const std::string& file) {
    auto it = _png.find(file);
    if (it != _png.end()) return it->second;
    // The text before the first underscore picks the box: "weaponbg_x.png" gives "weaponbg", not
    // "weapon". A name without an underscore is taken whole, extension included, and falls to the
    // default box.
    const std::string prefix = file.substr(0, file.find('_'));
    struct Box {
      int x, y, w, h;
    };
    static const std::map<std::string, Box> boxes = {
        {"body", {36, 40, 24, 40}}, {"head", {36, 18, 24, 24}}, {"eyes", {42, 28, 12, 4}}, {"legs", {39, 66, 18, 22}},
        {"feet", {37, 84, 22, 6}},  {"torso", {34, 42, 28, 26}}, {"hair", {34, 14, 28, 12}}, {"hat", {33, 8, 30, 10}},
        {"weapon", {62, 30, 8, 46}}, {"weaponbg", {26, 30, 6, 40}}, {"back", {28, 30, 10, 40}},
        {"backbg", {28, 30, 8, 40}}, {"wings", {16, 30, 20, 30}}, {"wingsbg", {60, 30, 20, 30}}};
    const auto b = boxes.count(prefix) ? boxes.at(prefix) : Box{40, 40, 16, 16};
    // The hash covers the whole file name, so variants of one part usually differ in colour. Each
    // channel lies between 60 and 239.
    const auto h = std::hash<std::string>{}(file);
    const Color c = Color::from_rgba8(60 + int(h % 180), 60 + int((h >> 8) % 180), 60 + int((h >> 16) % 180));
    Image img(9 * 96, 96);
    // Odd frames sit one pixel further right, so neighbouring frames differ. For "body" in frame 3
    // the block starts at x = 3 * 96 + 36 + 1 = 325. Every box leaves room for that pixel inside
    // its own 96-pixel frame.
    for (int k = 0; k < 9; ++k) img.fill_rect(engine::Rect2i{k * 96 + b.x + (k % 2), b.y, b.w, b.h}, c);
    const auto path = std::filesystem::temp_directory_path() / "nadrel_char_bench_part.png";
    img.save_png(path.string());
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    std::string bytes;
    if (f) {
      char buf[65536];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      std::fclose(f);
    }
    return _png[file] = bytes;
  }
  std::map<std::string, std::string> _png;
};

// Depends on `i` alone, so every run draws the same crowd. Hair and weapon share i % 6 and the
// torso uses i % 5, so looks repeat after 30 characters.
Json look_of(int i) {
  static const char* bodies[] = {"male", "female"};
  static const char* hairs[] = {"short_brown", "long_black", "bun_blonde", "mohawk_red", "braid_brown", "bob"};
  static const char* torsos[] = {"plate_iron", "robe_blue", "robe_white", "leather_black", "leather_green"};
  static const char* weapons[] = {"sword", "staff", "wand", "bow", "axe", "greatsword"};
  return Json{{"body", bodies[i % 2]},        {"head", bodies[i % 2]}, {"eyes", "brown"},
              {"hair", hairs[i % 6]},         {"torso", torsos[i % 5]}, {"legs", "pants_brown"},
              {"feet", "boots_brown"},        {"weapon", weapons[i % 6]}};
}

struct Crowd {
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  PartServer server;
  engine::CanvasItem* actors = nullptr;
  // Plain pointers to nodes under `actors`, not to be used once the tree is reset.
  std::vector<nadrel::CharEnt*> ents;

  Crowd(int n, bool dressed) {
    engine::set_user_data_dir(std::filesystem::temp_directory_path() / "nadrel_char_bench_home");
    tree = std::make_unique<engine::SceneTree>(clock);
    auto* api = tree->root()->make_child<nadrel::Api>();
    // No request reaches this host: PartServer decides from the URL's path.
    api->base = "https://bench.test";
    actors = tree->root()->make_child<engine::CanvasItem>("actors");
    actors->set_y_sort(true);
    if (dressed) actors->make_child<nadrel::Vfx>()->setup(nullptr, nullptr);
    static const char* tiers[] = {"common", "uncommon", "legendary", "epic", "mythic"};
    static const char* auras[] = {"holy", "inferno", "frost", "void", "verdant", "nadrel"};
    for (int i = 0; i < n; ++i) {
      auto* e = actors->make_child<nadrel::CharEnt>();
      e->kind = "p";
      e->hp = 50;
      e->mhp = 100;
      e->moving = true;
      e->facing = nadrel::CharSheet::DIRS[std::size_t(i % 4)].data();
      // Rows of 20, 40 px apart across and 60 px down: character 45 stands at (240, 200).
      e->snap_to({float(40 + (i % 20) * 40), float(80 + (i / 20) * 60)});
      e->set_look(look_of(i));
      e->set_name_text("Player " + std::to_string(i), "#fbf5e6", i % 3 ? "" : "the Brave", i % 2 ? "" : "Owls");
      if (dressed && i % 3 == 0)
        e->set_glow(Json{{"w", {8 + i % 3, tiers[i % 5]}}, {"a", {8 + (i + 1) % 3, tiers[(i + 2) % 5]}}});
      // i % 6 == 1 never meets i % 3 == 0, so no character has both glow and aura. Character 7
      // gets auras[1], "inferno".
      if (dressed && i % 6 == 1) e->set_aura(auras[(i / 6) % 6]);
      ents.push_back(e);
    }
    // Steps until every body has its texture, at least 22 times and at most 400. At the limit the
    // crowd is used as it stands. The clock does not move here.
    for (int i = 0; i < 400; ++i) {
      engine::WorkerPool::shared().wait_idle();
      tree->step();
      bool all = true;
      for (auto* e : ents) all = all && e->body()->region().texture;
      if (all && i > 20) break;
    }
  }
  // The tree goes first, while the transport is still registered. Callbacks still queued are then
  // drained before the sheets are forgotten.
  ~Crowd() {
    tree.reset();
    engine::drain_main_queue();
    nadrel::CharSheet::forget_all();
  }
  // Moves the crowd and the clock but leaves stepping the tree to the caller. x goes 60 frames
  // right, then 60 left; characters with an odd index also sink half a pixel per frame and do not
  // turn back.
  void walk(int frame) {
    const float dx = (frame / 60) % 2 ? -1.0f : 1.0f;
    for (std::size_t i = 0; i < ents.size(); ++i) {
      const engine::Vec2 p = ents[i]->position();
      ents[i]->set_position({p.x + dx, p.y + (i % 2 ? 0.5f : 0.0f)});
    }
    clock.advance_ms(16);
  }
  std::size_t flames() const {
    std::size_t n = 0;
    for (auto* e : ents) n += e->flame_count();
    return n;
  }
  std::size_t motes() const {
    std::size_t n = 0;
    for (auto* e : ents)
      if (e->aura_particles()) n += e->aura_particles()->particles().size();
    return n;
  }
};

void BM_CharacterStep(benchmark::State& state) {
  Crowd crowd(int(state.range(0)), state.range(1) != 0);
  int frame = 0;
  for (int i = 0; i < 90; ++i) crowd.walk(frame++), crowd.tree->step();  // flames and motes get going
  for (auto _ : state) {
    crowd.walk(frame++);
    crowd.tree->step();
  }
  // Read after the loop, so the counters show the last frame, not an average.
  state.counters["flames"] = double(crowd.flames());
  state.counters["motes"] = double(crowd.motes());
  state.SetLabel(state.range(1) ? "dressed" : "plain");
}

void BM_CharacterCanvasBuild(benchmark::State& state) {
  Crowd crowd(int(state.range(0)), state.range(1) != 0);
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  int frame = 0;
  for (int i = 0; i < 90; ++i) crowd.walk(frame++), crowd.tree->step();
  for (auto _ : state) {
    // Walking and stepping stay out of the timing, yet happen before each build so that it records
    // moved characters.
    state.PauseTiming();
    crowd.walk(frame++);
    crowd.tree->step();
    state.ResumeTiming();
    cr.build(crowd.tree->root(), {1707, 960}, batch);
    benchmark::DoNotOptimize(batch);
  }
  state.counters["items"] = double(cr.draw_order().size());
  state.SetLabel(state.range(1) ? "dressed" : "plain");
}

// The first argument is the number of characters, the second is 1 for the dressed crowd.
BENCHMARK(BM_CharacterStep)->Args({50, 0})->Args({50, 1})->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharacterCanvasBuild)
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// Stands outside the unnamed namespace because it defines `main`.
BENCHMARK_MAIN();
