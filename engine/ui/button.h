#pragma once
// A push button: a frame per state ("normal", "hover", "pressed", "disabled"; the "focus" frame is
// drawn over the others while focused), text (a "\n" makes two lines) and an optional icon, with
// text and icon colours per state ("font_color", "font_hover_color", "font_pressed_color",
// "font_disabled_color"; icons "icon_*_color", white when unset). Looks come from the theme kind
// "button" or a variation ("flat_button", "primary_button", "danger_button").
//
// It fires on release over the button (or on press, with ActionMode::press), for the mouse
// buttons in its mask (left only by default; add right for right clicks), and on Enter or Space
// while focused. In toggle mode each firing flips button_pressed(). Disabled buttons take no input
// but still stop the mouse. FocusMode::none gives a button that never takes focus (clicking it
// leaves focus where it was). Owned like any control.
#include "engine/render/texture.h"
#include "engine/ui/control.h"
#include "engine/ui/text_block.h"

#include <memory>
#include <string>

namespace engine {

enum class ActionMode : uint8_t { release, press };
enum class ToggleMode { no, yes };
enum MouseButtonMask : uint32_t { MASK_LEFT = 1u << 0, MASK_MIDDLE = 1u << 1, MASK_RIGHT = 1u << 2 };

class Button : public Control {
 public:
  explicit Button(std::string text = {}, std::string name = {});

  void set_text(std::string text);
  const std::string& text() const { return _text; }
  void set_icon(std::shared_ptr<Texture> icon, Vec2 size = {});
  const std::shared_ptr<Texture>& icon() const { return _icon; }
  // A piece of an atlas page as the icon (a prop of a map's sheet, say), fitted into `size` with
  // its aspect kept and centred there. It replaces a texture icon, as set_icon replaces it.
  void set_icon_region(AtlasRegion region, Vec2 size);
  const AtlasRegion& icon_region() const { return _icon_region; }
  void set_text_align(TextAlign a);
  void set_disabled(bool disabled);
  bool is_disabled() const { return _disabled; }
  void set_toggle_mode(ToggleMode mode) { _toggle = mode == ToggleMode::yes; }
  bool toggle_mode() const { return _toggle; }
  // Toggle state; setting it emits toggled when it changes, never pressed.
  void set_button_pressed(bool pressed);
  bool button_pressed() const { return _on; }
  void set_action_mode(ActionMode mode) { _action = mode; }
  void set_button_mask(uint32_t mask) { _mask = mask; }
  // Which mouse button made the last firing (0 for a key).
  int last_button() const { return _last_button; }
  void set_flat(bool flat) { set_theme_variation(flat ? "flat_button" : ""); }
  void set_font_size(float px) { set_font_size_override("font_size", px); }

  // Held down now with the pointer over it (what "pressed" draws).
  bool is_held() const { return _held && is_hovered(); }
  // The frame name drawn now: "disabled", "pressed", "hover" or "normal".
  std::string_view draw_state() const;

  std::string_view theme_kind() const override { return "button"; }

  Signal<> pressed;
  Signal<int> clicked;  // with the mouse button (0: keyboard)
  Signal<bool> toggled;
  Signal<> button_down;
  Signal<> button_up;

 protected:
  Vec2 _get_minimum_size() const override;
  void _gui_input(const InputEvent& event) override;
  void _ui_event(UiEvent what) override;
  void _draw(DrawList& list) override;
  // Fires the button as a click with `button` would.
  void _fire(int button);
  // The size of what sits inside the frame (text and icon).
  virtual Vec2 _content_size() const;
  // Draws what sits inside the frame into `content` (the frame's inner rectangle).
  virtual void _draw_content(DrawList& list, Rect2 content);
  Color _state_color(std::string_view base) const;
  TextBlock& _text_block() const;

 private:
  std::string _text;
  std::shared_ptr<Texture> _icon;
  AtlasRegion _icon_region;
  Vec2 _icon_size;
  TextAlign _text_align = TextAlign::center;
  bool _disabled = false;
  bool _toggle = false;
  bool _on = false;
  bool _held = false;
  ActionMode _action = ActionMode::release;
  uint32_t _mask = MASK_LEFT;
  int _held_button = 0;
  int _last_button = 0;
  mutable TextBlock _block;
};

}  // namespace engine
