/*
 * Edits one line of UTF-8 text through two byte offsets, _caret and _anchor, whose span is the
 * selection. Edits update the text and both offsets, then call _changed, which drops the measured
 * character positions, scrolls the caret into view and emits the signal. Those positions (_stops)
 * are rebuilt lazily and serve clicks, scrolling, the caret and the selection alike, so whatever
 * alters the shown text or its font has to clear _stops_valid. The UTF-8 helpers at the top also
 * serve the multi-line box.
 */
#include "engine/ui/text_field.h"

#include "engine/ui/clipboard.h"
#include "engine/ui/text_block.h"
#include "engine/ui/text_painter.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

std::size_t utf8_next(const std::string& s, std::size_t i) {
  // Stopping at the size lets callers loop until the end without running past it.
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

std::size_t utf8_prev(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  i = std::min(i, s.size()) - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::size_t utf8_length(const std::string& s) {
  std::size_t n = 0;
  // Counts the bytes that start a character, so "aé", three bytes long, gives 2.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string utf8_prefix(const std::string& s, std::size_t characters) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < characters && i < s.size(); ++n) i = utf8_next(s, i);
  return s.substr(0, i);
}

std::string utf8_limit(std::string s, int max_characters) {
  if (max_characters <= 0 || utf8_length(s) <= std::size_t(max_characters)) return s;
  return utf8_prefix(s, std::size_t(max_characters));
}

std::string utf8_fit(const std::string& added, const std::string& present, int max_characters) {
  if (max_characters <= 0) return added;
  const auto max = std::size_t(max_characters);
  // The inner min keeps the unsigned subtraction from wrapping: with a limit of 5, 3 characters
  // present leave room for 2, and 7 present leave 0.
  return utf8_prefix(added, max - std::min(max, utf8_length(present)));
}

TextField::TextField(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::all);
  update_minimum_size();
}

void TextField::_changed() {
  // Must come before scrolling, which would otherwise measure the caret against the old text. The
  // signal goes last so that listeners see the finished state.
  _stops_valid = false;
  _scroll_to_caret();
  queue_redraw();
  text_changed.emit(_text);
}

void TextField::set_text(std::string text) {
  text = utf8_limit(std::move(text), _max_chars);
  if (text == _text) return;
  _text = std::move(text);
  // Both offsets move, since an old anchor could lie beyond the new text.
  _caret = _anchor = _text.size();
  _changed();
}

void TextField::set_placeholder(std::string text) {
  _placeholder = std::move(text);
  queue_redraw();
}

void TextField::set_secret(Secret secret, std::string mask) {
  _secret = secret == Secret::yes;
  // An empty mask would show nothing at all for a filled field, so "*" replaces it.
  _mask = mask.empty() ? "*" : std::move(mask);
  _stops_valid = false;
  queue_redraw();
}

void TextField::set_max_length(int characters) {
  _max_chars = std::max(0, characters);
  set_text(utf8_limit(_text, _max_chars));
}

void TextField::set_editable(bool editable) {
  _editable = editable;
  queue_redraw();
}

std::string TextField::shown_text() const {
  if (!_secret) return _text;
  std::string out;
  // One mask per character, not per byte: "né" shows two.
  for (std::size_t n = utf8_length(_text); n > 0; --n) out += _mask;
  return out;
}

std::string TextField::selected_text() const {
  std::size_t a = std::min(_anchor, _caret), b = std::max(_anchor, _caret);
  return _text.substr(a, b - a);
}

void TextField::set_caret(std::size_t byte) { _move(byte, false); }

void TextField::select(std::size_t from, std::size_t to) {
  from = std::min(from, _text.size());
  to = std::min(to, _text.size());
  _anchor = from;
  _caret = to;
  _scroll_to_caret();
  queue_redraw();
}

void TextField::_move(std::size_t to, bool extend) {
  // Land on a character boundary.
  to = std::min(to, _text.size());
  while (to > 0 && to < _text.size() && (static_cast<unsigned char>(_text[to]) & 0xC0) == 0x80) --to;
  // Moving only the caret while the anchor stays is what grows or shrinks a selection; moving both
  // drops it.
  _caret = to;
  if (!extend) _anchor = to;
  _scroll_to_caret();
  queue_redraw();
}

// Leaves the stops stale and emits nothing, so callers follow it with _changed once their edit is
// complete.
void TextField::_erase_selection() {
  if (!has_selection()) return;
  std::size_t a = std::min(_anchor, _caret), b = std::max(_anchor, _caret);
  _text.erase(a, b - a);
  _caret = _anchor = a;
}

bool TextField::_accepts(const std::string& typed) const {
  (void)typed;
  return true;
}

void TextField::insert_text(const std::string& typed) {
  // One line only: a pasted block keeps its first line, control characters are dropped.
  std::string clean;
  for (char ch : typed) {
    if (ch == '\n' || ch == '\r') break;
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) continue;
    clean.push_back(ch);
  }
  // Checked before the selection is erased, so that refused input leaves text and selection as
  // they were.
  if (clean.empty() || !_accepts(clean)) return;
  _erase_selection();
  // Fitted after erasing, because the removed selection frees room. With a limit of 5 and "ell"
  // selected in "hello", typing "abcd" leaves "ho", fits "abc" and gives "habco".
  clean = utf8_fit(clean, _text, _max_chars);
  if (clean.empty()) {
    _changed();
    return;
  }
  _text.insert(_caret, clean);
  _caret = _anchor = _caret + clean.size();
  _changed();
  _edited();
}

void TextField::_measure_stops() const {
  if (_stops_valid) return;
  _stops.clear();
  const Font font = theme_font();
  const float size = theme_font_size();
  const std::string shown = shown_text();
  // Widths of growing prefixes: exact for kerning and shaping, and fields are short.
  std::size_t byte = 0, shown_byte = 0;
  // The stop at byte 0 is present even for an empty text, so the caret has a position there.
  _stops.push_back({0, 0.0f});
  while (byte < _text.size()) {
    byte = utf8_next(_text, byte);
    // Text and shown string advance separately in a secret field. For "aé" masked with "*", the
    // stops sit at bytes 0, 1 and 3 while the measured prefixes are 0, 1 and 2 bytes long.
    shown_byte = _secret ? shown_byte + _mask.size() : byte;
    _stops.push_back({byte, font.text_width(std::string_view(shown).substr(0, shown_byte), size)});
  }
  _stops_valid = true;
}

float TextField::_x_of_byte(std::size_t byte) const {
  _measure_stops();
  for (auto& [b, x] : _stops)
    if (b >= byte) return x;
  return _stops.empty() ? 0 : _stops.back().second;
}

std::size_t TextField::_byte_at_x(float x) const {
  _measure_stops();
  std::size_t best = 0;
  float best_d = 1e30f;
  // Picks the nearest boundary, so a click on the right half of a character lands after it.
  for (auto& [b, sx] : _stops) {
    float d = std::abs(sx - x);
    if (d < best_d) best_d = d, best = b;
  }
  return best;
}

void TextField::_scroll_to_caret() {
  const FrameBox& f = theme_frame("normal");
  // Kept at 1 or more, as the field may still be narrower than its margins.
  float room = std::max(1.0f, get_size().x - f.margin_size().x);
  float x = _x_of_byte(_caret);
  // Scrolls just far enough: with room 100 and the caret at 130, the offset becomes 30; a caret
  // then moved to 10 brings it back to 10.
  if (x - _scroll_x > room) _scroll_x = x - room;
  if (x < _scroll_x) _scroll_x = x;
  // Never scrolled further than the text needs (the field may have grown since).
  _measure_stops();
  const float full = _stops.empty() ? 0.0f : _stops.back().second;
  // If the text shrinks to a width of 80 in a room of 100, the upper bound is 0 and the text
  // returns to the left edge.
  _scroll_x = std::clamp(_scroll_x, 0.0f, std::max(0.0f, full - room));
}

Vec2 TextField::_get_minimum_size() const {
  const FrameBox& f = theme_frame("normal");
  FaceMetrics m = theme_font().metrics(theme_font_size());
  float line = std::ceil(m.line_height() > 0 ? m.line_height() : theme_font_size() * 1.2f);
  return Vec2{40, line} + f.margin_size();
}

void TextField::_gui_input(const InputEvent& e) {
  const FrameBox& f = theme_frame("normal");
  if (e.type == InputEventType::mouse_button && e.button == MOUSE_LEFT) {
    accept_event();
    if (e.pressed) {
      // Turns a field coordinate into a text coordinate: x 20 with margin 4 and scroll 30 is 46.
      std::size_t b = _byte_at_x(e.x - f.margin_left() + _scroll_x);
      if (e.double_click) {
        select_all();
      } else {
        _move(b, (e.modifiers & MOD_SHIFT) != 0);
        _selecting = true;
      }
    } else {
      _selecting = false;
    }
    return;
  }
  if (e.type == InputEventType::mouse_motion && _selecting) {
    // The anchor stays where the press put it, so dragging back across that point flips the
    // selection.
    _move(_byte_at_x(e.x - f.margin_left() + _scroll_x), true);
    accept_event();
    return;
  }
  if (e.type == InputEventType::text) {
    if (!_editable) return;
    insert_text(e.text);
    accept_event();
    return;
  }
  if (e.type != InputEventType::key || !e.pressed) return;
  const bool shift = e.modifiers & MOD_SHIFT;
  const bool ctrl = e.modifiers & (MOD_CTRL | MOD_META);
  switch (e.logical) {
    case SDLK_LEFT:
      // A plain arrow collapses the selection to its edge instead of stepping: with bytes 1 to 4
      // selected, Left goes to 1 and Right to 4.
      if (has_selection() && !shift)
        _move(std::min(_anchor, _caret), false);
      else
        _move(utf8_prev(_text, _caret), shift);
      break;
    case SDLK_RIGHT:
      if (has_selection() && !shift)
        _move(std::max(_anchor, _caret), false);
      else
        _move(utf8_next(_text, _caret), shift);
      break;
    case SDLK_HOME:
      _move(0, shift);
      break;
    case SDLK_END:
      _move(_text.size(), shift);
      break;
    case SDLK_BACKSPACE:
      if (!_editable) return;
      // Selects the previous character so that one erase path serves both cases. At the start of
      // the text the anchor equals the caret and nothing is erased.
      if (!has_selection()) _anchor = utf8_prev(_text, _caret);
      _erase_selection();
      _changed();
      _edited();
      break;
    case SDLK_DELETE:
      if (!_editable) return;
      if (!has_selection()) _anchor = utf8_next(_text, _caret);
      _erase_selection();
      _changed();
      _edited();
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: {
      accept_event();
      // The signal passes a reference, and a handler may well clear the field; the copy keeps its
      // argument intact.
      std::string copy = _text;
      text_submitted.emit(copy);
      return;
    }
    case SDLK_a:
      if (!ctrl) return _take_typing_key(e);
      select_all();
      break;
    case SDLK_c:
      if (!ctrl) return _take_typing_key(e);
      // A secret field never gives its text away.
      if (has_selection() && !_secret) Clipboard::set(selected_text());
      break;
    case SDLK_x:
      if (!ctrl) return _take_typing_key(e);
      if (has_selection() && !_secret && _editable) {
        Clipboard::set(selected_text());
        _erase_selection();
        _changed();
        _edited();
      }
      break;
    case SDLK_v:
      if (!ctrl) return _take_typing_key(e);
      if (_editable) insert_text(Clipboard::get());
      break;
    default:
      // Printable keys arrive as text events, so their presses are taken here and reach no key
      // binding; everything else (Tab, Escape, F keys) goes on.
      return _take_typing_key(e);
  }
  accept_event();
}

bool TextField::types_text(const InputEvent& e) {
  if (e.type != InputEventType::key) return false;
  // Shift is not tested, since a shifted letter still types a character.
  if (e.modifiers & (MOD_CTRL | MOD_ALT | MOD_META)) return false;
  const int k = e.logical;
  if (k >= 0x20 && k < 0x7f) return true;                      // space and the ASCII characters
  if (k > 0x7f && (k & SDLK_SCANCODE_MASK) == 0) return true;  // letters of other layouts
  // SDL marks keypad keycodes with the scancode bit, so the test above turns them down and they
  // are named here. Keypad Enter is left out because it submits.
  switch (k) {
    case SDLK_KP_0:
    case SDLK_KP_1:
    case SDLK_KP_2:
    case SDLK_KP_3:
    case SDLK_KP_4:
    case SDLK_KP_5:
    case SDLK_KP_6:
    case SDLK_KP_7:
    case SDLK_KP_8:
    case SDLK_KP_9:
    case SDLK_KP_PERIOD:
    case SDLK_KP_DIVIDE:
    case SDLK_KP_MULTIPLY:
    case SDLK_KP_MINUS:
    case SDLK_KP_PLUS:
      return true;
    default:
      return false;
  }
}

void TextField::_take_typing_key(const InputEvent& e) {
  // A read-only field lets the press go on, so key bindings still work while it has focus.
  if (_editable && types_text(e)) accept_event();
}

void TextField::_ui_event(UiEvent what) {
  switch (what) {
    case UiEvent::theme_changed:
      // The stops were measured with the previous font or size.
      _stops_valid = false;
      break;
    case UiEvent::focus_exited:
      // Ends a drag in progress, so later motion no longer extends the selection.
      _selecting = false;
      [[fallthrough]];
    case UiEvent::focus_entered:
      queue_redraw();
      break;
    case UiEvent::resized:
      // A new width changes the room, and with it how far the text may be scrolled.
      _scroll_to_caret();
      break;
    default:
      break;
  }
}

void TextField::_draw(DrawList& list) {
  Rect2 all{{0, 0}, get_size()};
  const FrameBox& frame = theme_frame(_editable ? "normal" : "read_only");
  frame.draw(list, all);
  Rect2 inner = theme_frame("normal").content_rect(all);
  const Font font = theme_font();
  const float size = theme_font_size();
  FaceMetrics m = font.metrics(size);
  float line = std::ceil(m.line_height() > 0 ? m.line_height() : size * 1.2f);
  float y = inner.position.y + std::floor((inner.size.y - line) * 0.5f);
  float x0 = inner.position.x - _scroll_x;
  // A caret scrolled to the right edge starts exactly where the inner rectangle ends; the extra
  // unit keeps it visible.
  list.push_clip(inner.grown(1));
  if (has_selection() && has_focus()) {
    float a = _x_of_byte(std::min(_anchor, _caret)), b = _x_of_byte(std::max(_anchor, _caret));
    // Drawn before the text so that the glyphs lie on top of the highlight.
    list.add_rect({x0 + a, y, b - a, line}, theme_color("selection_color"));
  }
  TextBlock block;
  if (_text.empty()) {
    block.update(_placeholder, font, size, {});
    block.draw(list, {inner.position.x, y}, plain_text_style(theme_color("placeholder_color")));
  } else {
    block.update(shown_text(), font, size, {});
    Color c = theme_color(_editable ? "font_color" : "font_read_only_color");
    block.draw(list, {x0, y}, plain_text_style(c));
  }
  if (has_focus() && _editable) {
    float cx = std::round(x0 + _x_of_byte(_caret));
    list.add_rect({cx, y, std::max(1.0f, theme_constant("caret_width")), line}, theme_color("caret_color"));
  }
  // Popped before the focus frame, which spans the whole field and would otherwise be cut to the
  // text area.
  list.pop_clip();
  if (has_focus()) theme_frame("focus").draw(list, all);
}

}  // namespace engine
