/*
 * Turns the liquid tile layers of a map into chunk records with mask pictures, and those records
 * into an index document. chunks_of() first marks each mask cell of a layer as wet or dry,
 * sampling the tile sheet where one is given. It then measures distances over the whole map with
 * distance_to() and only afterwards cuts the result into chunks, so depth and shore run on
 * unbroken across chunk borders. index_of() takes the finished chunks and leaves the pictures out
 * of the document.
 */
#include "client/world/map/water_masks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nadrel::water_masks {

namespace {

// A quarter of the largest float leaves room for the steps added in distance_to() and for the
// later multiplication by K, so a grid with no target cell stays finite. Such a cell then reads as
// full depth, or as too far away for the shore band.
constexpr float FAR = std::numeric_limits<float>::max() / 4;

// Two-pass chamfer distance (steps of 1 and sqrt 2) to the nearest cell where `to` is set,
// in cells; cells outside the grid count as neither.
std::vector<float> distance_to(const std::vector<uint8_t>& to, int w, int h) {
  std::vector<float> d(to.size(), FAR);
  for (std::size_t i = 0; i < to.size(); ++i)
    if (to[i]) d[i] = 0;
  const float D = std::sqrt(2.0f);
  auto at = [&](int x, int y) -> float& { return d[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
  // The first pass carries distances right and down from neighbours already visited. The second,
  // in reverse order, brings them left and up; both are needed to reach cells on every side of a
  // target.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float& v = at(x, y);
      if (x > 0) v = std::min(v, at(x - 1, y) + 1);
      if (y > 0) {
        v = std::min(v, at(x, y - 1) + 1);
        if (x > 0) v = std::min(v, at(x - 1, y - 1) + D);
        if (x + 1 < w) v = std::min(v, at(x + 1, y - 1) + D);
      }
    }
  for (int y = h - 1; y >= 0; --y)
    for (int x = w - 1; x >= 0; --x) {
      float& v = at(x, y);
      if (x + 1 < w) v = std::min(v, at(x + 1, y) + 1);
      if (y + 1 < h) {
        v = std::min(v, at(x, y + 1) + 1);
        if (x + 1 < w) v = std::min(v, at(x + 1, y + 1) + D);
        if (x > 0) v = std::min(v, at(x - 1, y + 1) + D);
      }
    }
  return d;
}

}  // namespace

// The prefix test also accepts longer names such as "Water_Green"; a name shorter than five
// letters is compared whole.
bool liquid_layer(std::string_view name) { return name == "Lava" || name.substr(0, 5) == "Water"; }

std::vector<Chunk> chunks_of(const MapDocument& doc, const std::string& base, const Sheet* sheet) {
  std::vector<Chunk> out;
  if (doc.width <= 0 || doc.height <= 0) return out;
  const int T = MapView::T;
  // The mask grid lines up with the tiles only while T is a multiple of K, since each tile fills
  // per_tile by per_tile cells.
  const int mw = doc.width * T / K, mh = doc.height * T / K;
  const int per_tile = T / K;
  for (const MapLayer& layer : doc.layers) {
    if (layer.type != "tilelayer" || !liquid_layer(layer.name)) continue;
    // Surplus layer data is ignored, as it would write past the grids; missing data leaves the
    // rest of the map dry.
    const std::size_t cells = std::min(layer.data.size(), std::size_t(doc.width) * std::size_t(doc.height));
    std::vector<uint8_t> wet(std::size_t(mw) * std::size_t(mh), 0), dry(wet.size(), 1);
    bool any = false;
    for (std::size_t i = 0; i < cells; ++i) {
      if (layer.data[i] == 0) continue;
      any = true;
      const int tx = int(i % std::size_t(doc.width)), ty = int(i / std::size_t(doc.width));
      // The tile's place in the sheet (the flip bits cleared).
      const int index = int(layer.data[i] & 0x1FFFFFFFu) - (sheet ? sheet->firstgid : 1);
      // A sheet without columns gives offset 0 instead of a division by zero.
      const int ox = sheet && sheet->columns > 0 ? sheet->margin + (index % sheet->columns) * (T + sheet->spacing) : 0;
      const int oy = sheet && sheet->columns > 0 ? sheet->margin + (index / sheet->columns) * (T + sheet->spacing) : 0;
      for (int y = 0; y < per_tile; ++y)
        for (int x = 0; x < per_tile; ++x) {
          // An id below firstgid gives a negative index; that tile is not sampled and counts as
          // liquid throughout.
          if (sheet && index >= 0) {
            // One sample at the centre of each K x K block decides for the whole cell: with K = 4,
            // cell 0 reads pixel 2 of the tile.
            const int sx = ox + x * K + K / 2, sy = oy + y * K + K / 2;
            if (sx < 0 || sy < 0 || sx >= sheet->image.width() || sy >= sheet->image.height() ||
                sheet->image.get_pixel(sx, sy).a < 0.5f)
              continue;
          }
          const std::size_t m = std::size_t(ty * per_tile + y) * std::size_t(mw) + std::size_t(tx * per_tile + x);
          wet[m] = 1;
          dry[m] = 0;
        }
    }
    // A layer without tiles skips both distance passes.
    if (!any) continue;
    const std::vector<float> to_dry = distance_to(dry, mw, mh);
    const std::vector<float> to_wet = distance_to(wet, mw, mh);
    const int side = CHUNK_TILES * T;
    for (int cy = 0; cy * side < doc.height * T; ++cy)
      for (int cx = 0; cx * side < doc.width * T; ++cx) {
        const int x0 = cx * side, y0 = cy * side;
        // The last column and row shrink to the map: 40 tiles across give chunks of 32 and 8.
        const int w = std::min(side, doc.width * T - x0), h = std::min(side, doc.height * T - y0);
        const int pw = w / K, ph = h / K;
        std::vector<uint8_t> rgba(std::size_t(pw) * std::size_t(ph) * 4, 0);
        bool used = false;
        for (int y = 0; y < ph; ++y)
          for (int x = 0; x < pw; ++x) {
            const std::size_t m = std::size_t(y0 / K + y) * std::size_t(mw) + std::size_t(x0 / K + x);
            uint8_t* px = &rgba[(std::size_t(y) * std::size_t(pw) + std::size_t(x)) * 4];
            px[3] = 255;
            if (wet[m]) {
              // From the pixel's centre to the edge of the dry cell beyond.
              const float dist = std::max(0.0f, (to_dry[m] - 0.5f) * float(K));
              px[0] = 255;
              // A cell next to the shore has to_dry 1, so 2 px and a green of 5; from 24.5 cells
              // on, 96 px gives 255.
              px[1] = uint8_t(std::lround(std::min(1.0f, dist / DEPTH_PX) * 255.0f));
              used = true;
            } else if ((to_wet[m] - 0.5f) * float(K) <= SHORE_PX) {
              // With K = 4 a dry cell one step away lies at 2 px and one two steps away at exactly
              // 6 px, which still belongs to the band.
              px[2] = 255;
              used = true;
            }
          }
        // A chunk that holds only shore band is kept, so the band does not stop at the border of a
        // wet chunk.
        if (!used) continue;
        Chunk c;
        c.file = base + "_" + layer.name + "_" + std::to_string(cx) + "_" + std::to_string(cy) + ".png";
        c.layer = layer.name;
        c.x = x0, c.y = y0, c.w = w, c.h = h;
        c.mask = *engine::Image::from_rgba(pw, ph, std::move(rgba));
        out.push_back(std::move(c));
      }
  }
  return out;
}

engine::Json index_of(const std::vector<Chunk>& chunks) {
  engine::Json list = engine::Json::array();
  for (const Chunk& c : chunks)
    list.push_back({{"file", c.file}, {"layer", c.layer}, {"x", c.x}, {"y", c.y}, {"w", c.w}, {"h", c.h}, {"k", K}});
  return {{"chunks", std::move(list)}};
}

}  // namespace nadrel::water_masks
