/*
 * Keeps a number within a range, snapped to a step, and maps it to and from the place of a round
 * grabber on a track. Input and set_range both change it through set_value, which snaps, ignores
 * repeats and emits value_changed. A left press becomes a drag only once the pointer has moved
 * DRAG_START_PX; a release or a lost capture then ends the drag with drag_ended.
 */
#include "engine/ui/slider.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float DRAG_START_PX = 2.0f;
}

Slider::Slider(Orientation orientation, std::string name)
    : Control(std::move(name)), _orientation(orientation) {
  set_focus_mode(FocusMode::all);
  update_minimum_size();
}

void Slider::set_range(double min, double max, double step) {
  _min = std::min(min, max);
  _max = std::max(min, max);
  _step = step > 0 ? step : 0;
  // Fits the current value to the new range and step, which can emit value_changed.
  set_value(_value);
  queue_redraw();
}

double Slider::_snap(double v) const {
  v = std::clamp(v, _min, _max);
  // Steps count from `_min`, not from zero. For 0 to 10 by 4, a 9 is 2.25 steps and snaps to 8,
  // while 10 is 2.5 steps, rounds to 12 and needs the second clamp to return to 10.
  if (_step > 0) v = std::clamp(_min + std::round((v - _min) / _step) * _step, _min, _max);
  return v;
}

void Slider::set_value(double v) {
  v = _snap(v);
  // Compared after snapping, so moves within one step emit nothing.
  if (v == _value) return;
  _value = v;
  queue_redraw();
  value_changed.emit(_value);
}

Vec2 Slider::_get_minimum_size() const {
  float r = theme_constant("grabber_radius");
  if (_orientation == Orientation::horizontal) return {4 * r, 2 * r + 2};
  return {2 * r + 2, 4 * r};
}

Vec2 Slider::grabber_center() const {
  float r = theme_constant("grabber_radius");
  // An empty range puts the grabber at the start instead of dividing by zero.
  double t = _max > _min ? (_value - _min) / (_max - _min) : 0;
  Vec2 s = get_size();
  if (_orientation == Orientation::horizontal) return {r + float(t) * (s.x - 2 * r), s.y * 0.5f};
  return {s.x * 0.5f, s.y - r - float(t) * (s.y - 2 * r)};
}

// The inverse of grabber_center: with radius 5 and width 110, x = 30 is (30 - 5) / 100 = 0.25 of
// the range. The lower bound of 1 avoids a zero or negative divisor when the control is no larger
// than the grabber.
double Slider::_value_at(Vec2 p) const {
  float r = theme_constant("grabber_radius");
  Vec2 s = get_size();
  double t = _orientation == Orientation::horizontal ? (p.x - r) / std::max(1.0f, s.x - 2 * r)
                                                     : (s.y - r - p.y) / std::max(1.0f, s.y - 2 * r);
  return _min + std::clamp(t, 0.0, 1.0) * (_max - _min);
}

void Slider::_gui_input(const InputEvent& e) {
  if (!_editable) return;
  const Vec2 p{e.x, e.y};
  if (e.type == InputEventType::mouse_button && e.button == MOUSE_LEFT) {
    accept_event();
    if (e.pressed) {
      _pressed = true;
      _press_at = p;
      _drag_start_value = _value;
      float r = theme_constant("grabber_radius");
      _on_grabber = (p - grabber_center()).length() <= r + 2;
      // A press on the track jumps there at once; that is a click, not a drag.
      if (!_on_grabber) set_value(_value_at(p));
    } else if (_pressed) {
      _pressed = false;
      if (_dragging) {
        _dragging = false;
        queue_redraw();
        drag_ended.emit(_value != _drag_start_value);
      }
    }
    return;
  }
  if (e.type == InputEventType::mouse_motion) {
    bool over = (p - grabber_center()).length() <= theme_constant("grabber_radius") + 2;
    if (over != _grabber_hovered) {
      _grabber_hovered = over;
      queue_redraw();
    }
    if (!_pressed) return;
    accept_event();
    if (!_dragging && (p - _press_at).length() >= DRAG_START_PX) {
      _dragging = true;
      // Taken after any jump made by the press, so drag_ended reports only what the drag itself
      // changed.
      _drag_start_value = _value;
      drag_started.emit();
    }
    if (_dragging) set_value(_value_at(p));
    return;
  }
  // Without a step, the wheel and keys move a twentieth of the range: 5 for 0 to 100.
  const double step = _step > 0 ? _step : (_max - _min) / 20.0;
  if (e.type == InputEventType::mouse_wheel && e.wheel_y != 0) {
    accept_event();
    set_value(_value + (e.wheel_y > 0 ? step : -step));
    return;
  }
  if (e.type == InputEventType::key && e.pressed && has_focus()) {
    const bool h = _orientation == Orientation::horizontal;
    int dir = 0;
    if (e.logical == (h ? SDLK_RIGHT : SDLK_UP)) dir = 1;
    if (e.logical == (h ? SDLK_LEFT : SDLK_DOWN)) dir = -1;
    // Other keys, including arrows across the slider's axis, are left unaccepted.
    if (dir != 0) {
      accept_event();
      set_value(_value + dir * step);
    }
  }
}

void Slider::_ui_event(UiEvent what) {
  // A release clears `_dragging` itself, so losing the capture afterwards sends no second
  // drag_ended.
  if (what == UiEvent::capture_lost && _dragging) {
    _dragging = false;
    _pressed = false;
    drag_ended.emit(_value != _drag_start_value);
  }
  if (what == UiEvent::mouse_exited) _grabber_hovered = false;
  queue_redraw();
}

void Slider::_draw(DrawList& list) {
  const float th = theme_constant("track_height");
  const Vec2 s = get_size();
  const Vec2 g = grabber_center();
  Rect2 track, fill;
  if (_orientation == Orientation::horizontal) {
    track = {0, std::floor((s.y - th) * 0.5f), s.x, th};
    fill = {0, track.position.y, g.x, th};
  } else {
    track = {std::floor((s.x - th) * 0.5f), 0, th, s.y};
    // A vertical slider has its minimum at the bottom, so the fill runs from the grabber down.
    fill = {track.position.x, g.y, th, s.y - g.y};
  }
  theme_frame("track").draw(list, track);
  theme_frame("fill").draw(list, fill);
  float r = theme_constant("grabber_radius");
  // Drawn first and 2 pixels larger, so it shows as a ring around the grabber.
  if (has_focus()) list.add_circle(g, r + 2, theme_color("focus_color"));
  list.add_circle(g, r, theme_color(_grabber_hovered || _dragging ? "grabber_hover_color" : "grabber_color"));
}

}  // namespace engine
