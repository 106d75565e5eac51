/*
 * Turns a request for a glyph into a place on a page. `glyph` builds a key from everything that
 * changes the pixels and answers from the map; on a miss it renders the bitmap and hands it to
 * `_pack`. That tries `_place` on the newest page, grows the page until the glyph fits or the page
 * is square, then opens another page, calling `reset` first when the page limit is reached. Writes
 * widen the page's dirty rectangle, which `take_dirty` hands out and clears.
 */
#include "engine/text/glyph_atlas.h"

#include "engine/text/font.h"
#include "engine/text/font_face.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr int PADDING_PX = 1;  // keeps bilinear sampling from bleeding into the neighbour

// An empty rectangle is skipped, not merged: its default 0,0 corner would otherwise stretch the
// result to the page's origin.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

// Mixes the same fields that `Key` compares, so equal keys hash alike. A field added to `Key` that
// affects the pixels belongs here too, or entries differing only in it collide.
size_t GlyphAtlas::KeyHash::operator()(const Key& k) const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  mix(k.face);
  mix(static_cast<uint32_t>(k.size_64));
  mix(static_cast<uint32_t>(k.weight));
  mix(static_cast<uint32_t>(k.slant_1000));
  mix(k.glyph);
  mix(static_cast<uint32_t>(k.outline_64));
  mix(k.mode);
  return static_cast<size_t>(h);
}

GlyphAtlas::GlyphAtlas(int page_px, int first_rows)
    : _page_px(std::clamp(page_px, 64, 4096)), _first_rows(std::clamp(first_rows, 16, _page_px)) {}

AtlasGlyph GlyphAtlas::glyph(const Font& font, float size_px, uint32_t glyph_id, float outline_px,
                             GlyphMode mode) {
  FaceInstance* inst = font.instance(size_px);
  if (!inst) return {};
  // Written as a negated test so that NaN becomes 0 as well as negative widths.
  if (!(outline_px > 0.0f)) outline_px = 0.0f;
  // Coverage glyphs look the same in both modes: keep one entry for them.
  if (!font.face()->is_color()) mode = GlyphMode::normal;
  const FontVariation& v = font.variation();
  // Floats are rounded to integers so that nearly equal requests share an entry: 13.5 px is stored
  // as 864, a slant of 0.2 as 200. Extra spacing is left out because it moves glyphs without
  // changing their pixels.
  Key key{font.face()->id(),
          static_cast<int32_t>(std::lround(inst->size_px() * 64.0f)),
          static_cast<int32_t>(std::lround(v.weight)),
          static_cast<int32_t>(std::lround(v.slant * 1000.0f)),
          glyph_id,
          static_cast<int32_t>(std::lround(std::min(outline_px, 64.0f) * 64.0f)),
          static_cast<uint8_t>(mode)};
  auto it = _entries.find(key);
  if (it != _entries.end()) return it->second;
  GlyphBitmap bm = inst->render(glyph_id, outline_px, mode);
  // Packing may call `reset` and empty the map, so the entry is inserted only afterwards and `it`
  // must not be used again.
  AtlasGlyph entry = _pack(bm);
  return _entries.emplace(key, entry).first->second;
}

AtlasGlyph GlyphAtlas::_pack(const GlyphBitmap& bm) {
  AtlasGlyph entry;
  entry.left = bm.left;
  entry.top = bm.top;
  entry.color = bm.color;
  // The entry keeps page -1 and is still cached, so a space or an oversized glyph is not rendered
  // again. On a 1024 px page the largest side that fits is 1022.
  if (bm.empty() || bm.width + 2 * PADDING_PX > _page_px || bm.height + 2 * PADDING_PX > _page_px)
    return entry;

  PixelRect slot;
  int page_index = -1;
  // Only the newest page is tried; space left on earlier pages is not searched.
  bool placed = !_pages.empty() && _place(_pages.back(), bm.width, bm.height, slot);
  // One doubling may not be enough for a tall glyph, so growing and placing alternate until it
  // fits or the page is square.
  while (!placed && !_pages.empty() && _grow(_pages.back()))
    placed = _place(_pages.back(), bm.width, bm.height, slot);
  if (placed) {
    page_index = static_cast<int>(_pages.size()) - 1;
  } else {
    if (_pages.size() >= MAX_PAGES) {
      // Full: start over. Callers notice the new generation and lay out again.
      reset();
    }
    AtlasPage page;
    page.width = _page_px;
    page.height = _first_rows;
    page.rgba = ZeroPages(static_cast<size_t>(page.width) * page.height * 4);
    _pages.push_back(std::move(page));
    bool fits = _place(_pages.back(), bm.width, bm.height, slot);
    while (!fits && _grow(_pages.back())) fits = _place(_pages.back(), bm.width, bm.height, slot);
    if (!fits) return entry;
    page_index = static_cast<int>(_pages.size()) - 1;
  }
  // Taken only now, since `push_back` and `reset` above invalidate references to pages.
  AtlasPage& page = _pages[page_index];
  for (int y = 0; y < bm.height; ++y) {
    std::memcpy(page.rgba.data() + (static_cast<size_t>(slot.y + y) * page.width + slot.x) * 4,
                bm.rgba.data() + static_cast<size_t>(y) * bm.width * 4, static_cast<size_t>(bm.width) * 4);
  }
  // The border goes with the glyph: a texture that holds only what was sent still reads blank
  // around it when filtering reaches past its edge.
  page.dirty = unite(page.dirty, {slot.x - PADDING_PX, slot.y - PADDING_PX, slot.w + 2 * PADDING_PX,
                                  slot.h + 2 * PADDING_PX});
  ++page.version;
  entry.page = page_index;
  entry.uv = slot;
  return entry;
}

// Fills shelves left to right; a 10x12 glyph takes 12x14 with its border, and its slot starts one
// pixel in. The open shelf may still get taller, as nothing lies below it yet. On failure a newly
// started shelf stays started, so the retry after `_grow` continues from there.
bool GlyphAtlas::_place(AtlasPage& page, int w, int h, PixelRect& out) {
  const int pw = w + 2 * PADDING_PX, ph = h + 2 * PADDING_PX;
  if (page.cursor_x + pw > page.width) {
    page.shelf_y += page.shelf_h;
    page.shelf_h = 0;
    page.cursor_x = 0;
  }
  if (page.shelf_y + ph > page.height) return false;
  out = {page.cursor_x + PADDING_PX, page.shelf_y + PADDING_PX, w, h};
  page.cursor_x += pw;
  page.shelf_h = std::max(page.shelf_h, ph);
  return true;
}

// The width, and so the row stride, never changes: old rows can be copied as one block and
// existing `uv` rectangles stay right. Heights go 128, 256, 512, 1024 on a 1024 px page.
bool GlyphAtlas::_grow(AtlasPage& page) {
  if (page.height >= page.width) return false;
  const int rows = std::min(page.width, page.height * 2);
  // Only the rows in use are copied: the rest of the new page stays unwritten (and unmapped).
  const int used = std::min(page.height, page.shelf_y + page.shelf_h);
  ZeroPages grown(static_cast<size_t>(page.width) * rows * 4);
  if (used > 0) std::memcpy(grown.data(), page.rgba.data(), static_cast<size_t>(page.width) * used * 4);
  page.rgba = std::move(grown);
  page.height = rows;
  // A texture of the old size cannot take the new one: what is in use is sent again.
  if (used > 0) page.dirty = unite(page.dirty, {0, 0, page.width, used});
  ++page.version;
  return true;
}

PixelRect GlyphAtlas::take_dirty(size_t index) {
  if (index >= _pages.size()) return {};
  PixelRect r = _pages[index].dirty;
  _pages[index].dirty = {};
  return r;
}

void GlyphAtlas::reset() {
  // Pages and entries go together, because an entry's page index means nothing once the pages are
  // dropped.
  _pages.clear();
  _entries.clear();
  ++_generation;
}

}  // namespace engine
