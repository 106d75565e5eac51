#pragma once
// The glyph atlas: rasterised glyphs packed into CPU pages of premultiplied RGBA that the renderer
// uploads as textures. Each page records the rectangle written since the renderer last took it
// (each glyph with the transparent border around it), so an upload sends only what changed; a
// page takes memory only in the rows glyphs were written to. Coverage glyphs are stored white at their coverage, so one
// tint (colour times texel) draws text, outlines and shadows alike; colour glyphs keep their own
// colour. The atlas owns its pages; entries stay valid until `reset`, which bumps `generation` so
// holders of old quads know to lay out again. A page starts a few rows high and doubles its height
// when full, up to a square: a screen with little text keeps a small page (and texture). Glyphs
// keep their pixel place when their page grows. Main thread only.
#include "engine/core/zero_pages.h"
#include "engine/text/face_instance.h"
#include "engine/text/text_types.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class Font;

struct AtlasPage {
  int width = 0;
  int height = 0;
  ZeroPages rgba;             // width * height * 4, premultiplied; memory only where written
  PixelRect dirty;            // written since the last take_dirty; empty when none
  uint64_t version = 0;       // grows with every write

  // Shelf packing state.
  int shelf_y = 0;
  int shelf_h = 0;
  int cursor_x = 0;
};

struct AtlasGlyph {
  int page = -1;  // -1: nothing to draw (a space, or a glyph too big to keep)
  PixelRect uv;   // in pixels of the page
  int left = 0;   // bitmap offset from the pen, as GlyphBitmap
  int top = 0;
  bool color = false;
};

class GlyphAtlas {
 public:
  static constexpr int DEFAULT_PAGE_PX = 1024;
  static constexpr int MAX_PAGES = 16;
  // The height a page starts at (never more than its width).
  static constexpr int FIRST_PAGE_ROWS = 128;

  explicit GlyphAtlas(int page_px = DEFAULT_PAGE_PX, int first_rows = FIRST_PAGE_ROWS);

  // The entry for a glyph of `font` at `size_px`, rasterised and packed on first use. A packing
  // that finds every page full starts over (see reset), so entries are returned by value.
  AtlasGlyph glyph(const Font& font, float size_px, uint32_t glyph_id, float outline_px, GlyphMode mode);

  size_t page_count() const { return _pages.size(); }
  const AtlasPage& page(size_t index) const { return _pages.at(index); }
  // The rectangle of page `index` written since the last call, then forgets it.
  PixelRect take_dirty(size_t index);

  // Drops every page and entry (when the pages are full); quads made before are stale after it.
  void reset();
  uint64_t generation() const { return _generation; }
  size_t glyph_count() const { return _entries.size(); }

 private:
  struct Key {
    uint64_t face = 0;
    int32_t size_64 = 0;
    int32_t weight = 0;
    int32_t slant_1000 = 0;
    uint32_t glyph = 0;
    int32_t outline_64 = 0;
    uint8_t mode = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };

  AtlasGlyph _pack(const GlyphBitmap& bm);
  bool _place(AtlasPage& page, int w, int h, PixelRect& out);
  // Doubles the page's height (up to its width); false when it is square already.
  bool _grow(AtlasPage& page);

  int _page_px = DEFAULT_PAGE_PX;
  int _first_rows = FIRST_PAGE_ROWS;
  std::vector<AtlasPage> _pages;
  std::unordered_map<Key, AtlasGlyph, KeyHash> _entries;
  uint64_t _generation = 0;
};

}  // namespace engine
