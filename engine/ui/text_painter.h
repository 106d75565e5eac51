#pragma once
// Puts laid-out text into draw lists: one glyph atlas for the whole interface, its pages kept as
// textures (only the part written since the last draw is uploaded again), and glyph quads turned
// into text runs in the order the layout gives them (shadows, outlines, fills).
//
// When the atlas fills up it starts over and bumps its generation; text recorded before then
// points at dropped pages, so whoever keeps recorded drawings (UiRoot does) redraws them when
// generation() changes. A page that grows gets a new texture; what was recorded before keeps
// the old one. One shared instance lives for the whole process; main thread only.
#include "engine/render/color.h"
#include "engine/render/draw_list.h"
#include "engine/render/geometry.h"
#include "engine/render/texture.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/glyph_quad.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_style.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class TextPainter {
 public:
  static TextPainter& shared();
  // A painter of its own (tests): its atlas's pages are `page_px` wide and start `first_rows` high.
  explicit TextPainter(int page_px = GlyphAtlas::DEFAULT_PAGE_PX, int first_rows = GlyphAtlas::FIRST_PAGE_ROWS)
      : _atlas(page_px, first_rows) {}

  GlyphAtlas& atlas() { return _atlas; }
  uint64_t generation() const { return _atlas.generation(); }

  // Records `layout` with its top-left at `origin`, painted with `style`, each colour multiplied
  // by `modulate`.
  void draw(DrawList& list, const TextLayout& layout, Vec2 origin, const TextStyle& style,
            Color modulate = Color::white());
  // Records quads made earlier against this painter's atlas (of the current generation).
  void draw_quads(DrawList& list, std::span<const GlyphQuad> quads, Vec2 origin,
                  Color modulate = Color::white());
  // The texture of an atlas page, with what was written to the page uploaded; null when no such page.
  std::shared_ptr<Texture> page_texture(int page);

 private:
  GlyphAtlas _atlas;
  std::vector<std::shared_ptr<Texture>> _pages;
  uint64_t _pages_generation = 0;
  std::vector<TextRunQuad> _scratch;
};

}  // namespace engine
