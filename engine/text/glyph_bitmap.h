#pragma once
// One rasterised glyph as it leaves FreeType and before it is packed into the atlas: premultiplied
// RGBA pixels and the offset of its top-left corner from the pen position on the baseline. A plain
// value, owned by whoever holds it.
#include <cstdint>
#include <vector>

namespace engine {

struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;               // pixels from the pen to the bitmap's left edge
  int top = 0;                // pixels from the baseline up to the bitmap's top edge
  bool color = false;         // true when the pixels carry their own colour (emoji) rather than coverage
  std::vector<uint8_t> rgba;  // width * height * 4, premultiplied

  bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace engine
