// A busy fight's effects per frame against a hand-written baseline, in the same run: the effect
// layer kept at 1,500 live particles, 40 skill projectiles with their trails (listed again at
// snapshot rate, every fifth frame) and 30 floating numbers alive, through the layer's update,
// its four drawers, the floating labels, the canvas renderer and the batcher. The baseline writes
// the same number of textured quads straight into one vertex buffer and draws it in one call.
// Prints per frame the engine's own CPU work (update, walk and batching; for the baseline, writing
// the buffer), the GL driver's CPU work, their sum, the wall time with the GPU, the quads and
// the draw calls, and the ratios (target: at most 1.5 times the baseline's CPU).

#include "bench/bench_support.h"

#include "client/world/fx/fx.h"
#include "client/world/fx/vfx.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/ui/label.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace engine;
using nadrel::Fx;
using nadrel::Vfx;

constexpr int PARTICLES = 1500;
constexpr int PROJECTILES = 40;
constexpr int TEXTS = 30;
constexpr int FRAMES = 240;
constexpr int WARMUP = 60;
constexpr int SCREEN_PX = 256;

using bench::thread_cpu_ms;
using bench::wall_ms;

Json projectile_list(int frame) {
  Json list = Json::array();
  for (int i = 0; i < PROJECTILES; ++i) {
    const float x = float((i * 37 + frame * 3) % SCREEN_PX), y = float((i * 53) % SCREEN_PX);
    list.push_back({{"id", i}, {"k", "spell"}, {"n", i % 2 ? "Bolt" : "Heavy"}, {"x", x}, {"y", y}, {"vx", 90}, {"vy", 0}});
  }
  return list;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  App app;
  Renderer renderer;
  if (!bench::open_offscreen(app, renderer, SCREEN_PX, SCREEN_PX, "vfx_bench")) return 1;

  ManualClock clock;
  SceneTree tree(clock);
  auto* world = tree.root()->make_child<CanvasItem>("world");
  auto* vfx = world->make_child<Vfx>();
  vfx->setup(nullptr, nullptr);
  vfx->skill_fx["Bolt"] = {{"el", "fire"}, {"p", "bolt"}};
  vfx->skill_fx["Heavy"] = {{"el", "ice"}, {"p", "orb"}, {"big", 2}};
  static const char* ELEMENTS[] = {"fire", "ice", "storm", "holy", "poison", "earth"};
  static const char* KINDS[] = {"spark", "glow", "ember", "smoke", "debris", "rise"};
  std::vector<Weak<Node>> texts;
  int text_seq = 0;
  // Keeps the scene at its counts: particles topped up to the cap, floating numbers replaced.
  auto top_up = [&](int frame) {
    int i = 0;
    while (vfx->particles().size() < size_t(PARTICLES)) {
      const float x = float((frame * 7 + i * 29) % SCREEN_PX), y = float((i * 41) % SCREEN_PX);
      vfx->burst(ELEMENTS[i % 6], KINDS[(i / 6) % 6], 5, x, y);
      ++i;
    }
    std::erase_if(texts, [](const Weak<Node>& w) { return !w.get(); });
    while (texts.size() < size_t(TEXTS)) {
      const int n = text_seq++;
      texts.emplace_back(Fx::float_text(world, {float((n * 31) % SCREEN_PX), float((n * 17) % SCREEN_PX + 60)},
                                        std::to_string(10 + n % 90), Color::hex("#ffd76a"), false, -54,
                                        n % 3 == 0 ? 14.0f : 0.0f));
    }
  };

  CanvasRenderer canvas;
  Batcher canvas_batch;
  bench::Baseline baseline;
  const auto soft = Vfx::tex().at("soft");
  const uint32_t tint = Color(1.0f, 0.8f, 0.5f, 0.7f).to_rgba8();

  struct Totals {
    double engine = 0, driver = 0, wall = 0;
    uint32_t calls = 0;
    size_t quads = 0;
  } canvas_t, base_t;
  const Vec2 screen{float(SCREEN_PX), float(SCREEN_PX)};
  size_t quads = 1;
  for (int frame = 0; frame < FRAMES * 2 + WARMUP; ++frame) {
    const bool warmup = frame < WARMUP;
    const bool use_canvas = warmup || frame % 2 == 0;
    const int f = frame / 2;
    double c0 = thread_cpu_ms(), w0 = wall_ms();
    renderer.begin_frame();
    double c1 = 0;
    if (use_canvas) {
      // New effects arrive (snapshots, bursts, numbers), then the frame runs.
      if (f % 5 == 0) vfx->projectiles(projectile_list(f));
      top_up(f);
      clock.advance_ms(16);
      tree.step();  // the layer's update, the floating numbers' tweens
      canvas.build(tree.root(), screen, canvas_batch);
      quads = canvas_batch.triangle_count() / 2;
      c1 = thread_cpu_ms();
      renderer.render(canvas_batch, nullptr, screen, Color::black());
    } else {
      baseline.clear();
      for (size_t i = 0; i < quads; ++i) {
        const float x = float((i * 13 + size_t(f)) % SCREEN_PX), y = float((i * 7) % SCREEN_PX);
        baseline.quad(x, y, x + 12, y + 12, 0, 0, 1, 1, tint);
      }
      baseline.batch(soft.get(), BlendMode::add);
      c1 = thread_cpu_ms();
      baseline.draw(renderer, SCREEN_PX, SCREEN_PX);
    }
    double c2 = thread_cpu_ms();
    renderer.backend().finish();
    double w1 = wall_ms();
    renderer.end_frame();
    if (warmup) continue;
    Totals& t = use_canvas ? canvas_t : base_t;
    t.engine += c1 - c0;
    t.driver += c2 - c1;
    t.wall += w1 - w0;
    t.calls = use_canvas ? renderer.last_stats().draw_calls : 1;
    t.quads = quads;
  }
  for (Totals* t : {&canvas_t, &base_t}) {
    t->engine /= FRAMES;
    t->driver /= FRAMES;
    t->wall /= FRAMES;
  }
  std::printf("vfx_bench: %d particles, %d projectiles with trails, %d floating numbers; %d frames each, %dx%d "
              "offscreen (%s)\n",
              PARTICLES, PROJECTILES, TEXTS, FRAMES, SCREEN_PX, SCREEN_PX, renderer.backend().renderer_name().c_str());
  size_t glyph_items = 0;
  for (const auto& w : texts) {
    if (auto* l = dynamic_cast<Label*>(w.get()); l && !l->draw_list().empty()) ++glyph_items;
  }
  std::printf("  live at the end: %zu particles, %zu projectiles, %zu texts (%zu drawn)\n", vfx->particles().size(),
              vfx->projs.size(), texts.size(), glyph_items);
  std::printf("  per frame, ms   engine CPU   driver CPU    CPU total   wall (with GPU)   quads   draw calls\n");
  std::printf("  effects path    %10.3f   %10.3f   %10.3f   %15.3f   %5zu   %10u\n", canvas_t.engine, canvas_t.driver,
              canvas_t.engine + canvas_t.driver, canvas_t.wall, canvas_t.quads, canvas_t.calls);
  std::printf("  baseline        %10.3f   %10.3f   %10.3f   %15.3f   %5zu   %10u\n", base_t.engine, base_t.driver,
              base_t.engine + base_t.driver, base_t.wall, base_t.quads, base_t.calls);
  std::printf("  ratio           %10.2f   %10.2f   %10.2f   %15.2f   (target: CPU total <= 1.5)\n",
              canvas_t.engine / base_t.engine, canvas_t.driver / base_t.driver,
              (canvas_t.engine + canvas_t.driver) / (base_t.engine + base_t.driver), canvas_t.wall / base_t.wall);
  std::fflush(stdout);
  return 0;
}
