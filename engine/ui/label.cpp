/*
 * Keeps the text as given and the text as drawn, and measures the latter in two blocks: _natural
 * without a width limit, for the minimum and preferred size, and _block at the current width, for
 * drawing and line queries. Setters that can change the size go through _refresh; those that only
 * change the look just queue a redraw.
 */
#include "engine/ui/label.h"

#include <cmath>

namespace engine {

// Each branch writes as many bytes as it reads, so the reserved size is enough. Longer UTF-8
// sequences fall through to the last branch and are copied byte by byte, unchanged.
std::string to_upper_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : char(c));
      ++i;
      continue;
    }
    // Two-byte letters: Latin-1 (U+00E0..U+00FE but not U+00F7), Greek, Cyrillic.
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      // The lead byte gives the upper five bits and the next byte the lower six: C3 A9 is U+00E9,
      // which becomes U+00C9 and is written as C3 89.
      uint32_t cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      uint32_t up = cp;
      // The two exceptions have no capital 0x20 below them: U+00F7 is the division sign, and
      // U+03C2, the final sigma, would land on an unassigned code point.
      if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
        up = cp - 0x20;
      else if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2)
        up = cp - 0x20;
      else if (cp >= 0x430 && cp <= 0x44F)
        up = cp - 0x20;
      else if (cp >= 0x450 && cp <= 0x45F)
        up = cp - 0x50;
      out.push_back(char(0xC0 | (up >> 6)));
      out.push_back(char(0x80 | (up & 0x3F)));
      i += 2;
      continue;
    }
    out.push_back(char(c));
    ++i;
  }
  return out;
}

Label::Label(std::string text, std::string name) : Control(std::move(name)), _text(std::move(text)) {
  set_mouse_filter(MouseFilter::ignore);
  _shown = _text;
  update_minimum_size();
}

void Label::_refresh() {
  _shown = _case == LetterCase::upper ? to_upper_utf8(_text) : _text;
  update_minimum_size();
  queue_redraw();
}

void Label::set_text(std::string text) {
  if (text == _text) return;
  _text = std::move(text);
  _refresh();
}

void Label::set_align(TextAlign h, VAlign v) {
  _align = h;
  _valign = v;
  // No new measurement is needed here: layout() passes the new alignment on when the label is
  // drawn.
  queue_redraw();
}

void Label::set_wrap(TextWrap wrap) {
  _wrap = wrap;
  _refresh();
}

void Label::set_overflow(TextOverflow overflow) {
  _overflow = overflow;
  _refresh();
}

void Label::set_letter_case(LetterCase c) {
  _case = c;
  _refresh();
}

void Label::set_max_lines(int lines) {
  _max_lines = lines;
  _refresh();
}

void Label::set_line_spacing(float factor) {
  _line_spacing = factor;
  _refresh();
}

void Label::set_outline(float px, Color color) {
  _outline_px = px;
  _outline_color = color;
  queue_redraw();
}

void Label::set_shadow(Color color, Vec2 offset, float outline_px) {
  _shadow_color = color;
  _shadow_offset = offset;
  _shadow_outline_px = outline_px;
  queue_redraw();
}

LayoutOptions Label::_options(float width) const {
  LayoutOptions o;
  o.align = _align;
  o.line_spacing = _line_spacing;
  o.max_lines = _max_lines;
  // A width of 0 or less sets no limit at all, so a label not yet sized is laid out as if it had
  // endless room.
  if (width > 0 && (_wrap == TextWrap::word || _overflow == TextOverflow::ellipsis)) {
    o.max_width = width;
    o.wrap = _wrap;
    o.overflow = _overflow;
  } else if (width > 0 && _align != TextAlign::left) {
    o.max_width = width;  // alignment needs a width to align in
  }
  return o;
}

Vec2 Label::_get_minimum_size() const {
  const Font font = theme_font();
  const float size = theme_font_size();
  LayoutOptions natural;
  natural.line_spacing = _line_spacing;
  natural.max_lines = _max_lines;
  // Measured in every case, even when the wrapped height is returned below, because
  // _get_preferred_width reads _natural without updating it.
  _natural.update(_shown, font, size, natural);
  Vec2 n = _natural.size();
  // An empty label keeps the height of one line, so a row does not collapse while its text is
  // blank.
  if (_shown.empty()) n.y = std::ceil(_natural.layout().line_height());
  if (_wrap == TextWrap::word && get_size().x > 0) {
    _block.update(_shown, font, size, _options(get_size().x));
    return {0, std::max(_block.size().y, _shown.empty() ? n.y : 0.0f)};
  }
  // With no width to wrap at yet, the unwrapped height stands in; the resized event asks again
  // once there is one.
  if (_wrap == TextWrap::word || _overflow == TextOverflow::ellipsis) return {0, n.y};
  return n;
}

float Label::_get_preferred_width() const {
  // Wrapped or cut text would like its one-line width; _natural is measured with the minimum.
  if (_wrap != TextWrap::word && _overflow != TextOverflow::ellipsis) return 0;
  return std::ceil(_natural.size().x);
}

void Label::_ui_event(UiEvent what) {
  if (what == UiEvent::theme_changed) {
    _block.invalidate();
    _natural.invalidate();
  }
  // A wrapped label is as tall as its text at its width.
  if (what == UiEvent::resized && _wrap == TextWrap::word) update_minimum_size();
}

const TextLayout& Label::layout() {
  _block.update(_shown, theme_font(), theme_font_size(), _options(get_size().x));
  return _block.layout();
}

int Label::line_count() { return int(layout().lines().size()); }

bool Label::is_truncated() { return layout().truncated(); }

TextStyle Label::_style() const {
  TextStyle s = plain_text_style(theme_color("font_color"));
  if (_outline_px > 0) {
    s.outline_px = _outline_px;
    s.outline_color = {_outline_color.r, _outline_color.g, _outline_color.b, _outline_color.a};
  }
  if (_shadow_color.a > 0) {
    s.shadow.color = {_shadow_color.r, _shadow_color.g, _shadow_color.b, _shadow_color.a};
    s.shadow.offset_x = _shadow_offset.x;
    s.shadow.offset_y = _shadow_offset.y;
    s.shadow.outline_px = _shadow_outline_px;
  }
  return s;
}

void Label::_draw(DrawList& list) {
  // This call also brings _block up to date for the draw below, so it must come first.
  const TextLayout& l = layout();
  float y = 0;
  float h = std::ceil(l.height());
  // Rounded down to a whole pixel: text 17 high in a label 30 high starts at 6, not 6.5. Text
  // taller than the label gets a negative y and sticks out at both ends.
  if (_valign == VAlign::center) y = std::floor((get_size().y - h) * 0.5f);
  if (_valign == VAlign::bottom) y = get_size().y - h;
  _block.draw(list, {0, y}, _style());
}

}  // namespace engine
