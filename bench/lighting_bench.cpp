// The cost of light and shadow on a whole world frame. The town of the development server (its
// generated map, prop atlas and tile sheet, read from the folder the generator gives) is entered
// by the real world screen at midnight, offscreen at 1280 x 800: the darkness overlay reading the
// scene beneath, both quarter-resolution masks, 140 bloom sprites (map lights are added until
// that many sources are in view) and the prop shadows drawn through one group buffer and its
// blur. The same frame is then timed with the lighting and shadow layers off, in the same run,
// the two interleaved in rounds. Prints the time to a finished frame (the tree's step, the canvas
// walk, drawing and glFinish) for both, and their ratio (target: lit at most 1.6 times unlit).
#include "bench/bench_support.h"
#include "client/net/api.h"
#include "client/settings.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/map/shadows.h"
#include "client/world/world_screen.h"
#include "tests/client/api_fake_http.h"

#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/app.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_group.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/gl_backend.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::Json;

constexpr int W = 1280, H = 800;
constexpr int ROUNDS = 6;
constexpr int FRAMES_PER_ROUND = 40;

struct Run {
  std::vector<double> ms;
  uint32_t calls = 0, copies = 0;
  double median() const {
    std::vector<double> v = ms;
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  double mean() const {
    double s = 0;
    for (double x : ms) s += x;
    return ms.empty() ? 0 : s / double(ms.size());
  }
};

template <class T>
T* layer_of(nadrel::MapView* map) {
  for (std::size_t i = 0; map && i < map->child_count(); ++i)
    if (auto* l = dynamic_cast<T*>(map->child_at(i))) return l;
  return nullptr;
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string dir = bench::world_dir();
  const auto entries = bench::world_entries(dir);
  if (!entries) {
    std::fprintf(stderr, "lighting_bench: no generated world (node and the devserver's packages are needed)\n");
    return 1;
  }

  engine::App app;
  engine::Renderer renderer;
  if (!bench::open_offscreen(app, renderer, W, H, "lighting_bench")) return 1;

  // The server: the world's files by path, everything else 404.
  testing_support::FakeHttp http;
  http.responder = [&](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
    std::string path = r.url.substr(r.url.find('/', r.url.find("//") + 2));
    path = path.substr(0, path.find('?'));
    const std::string base = "/static/world/";
    if (path.rfind(base, 0) == 0) {
      if (auto bytes = engine::files::read_file(dir + "/" + path.substr(base.size())))
        return testing_support::http_reply(200, {}, *bytes);
    }
    return testing_support::http_reply(404);
  };

  const auto user = std::filesystem::temp_directory_path() / "nadrel_lighting_bench";
  std::filesystem::create_directories(user);
  engine::set_user_data_dir(user);
  engine::env_override("NADREL_HOUR", "0");
  engine::ManualClock clock;
  auto tree = std::make_unique<engine::SceneTree>(clock);
  auto* settings = tree->root()->make_child<nadrel::Settings>();
  settings->set_value("smooth", false);
  auto* api = tree->root()->make_child<nadrel::Api>();
  api->base = "http://bench.local";
  auto* page = tree->root()->make_child<engine::UiRoot>("page");
  page->set_viewport_size({float(W), float(H)});
  auto* world = page->make_child<nadrel::WorldScreen>();
  engine::CanvasRenderer canvas;

  // Layers left out of a frame after the tree's step, for the breakdown.
  bool no_overlay = false, no_bloom = false, no_group = false;
  nadrel::Lighting* lit_layer = nullptr;
  nadrel::Shadows* shadow_layer = nullptr;
  auto frame = [&]() {
    clock.advance_ms(16);
    engine::drain_main_queue();
    tree->step();
    if (lit_layer && no_overlay && lit_layer->overlay()) lit_layer->overlay()->hide();
    if (lit_layer && no_bloom) {
      if (lit_layer->bloom_view()) lit_layer->bloom_view()->hide();
      if (lit_layer->bloom_canvas()) lit_layer->bloom_canvas()->set_update(engine::CanvasUpdate::never);
    }
    if (shadow_layer && shadow_layer->group() && no_group) shadow_layer->group()->set_visible(false);
    renderer.begin_frame();
    canvas.draw(tree->root(), renderer, {float(W), float(H)}, engine::Color::black());
    renderer.backend().finish();
    renderer.end_frame();
  };
  for (int i = 0; i < 3; ++i) frame();
  world->_enter(bench::town_entry((*entries)["brightwater"]));
  for (int i = 0; i < 600 && !world->active(); ++i) {
    engine::WorkerPool::shared().wait_idle();
    frame();
  }
  if (!world->active() || !world->lighting) {
    std::fprintf(stderr, "lighting_bench: the town did not build\n");
    return 1;
  }
  for (int i = 0; i < 30; ++i) frame();

  // Light sources in view until the bloom reaches its cap.
  nadrel::Lighting* lighting = world->lighting;
  nadrel::Shadows* shadows = layer_of<nadrel::Shadows>(world->map);
  const engine::Rect2 v = lighting->view();
  for (int i = 0; lighting->bloom_shown() < nadrel::Lighting::GLOW_MAX && i < 400; ++i) {
    nadrel::MapLight l;
    l.x = v.position.x + float((i * 97) % int(std::max(1.0f, v.size.x)));
    l.y = v.position.y + float((i * 61) % int(std::max(1.0f, v.size.y)));
    l.r = 150;
    l.kind = i % 3 == 0 ? "lamp" : "fire";
    l.seed = double(i);
    world->map->light_list.push_back(l);
    frame();
  }
  for (int i = 0; i < 20; ++i) frame();
  const int bloom = lighting->bloom_shown();
  const engine::Vec2 mask = lighting->mask_size();
  const std::size_t casts = shadows ? shadows->casts().size() : 0;

  lit_layer = lighting;
  shadow_layer = shadows;
  auto set_lit = [&](bool on) {
    lighting->set_visible(on);
    lighting->set_process(on);
    if (shadows) {
      shadows->set_process(on);
      if (shadows->group()) shadows->group()->set_visible(on);
    }
    for (int i = 0; i < 5; ++i) frame();
  };
  Run lit, unlit;
  for (int round = 0; round < ROUNDS; ++round) {
    for (bool on : {true, false}) {
      set_lit(on);
      Run& run = on ? lit : unlit;
      for (int i = 0; i < FRAMES_PER_ROUND; ++i) {
        const double t0 = bench::wall_ms();
        frame();
        run.ms.push_back(bench::wall_ms() - t0);
      }
      run.calls = renderer.last_stats().draw_calls;
      run.copies = renderer.last_stats().screen_copies;
    }
  }
  // What each part adds on its own: the lit frame without it.
  auto without = [&](bool& flag) {
    set_lit(true);
    flag = true;
    Run r;
    for (int i = 0; i < FRAMES_PER_ROUND * 2; ++i) {
      const double t0 = bench::wall_ms();
      frame();
      r.ms.push_back(bench::wall_ms() - t0);
    }
    flag = false;
    set_lit(true);
    return r.median();
  };
  const double no_overlay_ms = without(no_overlay);
  const double no_bloom_ms = without(no_bloom);
  const double no_group_ms = without(no_group);
  std::printf("lighting_bench: town at midnight, %d x %d offscreen, %d frames each, interleaved in %d rounds\n", W, H,
              ROUNDS * FRAMES_PER_ROUND, ROUNDS);
  std::printf("  lit frame: %d bloom sprites, masks %.0f x %.0f, %zu prop shadows in one group buffer\n", bloom,
              mask.x, mask.y, casts);
  std::printf("  lit:   median %.2f ms, mean %.2f ms, %u draw calls, %u screen copies\n", lit.median(), lit.mean(),
              lit.calls, lit.copies);
  std::printf("  unlit: median %.2f ms, mean %.2f ms, %u draw calls, %u screen copies\n", unlit.median(),
              unlit.mean(), unlit.calls, unlit.copies);
  std::printf("  lit without the overlay and masks: %.2f ms, without bloom: %.2f ms, without the shadow group: %.2f ms\n",
              no_overlay_ms, no_bloom_ms, no_group_ms);
  std::printf("  ratio lit / unlit: %.2f (median), %.2f (mean); target at most 1.6\n",
              lit.median() / std::max(1e-9, unlit.median()), lit.mean() / std::max(1e-9, unlit.mean()));
  tree.reset();
  engine::drain_main_queue();
  engine::env_clear_overrides();
  return 0;
}
