// Monster rigs frame by frame against a hand-written baseline, measured in the same run: 100 rig
// monsters of the packaged rig families (gallopers, walkers, crawlers, slitherers, blobs, ghosts,
// fliers, floaters) walk about, each frame updating its rig and recording its body and cast
// shadow as triangle lists through the canvas renderer and the batcher, the body with the
// monsters' body shader as in the game. The baseline writes the same number of triangles (the
// rest meshes, moved) straight into one vertex buffer. Both end in the same GL upload and draw.
//
// Prints per frame and for each path the CPU time of the main thread: the engine's own work (rig
// updates, tree walk and batching; for the baseline, writing the buffer), the GL driver's (upload
// and draw calls), their sum, and the ratios (target: the sum at most twice the baseline's).
//
//   bench_rig_bench [frames]
#include "bench/bench_support.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/entities/mob_rig.h"

#include "engine/core/node.h"
#include "engine/platform/app.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/gl_backend.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace engine;
using nadrel::MobDrawer;
using nadrel::MobEnt;
using nadrel::MobRig;

constexpr int MONSTERS = 100;
constexpr int SCREEN_W = 1280, SCREEN_H = 720;
constexpr double DT = 1.0 / 60.0;

// A 64 × 64 creature: an oval body with a head, legs and a darker outline, on transparency.
Image creature(int family) {
  Image img(64, 64);
  const Color fill = Color::from_rgba8(90 + family * 18, 140 - family * 9, 80 + family * 11);
  const Color edge = Color::from_rgba8(30, 24, 20);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double bx = (x - 32) / 20.0, by = (y - 36) / 16.0;
      const double hx = (x - 44) / 9.0, hy = (y - 20) / 8.0;
      const bool leg = y >= 48 && y < 60 && ((x >= 18 && x < 24) || (x >= 40 && x < 46));
      const double body = bx * bx + by * by, head = hx * hx + hy * hy;
      if (body < 0.85 || head < 0.8 || leg)
        img.set_pixel(x, y, fill);
      else if (body < 1.0 || head < 1.0)
        img.set_pixel(x, y, edge);
    }
  return img;
}

struct Monster {
  std::unique_ptr<MobRig> rig;
  std::shared_ptr<Texture> tex;
  std::shared_ptr<Material> mat;
  MobDrawer* cast = nullptr;
  MobDrawer* body = nullptr;
  CanvasItem* node = nullptr;
  Vec2 home, at;
  double speed = 0, phase = 0;
  std::string state = "idle";
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  App app;
  Renderer renderer;
  if (!bench::open_offscreen(app, renderer, SCREEN_W, SCREEN_H, "rig_bench")) return 1;
  if (!MobEnt::load_tables()) std::fprintf(stderr, "rig_bench: no world tables; every rig is a plain biped\n");

  static const char* families[] = {"001", "002", "003", "004", "005", "006", "007", "008"};
  constexpr int FAMILIES = int(std::size(families));
  std::vector<std::shared_ptr<Texture>> pictures;
  std::vector<Rect2i> bounds;
  for (int f = 0; f < FAMILIES; ++f) {
    Image img = creature(f);
    bounds.push_back(MobEnt::body_bounds(img));
    pictures.push_back(Texture::from_image(std::move(img)));
  }

  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  auto random = [&rng, uni]() mutable { return uni(rng); };

  Node root("root");
  auto* world = root.make_child<CanvasItem>("actors");
  world->set_y_sort(true);
  std::vector<Monster> mobs(MONSTERS);
  for (int i = 0; i < MONSTERS; ++i) {
    Monster& m = mobs[std::size_t(i)];
    const int f = i % FAMILIES;
    const std::string sprite = std::string(families[f]) + "_1";
    const Json rig = MobEnt::rig_spec(sprite);
    const double px = engine::jnum(rig, "scale", MobRig::DEFAULT_SCALE);
    m.rig = std::make_unique<MobRig>(rig, bounds[std::size_t(f)], 64, 64, px, random, false);
    m.tex = pictures[std::size_t(f)];
    m.mat = Material::create(MobEnt::mob_shader());
    m.mat->set_param("fill", 0.0f);
    m.home = {float(60 + (i % 10) * 120), float(80 + (i / 10) * 64)};
    m.at = m.home;
    m.speed = i % 3 == 0 ? 0.0 : 40.0 + 10.0 * (i % 5);  // a third stand and fidget
    m.phase = uni(rng) * 6.28;
    m.node = world->make_child<CanvasItem>("mob");
    m.node->set_position(m.at);
    Monster* mp = &m;
    m.cast = m.node->make_child<MobDrawer>("Cast", [mp](DrawList& l) {
      l.add_triangles(mp->rig->cast_pts, mp->rig->uvs, Color{0, 0, 0, 0.3f}, mp->rig->indices, mp->tex);
    });
    m.body = m.node->make_child<MobDrawer>("Body", [mp](DrawList& l) {
      const std::uint32_t c = mp->rig->tint;
      l.add_triangles(mp->rig->pts, mp->rig->uvs,
                      Color{float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255, float(c & 255) / 255,
                            float(mp->rig->alpha)},
                      mp->rig->indices, mp->tex);
    });
    m.body->set_material(m.mat);
  }
  std::size_t triangles = 0;
  for (const Monster& m : mobs) triangles += 2 * m.rig->triangle_count();

  // Walks every monster a step along its loop and updates its rig; every tenth frame some strike.
  auto step = [&](int frame) {
    const double t = frame * DT;
    for (std::size_t i = 0; i < mobs.size(); ++i) {
      Monster& m = mobs[i];
      if (m.speed > 0) {
        const double a = m.phase + t * m.speed / 60.0;
        m.at = m.home + Vec2{float(std::cos(a) * 60.0), float(std::sin(a) * 20.0)};
      }
      m.state = (frame / 120 + int(i)) % 4 == 0 ? "chase" : "idle";
      if ((frame + int(i)) % 90 == 0) m.rig->strike();
      m.node->set_position(m.at);
      m.rig->update(DT, m.at.x, m.at.y, "south", &m.state, {});
      m.body->queue_redraw();
      m.cast->queue_redraw();
    }
  };

  // The baseline: the same triangles (rest meshes at the monsters' places) written by hand.
  bench::Baseline baseline;
  std::vector<Vertex>& vertices = baseline.vertices;
  std::vector<uint32_t>& indices = baseline.indices;
  const uint32_t white = Color::white().to_rgba8();
  std::vector<std::vector<Vec2>> rest(mobs.size());
  for (std::size_t i = 0; i < mobs.size(); ++i) {
    for (std::size_t k = 0; k < mobs[i].rig->vertex_count(); ++k) rest[i].push_back(mobs[i].rig->rest(k));
  }

  struct Totals {
    double engine = 0, driver = 0, wall = 0;
    uint32_t calls = 0, prims = 0;
  } canvas_t, base_t;
  const Vec2 screen{float(SCREEN_W), float(SCREEN_H)};
  CanvasRenderer canvas;
  Batcher canvas_batch;
  const int warm = 20;
  for (int frame = 0; frame < frames * 2 + warm; ++frame) {
    const bool warmup = frame < warm;
    const bool use_canvas = frame % 2 == 0;
    const int f = frame / 2;
    const double c0 = bench::thread_cpu_ms(), w0 = bench::wall_ms();
    renderer.begin_frame();
    double c1 = 0;
    if (use_canvas) {
      step(f);
      canvas.build(&root, screen, canvas_batch);
      c1 = bench::thread_cpu_ms();
      renderer.render(canvas_batch, nullptr, screen, Color::black());
    } else {
      baseline.clear();
      for (std::size_t i = 0; i < mobs.size(); ++i) {
        const Monster& m = mobs[i];
        const double a = m.phase + f * DT * m.speed / 60.0;
        const Vec2 at = m.speed > 0 ? m.home + Vec2{float(std::cos(a) * 60.0), float(std::sin(a) * 20.0)} : m.home;
        for (int pass = 0; pass < 2; ++pass) {
          const uint32_t base = uint32_t(vertices.size());
          const uint32_t color = pass == 0 ? Color{0, 0, 0, 0.3f}.to_rgba8() : white;
          for (std::size_t k = 0; k < rest[i].size(); ++k) {
            const Vec2 p = rest[i][k] + at;
            const Vec2 uv = m.rig->uvs[k];
            vertices.push_back({p.x, p.y, uv.x, uv.y, color});
          }
          for (uint32_t ix : m.rig->indices) indices.push_back(base + ix);
        }
      }
      baseline.batch(pictures[0].get());
      c1 = bench::thread_cpu_ms();
      baseline.draw(renderer, SCREEN_W, SCREEN_H);
    }
    const double c2 = bench::thread_cpu_ms();
    renderer.backend().finish();
    const double w1 = bench::wall_ms();
    renderer.end_frame();
    if (warmup) continue;
    Totals& t = use_canvas ? canvas_t : base_t;
    t.engine += c1 - c0;
    t.driver += c2 - c1;
    t.wall += w1 - w0;
    t.calls = use_canvas ? renderer.last_stats().draw_calls : 1;
    t.prims = use_canvas ? renderer.last_stats().primitives : uint32_t(indices.size() / 3);
  }
  for (Totals* t : {&canvas_t, &base_t}) {
    t->engine /= frames;
    t->driver /= frames;
    t->wall /= frames;
  }
  std::printf("rig_bench: %d rig monsters (%zu triangles with their cast shadows), %d frames each, %dx%d offscreen (%s)\n",
              MONSTERS, triangles, frames, SCREEN_W, SCREEN_H, renderer.backend().renderer_name().c_str());
  std::printf("  per frame, ms   engine CPU   driver CPU    CPU total   wall (with GPU)   draw calls   triangles\n");
  std::printf("  rigs, canvas    %10.3f   %10.3f   %10.3f   %15.3f   %10u   %9u\n", canvas_t.engine, canvas_t.driver,
              canvas_t.engine + canvas_t.driver, canvas_t.wall, canvas_t.calls, canvas_t.prims);
  std::printf("  baseline        %10.3f   %10.3f   %10.3f   %15.3f   %10u   %9u\n", base_t.engine, base_t.driver,
              base_t.engine + base_t.driver, base_t.wall, base_t.calls, base_t.prims);
  std::printf("  ratio           %10.2f   %10.2f   %10.2f   %15.2f   (target: CPU total <= 2)\n",
              canvas_t.engine / base_t.engine, canvas_t.driver / base_t.driver,
              (canvas_t.engine + canvas_t.driver) / (base_t.engine + base_t.driver), canvas_t.wall / base_t.wall);
  std::fflush(stdout);
  return 0;
}
