#pragma once
// A block of text laid out in lines: shaped once per paragraph, broken at word boundaries to a
// width, cut with an ellipsis when it does not fit, aligned, and turned into glyph quads against
// a GlyphAtlas. A value that owns its lines and keeps the fonts it used alive; build again when the
// text, font, size or options change. Main thread only.
#include "engine/text/font.h"
#include "engine/text/glyph_atlas.h"
#include "engine/text/glyph_quad.h"
#include "engine/text/text_style.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

enum class TextWrap : uint8_t { none, word };
enum class TextOverflow : uint8_t { visible, ellipsis };
enum class TextAlign : uint8_t { left, center, right };

struct LayoutOptions {
  float max_width = 0.0f;  // 0: no limit (and nothing wraps)
  TextWrap wrap = TextWrap::none;
  TextOverflow overflow = TextOverflow::visible;
  TextAlign align = TextAlign::left;
  float line_spacing = 1.0f;    // times the font's line height
  float line_height_px = 0.0f;  // when above 0, replaces the font's line height (spacing ignored)
  int max_lines = 0;            // 0: no limit
};

struct PlacedGlyph {
  uint32_t glyph = 0;
  uint16_t font = 0;     // index into TextLayout::fonts()
  uint32_t cluster = 0;  // byte offset in the laid-out text
  float x = 0.0f;        // pen position, layout pixels
  float y = 0.0f;        // baseline, layout pixels (y down)
};

struct LayoutLine {
  // Bytes of the text shown on this line: trailing spaces included, and for a line cut with an
  // ellipsis only what is left before it.
  uint32_t begin = 0;
  uint32_t end = 0;
  float x = 0.0f;      // left edge after alignment
  float width = 0.0f;  // ink advance, trailing spaces excluded, ellipsis included
  float baseline = 0.0f;
  bool ellipsized = false;
  std::vector<PlacedGlyph> glyphs;
};

struct TextSize {
  float width = 0.0f;
  float height = 0.0f;
};

class TextLayout {
 public:
  static constexpr const char* ELLIPSIS = "\u2026";

  TextLayout() = default;
  static TextLayout build(std::string_view text, const Font& font, float size_px,
                          const LayoutOptions& options = {});
  static TextSize measure(std::string_view text, const Font& font, float size_px,
                          const LayoutOptions& options = {});

  const std::vector<LayoutLine>& lines() const { return _lines; }
  const std::vector<Font>& fonts() const { return _fonts; }
  float size_px() const { return _size_px; }
  float width() const { return _width; }  // widest line
  float height() const { return _height; }
  float line_height() const { return _line_height; }
  bool truncated() const { return _truncated; }  // lines dropped or cut

  // The quads of every glyph, shadows first, then outlines, then fills (see GlyphLayer).
  std::vector<GlyphQuad> quads(GlyphAtlas& atlas, const TextStyle& style) const;

 private:
  void _append_layer(GlyphAtlas& atlas, GlyphLayer layer, const TextColor& color, float outline_px, float dx,
                     float dy, std::vector<GlyphQuad>& out) const;

  std::vector<LayoutLine> _lines;
  std::vector<Font> _fonts;
  float _size_px = 0.0f;
  float _width = 0.0f;
  float _height = 0.0f;
  float _line_height = 0.0f;
  bool _truncated = false;
};

}  // namespace engine
