// A world frame of entities drawn through the texture atlas, the culling and the batcher,
// against a hand-written baseline, in the same run: 300 entities of four layered parts each,
// every part its own small picture (1,200 pictures), in a y-sorted layer under a camera, each
// entity moving every frame. The canvas path puts the pictures into a TextureAtlas and draws
// sprites through the canvas renderer; the baseline writes the same quads, in the same order,
// straight into one vertex buffer from one prepared texture holding every picture. Prints per
// frame the engine's own CPU work, the GL driver's CPU work, their sum and the wall time with
// the GPU, the draw calls, and the ratios (target: the canvas frame at most 1.3 times the
// baseline's CPU, fewer than 10 draw calls). Then the camera on a quarter of the scene: the
// culled frame should cost at most half the full one.

#include "bench/bench_support.h"

#include "engine/core/node.h"
#include "engine/platform/app.h"
#include "engine/render/batcher.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_atlas.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int ENTITIES = 300;
constexpr int PARTS = 4;
constexpr int FRAMES = 120;
constexpr int SCREEN_PX = 512;
constexpr float WORLD_PX = 1024.0f;
// Sizes of the four parts (a body, legs, a torso, a head) and where each sits from the entity's feet.
constexpr int PART_W[PARTS] = {24, 22, 26, 20};
constexpr int PART_H[PARTS] = {32, 16, 20, 20};
constexpr float PART_X[PARTS] = {-12, -11, -13, -10};
constexpr float PART_Y[PARTS] = {-34, -18, -30, -46};

using bench::thread_cpu_ms;
using bench::wall_ms;

// Every picture differs: its own colour and a stripe at its own height.
Image make_picture(int index, int part) {
  Image img(PART_W[part], PART_H[part], Color::transparent());
  Color c(float(index % 7) / 6.0f, float(index % 11) / 10.0f, float(index % 13) / 12.0f);
  img.fill_rect({1, 1, PART_W[part] - 2, PART_H[part] - 2}, c);
  img.fill_rect({1, 1 + index % (PART_H[part] - 3), PART_W[part] - 2, 1}, Color::white());
  return img;
}

struct Totals {
  double engine = 0, driver = 0, wall = 0;
  uint32_t calls = 0;
  int frames = 0;
  double cpu() const { return (engine + driver) / frames; }
};

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  App app;
  Renderer renderer;
  if (!bench::open_offscreen(app, renderer, SCREEN_PX, SCREEN_PX, "atlas_bench")) return 1;

  std::mt19937 rng(4242);
  std::uniform_real_distribution<float> where(40.0f, WORLD_PX - 40.0f);
  std::vector<Vec2> feet(ENTITIES);
  for (Vec2& p : feet) p = {where(rng), where(rng)};
  std::vector<Image> pictures;
  for (int e = 0; e < ENTITIES; ++e)
    for (int k = 0; k < PARTS; ++k) pictures.push_back(make_picture(e * PARTS + k, k));

  // The canvas path: pictures into the atlas, an entity node with four part sprites each.
  TextureAtlas atlas(TextureAtlas::DEFAULT_PAGE_PX, TextureFilter::nearest);
  double t0 = thread_cpu_ms();
  std::vector<AtlasRegion> regions;
  for (const Image& p : pictures) regions.push_back(atlas.add(p));
  double atlas_ms = thread_cpu_ms() - t0;
  Node root("root");
  auto* camera = root.make_child<Camera2D>("camera");
  auto* actors = root.make_child<CanvasItem>("actors");
  actors->set_y_sort(true);
  std::vector<CanvasItem*> entities;
  for (int e = 0; e < ENTITIES; ++e) {
    auto* ent = actors->make_child<CanvasItem>("entity");
    ent->set_position(feet[size_t(e)]);
    ent->set_subtree_bounds(Rect2{-13, -46, 26, 46});  // the box around its four parts
    for (int k = 0; k < PARTS; ++k) {
      auto* part = ent->make_child<Sprite>();
      part->set_region(regions[size_t(e * PARTS + k)]);
      part->set_centered(Centered::no);
      part->set_offset({PART_X[k], PART_Y[k]});
    }
    entities.push_back(ent);
  }
  CanvasRenderer canvas;
  Batcher batch;

  // The baseline: the same pictures laid out once in one prepared texture.
  const int cell = 48, columns = 2048 / cell;
  Image sheet_img(2048, ((int(pictures.size()) + columns - 1) / columns) * cell);
  std::vector<Rect2> uvs;
  for (size_t i = 0; i < pictures.size(); ++i) {
    int x = int(i % size_t(columns)) * cell, y = int(i / size_t(columns)) * cell;
    sheet_img.blit_rect(pictures[i], {0, 0, pictures[i].width(), pictures[i].height()}, x, y);
    uvs.push_back({float(x) / float(sheet_img.width()), float(y) / float(sheet_img.height()),
                   float(pictures[i].width()) / float(sheet_img.width()),
                   float(pictures[i].height()) / float(sheet_img.height())});
  }
  auto sheet = Texture::from_image(std::move(sheet_img), TextureFilter::nearest);
  // Entities move only along x, so their y order is fixed: sorted once, as a hand-written
  // renderer would keep them.
  std::vector<int> by_y(ENTITIES);
  std::iota(by_y.begin(), by_y.end(), 0);
  std::stable_sort(by_y.begin(), by_y.end(),
                   [&](int a, int b) { return feet[size_t(a)].y < feet[size_t(b)].y; });
  bench::Baseline baseline;

  auto drift = [](int e, int frame) { return float((e * 7 + frame) % 9) * 0.5f - 2.0f; };
  const Vec2 screen{float(SCREEN_PX), float(SCREEN_PX)};
  struct View {
    Vec2 centre;
    float zoom;
  };
  const View full{{WORLD_PX / 2, WORLD_PX / 2}, float(SCREEN_PX) / WORLD_PX};
  const View quarter{{WORLD_PX / 4, WORLD_PX / 4}, 2.0f * float(SCREEN_PX) / WORLD_PX};

  // One frame of either path; frames alternate so both see the same machine.
  auto run = [&](bool use_canvas, const View& view, int frame, Totals& t, bool count) {
    double c0 = thread_cpu_ms(), w0 = wall_ms();
    renderer.begin_frame();
    double c1 = 0;
    if (use_canvas) {
      camera->set_position(view.centre);
      camera->set_zoom({view.zoom, view.zoom});
      for (int e = 0; e < ENTITIES; ++e)
        entities[size_t(e)]->set_position(feet[size_t(e)] + Vec2{drift(e, frame), 0});
      canvas.build(&root, screen, batch);
      c1 = thread_cpu_ms();
      renderer.render(batch, nullptr, screen, Color::black());
    } else {
      baseline.clear();
      const float z = view.zoom, ox = screen.x / 2 - view.centre.x * z, oy = screen.y / 2 - view.centre.y * z;
      for (int e : by_y) {
        Vec2 p = feet[size_t(e)] + Vec2{drift(e, frame), 0};
        for (int k = 0; k < PARTS; ++k) {
          float x0 = (p.x + PART_X[k]) * z + ox, y0 = (p.y + PART_Y[k]) * z + oy;
          const Rect2& uv = uvs[size_t(e * PARTS + k)];
          baseline.quad(x0, y0, x0 + float(PART_W[k]) * z, y0 + float(PART_H[k]) * z, uv.position.x,
                        uv.position.y, uv.end().x, uv.end().y, 0xffffffffu);
        }
      }
      baseline.batch(sheet.get());
      c1 = thread_cpu_ms();
      baseline.draw(renderer, SCREEN_PX, SCREEN_PX);
    }
    double c2 = thread_cpu_ms();
    renderer.backend().finish();
    double w1 = wall_ms();
    renderer.end_frame();
    if (!count) return;
    t.engine += c1 - c0;
    t.driver += c2 - c1;
    t.wall += w1 - w0;
    t.calls = use_canvas ? renderer.last_stats().draw_calls : 1;
    ++t.frames;
  };

  Totals canvas_full, base_full, canvas_quarter;
  size_t culled_quarter = 0, visited_quarter = 0, skipped_quarter = 0;
  for (int frame = 0; frame < FRAMES * 3 + 15; ++frame) {
    bool count = frame >= 15;
    switch (frame % 3) {
      case 0:
        run(true, full, frame / 3, canvas_full, count);
        break;
      case 1:
        run(false, full, frame / 3, base_full, count);
        break;
      case 2:
        run(true, quarter, frame / 3, canvas_quarter, count);
        culled_quarter = canvas.culled_count();
        visited_quarter = canvas.visited_count();
        skipped_quarter = canvas.skipped_subtree_count();
        break;
    }
  }
  auto row = [](const char* name, const Totals& t) {
    std::printf("  %-22s %8.3f   %8.3f   %8.3f   %8.3f   %6u\n", name, t.engine / t.frames,
                t.driver / t.frames, t.cpu(), t.wall / t.frames, t.calls);
  };
  std::printf(
      "atlas_bench: %d entities x %d parts (%zu pictures, %zu atlas page(s), %.1f ms to fill), %d frames "
      "each, %dx%d offscreen (%s)\n",
      ENTITIES, PARTS, pictures.size(), atlas.page_count(), atlas_ms, FRAMES, SCREEN_PX, SCREEN_PX,
      renderer.backend().renderer_name().c_str());
  std::printf("  per frame, ms          engine     driver     CPU sum    wall       draw calls\n");
  row("canvas, whole scene", canvas_full);
  row("baseline, whole scene", base_full);
  row("canvas, quarter view", canvas_quarter);
  std::printf(
      "  canvas / baseline: %.2f CPU sum (target <= 1.3), %.2f engine, %.2f wall; %u draw calls (target < "
      "10)\n",
      canvas_full.cpu() / base_full.cpu(), canvas_full.engine / base_full.engine,
      canvas_full.wall / base_full.wall, canvas_full.calls);
  std::printf(
      "  quarter / whole (canvas): %.2f CPU sum (target <= 0.5), %.2f engine, %.2f wall; %zu of %d entities "
      "skipped whole, %zu of the %zu parts walked culled\n",
      canvas_quarter.cpu() / canvas_full.cpu(), canvas_quarter.engine / canvas_full.engine,
      canvas_quarter.wall / canvas_full.wall, skipped_quarter, ENTITIES, culled_quarter, visited_quarter);
  std::fflush(stdout);
  return 0;
}
