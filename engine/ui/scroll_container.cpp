/*
 * Shows part of a longer content child by placing it at a negative offset along one axis.
 * set_scroll clamps the offset and calls _sort_children to place the content; that override also
 * clamps the offset again when sizes have changed. Both keep `_at_end` current, and follow-end
 * relies on it at the next sort. The wheel, track presses, grabber drags and ensure_visible all go
 * through set_scroll, while the bar's geometry is computed from the sizes whenever it is asked
 * for.
 */
#include "engine/ui/scroll_container.h"

#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float MIN_GRABBER_PX = 16.0f;
}

ScrollContainer::ScrollContainer(ScrollAxis axis, std::string name)
    : Container(std::move(name)), _axis(axis) {
  // The content is laid out at its full length, so without clipping it would draw outside the
  // view.
  set_clip_contents(ClipContents::yes);
  set_mouse_filter(MouseFilter::pass);
}

Control* ScrollContainer::content() const {
  auto kids = layout_children();
  return kids.empty() ? nullptr : kids.front();
}

float ScrollContainer::_bar_width() const { return theme_constant("bar_width"); }

float ScrollContainer::_view_length() const {
  return _axis == ScrollAxis::vertical ? get_size().y : get_size().x;
}

float ScrollContainer::_content_length() const {
  Control* c = content();
  if (!c) return 0;
  return _axis == ScrollAxis::vertical ? c->get_minimum_size().y : c->get_minimum_size().x;
}

float ScrollContainer::max_scroll() const { return std::max(0.0f, _content_length() - _view_length()); }

// Room for the bar is included even while it is hidden, so the minimum does not change when the
// bar appears.
Vec2 ScrollContainer::_get_minimum_size() const {
  Control* c = content();
  if (!c) return {};
  Vec2 m = c->get_minimum_size();
  // Across the axis the content must fit, with the bar beside it.
  if (_axis == ScrollAxis::vertical) return {m.x + _bar_width(), 0};
  return {0, m.y + _bar_width()};
}

void ScrollContainer::set_scroll(float px) {
  // Both the offset and its maximum are rounded, so the offset stays on whole pixels and the end
  // can still be reached: a maximum of 100.4 counts as 100.
  float s = std::clamp(std::round(px), 0.0f, std::round(max_scroll()));
  // Set before the early return, because the content may have grown while the offset stayed the
  // same. It must also precede the sort: with follow-end on, a stale true would pull the view back
  // to the end.
  _at_end = s >= std::round(max_scroll());
  if (s == _scroll) return;
  _scroll = s;
  _sort_children();
  queue_redraw();
  scrolled.emit(_scroll);
}

void ScrollContainer::_sort_children() {
  Control* c = content();
  if (!c) return;
  // Reads `_at_end` as it was before the content changed. At 100 of 100, growth of 50 moves the
  // view to 150; at 60 it stays at 60. `scrolled` is not emitted for changes made here.
  const bool follow = _follow_end && _at_end;
  const float bar = bar_visible() ? _bar_width() : 0.0f;
  const float max = std::round(max_scroll());
  if (follow) _scroll = max;
  _scroll = std::clamp(_scroll, 0.0f, max);
  _at_end = _scroll >= max;
  Vec2 m = c->get_minimum_size();
  Vec2 s = get_size();
  // The content is placed directly: it always fills its cell whatever its flags say.
  if (_axis == ScrollAxis::vertical)
    fit_child_in_rect(c, {0, -_scroll, std::max(m.x, s.x - bar), std::max(m.y, s.y)});
  else
    fit_child_in_rect(c, {-_scroll, 0, std::max(m.x, s.x), std::max(m.y, s.y - bar)});
  // Further children are not scrolled; each is fitted to the whole view.
  for (Control* other : layout_children()) {
    if (other != c) fit_child_in_rect(other, {{0, 0}, s});
  }
  queue_redraw();
}

Rect2 ScrollContainer::track_rect() const {
  const float w = _bar_width();
  if (_axis == ScrollAxis::vertical) return {get_size().x - w, 0, w, get_size().y};
  return {0, get_size().y - w, get_size().x, w};
}

Rect2 ScrollContainer::grabber_rect() const {
  Rect2 t = track_rect();
  const float view = _view_length(), content = std::max(_content_length(), 1.0f);
  const float track = _axis == ScrollAxis::vertical ? t.size.y : t.size.x;
  // With a view and track of 200 and content of 800, the grabber is 50 long; content of 8000 would
  // give 5, raised to 16. The inner min keeps clamp's lower bound from passing the upper on a very
  // short track.
  float len = std::clamp(track * view / content, std::min(MIN_GRABBER_PX, track), track);
  float max = max_scroll();
  float pos = max > 0 ? (track - len) * _scroll / max : 0;
  if (_axis == ScrollAxis::vertical) return {t.position.x, t.position.y + pos, t.size.x, len};
  return {t.position.x + pos, t.position.y, len, t.size.y};
}

void ScrollContainer::ensure_visible(Control* c) {
  Control* cont = content();
  if (!c || !cont || !cont->is_ancestor_of(c)) return;
  // The control's place inside the content.
  Vec2 p;
  // Stops before the content itself, so the sum does not depend on the current scroll offset.
  for (Control* n = c; n && n != cont; n = n->get_parent_control()) p += n->get_position();
  const bool v = _axis == ScrollAxis::vertical;
  float begin = v ? p.y : p.x, len = v ? c->get_size().y : c->get_size().x;
  if (begin < _scroll)
    set_scroll(begin);
  else if (begin + len > _scroll + _view_length())
    set_scroll(begin + len - _view_length());
}

void ScrollContainer::_gui_input(const InputEvent& e) {
  const bool v = _axis == ScrollAxis::vertical;
  if (e.type == InputEventType::mouse_wheel) {
    // A horizontal view falls back to the vertical wheel when there is no sideways movement.
    float steps = v ? e.wheel_y : (e.wheel_x != 0 ? e.wheel_x : e.wheel_y);
    // With nothing to scroll, the event is left unaccepted.
    if (steps == 0 || max_scroll() <= 0) return;
    set_scroll(_scroll - steps * theme_constant("wheel_step"));
    accept_event();
    return;
  }
  if (!bar_visible()) return;
  const Vec2 p{e.x, e.y};
  if (e.type == InputEventType::mouse_button && e.button == MOUSE_LEFT) {
    if (e.pressed && track_rect().has_point(p)) {
      Rect2 g = grabber_rect();
      if (g.has_point(p)) {
        _grabbing = true;
        // Motion is measured from these start values, not from the last event, so rounding and
        // clamping do not add up during a drag.
        _grab_start_mouse = v ? p.y : p.x;
        _grab_start_scroll = _scroll;
      } else {
        // A press on the track moves a page toward the pointer.
        float page = _view_length() * 0.9f;
        bool before = v ? p.y < g.position.y : p.x < g.position.x;
        set_scroll(_scroll + (before ? -page : page));
      }
      queue_redraw();
      accept_event();
    } else if (!e.pressed && _grabbing) {
      _grabbing = false;
      queue_redraw();
      accept_event();
    }
    return;
  }
  if (e.type == InputEventType::mouse_motion) {
    bool over = grabber_rect().has_point(p);
    if (over != _grabber_hovered) {
      _grabber_hovered = over;
      queue_redraw();
    }
    if (_grabbing) {
      Rect2 t = track_rect(), g = grabber_rect();
      float room = v ? t.size.y - g.size.y : t.size.x - g.size.x;
      float moved = (v ? p.y : p.x) - _grab_start_mouse;
      // Scales grabber travel to content travel: with 150 of room and a maximum of 600, one pixel
      // scrolls 4. No room means the grabber fills the track, and dividing would fail.
      if (room > 0) set_scroll(_grab_start_scroll + moved * max_scroll() / room);
      accept_event();
    }
  }
}

void ScrollContainer::_ui_event(UiEvent what) {
  if (what == UiEvent::mouse_exited && _grabber_hovered) {
    _grabber_hovered = false;
    queue_redraw();
  }
  // Without this, later motion would go on dragging after the capture is gone.
  if (what == UiEvent::capture_lost) _grabbing = false;
}

void ScrollContainer::_draw(DrawList& list) {
  if (!bar_visible()) return;
  theme_frame("track").draw(list, track_rect());
  const char* g = _grabbing ? "grabber_pressed" : _grabber_hovered ? "grabber_hover" : "grabber";
  theme_frame(g).draw(list, grabber_rect());
}

}  // namespace engine
