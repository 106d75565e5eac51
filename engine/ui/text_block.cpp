/*
 * Caches a text layout against the inputs it was built from and draws it through the shared
 * painter; update has to run before draw for the layout to match the text.
 */
#include "engine/ui/text_block.h"

#include "engine/ui/text_painter.h"

namespace engine {

namespace {
bool same(const LayoutOptions& a, const LayoutOptions& b) {
  return a.max_width == b.max_width && a.wrap == b.wrap && a.overflow == b.overflow && a.align == b.align &&
         a.line_spacing == b.line_spacing && a.line_height_px == b.line_height_px &&
         a.max_lines == b.max_lines;
}
}  // namespace

bool TextBlock::update(const std::string& text, const Font& font, float size_px,
                       const LayoutOptions& options) {
  // _valid starts false, so the first call builds even for an empty text. The options count too: a
  // new max_width alone forces a rebuild.
  if (_valid && text == _text && size_px == _size_px && same(options, _options) && font == _font)
    return false;
  _text = text;
  _font = font;
  _size_px = size_px;
  _options = options;
  _layout = TextLayout::build(_text, _font, _size_px, _options);
  _valid = true;
  return true;
}

void TextBlock::draw(DrawList& list, Vec2 origin, const TextStyle& style, Color modulate) const {
  TextPainter::shared().draw(list, _layout, origin, style, modulate);
}

TextStyle plain_text_style(Color c) {
  TextStyle s;
  s.color = {c.r, c.g, c.b, c.a};
  return s;
}

}  // namespace engine
