#pragma once
// TouchControls lets a touch screen play the world: a virtual joystick at the bottom left moves
// the hero, and six round buttons at the bottom right attack, use the right-button action,
// interact, drink health and mana potions and toggle sprinting. Attacks aim themselves at the
// nearest monster. Touches reach the controls before the rest of the interface: a finger that
// lands on the joystick or a button is theirs (and so are the mouse events the system makes
// from it), any other goes on to the world and the windows. The controls hide while a game pad
// is in use; hiding lets go of every finger and ends touch sprinting.
//
// Lifetime: the HUD's child for the whole run; `world` is set before it joins the tree. The HUD
// lays it out again on every change of the interface scale. It hooks the input queue of UI while
// it is in the tree. Main thread only.
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class Button;
}  // namespace engine

namespace nadrel {

class WorldScreen;

class TouchControls : public engine::Control {
 public:
  static constexpr float AIM_RANGE = 420.0f;
  static constexpr float JOY_R = 74.0f;
  static constexpr float KNOB_R = 32.0f;
  // The width of the button cluster from the right edge; the HUD keeps its bottom column out of it.
  static constexpr float CLUSTER_W = 420.0f;
  static constexpr float DEAD_ZONE = 0.18f;
  static constexpr float JOY_GRAB_PX = 30.0f;   // the joystick takes fingers this far around it
  static constexpr float AHEAD_PX = 150.0f;     // where an attack goes without a monster in reach

  struct ButtonLayout {
    std::string_view id, glyph;
    float diameter;
    std::string_view colour;  // "" for the accent colour
    engine::Vec2 from_corner; // its centre, left and up from the bottom-right corner
  };
  // The buttons in touch order.
  static const std::array<ButtonLayout, 6> BUTTONS;

  TouchControls();
  ~TouchControls() override;
  // Whether touch controls are wanted: on phones and tablets, or with NADREL_TOUCH set.
  static bool wanted();

  WorldScreen* world = nullptr;

  // Places the joystick and the buttons for the size and the interface factor.
  void _layout();
  // A touch in window coordinates; yes when the controls took it.
  engine::Consumed touch(const engine::InputEvent& e);
  // Sets the stick from a point in the controls' coordinates.
  void _joy_at(engine::Vec2 p);
  // Where an attack goes now: the nearest live monster in reach, else ahead of the hero.
  std::optional<engine::Vec2> _aim() const;
  void press(const std::string& id);

  // Read by the automation driver: the joystick's centre, the buttons by id and the fingers
  // resting on buttons.
  int _joy_finger = -1;
  engine::Vec2 _joy_home;
  std::map<int, std::string> _held;
  std::map<std::string, engine::Button*> _buttons;
  bool sprint_on = false;
  engine::Control* _joy = nullptr;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;

 private:
  float _k() const;
  engine::Rect2 _joy_rect() const;  // in the controls' coordinates, scaled
  // The button under a point of the controls, in touch order; "" for none.
  std::string _button_at(engine::Vec2 p) const;
  bool _on_controls(engine::Vec2 p) const;
  void _release();
  void _style_sprint();
  void _move(engine::Vec2 v);
  engine::Color _colour_of(const ButtonLayout& b) const;

  engine::Input* _input = nullptr;
  engine::Input::HandlerId _hook = 0;
  // The system's mouse events made from a touch that landed on the controls are theirs too,
  // from that press to its release.
  bool _touch_mouse = false;
};

}  // namespace nadrel
