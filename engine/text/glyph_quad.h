#pragma once
// One glyph to draw: which atlas page, where on it, where on screen and with what tint. The
// renderer multiplies the premultiplied texel by the tint (premultiplied from `color`); for a
// colour glyph the tint is white at the text's alpha, so the glyph keeps its own colours. A plain
// value; it refers to atlas pages of the generation it was made in.
#include "engine/text/text_types.h"

namespace engine {

struct GlyphQuad {
  int page = 0;
  PixelRect uv;   // pixels of the atlas page
  TextRect dest;  // layout pixels, top-left origin
  TextColor color;
  GlyphLayer layer = GlyphLayer::fill;
  bool color_glyph = false;
};

}  // namespace engine
