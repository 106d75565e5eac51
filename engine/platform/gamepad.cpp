/*
 * Keeps a map of open SDL controllers and turns controller events into input events. Hot-plug
 * events reach open and close through translate, and those two keep _pads in step with what SDL
 * reports. Button and axis events pass through without a look at the map, while the polling
 * queries find the handle there and ask SDL for its current state.
 */
#include "engine/platform/gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace engine {

namespace {

// A raw axis runs from -32768 to 32767, so each sign has its own divisor and both ends land
// exactly on -1 and 1; a stick at -16384 gives -0.5. Triggers rest at 0, and a negative reading is
// clamped to 0.
float axis_value(int axis, Sint16 raw) {
  if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
    return std::clamp(float(raw) / 32767.0f, 0.0f, 1.0f);
  }
  return std::clamp(float(raw) / (raw < 0 ? 32768.0f : 32767.0f), -1.0f, 1.0f);
}

}  // namespace

Gamepads::~Gamepads() { close_all(); }

void Gamepads::close_all() {
  for (auto& [id, pad] : _pads) SDL_GameControllerClose(pad);
  // Emptying the map lets the destructor run after an explicit close_all without closing a handle
  // twice.
  _pads.clear();
}

void Gamepads::open_all() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // The event that open returns is dropped, so these pads show up in devices() without a
    // gamepad_device event.
    if (SDL_IsGameController(i)) open(i);
  }
}

std::optional<InputEvent> Gamepads::open(int index) {
  // The device index can shift as pads come and go; the instance id stays with a pad while it is
  // connected, so it is the map key.
  int id = SDL_JoystickGetDeviceInstanceID(index);
  if (id < 0 || _pads.count(id)) return std::nullopt;
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) return std::nullopt;
  _pads[id] = pad;
  InputEvent e;
  e.type = InputEventType::gamepad_device;
  e.device = id;
  e.connected = true;
  const char* n = SDL_GameControllerName(pad);
  e.device_name = n ? n : "";
  return e;
}

std::optional<InputEvent> Gamepads::close(int device) {
  auto it = _pads.find(device);
  if (it == _pads.end()) return std::nullopt;
  InputEvent e;
  e.type = InputEventType::gamepad_device;
  e.device = device;
  e.connected = false;
  // The name belongs to SDL's controller, so it is copied before the handle is closed.
  const char* n = SDL_GameControllerName(it->second);
  e.device_name = n ? n : "";
  SDL_GameControllerClose(it->second);
  _pads.erase(it);
  return e;
}

std::optional<InputEvent> Gamepads::translate(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // For an added pad `which` is a device index, for a removed one it is the instance id.
      return open(ev.cdevice.which);
    case SDL_CONTROLLERDEVICEREMOVED:
      return close(ev.cdevice.which);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (ev.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return std::nullopt;
      return InputEvent::gamepad_button_event(ev.cbutton.which, ev.cbutton.button,
                                              ev.type == SDL_CONTROLLERBUTTONDOWN);
    case SDL_CONTROLLERAXISMOTION:
      if (ev.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return std::nullopt;
      return InputEvent::gamepad_axis_event(ev.caxis.which, ev.caxis.axis,
                                            axis_value(ev.caxis.axis, ev.caxis.value));
    default:
      return std::nullopt;
  }
}

std::vector<int> Gamepads::devices() const {
  std::vector<int> out;
  for (const auto& [id, pad] : _pads) out.push_back(id);
  return out;
}

std::string Gamepads::name(int device) const {
  auto it = _pads.find(device);
  if (it == _pads.end()) return {};
  const char* n = SDL_GameControllerName(it->second);
  return n ? n : "";
}

bool Gamepads::button_pressed(int device, int button) const {
  auto it = _pads.find(device);
  if (it == _pads.end() || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return false;
  return SDL_GameControllerGetButton(it->second, SDL_GameControllerButton(button)) != 0;
}

float Gamepads::axis(int device, int axis) const {
  auto it = _pads.find(device);
  if (it == _pads.end() || axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX) return 0.0f;
  return axis_value(axis, SDL_GameControllerGetAxis(it->second, SDL_GameControllerAxis(axis)));
}

std::string Gamepads::button_name(int button) {
  const char* n = SDL_GameControllerGetStringForButton(SDL_GameControllerButton(button));
  return n ? n : "";
}

std::string Gamepads::axis_name(int axis) {
  const char* n = SDL_GameControllerGetStringForAxis(SDL_GameControllerAxis(axis));
  return n ? n : "";
}

}  // namespace engine
