/*
 * Edits and draws multi-line text kept as one UTF-8 string with a byte offset for the caret.
 * _lines cuts the string into byte ranges on demand, with nothing cached, and hit testing,
 * vertical caret moves and drawing all use those ranges, so they agree on where a line begins.
 * Edits put the caret in place first and then go through _changed, whose signal lets listeners
 * read text and caret together.
 */
#include "engine/ui/text_box.h"

#include "engine/ui/clipboard.h"
#include "engine/ui/text_block.h"
#include "engine/ui/text_field.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

TextBox::TextBox(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::all);
  // _draw pushes no clip of its own, so long unwrapped lines and surplus rows depend on this to
  // stay inside the field.
  set_clip_contents(ClipContents::yes);
  update_minimum_size();
}

void TextBox::_changed() {
  queue_redraw();
  text_changed.emit(_text);
}

void TextBox::set_text(std::string text) {
  // The cut comes before the comparison: with a limit of 3 and "abc" present, setting "abcd"
  // changes nothing and emits nothing.
  text = utf8_limit(std::move(text), _max_chars);
  if (text == _text) return;
  _text = std::move(text);
  _caret = _text.size();
  _changed();
}

void TextBox::set_placeholder(std::string text) {
  _placeholder = std::move(text);
  queue_redraw();
}

void TextBox::set_max_length(int characters) {
  _max_chars = std::max(0, characters);
  // Cuts the present text to the new limit; the caret jumps to the end only if something was cut
  // off.
  set_text(_text);
}

void TextBox::set_editable(bool editable) {
  _editable = editable;
  queue_redraw();
}

void TextBox::set_caret(std::size_t byte) {
  _caret = std::min(byte, _text.size());
  // Bytes of the form 10xxxxxx continue a character, so step back to its first byte. In "é" (two
  // bytes) offset 1 becomes 0.
  while (_caret > 0 && _caret < _text.size() && (static_cast<unsigned char>(_text[_caret]) & 0xC0) == 0x80)
    --_caret;
  queue_redraw();
}

void TextBox::set_wrap(TextWrap wrap) {
  _wrap = wrap;
  queue_redraw();
}

// Returns at least one line, {0, 0} for an empty text, and callers index the result relying on
// that. A text ending in "\n" gets an empty last line: "a\n" gives {0, 1} and {2, 2}.
std::vector<TextBox::Line> TextBox::_lines() const {
  std::vector<Line> out;
  const float room = get_size().x - theme_frame("normal").margin_size().x;
  // Without a usable width, only "\n" ends a line. The font stays a default one then, and fits is
  // not called because the loop below tests wrapping first.
  const bool wrapping = _wrap == TextWrap::word && room > 0;
  const Font font = wrapping ? theme_font() : Font();
  const float size = theme_font_size();
  const std::string_view text(_text);
  auto fits = [&](std::size_t a, std::size_t b) { return font.text_width(text.substr(a, b - a), size) <= room; };
  std::size_t b = 0;
  for (;;) {
    std::size_t nl = _text.find('\n', b);
    const std::size_t end = nl == std::string::npos ? _text.size() : nl;
    // One paragraph, cut into the lines that fit: after the last blank that fits, else between
    // characters for a word wider than the field.
    std::size_t start = b;
    // With room for four equal-width characters, "aa bbb" stops at cut 4 with the blank at 2,
    // giving {0, 2} and then {3, 6}. The blank at the break belongs to neither line.
    while (wrapping && start < end && !fits(start, end)) {
      std::size_t cut = start, space = std::string::npos;
      for (std::size_t at = start; at < end; at = utf8_next(_text, at)) {
        const std::size_t next = utf8_next(_text, at);
        if (!fits(start, next)) break;
        cut = next;
        if (_text[at] == ' ') space = at;
      }
      if (cut < end && _text[cut] == ' ') space = cut;  // the blank that did not fit ends the line
      // A blank at the very start does not count, as breaking there would produce an empty line.
      if (space != std::string::npos && space > start) {
        out.push_back({start, space});
        start = space + 1;
      } else {
        // Not even one character fits: take it anyway, otherwise start would never advance and the
        // loop would not end.
        if (cut == start) cut = utf8_next(_text, start);
        out.push_back({start, cut});
        start = cut;
      }
    }
    out.push_back({start, end});
    if (nl == std::string::npos) return out;
    b = nl + 1;
  }
}

int TextBox::line_count() const { return int(_lines().size()); }

std::pair<int, std::size_t> TextBox::caret_line_column() const {
  auto lines = _lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (_caret <= lines[i].end) return {int(i), _caret - lines[i].begin};
  return {int(lines.size()) - 1, 0};
}

float TextBox::_line_height() const {
  FaceMetrics m = theme_font().metrics(theme_font_size());
  // A font reporting no line height falls back to 1.2 times its size: 16 gives 19.2, rounded up to
  // 20.
  return std::ceil(m.line_height() > 0 ? m.line_height() : theme_font_size() * 1.2f);
}

Vec2 TextBox::_get_minimum_size() const {
  return Vec2{40, _line_height() * 2} + theme_frame("normal").margin_size();
}

void TextBox::insert_text(const std::string& typed) {
  std::string clean;
  for (char ch : typed) {
    // Dropping "\r" turns a pasted "\r\n" into a single "\n"; tabs go with the other control
    // characters below.
    if (ch == '\r') continue;
    if (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') continue;
    clean.push_back(ch);
  }
  clean = utf8_fit(clean, _text, _max_chars);
  if (clean.empty()) return;
  _text.insert(_caret, clean);
  _caret += clean.size();
  _changed();
}

std::size_t TextBox::_byte_at(Vec2 p) const {
  const FrameBox& f = theme_frame("normal");
  auto lines = _lines();
  // Clamping sends a point above the text to the first line and one below it to the last.
  int li = std::clamp(int((p.y - f.margin_top()) / _line_height()), 0, int(lines.size()) - 1);
  const Line& l = lines[std::size_t(li)];
  const Font font = theme_font();
  std::size_t best = l.begin;
  float best_d = 1e30f;
  // Tries the boundaries of the line, its end included, and keeps the nearest. With boundaries at
  // 0, 10 and 20, x 14 picks 10; a tie keeps the earlier one.
  for (std::size_t b = l.begin;; b = utf8_next(_text, b)) {
    float x = font.text_width(std::string_view(_text).substr(l.begin, b - l.begin), theme_font_size());
    float d = std::abs(x - (p.x - f.margin_left()));
    if (d < best_d) best_d = d, best = b;
    if (b >= l.end) break;
  }
  return best;
}

void TextBox::_gui_input(const InputEvent& e) {
  if (e.type == InputEventType::mouse_button && e.button == MOUSE_LEFT) {
    accept_event();
    if (e.pressed) set_caret(_byte_at({e.x, e.y}));
    return;
  }
  if (e.type == InputEventType::text) {
    if (!_editable) return;
    insert_text(e.text);
    accept_event();
    return;
  }
  if (e.type != InputEventType::key || !e.pressed) return;
  const bool ctrl = e.modifiers & (MOD_CTRL | MOD_META);
  auto lines = _lines();
  // li indexes the lines taken just above, which holds because both come from the same text and
  // width.
  auto [li, col] = caret_line_column();
  switch (e.logical) {
    case SDLK_LEFT:
      set_caret(utf8_prev(_text, _caret));
      break;
    case SDLK_RIGHT:
      set_caret(utf8_next(_text, _caret));
      break;
    case SDLK_UP:
    case SDLK_DOWN: {
      int to = li + (e.logical == SDLK_UP ? -1 : 1);
      if (to < 0 || to >= int(lines.size())) break;
      const Line& l = lines[std::size_t(to)];
      // col counts bytes, so the sum may land inside a multi-byte character; set_caret then steps
      // back to its start. A shorter target line puts the caret at its end.
      set_caret(std::min(l.begin + col, l.end));
      break;
    }
    case SDLK_HOME:
      set_caret(lines[std::size_t(li)].begin);
      break;
    case SDLK_END:
      set_caret(lines[std::size_t(li)].end);
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (!_editable) return;
      insert_text("\n");
      break;
    case SDLK_BACKSPACE:
      if (!_editable || _caret == 0) break;
      {
        std::size_t p = utf8_prev(_text, _caret);
        _text.erase(p, _caret - p);
        _caret = p;
        _changed();
      }
      break;
    case SDLK_DELETE:
      if (!_editable || _caret >= _text.size()) break;
      _text.erase(_caret, utf8_next(_text, _caret) - _caret);
      _changed();
      break;
    case SDLK_v:
      // Without Ctrl this is an ordinary letter, whose character is inserted by the text event
      // instead.
      if (!ctrl) return _take_typing_key(e);
      if (_editable) insert_text(Clipboard::get());
      break;
    case SDLK_c:
      if (!ctrl) return _take_typing_key(e);
      Clipboard::set(_text);
      break;
    default:
      // A key that types a character is taken (its text arrives as a text event), so it reaches
      // no key binding; the rest goes on.
      return _take_typing_key(e);
  }
  accept_event();
}

void TextBox::_take_typing_key(const InputEvent& e) {
  if (_editable && TextField::types_text(e)) accept_event();
}

void TextBox::_ui_event(UiEvent what) {
  if (what == UiEvent::focus_entered || what == UiEvent::focus_exited || what == UiEvent::theme_changed)
    queue_redraw();
}

void TextBox::_draw(DrawList& list) {
  Rect2 all{{0, 0}, get_size()};
  theme_frame(_editable ? "normal" : "read_only").draw(list, all);
  // Margins come from "normal" even when the read-only frame is painted, matching _lines and
  // _byte_at, so clicks hit the characters as drawn.
  const FrameBox& f = theme_frame("normal");
  const Font font = theme_font();
  const float size = theme_font_size();
  const float lh = _line_height();
  if (_text.empty()) {
    TextBlock b;
    b.update(_placeholder, font, size, {});
    b.draw(list, {f.margin_left(), f.margin_top()}, plain_text_style(theme_color("placeholder_color")));
  } else {
    auto lines = _lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      TextBlock b;
      b.update(_text.substr(lines[i].begin, lines[i].end - lines[i].begin), font, size, {});
      b.draw(list, {f.margin_left(), f.margin_top() + float(i) * lh},
             plain_text_style(theme_color(_editable ? "font_color" : "font_read_only_color")));
    }
  }
  if (has_focus() && _editable) {
    auto lines = _lines();
    auto [li, col] = caret_line_column();
    const Line& l = lines[std::size_t(li)];
    // Measured as a prefix width from the line start, the same way _byte_at measures, so the caret
    // is drawn where a click would place it.
    float x = font.text_width(std::string_view(_text).substr(l.begin, col), size);
    list.add_rect({std::round(f.margin_left() + x), f.margin_top() + float(li) * lh, 1, lh},
                  theme_color("caret_color"));
    theme_frame("focus").draw(list, all);
  }
}

}  // namespace engine
