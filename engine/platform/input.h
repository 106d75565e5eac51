#pragma once
// The input queue and its dispatch. Events from SDL and synthetic ones pushed by code go into
// one queue and take the same path out of it: the held-key, mouse and pad state is updated
// as each event is dispatched, then the event goes through three stages: hooks that run
// before the interface (any may consume it), the interface, and the handlers of unhandled
// input (in order, until one consumes it). Owned by App; main thread only.

#include "engine/platform/gamepad.h"
#include "engine/platform/input_event.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

union SDL_Event;

namespace engine {

class Window;

enum class Consumed { no, yes };

class Input {
 public:
  using Handler = std::function<Consumed(const InputEvent&)>;
  using HandlerId = uint64_t;

  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The window that touch coordinates and pointer warping refer to.
  void attach_window(Window* window) { _window = window; }

  // Queues an SDL event that is input; false for anything else.
  bool handle_sdl_event(const SDL_Event& event);
  // Queues an event made by code; it is marked synthetic and dispatched like any other.
  void push_event(InputEvent event);
  size_t pending() const { return _queue.size(); }
  // Dispatches every queued event, including ones queued by handlers meanwhile.
  void dispatch_pending();

  HandlerId add_pre_hook(Handler handler);
  void set_interface_handler(Handler handler) { _interface = std::move(handler); }
  HandlerId add_unhandled_handler(Handler handler);
  void remove_handler(HandlerId id);

  bool is_physical_key_pressed(int scancode) const { return _keys_down.count(scancode) != 0; }
  bool is_key_pressed(int keycode) const { return _logical_down.count(keycode) != 0; }
  uint16_t modifiers() const { return _modifiers; }
  uint32_t mouse_button_mask() const { return _mouse_mask; }
  float mouse_x() const { return _mouse_x; }
  float mouse_y() const { return _mouse_y; }
  // Forgets held keys and buttons (when the window loses focus their releases never come).
  void release_all();

  // Moves the pointer and queues the motion, so the interface sees it like a real move.
  void warp_pointer(float x, float y);
  void start_text_input();
  void stop_text_input();

  Gamepads& gamepads() { return _gamepads; }

 private:
  struct Entry {
    HandlerId id;
    std::shared_ptr<Handler> fn;
  };
  void update_state(const InputEvent& e);
  Consumed run(std::vector<Entry>& list, const InputEvent& e);

  Window* _window = nullptr;
  std::deque<InputEvent> _queue;
  std::vector<Entry> _pre;
  std::vector<Entry> _unhandled;
  Handler _interface;
  HandlerId _next_id = 1;
  std::set<int> _keys_down;
  std::set<int> _logical_down;
  uint16_t _modifiers = MOD_NONE;
  uint32_t _mouse_mask = 0;
  float _mouse_x = 0.0f;
  float _mouse_y = 0.0f;
  Gamepads _gamepads;
};

}  // namespace engine
