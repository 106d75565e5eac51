#pragma once
// The game pads that are plugged in, opened as SDL game controllers on hot-plug and closed
// when unplugged. Buttons and axes follow SDL's game-controller order and are positional.
// Owned by Input; main thread only.

#include "engine/platform/input_event.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace engine {

class Gamepads {
 public:
  // The order of SDL's game-controller buttons and axes (values of the `button` and `axis` fields).
  enum Button : int {
    BUTTON_SOUTH,
    BUTTON_EAST,
    BUTTON_WEST,
    BUTTON_NORTH,
    BUTTON_BACK,
    BUTTON_GUIDE,
    BUTTON_START,
    BUTTON_LEFT_STICK,
    BUTTON_RIGHT_STICK,
    BUTTON_LEFT_SHOULDER,
    BUTTON_RIGHT_SHOULDER,
    BUTTON_DPAD_UP,
    BUTTON_DPAD_DOWN,
    BUTTON_DPAD_LEFT,
    BUTTON_DPAD_RIGHT,
  };
  enum Axis : int {
    AXIS_LEFT_X,
    AXIS_LEFT_Y,
    AXIS_RIGHT_X,
    AXIS_RIGHT_Y,
    AXIS_TRIGGER_LEFT,
    AXIS_TRIGGER_RIGHT
  };

  Gamepads() = default;
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Opens every pad already plugged in (SDL reports those as added events too; opening twice
  // is harmless).
  void open_all();
  // Closes every pad; App calls it before SDL shuts its controller system down.
  void close_all();
  // Turns an SDL controller event into an input event; nothing for other events.
  std::optional<InputEvent> translate(const SDL_Event& event);

  std::vector<int> devices() const;
  // The pad's name, or empty for an unknown device.
  std::string name(int device) const;
  bool button_pressed(int device, int button) const;
  float axis(int device, int axis) const;

  static std::string button_name(int button);
  static std::string axis_name(int axis);

 private:
  std::optional<InputEvent> open(int joystick_index);
  std::optional<InputEvent> close(int device);

  std::map<int, _SDL_GameController*> _pads;  // by SDL instance id
};

}  // namespace engine
