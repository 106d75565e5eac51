#pragma once
// A map view on a scripted server: a tree on a manual clock with an Api whose transport answers
// from a table of paths (anything else is a 404), fixture assets (a tile sheet, a prop atlas with
// its index, map documents) and a helper that runs a build to its end.
#include "client/world/map/map_view.h"
#include "tests/client/api_fixture.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "engine/render/image.h"
#include "engine/render/shader_globals.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nadrel::test {

// A tile layer of a map document.
inline engine::Json tile_layer(const std::string& name, std::vector<uint32_t> data, bool visible = true) {
  engine::Json l = {{"name", name}, {"type", "tilelayer"}, {"data", data}};
  if (!visible) l["visible"] = false;
  return l;
}

inline engine::Json object_group(const std::string& name, engine::Json objects) {
  return {{"name", name}, {"type", "objectgroup"}, {"objects", std::move(objects)}};
}

inline engine::Json map_object(const std::string& name, double x, double y, engine::Json props = nullptr) {
  engine::Json o = {{"name", name}, {"x", x}, {"y", y}};
  if (!props.is_null()) o["properties"] = std::move(props);
  return o;
}

class MapFixture : public ApiFixture {
 protected:
  static constexpr int SHEET_TILE_COLUMNS = 4;

  void SetUp() override {
    ApiFixture::SetUp();
    http.responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      std::string path = r.url.substr(std::string("https://play.test").size());
      if (held.count(path)) return std::nullopt;
      auto it = files.find(path);
      if (it == files.end()) return testing_support::http_reply(404, {}, "missing");
      return testing_support::http_reply(200, {}, it->second);
    };
    files["/sheet.png"] = png_bytes(sheet_image(), dir.path());
    files["/atlas.png"] = png_bytes(atlas_image(), dir.path());
    files["/atlas_n.png"] = png_bytes(engine::Image(128, 128, engine::Color::from_rgba8(200, 128, 200)), dir.path());
    files["/props.json"] = engine::json_dump(prop_index());
  }

  // 4 x 2 tiles of 32 pixels, margin 1, spacing 2; tile i is filled with shade 20 + 20 i.
  static engine::Image sheet_image() {
    engine::Image img(1 + 4 * 34, 1 + 2 * 34, engine::Color(1, 0, 1));
    for (int i = 0; i < 8; ++i) {
      int c = i % 4, r = i / 4;
      img.fill_rect({1 + c * 34, 1 + r * 34, 32, 32}, engine::Color::from_rgba8(20 + 20 * i, 0, 0));
    }
    return img;
  }

  // 128 x 128. Rows of 32-pixel cells: crate and house pictures, torch frames, a lamp, a rug.
  static engine::Image atlas_image() {
    engine::Image img(128, 128, engine::Color::transparent());
    img.fill_rect({0, 0, 32, 64}, engine::Color::from_rgba8(90, 60, 30));    // crate / house
    img.fill_rect({32, 0, 32, 64}, engine::Color::from_rgba8(40, 120, 40));  // tree
    // Torch frames: a flame (hot) on top, a hot spot further down, the handle brown.
    for (int f = 0; f < 2; ++f) {
      int x0 = 64 + f * 32;
      img.fill_rect({x0, 0, 32, 32}, engine::Color::from_rgba8(100, 70, 40));
      img.fill_rect({x0 + 12, 2, 8, 10}, engine::Color::from_rgba8(255, 200, 60 + f * 20));
      img.fill_rect({x0 + 14, 20, 4, 4}, engine::Color::from_rgba8(220, 180, 40));
    }
    img.fill_rect({0, 64, 32, 32}, engine::Color::from_rgba8(200, 200, 60));  // lamp
    img.fill_rect({32, 64, 32, 32}, engine::Color::from_rgba8(150, 30, 30));  // rug
    return img;
  }

  static engine::Json prop_index() {
    return {
        {"crate", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 64}}},
        {"house", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {0, 40, 32, 18}}, {"door", {8, 30, 16, 28}}}},
        {"wall", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {0, 44, 32, 20}}}},
        {"tree_round", {{"x", 32}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {10, 50, 12, 10}}}},
        {"torch", {{"x", 64}, {"y", 0}, {"w", 32}, {"h", 32}, {"anim", {"torch_0", "torch_1"}},
                   {"glow", {16, 6, 0xffaa00}}}},
        {"torch_0", {{"x", 64}, {"y", 0}, {"w", 32}, {"h", 32}}},
        {"torch_1", {{"x", 96}, {"y", 0}, {"w", 32}, {"h", 32}}},
        {"lamp", {{"x", 0}, {"y", 64}, {"w", 32}, {"h", 32}, {"anim", {"lamp", "lamp_missing"}},
                  {"glow", {16, 8, 0x88ccff}}}},
        {"lantern", {{"x", 0}, {"y", 64}, {"w", 32}, {"h", 32}, {"glow", {16, 8, 0x88ccff}}}},
        {"rug", {{"x", 32}, {"y", 64}, {"w", 32}, {"h", 32}, {"flat", true}}},
        {"outside", {{"x", 120}, {"y", 120}, {"w", 32}, {"h", 32}}},
        {"negative", {{"x", -4}, {"y", 0}, {"w", 8}, {"h", 8}}},
    };
  }

  // A document of w x h tiles with the given layers.
  static engine::Json document(int w, int h, engine::Json layers, engine::Json tilesets = nullptr) {
    engine::Json d = {{"width", w}, {"height", h}, {"layers", std::move(layers)}};
    if (!tilesets.is_null()) d["tilesets"] = std::move(tilesets);
    return d;
  }

  // The world_enter payload for a document served at a path of its own (the Api keeps what it
  // fetched for the run, so every document needs its own URL).
  engine::Json entry(const engine::Json& doc, engine::Json extra = engine::Json::object()) {
    std::string url = "/map" + std::to_string(++_maps) + ".json";
    files[url] = engine::json_dump(doc);
    engine::Json d = {{"map_url", url},
                      {"props_url", "/props.json"},
                      {"props_img", "/atlas.png"},
                      {"tiles_img", "/sheet.png"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
  }

  MapView* make_view() { return tree->root()->make_child<MapView>(); }

  // One frame, after every picture being decoded has arrived.
  void step() {
    engine::WorkerPool::shared().wait_idle();
    tree->step();
  }

  // Runs the build until it settles; nothing when it did not (the view went away).
  std::optional<bool> build(MapView* view, engine::Json d, int frames = 600) {
    auto f = view->build(std::move(d));
    for (int i = 0; i < frames && !f.ready(); ++i) step();
    if (!f.ready() || f.failed()) return std::nullopt;
    return f.value();
  }

  std::map<std::string, std::string> files;
  std::set<std::string> held;  // paths left unanswered
  int _maps = 0;
};

}  // namespace nadrel::test
