#pragma once
// Small value types shared by the text area: colours, rectangles and the layers a glyph is drawn
// in. They are plain data with no lifetime rules; the renderer converts them to its own types when
// it draws the quads a layout produces.
#include <cstdint>

namespace engine {

// Straight (not premultiplied) RGBA, components 0..1.
struct TextColor {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  bool operator==(const TextColor&) const = default;
};

// A rectangle in whole pixels: atlas positions and dirty regions.
struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool empty() const { return w <= 0 || h <= 0; }
  bool operator==(const PixelRect&) const = default;
};

// A rectangle in layout pixels (top-left origin, y down).
struct TextRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

// Glyph layers are drawn back to front in this order across a whole text, so that a glyph's
// outline never covers its neighbour's fill.
enum class GlyphLayer : uint8_t { shadow, outline, fill };

}  // namespace engine
