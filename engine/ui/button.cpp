/*
 * Turns mouse and key events into button signals and draws a frame with an optional icon and text.
 * _gui_input tracks one held mouse button and calls _fire when a press or release counts; _fire
 * flips the toggle state if enabled, then emits toggled, pressed and clicked in that order.
 * Drawing derives the look from the current flags through draw_state, so code that changes a flag
 * also queues a redraw. _content_size serves both the minimum size and the placement of the
 * content.
 */
#include "engine/ui/button.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace engine {

Button::Button(std::string text, std::string name) : Control(std::move(name)), _text(std::move(text)) {
  set_focus_mode(FocusMode::all);
  update_minimum_size();
}

void Button::set_text(std::string text) {
  if (text == _text) return;
  _text = std::move(text);
  update_minimum_size();
  queue_redraw();
}

void Button::set_icon(std::shared_ptr<Texture> icon, Vec2 size) {
  _icon = std::move(icon);
  _icon_region = {};
  _icon_size = size;
  update_minimum_size();
  queue_redraw();
}

void Button::set_icon_region(AtlasRegion region, Vec2 size) {
  _icon.reset();
  // _draw_content divides by the region's size, so a region without a positive width and height is
  // stored as an empty one.
  _icon_region = region.valid() && region.size().x > 0 && region.size().y > 0 ? std::move(region) : AtlasRegion{};
  _icon_size = size;
  update_minimum_size();
  queue_redraw();
}

void Button::set_text_align(TextAlign a) {
  _text_align = a;
  queue_redraw();
}

void Button::set_disabled(bool disabled) {
  if (disabled == _disabled) return;
  _disabled = disabled;
  // Drops a press in progress, so its later release does not fire even if the button has been
  // enabled again.
  _held = false;
  if (disabled) release_focus();
  queue_redraw();
}

void Button::set_button_pressed(bool on) {
  if (on == _on) return;
  _on = on;
  queue_redraw();
  toggled.emit(_on);
}

std::string_view Button::draw_state() const {
  if (_disabled) return "disabled";
  if (is_held() || (_toggle && _on)) return "pressed";
  if (is_hovered()) return "hover";
  return "normal";
}

TextBlock& Button::_text_block() const {
  _block.update(_text, theme_font(), theme_font_size(), {});
  return _block;
}

Vec2 Button::_content_size() const {
  Vec2 t = _text.empty() ? Vec2{} : _text_block().size();
  if (!_icon && !_icon_region.valid()) return t;
  // An explicit size wins when its width is positive, then the texture's own size, then the
  // region's. _draw_content repeats this choice and has to match it, or the alignment would be
  // off.
  Vec2 i = _icon_size.x > 0 ? _icon_size : _icon ? _icon->size() : _icon_region.size();
  float gap = _text.empty() ? 0 : theme_constant("icon_separation");
  return {t.x + gap + i.x, std::max(t.y, i.y)};
}

Vec2 Button::_get_minimum_size() const {
  Vec2 c = _content_size();
  // Measured with the normal frame in every state, so hovering or pressing does not change the
  // minimum size.
  const FrameBox& f = theme_frame("normal");
  return c + f.margin_size();
}

Color Button::_state_color(std::string_view base) const {
  std::string name(base);
  std::string_view st = draw_state();
  if (st == "disabled")
    name = "font_disabled_color";
  else if (st == "pressed")
    name = "font_pressed_color";
  else if (st == "hover")
    name = "font_hover_color";
  if (base != "font_color") name = std::string(base.substr(0, base.size() - 5)) + name.substr(4);
  return theme_color(name);
}

void Button::_draw(DrawList& list) {
  Rect2 all{{0, 0}, get_size()};
  const FrameBox& frame = theme_frame(draw_state());
  frame.draw(list, all);
  // Content goes inside the normal frame's margins so that it does not jump between states.
  _draw_content(list, theme_frame("normal").content_rect(all));
  if (has_focus() && !_disabled) theme_frame("focus").draw(list, all);
}

void Button::_draw_content(DrawList& list, Rect2 content) {
  Vec2 cs = _content_size();
  float x = content.position.x;
  if (_text_align == TextAlign::center) x += std::floor((content.size.x - cs.x) * 0.5f);
  if (_text_align == TextAlign::right) x += content.size.x - cs.x;
  if (_icon || _icon_region.valid()) {
    Vec2 is = _icon_size.x > 0 ? _icon_size : _icon ? _icon->size() : _icon_region.size();
    float y = content.position.y + std::floor((content.size.y - is.y) * 0.5f);
    Color tint = Color::white();
    if (_icon) {
      list.add_texture_rect(_icon, {{x, y}, is}, tint);
    } else {
      const Vec2 t = _icon_region.size();
      // The smaller scale keeps the whole region inside: 32 by 16 into 24 by 24 gives 0.75, so 24
      // by 12, moved down 6 to centre it.
      const float k = std::min(is.x / t.x, is.y / t.y);
      const Vec2 d = t * k;
      list.add_region(_icon_region, {{x + (is.x - d.x) * 0.5f, y + (is.y - d.y) * 0.5f}, d});
    }
    x += is.x + (_text.empty() ? 0 : theme_constant("icon_separation"));
  }
  if (_text.empty()) return;
  TextBlock& b = _text_block();
  float y = content.position.y + std::floor((content.size.y - b.size().y) * 0.5f);
  b.draw(list, {x, y}, plain_text_style(_state_color("font_color")));
}

void Button::_fire(int button) {
  _last_button = button;
  // A handler may destroy the button, so self is tested after an emit before members are used
  // again.
  Weak<Control> self(this);
  if (_toggle) {
    _on = !_on;
    queue_redraw();
    toggled.emit(_on);
    if (!self) return;
  }
  pressed.emit();
  if (!self) return;
  clicked.emit(button);
}

void Button::_gui_input(const InputEvent& e) {
  if (_disabled) {
    if (e.type == InputEventType::mouse_button) accept_event();
    return;
  }
  if (e.type == InputEventType::mouse_button) {
    // Buttons count from 1 and mask bits from 0: button 3 tests bit 2, MASK_RIGHT. An event
    // outside the mask is left unaccepted.
    if (!(_mask & (1u << (e.button - 1)))) return;
    accept_event();
    Weak<Control> self(this);
    if (e.pressed) {
      if (_held) return;
      _held = true;
      _held_button = e.button;
      queue_redraw();
      button_down.emit();
      if (!self) return;
      if (_action == ActionMode::press) _fire(e.button);
      return;
    }
    if (!_held || e.button != _held_button) return;
    _held = false;
    queue_redraw();
    // Taken before button_up is emitted, since a handler may move or destroy the button.
    const bool inside = has_point({e.x, e.y});
    button_up.emit();
    if (!self) return;
    if (_action == ActionMode::release && inside) _fire(e.button);
    return;
  }
  if (e.type == InputEventType::mouse_motion && _held) {
    // is_held depends on the pointer being over the button, so the look can change as it moves off
    // and back.
    queue_redraw();
    return;
  }
  // Keys fire on the way down whatever the action mode; skipping repeats makes a held key fire
  // once.
  if (e.type == InputEventType::key && e.pressed && !e.repeat && has_focus()) {
    if (e.logical == SDLK_RETURN || e.logical == SDLK_KP_ENTER || e.logical == SDLK_SPACE) {
      accept_event();
      _fire(0);
    }
  }
}

void Button::_ui_event(UiEvent what) {
  switch (what) {
    case UiEvent::capture_lost:
      // The press is abandoned, so a release that still arrives does not fire.
      _held = false;
      [[fallthrough]];
    case UiEvent::mouse_entered:
    case UiEvent::mouse_exited:
    case UiEvent::focus_entered:
    case UiEvent::focus_exited:
      queue_redraw();
      break;
    case UiEvent::theme_changed:
      _block.invalidate();
      break;
    default:
      break;
  }
}

}  // namespace engine
