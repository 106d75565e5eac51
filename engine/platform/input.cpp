/*
 * Converts SDL events to input events, queues them, and hands them to handlers in order. Queueing
 * does not touch the key and mouse state: dispatch_pending applies each event through update_state
 * just before its handlers run, so the state queries lag behind whatever is still queued. Pads
 * differ, since a hot-plug event opens or closes the controller as soon as handle_sdl_event sees
 * it.
 */
#include "engine/platform/input.h"

#include "engine/platform/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// SDL's masks cover the left and right key together, so either side sets the bit; lock keys such
// as Caps Lock are left out.
uint16_t translate_mods(Uint16 m) {
  uint16_t out = MOD_NONE;
  if (m & KMOD_SHIFT) out |= MOD_SHIFT;
  if (m & KMOD_CTRL) out |= MOD_CTRL;
  if (m & KMOD_ALT) out |= MOD_ALT;
  if (m & KMOD_GUI) out |= MOD_META;
  return out;
}

uint16_t mod_of_key(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return MOD_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return MOD_CTRL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return MOD_ALT;
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
      return MOD_META;
    default:
      return MOD_NONE;
  }
}

int mouse_device(Uint32 which) { return which == SDL_TOUCH_MOUSEID ? DEVICE_TOUCH_MOUSE : int(which); }

}  // namespace

bool Input::handle_sdl_event(const SDL_Event& ev) {
  InputEvent e;
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      e = InputEvent::key(ev.key.keysym.scancode, ev.key.keysym.sym, ev.type == SDL_KEYDOWN,
                          translate_mods(ev.key.keysym.mod));
      e.repeat = ev.key.repeat != 0;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // SDL reports the click count on the release too, so the press is tested as well to flag a
      // double click once. A third quick click also counts as double.
      e = InputEvent::mouse_button_event(ev.button.button, ev.type == SDL_MOUSEBUTTONDOWN, float(ev.button.x),
                                         float(ev.button.y),
                                         ev.type == SDL_MOUSEBUTTONDOWN && ev.button.clicks >= 2);
      e.device = mouse_device(ev.button.which);
      break;
    case SDL_MOUSEMOTION:
      e = InputEvent::mouse_motion(float(ev.motion.x), float(ev.motion.y), float(ev.motion.xrel),
                                   float(ev.motion.yrel));
      e.device = mouse_device(ev.motion.which);
      break;
    case SDL_MOUSEWHEEL: {
      // A flipped wheel reports its steps with the opposite sign; a preciseY of -1 becomes 1 here,
      // so handlers see one convention.
      float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      e = InputEvent::mouse_wheel(ev.wheel.preciseX * flip, ev.wheel.preciseY * flip, float(ev.wheel.mouseX),
                                  float(ev.wheel.mouseY));
      e.device = mouse_device(ev.wheel.which);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      // SDL gives finger positions as fractions of the window: 0.5 in a window 1280 wide becomes x
      // = 640. With no window attached the fractions pass through unscaled.
      float w = _window ? float(_window->width()) : 1.0f, h = _window ? float(_window->height()) : 1.0f;
      e.type = ev.type == SDL_FINGERMOTION ? InputEventType::touch_drag : InputEventType::touch;
      e.device = int(ev.tfinger.touchId);
      e.finger = int(ev.tfinger.fingerId);
      e.pressed = ev.type != SDL_FINGERUP;
      e.x = ev.tfinger.x * w;
      e.y = ev.tfinger.y * h;
      e.rel_x = ev.tfinger.dx * w;
      e.rel_y = ev.tfinger.dy * h;
      break;
    }
    case SDL_TEXTINPUT:
      e = InputEvent::text_input(ev.text.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION: {
      std::optional<InputEvent> pad = _gamepads.translate(ev);
      // The event was input, so the answer is true although nothing is queued, as for a pad that
      // is already open.
      if (!pad) return true;
      e = std::move(*pad);
      break;
    }
    default:
      return false;
  }
  _queue.push_back(std::move(e));
  return true;
}

void Input::push_event(InputEvent event) {
  event.synthetic = true;
  _queue.push_back(std::move(event));
}

void Input::update_state(const InputEvent& e) {
  switch (e.type) {
    case InputEventType::key: {
      // A key that is no modifier gives MOD_NONE, which leaves _modifiers unchanged in both
      // branches below.
      uint16_t mod = mod_of_key(e.physical);
      if (e.pressed) {
        _keys_down.insert(e.physical);
        _logical_down.insert(e.logical);
        _modifiers |= mod;
      } else {
        _keys_down.erase(e.physical);
        _logical_down.erase(e.logical);
        _modifiers &= uint16_t(~mod);
      }
      break;
    }
    case InputEventType::mouse_button: {
      // Button 3 gives 1 << 2 = 4. A number outside 1 to 32 gives an empty bit, since shifting by
      // such an amount would be undefined.
      uint32_t bit = e.button >= 1 && e.button <= 32 ? 1u << (e.button - 1) : 0u;
      if (e.pressed)
        _mouse_mask |= bit;
      else
        _mouse_mask &= ~bit;
      _mouse_x = e.x;
      _mouse_y = e.y;
      break;
    }
    case InputEventType::mouse_motion:
    case InputEventType::mouse_wheel:
      _mouse_x = e.x;
      _mouse_y = e.y;
      break;
    default:
      break;
  }
}

// Removal is checked by id in the live list before each call, and handlers added meanwhile first
// run on the next event. The copied entries share ownership of the function, so a handler that
// removes itself stays alive until its call returns.
Consumed Input::run(std::vector<Entry>& list, const InputEvent& e) {
  // A handler may add or remove handlers: walk a copy, skipping the ones removed meanwhile.
  std::vector<Entry> snapshot = list;
  for (const Entry& entry : snapshot) {
    bool still_there =
        std::any_of(list.begin(), list.end(), [&](const Entry& x) { return x.id == entry.id; });
    if (!still_there) continue;
    if ((*entry.fn)(e) == Consumed::yes) return Consumed::yes;
  }
  return Consumed::no;
}

void Input::dispatch_pending() {
  while (!_queue.empty()) {
    // The event leaves the queue before any handler runs, so handlers are free to push more.
    InputEvent e = std::move(_queue.front());
    _queue.pop_front();
    update_state(e);
    // The button mask tells what is held after this event.
    if (e.type == InputEventType::mouse_button || e.type == InputEventType::mouse_motion)
      e.button_mask = _mouse_mask;
    // A pushed key with no modifiers takes the tracked ones: after a pushed Shift press, a pushed
    // A arrives with MOD_SHIFT. Real keys keep what SDL reported.
    if (e.type == InputEventType::key && e.modifiers == MOD_NONE && e.synthetic) e.modifiers = _modifiers;
    if (run(_pre, e) == Consumed::yes) continue;
    // No interface handler may be set, and calling an empty std::function would throw.
    if (_interface && _interface(e) == Consumed::yes) continue;
    run(_unhandled, e);
  }
}

// Both lists draw ids from one counter, so remove_handler can search both with a single id. An
// unknown id removes nothing.
Input::HandlerId Input::add_pre_hook(Handler handler) {
  HandlerId id = _next_id++;
  _pre.push_back({id, std::make_shared<Handler>(std::move(handler))});
  return id;
}

Input::HandlerId Input::add_unhandled_handler(Handler handler) {
  HandlerId id = _next_id++;
  _unhandled.push_back({id, std::make_shared<Handler>(std::move(handler))});
  return id;
}

void Input::remove_handler(HandlerId id) {
  auto drop = [id](std::vector<Entry>& v) {
    v.erase(std::remove_if(v.begin(), v.end(), [id](const Entry& e) { return e.id == id; }), v.end());
  };
  drop(_pre);
  drop(_unhandled);
}

// No release events are queued, so handlers are not told. The pointer position and the events
// still waiting in the queue stay as they are.
void Input::release_all() {
  _keys_down.clear();
  _logical_down.clear();
  _modifiers = MOD_NONE;
  _mouse_mask = 0;
}

void Input::warp_pointer(float x, float y) {
  if (_window) SDL_WarpMouseInWindow(_window->sdl_window(), int(std::lround(x)), int(std::lround(y)));
  // The motion is measured from the last dispatched position: from (100, 50) to (130, 40) it is
  // (30, -10). The event keeps fractions, while SDL gets whole pixels.
  float dx = x - _mouse_x, dy = y - _mouse_y;
  push_event(InputEvent::mouse_motion(x, y, dx, dy));
}

void Input::start_text_input() { SDL_StartTextInput(); }

void Input::stop_text_input() { SDL_StopTextInput(); }

}  // namespace engine
