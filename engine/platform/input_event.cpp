/*
 * Builds input events and converts between key codes and SDL's key names. Each factory starts from
 * a default InputEvent and sets the fields its type uses, so the others keep the defaults from the
 * struct. Input fills in the rest later: the synthetic flag when code pushes an event, the
 * held-button mask when it is dispatched.
 */
#include "engine/platform/input_event.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace engine {

// `repeat` stays false here; handle_sdl_event sets it afterwards for real keys.
InputEvent InputEvent::key(int physical, int logical, bool pressed, uint16_t modifiers) {
  InputEvent e;
  e.type = InputEventType::key;
  e.device = DEVICE_KEYBOARD;
  e.physical = physical;
  e.logical = logical;
  e.pressed = pressed;
  e.modifiers = modifiers;
  return e;
}

// The device stays 0 unless the caller sets it, as handle_sdl_event does to tell touch-made clicks
// apart.
InputEvent InputEvent::mouse_button_event(int button, bool pressed, float x, float y, bool double_click) {
  InputEvent e;
  e.type = InputEventType::mouse_button;
  e.button = button;
  e.pressed = pressed;
  e.x = x;
  e.y = y;
  e.double_click = double_click;
  return e;
}

InputEvent InputEvent::mouse_motion(float x, float y, float rel_x, float rel_y) {
  InputEvent e;
  e.type = InputEventType::mouse_motion;
  e.x = x;
  e.y = y;
  e.rel_x = rel_x;
  e.rel_y = rel_y;
  return e;
}

InputEvent InputEvent::touch_event(int finger, bool pressed, float x, float y) {
  InputEvent e;
  e.type = InputEventType::touch;
  e.finger = finger;
  e.pressed = pressed;
  e.x = x;
  e.y = y;
  return e;
}

InputEvent InputEvent::touch_drag_event(int finger, float x, float y, float rel_x, float rel_y) {
  InputEvent e;
  e.type = InputEventType::touch_drag;
  e.finger = finger;
  // A finger that drags is still down, which matches what handle_sdl_event reports for finger
  // motion.
  e.pressed = true;
  e.x = x;
  e.y = y;
  e.rel_x = rel_x;
  e.rel_y = rel_y;
  return e;
}

InputEvent InputEvent::mouse_wheel(float dx, float dy, float x, float y) {
  InputEvent e;
  e.type = InputEventType::mouse_wheel;
  e.wheel_x = dx;
  e.wheel_y = dy;
  // The size is the larger of the two distances without its sign: dx 0.5 and dy -2 give 2. The
  // direction stays in wheel_x and wheel_y.
  e.factor = std::max(std::abs(dx), std::abs(dy));
  e.x = x;
  e.y = y;
  return e;
}

InputEvent InputEvent::gamepad_button_event(int device, int button, bool pressed) {
  InputEvent e;
  e.type = InputEventType::gamepad_button;
  e.device = device;
  e.button = button;
  e.pressed = pressed;
  return e;
}

// The value is stored as given, so the caller scales it first, as Gamepads::translate does.
InputEvent InputEvent::gamepad_axis_event(int device, int axis, float value) {
  InputEvent e;
  e.type = InputEventType::gamepad_axis;
  e.device = device;
  e.axis = axis;
  e.axis_value = value;
  return e;
}

InputEvent InputEvent::text_input(std::string text) {
  InputEvent e;
  e.type = InputEventType::text;
  e.device = DEVICE_KEYBOARD;
  e.text = std::move(text);
  return e;
}

std::string InputEvent::key_name() const { return SDL_GetKeyName(SDL_Keycode(logical)); }

std::string InputEvent::physical_key_name() const { return SDL_GetScancodeName(SDL_Scancode(physical)); }

// A single letter maps to its lowercase keycode: "A" gives 97, and key_name turns that back into
// "A".
int InputEvent::keycode_from_name(const std::string& name) {
  SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
  return k == SDLK_UNKNOWN ? 0 : int(k);
}

int InputEvent::scancode_from_name(const std::string& name) {
  SDL_Scancode s = SDL_GetScancodeFromName(name.c_str());
  return s == SDL_SCANCODE_UNKNOWN ? 0 : int(s);
}

}  // namespace engine
