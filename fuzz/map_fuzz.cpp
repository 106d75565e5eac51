// Map documents, prop indexes and meta records as the server sends them: reading never throws, a
// document that is accepted has sides of 1 to 4096 tiles and no tile layer longer than its cells,
// the terrain grid has one entry per cell, a kind mask is empty or one byte per cell of 0 or 255,
// a prop picture always lies inside the atlas, and every light has finite numbers.
//
// The input is one JSON value used three ways: as a map document (the grid and masks swept only for
// maps up to 512 x 512 tiles), as a prop index (with a 64 x 64 atlas) and as the `lights` of a meta
// record (the value itself, or its "lights").
#include "fuzz/fuzz_lines.h"

#include "client/world/map/map_view.h"
#include "engine/platform/json.h"
#include "engine/render/texture.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using engine::Json;
using nadrel::MapDocument;
using nadrel::MapView;

constexpr std::size_t MAX_SWEPT_CELLS = std::size_t(1) << 18;
constexpr const char* KINDS[] = {"grass", "dirt", "rock", "sand", "snow", "ice", "mud", "water", "none", "edge", "lava"};

void check_document(const Json& j) {
  std::optional<MapDocument> doc = MapDocument::parse(j);
  if (!doc) return;
  fuzzing::check(doc->width >= 1 && doc->width <= MapDocument::MAX_SIDE_TILES, "width out of bounds");
  fuzzing::check(doc->height >= 1 && doc->height <= MapDocument::MAX_SIDE_TILES, "height out of bounds");
  fuzzing::check(doc->columns >= 1, "no tile columns");
  for (const auto& layer : doc->layers) fuzzing::check(layer.data.size() <= doc->cells(), "tile data past the map");
  // The per-tile sweeps are linear; on huge maps they would only make the run slow.
  if (doc->cells() > MAX_SWEPT_CELLS) return;
  MapView view;
  view.doc = std::move(*doc);
  const auto& grid = view.terrain_grid();
  fuzzing::check(grid.size() == view.doc.cells(), "terrain grid of the wrong size");
  fuzzing::check(&view.terrain_grid() == &grid, "terrain grid not kept");
  for (const char* kind : KINDS) {
    auto bytes = view.kind_mask_bytes(kind);
    fuzzing::check(bytes.empty() || bytes.size() == grid.size(), "kind mask of the wrong size");
    for (uint8_t b : bytes) fuzzing::check(b == 0 || b == 255, "kind mask value other than 0 and 255");
  }
  for (const auto& layer : view.doc.layers)
    for (const auto& o : layer.objects) {
      fuzzing::check(std::isfinite(o.x) && std::isfinite(o.y), "object position not finite");
      (void)o.deco();
    }
}

void check_index(const Json& j) {
  if (!j.is_object()) return;
  MapView view;
  view.props_tex = engine::Texture::blank(64, 64);
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it.value().is_object()) view.props_meta[it.key()] = nadrel::PropMeta::from_json(it.value());
  for (const auto& [name, meta] : view.props_meta) {
    fuzzing::check(meta.fps > 0 && std::isfinite(meta.fps), "frame rate not positive");
    fuzzing::check(std::isfinite(meta.ground_line()), "ground line not finite");
    engine::AtlasRegion r = view.frame(name);
    if (!r.valid()) continue;
    const engine::Rect2& b = r.region;
    fuzzing::check(b.position.x >= 0 && b.position.y >= 0 && b.size.x > 0 && b.size.y > 0 &&
                       b.end().x <= 64 && b.end().y <= 64,
                   "prop picture outside the atlas");
    fuzzing::check(r.texture == view.props_tex, "prop picture not from the atlas");
  }
}

void check_lights(const Json& j) {
  nadrel::MapMeta meta = nadrel::MapMeta::from_json(j);
  const Json* lists[] = {&j, &meta.lights};
  for (const Json* lights : lists) {
    for (const auto& l : MapView::parse_lights(*lights)) {
      fuzzing::check(std::isfinite(l.x) && std::isfinite(l.y) && std::isfinite(l.r), "light numbers not finite");
      fuzzing::check(l.seed >= 0 && l.seed < 100, "light seed out of range");
      fuzzing::check(!l.kind.empty(), "light without a kind");
    }
  }
  (void)meta.id_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<Json> j = engine::json_parse(text);
  if (!j) return 0;
  check_document(*j);
  check_index(*j);
  check_lights(*j);
  return 0;
}
