#pragma once
// A mouse click as the window delivers one: the pointer moves to the point, the button goes down
// there and up again, and the queue dispatches the three events.
#include "engine/platform/input.h"

namespace testing_support {

inline void click_through(engine::Input& input, engine::Vec2 p, int button = engine::MOUSE_LEFT) {
  input.push_event(engine::InputEvent::mouse_motion(p.x, p.y));
  engine::InputEvent down = engine::InputEvent::mouse_button_event(button, true, p.x, p.y);
  down.button_mask = 1u << (button - 1);
  input.push_event(down);
  input.push_event(engine::InputEvent::mouse_button_event(button, false, p.x, p.y));
  input.dispatch_pending();
}

}  // namespace testing_support
