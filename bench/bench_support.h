#pragma once
// What the benchmarks share: the main thread's CPU clock and the wall clock, a hidden offscreen
// window with its renderer, the hand-written baseline the frame benchmarks hold the engine
// against, and the development server's generated town with the "world_enter" it sends for it.
// Header-only, one copy per benchmark executable.
#include "source_paths.h"

#include "engine/platform/app.h"
#include "engine/platform/files.h"
#include "engine/platform/json.h"
#include "engine/render/batcher.h"
#include "engine/render/gl_backend.h"
#include "engine/render/renderer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// CPU time of the calling thread, ms.
inline double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Monotonic wall time, ms.
inline double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A hidden w x h window without vsync and its renderer. On failure says why on standard error,
// after the benchmark's name, and returns false.
inline bool open_offscreen(engine::App& app, engine::Renderer& renderer, int w, int h, const char* name) {
  engine::AppOptions options;
  options.window.width = w;
  options.window.height = h;
  options.window.visibility = engine::WindowVisibility::hidden;
  options.window.vsync = engine::VSync::off;
  std::string error;
  if (!app.init(options, error)) {
    std::fprintf(stderr, "%s: no window: %s\n", name, error.c_str());
    return false;
  }
  if (!renderer.init(error)) {
    std::fprintf(stderr, "%s: no renderer: %s\n", name, error.c_str());
    return false;
  }
  return true;
}

// The frame benchmarks' baseline: quads (or any triangles) written straight into one vertex
// buffer, cut into the batches the benchmark states, and handed to the backend as they are: the
// least a hand-written renderer could do for the same picture.
struct Baseline {
  std::vector<engine::Vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<engine::Batch> batches;
  engine::FrameStats stats;
  uint32_t batched = 0;  // indices already in a batch

  void clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
    batched = 0;
  }
  void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, uint32_t color) {
    const uint32_t base = uint32_t(vertices.size());
    vertices.push_back({x0, y0, u0, v0, color});
    vertices.push_back({x1, y0, u1, v0, color});
    vertices.push_back({x1, y1, u1, v1, color});
    vertices.push_back({x0, y1, u0, v1, color});
    const uint32_t q[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
    indices.insert(indices.end(), q, q + 6);
  }
  void quad(const engine::Rect2& r, const engine::Rect2& uv, uint32_t color) {
    quad(r.position.x, r.position.y, r.end().x, r.end().y, uv.position.x, uv.position.y, uv.end().x, uv.end().y,
         color);
  }
  // What was written since the last batch becomes one, drawn with `texture`.
  void batch(engine::Texture* texture, engine::BlendMode blend = engine::BlendMode::mix) {
    const uint32_t count = uint32_t(indices.size()) - batched;
    batches.push_back(engine::Batch{texture, nullptr, blend, false, {}, batched, count, {}});
    batched = uint32_t(indices.size());
  }
  // Into the window: one pass, cleared to black, then the batches.
  void draw(engine::Renderer& renderer, int width, int height) {
    renderer.backend().begin_pass(0, width, height, engine::RowOrder::bottom_up);
    renderer.backend().clear(engine::Color::black());
    renderer.backend().draw(vertices, indices, batches, stats);
  }
};

// The development server's generated world folder: its generator prints it (building it first
// when needed). Empty when Node or the generator fails.
inline std::string world_dir() {
  const std::string cmd = std::string("node '") + NADREL_SOURCE_DIR + "/devserver/lib/world_art/generate.js'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[4096] = {};
  std::string out;
  while (fgets(buf, sizeof(buf), p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The entries of the generated maps (entries.json of `dir`), when they hold the town.
inline std::optional<engine::Json> world_entries(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  auto entries = engine::json_parse(engine::files::read_file(dir + "/entries.json").value_or(""));
  if (!entries || !entries->is_object() || !entries->contains("brightwater")) return std::nullopt;
  return entries;
}

// "world_enter" for a generated map's entry, as the development server sends it, with the hero
// "bench_0" at the spawn point wearing `look`.
inline engine::Json town_entry(const engine::Json& e, const engine::Json& look = engine::Json::object()) {
  engine::Json d = engine::Json::object();
  d["map"] = e["id"];
  d["area"] = e["id"];
  d["title"] = e["title"];
  d["me"] = {{"id", "bench_0"}, {"x", e["spawn"]["x"]}, {"y", e["spawn"]["y"]}, {"f", "south"}, {"look", look}};
  d["npcs"] = e["npcs"];
  d["zones"] = e["zones"];
  d["doors"] = e["doors"];
  d["meta"] = e["meta"];
  d["speed"] = 150;
  d["time_offset"] = 0;
  for (auto it = e["assets"].begin(); it != e["assets"].end(); ++it) d[it.key()] = it.value();
  return d;
}

}  // namespace bench
