#pragma once
// A scene tree on a hand-stepped clock with one UiRoot of a fixed size, and helpers that push real
// input events through the root the way the interface stage of dispatch would.
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/ui/ui_root.h"

#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

namespace engine::test {

class UiTest : public ::testing::Test {
 protected:
  UiTest() : tree(clock) {
    root = tree.root()->make_child<UiRoot>();
    root->set_viewport_size({800, 600});
  }

  void step(double s = 1.0 / 60.0) {
    clock.advance_s(s);
    tree.step();
  }

  Consumed move(float x, float y, uint32_t mask = 0) {
    InputEvent e = InputEvent::mouse_motion(x, y, x - _last.x, y - _last.y);
    e.button_mask = mask;
    _last = {x, y};
    return root->handle_input(e);
  }
  Consumed press(float x, float y, int button = MOUSE_LEFT, bool double_click = false) {
    move(x, y, _mask);
    _mask |= 1u << (button - 1);
    InputEvent e = InputEvent::mouse_button_event(button, true, x, y, double_click);
    e.button_mask = _mask;
    return root->handle_input(e);
  }
  Consumed release(float x, float y, int button = MOUSE_LEFT) {
    move(x, y, _mask);
    _mask &= ~(1u << (button - 1));
    InputEvent e = InputEvent::mouse_button_event(button, false, x, y);
    e.button_mask = _mask;
    return root->handle_input(e);
  }
  Consumed click(float x, float y, int button = MOUSE_LEFT) {
    press(x, y, button);
    return release(x, y, button);
  }
  // Moves with the left button held, in a few steps as a hand would.
  void drag_to(float x, float y) {
    Vec2 from = _last;
    for (int i = 1; i <= 4; ++i) {
      float t = float(i) / 4.0f;
      move(from.x + (x - from.x) * t, from.y + (y - from.y) * t, _mask);
    }
  }
  Consumed wheel(float x, float y, float dy) {
    move(x, y, _mask);
    return root->handle_input(InputEvent::mouse_wheel(0, dy, x, y));
  }
  Consumed key(int keycode, uint16_t mods = MOD_NONE) {
    int scancode = int(SDL_GetScancodeFromKey(keycode));
    Consumed c = root->handle_input(InputEvent::key(scancode, keycode, true, mods));
    root->handle_input(InputEvent::key(scancode, keycode, false, mods));
    return c;
  }
  Consumed type(const std::string& text) { return root->handle_input(InputEvent::text_input(text)); }

  ManualClock clock;
  SceneTree tree;
  UiRoot* root = nullptr;

 private:
  Vec2 _last;
  uint32_t _mask = 0;
};

}  // namespace engine::test
