#pragma once
// A toggle with its text: a ticked box, or a sliding switch (CheckLook::toggle_switch), at the
// left of the text. Frames per state come from "check_box" or "switch" ("normal", "hover",
// "pressed", "focus", "hover_pressed", "disabled"; none by default), the mark's colours from
// "box_color", "box_border_color", "check_color" (switch: "track_on_color", "track_off_color",
// "knob_color"). Fires `toggled` with the new state. Owned like any control.
#include "engine/ui/button.h"

namespace engine {

enum class CheckLook : uint8_t { box, toggle_switch };

class CheckBox : public Button {
 public:
  explicit CheckBox(std::string text = {}, CheckLook look = CheckLook::box, std::string name = {});

  CheckLook look() const { return _look; }
  void set_checked(bool on) { set_button_pressed(on); }
  bool is_checked() const { return button_pressed(); }
  // One of the six states: "disabled", "hover_pressed", "pressed", "hover", "focus", "normal".
  std::string_view check_state() const;

  std::string_view theme_kind() const override { return _look == CheckLook::box ? "check_box" : "switch"; }

 protected:
  Vec2 _content_size() const override;
  void _draw(DrawList& list) override;
  void _draw_content(DrawList& list, Rect2 content) override;

 private:
  Vec2 _mark_size() const;
  CheckLook _look;
};

}  // namespace engine
