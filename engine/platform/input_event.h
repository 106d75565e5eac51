#pragma once
// One input event, real or synthetic: keys, mouse buttons, motion and wheel, touch, game-pad
// buttons, axes and hot-plug, and text. One flat value type whose `type` says which fields
// mean something. Key codes are SDL's: `physical` is the scancode (the key's place on the
// keyboard), `logical` the keycode (what the layout prints on it). Game-pad buttons and axes
// are numbered in SDL's game-controller order and are positional (the south button is 0
// whatever its label says).

#include <cstdint>
#include <string>

namespace engine {

enum class InputEventType : uint8_t {
  key,
  mouse_button,
  mouse_motion,
  mouse_wheel,
  touch,
  touch_drag,
  gamepad_button,
  gamepad_axis,
  gamepad_device,
  text,
};

// Bit mask of held modifier keys (either side).
enum KeyModifier : uint16_t {
  MOD_NONE = 0,
  MOD_SHIFT = 1 << 0,
  MOD_CTRL = 1 << 1,
  MOD_ALT = 1 << 2,
  MOD_META = 1 << 3,
};

// Mouse buttons as SDL numbers them; the mask has bit (button - 1) set per held button.
enum MouseButton : int {
  MOUSE_LEFT = 1,
  MOUSE_MIDDLE = 2,
  MOUSE_RIGHT = 3,
  MOUSE_X1 = 4,
  MOUSE_X2 = 5,
};

// The device id of events that have no device of their own (the keyboard, text input).
constexpr int DEVICE_KEYBOARD = 0;
// Mouse events that the system made from touches carry this id.
constexpr int DEVICE_TOUCH_MOUSE = -1;

struct InputEvent {
  InputEventType type = InputEventType::key;
  int device = 0;
  bool synthetic = false;

  // key, mouse_button, touch, gamepad_button
  bool pressed = false;
  bool repeat = false;  // key held down long enough to repeat
  int physical = 0;     // key: scancode
  int logical = 0;      // key: keycode
  uint16_t modifiers = MOD_NONE;

  // mouse_button, mouse_motion, mouse_wheel, touch, touch_drag: window pixels
  float x = 0.0f;
  float y = 0.0f;
  float rel_x = 0.0f;  // mouse_motion, touch_drag
  float rel_y = 0.0f;
  int button = 0;            // mouse_button: MouseButton; gamepad_button: SDL order
  uint32_t button_mask = 0;  // held mouse buttons after this event
  bool double_click = false;

  // mouse_wheel: steps (fractions on smooth wheels) and their size
  float wheel_x = 0.0f;
  float wheel_y = 0.0f;
  float factor = 1.0f;

  int finger = 0;  // touch, touch_drag

  // gamepad_axis: SDL order; sticks -1..1, triggers 0..1
  int axis = 0;
  float axis_value = 0.0f;
  // gamepad_device: plugged in (true) or out (false), with the pad's name
  bool connected = false;
  std::string device_name;

  std::string text;  // text: UTF-8 typed text

  static InputEvent key(int physical, int logical, bool pressed, uint16_t modifiers = MOD_NONE);
  static InputEvent mouse_button_event(int button, bool pressed, float x, float y, bool double_click = false);
  static InputEvent mouse_motion(float x, float y, float rel_x = 0.0f, float rel_y = 0.0f);
  static InputEvent mouse_wheel(float dx, float dy, float x, float y);
  // A finger put down (pressed) or lifted at a window point, and a finger moved to one.
  static InputEvent touch_event(int finger, bool pressed, float x, float y);
  static InputEvent touch_drag_event(int finger, float x, float y, float rel_x, float rel_y);
  static InputEvent gamepad_button_event(int device, int button, bool pressed);
  static InputEvent gamepad_axis_event(int device, int axis, float value);
  static InputEvent text_input(std::string text);

  // SDL's names: "Return", "A", "Left Shift" (logical) or the scancode's name (physical).
  std::string key_name() const;
  std::string physical_key_name() const;
  // The reverse lookups for saved bindings; 0 for a name SDL does not know.
  static int keycode_from_name(const std::string& name);
  static int scancode_from_name(const std::string& name);
};

}  // namespace engine
