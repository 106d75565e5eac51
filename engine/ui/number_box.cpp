/*
 * Keeps a whole number inside an inclusive range and a text field in step with it. Edits reach the
 * number through _edited, which leaves the text as typed, while steps, Enter and loss of focus
 * write the number back into the text. Either way value_changed fires just when the number really
 * differs.
 */
#include "engine/ui/number_box.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <charconv>

namespace engine {

NumberBox::NumberBox(int64_t min, int64_t max, int64_t value, std::string name)
    : TextField(std::move(name)), _min(std::min(min, max)), _max(std::max(min, max)), _value(0) {
  _value = std::clamp(value, _min, _max);
  _show_value();
}

void NumberBox::_show_value() { set_text(std::to_string(_value)); }

void NumberBox::set_range(int64_t min, int64_t max) {
  _min = std::min(min, max);
  _max = std::max(min, max);
  // Pulls the old value into the new range, which emits value_changed if it had to move.
  set_value(_value);
  _show_value();
}

void NumberBox::set_value(int64_t v) {
  v = std::clamp(v, _min, _max);
  const bool changed = v != _value;
  _value = v;
  // A focused field that already reads as this number is not rewritten.
  if (!has_focus() || text() != std::to_string(v)) _show_value();
  if (changed) value_changed.emit(_value);
}

bool NumberBox::_accepts(const std::string& typed) const {
  for (char c : typed) {
    if (c >= '0' && c <= '9') continue;
    if (c == '-' && _min < 0 && caret() == 0 && text().find('-') == std::string::npos) continue;
    return false;
  }
  return true;
}

void NumberBox::_edited() {
  // Digits so far count at once; an empty or lone "-" field keeps the last value. Numbers past
  // the range (or past what 64 bits hold) stop at its ends.
  const std::string& t = text();
  if (t.empty() || t == "-") return;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars leaves v untouched on overflow, so the sign of the text decides which end is meant.
  if (ec == std::errc::result_out_of_range)
    v = t[0] == '-' ? _min : _max;
  else if (ec != std::errc() || ptr != t.data() + t.size())
    return;
  // With a range of 0 to 100, typing 250 makes the value 100 while the field still reads 250.
  v = std::clamp(v, _min, _max);
  if (v != _value) {
    _value = v;
    value_changed.emit(_value);
  }
}

void NumberBox::_gui_input(const InputEvent& e) {
  if (e.type == InputEventType::key && e.pressed && (e.logical == SDLK_UP || e.logical == SDLK_DOWN)) {
    accept_event();
    set_value(_value + (e.logical == SDLK_UP ? 1 : -1));
    _show_value();
    return;
  }
  if (e.type == InputEventType::mouse_wheel && e.wheel_y != 0 && has_focus()) {
    accept_event();
    set_value(_value + (e.wheel_y > 0 ? 1 : -1));
    _show_value();
    return;
  }
  if (e.type == InputEventType::key && e.pressed &&
      (e.logical == SDLK_RETURN || e.logical == SDLK_KP_ENTER)) {
    // There is no return here: the base field still gets the Enter key.
    _show_value();
  }
  TextField::_gui_input(e);
}

void NumberBox::_ui_event(UiEvent what) {
  if (what == UiEvent::focus_exited) _show_value();
  TextField::_ui_event(what);
}

}  // namespace engine
