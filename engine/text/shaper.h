#pragma once
// Shaping: UTF-8 text and a Font to positioned glyphs with HarfBuzz. Clusters the font cannot show
// (any glyph missing) are shaped again with the fallbacks in turn, a whole cluster at a time, so an
// emoji sequence or a flag is never split between fonts. The run keeps the fonts it used alive.
#include "engine/text/font.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

struct ShapedGlyph {
  uint32_t glyph = 0;    // glyph id in fonts[font]
  uint32_t cluster = 0;  // byte offset in the text of the cluster's first character
  uint16_t font = 0;     // index into ShapedRun::fonts
  float x_advance = 0.0f;
  float x_offset = 0.0f;
  float y_offset = 0.0f;  // up is positive, as in the font
};

struct ShapedRun {
  // The fonts glyphs refer to, each with the variation it was shaped with (fallbacks carry the
  // primary's weight and slant when they have none of their own). fonts[0] is the primary.
  std::vector<Font> fonts;
  float size_px = 0.0f;
  std::vector<ShapedGlyph> glyphs;  // in visual order
  float width = 0.0f;               // sum of advances, extra spacing included
};

// Invalid UTF-8 shapes as replacement characters; an invalid font or size gives an empty run.
ShapedRun shape(std::string_view text, const Font& font, float size_px);

}  // namespace engine
