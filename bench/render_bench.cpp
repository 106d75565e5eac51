// Frame cost of the canvas path against a hand-written baseline, measured in the same run:
// 10,000 sprites from one atlas plus 2,000 glyph quads from one page, every sprite moving
// each frame. The canvas path goes through nodes, the canvas renderer and the batcher; the
// baseline writes the same quads straight into one vertex buffer. Both end in the same GL
// upload and draw calls. Prints, per frame and for each path, the engine's own CPU work
// (moving the sprites, walking the tree and batching; for the baseline, writing the buffer),
// the GL driver's CPU work on the main thread (upload and draw calls), and the wall time
// including the GPU (a software rasteriser here), then the ratios (target for the engine's
// own work: at most 3 times the baseline's), and the engine's work of the median frame of each
// path, which other work on a busy machine moves less than the mean.

#include "bench/bench_support.h"

#include "engine/core/node.h"
#include "engine/platform/app.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int SPRITES = 10000;
constexpr int GLYPHS = 2000;
constexpr int GLYPHS_PER_RUN = 100;
constexpr int FRAMES = 120;
constexpr int SCREEN_PX = 256;

using bench::thread_cpu_ms;
using bench::wall_ms;

struct Scene {
  std::vector<Vec2> positions;
  std::vector<int> frames;  // which of the 16 atlas cells each sprite shows
  std::vector<TextRunQuad> glyphs;
};

// A line of glyphs drawn from one page, as a label would hand them over.
class GlyphRun : public CanvasItem {
 public:
  GlyphRun(std::shared_ptr<Texture> page, std::vector<TextRunQuad> quads)
      : _page(std::move(page)), _quads(std::move(quads)) {}

 protected:
  void _draw(DrawList& list) override { list.add_text_run(_page, _quads, Color(0.9f, 0.9f, 0.8f)); }

 private:
  std::shared_ptr<Texture> _page;
  std::vector<TextRunQuad> _quads;
};

Vec2 drift(int i, int frame) { return {float((i * 7 + frame) % 5) * 0.25f - 0.5f, 0.0f}; }

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  App app;
  Renderer renderer;
  if (!bench::open_offscreen(app, renderer, SCREEN_PX, SCREEN_PX, "render_bench")) return 1;

  auto atlas = Texture::from_image(Image(64, 64, Color::white()), TextureFilter::nearest);
  Image page_img(256, 256, Color(1, 1, 1, 1));
  page_img.mark_premultiplied();
  auto page = Texture::from_image(page_img, TextureFilter::linear);

  std::mt19937 rng(1337);
  std::uniform_real_distribution<float> pos(0.0f, float(SCREEN_PX - 8));
  Scene scene;
  for (int i = 0; i < SPRITES; ++i) {
    scene.positions.push_back({pos(rng), pos(rng)});
    scene.frames.push_back(int(rng() % 16));
  }
  for (int i = 0; i < GLYPHS; ++i) {
    float x = float((i % GLYPHS_PER_RUN) * 2), y = float((i / GLYPHS_PER_RUN) * 12);
    float u = float(i % 32) / 32.0f, v = float((i / 32) % 32) / 32.0f;
    scene.glyphs.push_back({{x, y, 7, 10}, {u, v, 1.0f / 32.0f, 1.0f / 32.0f}});
  }

  // The canvas path: one sprite node per sprite, one text item per run of glyphs.
  Node root("root");
  auto* world = root.make_child<CanvasItem>("world");
  std::vector<Sprite*> sprites;
  for (int i = 0; i < SPRITES; ++i) {
    auto* s = world->make_child<Sprite>();
    int f = scene.frames[size_t(i)];
    s->set_region({atlas, {float(f % 4) * 16, float(f / 4) * 16, 8, 8}});
    s->set_centered(Centered::no);
    s->set_position(scene.positions[size_t(i)]);
    sprites.push_back(s);
  }
  auto* hud = root.make_child<CanvasItem>("hud");
  for (int r = 0; r < GLYPHS / GLYPHS_PER_RUN; ++r) {
    std::vector<TextRunQuad> run(scene.glyphs.begin() + r * GLYPHS_PER_RUN,
                                 scene.glyphs.begin() + (r + 1) * GLYPHS_PER_RUN);
    for (TextRunQuad& q : run) q.rect.position.y -= float(r * 12);
    auto* item = hud->make_child<GlyphRun>(page, std::move(run));
    item->set_position({0, float(r * 12)});
  }
  CanvasRenderer canvas;

  // The baseline: the same quads written by hand into one buffer.
  bench::Baseline baseline;
  uint32_t white = Color::white().to_rgba8();
  uint32_t text_color = Color(0.9f, 0.9f, 0.8f).to_rgba8();

  struct Totals {
    double engine = 0, driver = 0, wall = 0;
    uint32_t calls = 0;
    std::vector<double> engine_frames;  // for the median, which a busy machine moves less
  } canvas_t, base_t;
  const Vec2 screen{float(SCREEN_PX), float(SCREEN_PX)};
  Batcher canvas_batch;
  for (int frame = 0; frame < FRAMES * 2 + 10; ++frame) {
    bool warmup = frame < 10;
    bool use_canvas = frame % 2 == 0;
    int f = frame / 2;
    double c0 = thread_cpu_ms(), w0 = wall_ms();
    renderer.begin_frame();
    double c1 = 0;
    if (use_canvas) {
      for (int i = 0; i < SPRITES; ++i)
        sprites[size_t(i)]->set_position(scene.positions[size_t(i)] + drift(i, f));
      canvas.build(&root, screen, canvas_batch);
      c1 = thread_cpu_ms();
      renderer.render(canvas_batch, nullptr, screen, Color::black());
    } else {
      baseline.clear();
      for (int i = 0; i < SPRITES; ++i) {
        Vec2 p = scene.positions[size_t(i)] + drift(i, f);
        int fr = scene.frames[size_t(i)];
        Rect2 uv{float(fr % 4) * 0.25f, float(fr / 4) * 0.25f, 0.125f, 0.125f};
        baseline.quad({p, {8, 8}}, uv, white);
      }
      baseline.batch(atlas.get());
      for (const TextRunQuad& g : scene.glyphs) baseline.quad(g.rect, g.uv, text_color);
      baseline.batch(page.get());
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
    t.engine_frames.push_back(c1 - c0);
    t.driver += c2 - c1;
    t.wall += w1 - w0;
    t.calls = use_canvas ? renderer.last_stats().draw_calls : 2;
  }
  for (Totals* t : {&canvas_t, &base_t}) {
    t->engine /= FRAMES;
    t->driver /= FRAMES;
    t->wall /= FRAMES;
  }
  std::printf("render_bench: %d sprites + %d glyphs, %d frames each, %dx%d offscreen (%s)\n", SPRITES, GLYPHS,
              FRAMES, SCREEN_PX, SCREEN_PX, renderer.backend().renderer_name().c_str());
  std::printf("  per frame, ms   engine CPU   driver CPU   wall (with GPU)   draw calls\n");
  std::printf("  canvas path     %10.3f   %10.3f   %15.3f   %10u\n", canvas_t.engine, canvas_t.driver,
              canvas_t.wall, canvas_t.calls);
  std::printf("  baseline        %10.3f   %10.3f   %15.3f   %10u\n", base_t.engine, base_t.driver,
              base_t.wall, base_t.calls);
  std::printf("  ratio           %10.2f   %10.2f   %15.2f   (target: engine CPU <= 3)\n",
              canvas_t.engine / base_t.engine, canvas_t.driver / base_t.driver, canvas_t.wall / base_t.wall);
  const auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double canvas_median = median(canvas_t.engine_frames), base_median = median(base_t.engine_frames);
  std::printf("  engine CPU, median frame: canvas path %.3f, baseline %.3f, ratio %.2f\n", canvas_median, base_median,
              canvas_median / base_median);
  std::fflush(stdout);
  return 0;
}
