#pragma once
// A text label: alignment in both directions, word wrap (a word longer than the line is split),
// upper case, a cut with an ellipsis, a font, size and colour of its own or the theme's
// ("label": "font", "font_size", "font_color"), an outline, and a shadow with an offset and an
// outline size of its own (a zero offset and a faint colour make a glow), and line spacing.
// Without wrap or cut, the minimum size is the text's; with either, the minimum width is 0 (the
// custom minimum rules) and a wrapped label's minimum height is that of its text at its current
// width. Ignores the mouse unless told otherwise. Owned like any control.
#include "engine/text/text_layout.h"
#include "engine/ui/control.h"
#include "engine/ui/text_block.h"

#include <optional>
#include <string>

namespace engine {

enum class VAlign : uint8_t { top, center, bottom };
enum class LetterCase : uint8_t { as_is, upper };

class Label : public Control {
 public:
  explicit Label(std::string text = {}, std::string name = {});

  void set_text(std::string text);
  const std::string& text() const { return _text; }
  // The text as drawn (after the case change).
  const std::string& shown_text() const { return _shown; }
  void set_align(TextAlign h, VAlign v = VAlign::top);
  TextAlign align() const { return _align; }
  void set_wrap(TextWrap wrap);
  TextWrap wrap() const { return _wrap; }
  void set_overflow(TextOverflow overflow);
  void set_letter_case(LetterCase c);
  void set_max_lines(int lines);
  void set_line_spacing(float factor);

  void set_font(Font font) { set_font_override("font", std::move(font)); }
  void set_font_size(float px) { set_font_size_override("font_size", px); }
  void set_color(Color c) { set_color_override("font_color", c); }
  void set_outline(float px, Color color);
  float outline_px() const { return _outline_px; }
  // Shadow colour (alpha 0: none), offset, and how much it grows (glows).
  void set_shadow(Color color, Vec2 offset, float outline_px = 0.0f);

  // Lines after layout at the current width, and whether the text was cut.
  int line_count();
  bool is_truncated();
  const TextLayout& layout();

  std::string_view theme_kind() const override { return "label"; }

 protected:
  Vec2 _get_minimum_size() const override;
  float _get_preferred_width() const override;
  void _draw(DrawList& list) override;
  void _ui_event(UiEvent what) override;

 private:
  LayoutOptions _options(float width) const;
  void _refresh();
  TextStyle _style() const;

  std::string _text;
  std::string _shown;
  TextAlign _align = TextAlign::left;
  VAlign _valign = VAlign::top;
  TextWrap _wrap = TextWrap::none;
  TextOverflow _overflow = TextOverflow::visible;
  LetterCase _case = LetterCase::as_is;
  int _max_lines = 0;
  float _line_spacing = 1.0f;
  float _outline_px = 0.0f;
  Color _outline_color = Color::black();
  Color _shadow_color = Color::transparent();
  Vec2 _shadow_offset;
  float _shadow_outline_px = 0.0f;
  mutable TextBlock _block;
  mutable TextBlock _natural;  // unwrapped, for the minimum size
};

// UTF-8 text in upper case (ASCII and the Latin-1, Greek and Cyrillic letters that change).
std::string to_upper_utf8(std::string_view text);

}  // namespace engine
