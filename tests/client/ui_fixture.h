#pragma once
// A scene tree on a hand-stepped clock with its own Settings (in a temporary user folder) and UI,
// and real input events pushed through an Input queue: the interface stage goes to the UI roots,
// the unhandled stage to UI's Escape handling, as in the running client.
#include "client/settings.h"
#include "client/ui/game_window.h"
#include "client/ui/ui.h"
#include "tests/client/input_click.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/input.h"
#include "engine/platform/user_dir.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_root.h"

#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nadrel::test {

class UiFixture : public ::testing::Test {
 protected:
  UiFixture() {
    engine::set_user_data_dir(dir.path());
    engine::env_override("NADREL_MOBILE", std::nullopt);
    tree = std::make_unique<engine::SceneTree>(clock);
    settings = tree->root()->make_child<Settings>();
    ui = tree->root()->make_child<UI>();
    ui->set_screen({1280, 720});
    engine::UiRoot::install(input);
    ui->install(input);
    input.add_unhandled_handler([this](const engine::InputEvent&) {
      reached_unhandled = true;
      return engine::Consumed::no;
    });
    step();
  }
  ~UiFixture() override {
    tree.reset();
    engine::env_clear_override("NADREL_MOBILE");
    engine::set_user_data_dir({});
  }

  void step(double s = 1.0 / 60.0) {
    clock.advance_s(s);
    tree->step();
  }
  void run(double seconds, double frame_s = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += frame_s) step(frame_s);
  }

  engine::Consumed push(engine::InputEvent e) {
    // The dispatch does not say who took an event: watch the unhandled stage instead.
    reached_unhandled = false;
    input.push_event(std::move(e));
    input.dispatch_pending();
    return reached_unhandled ? engine::Consumed::no : engine::Consumed::yes;
  }
  void key(int keycode, bool repeat = false) {
    const int sc = int(SDL_GetScancodeFromKey(keycode));
    engine::InputEvent down = engine::InputEvent::key(sc, keycode, true);
    down.repeat = repeat;
    input.push_event(down);
    input.push_event(engine::InputEvent::key(sc, keycode, false));
    input.dispatch_pending();
  }
  void click(engine::Vec2 p, int button = engine::MOUSE_LEFT) {
    testing_support::click_through(input, p, button);
  }
  // The pointer moved to `p` and a button pressed or let go there (`dbl`: as a second click), then
  // a frame.
  void mouse(engine::Vec2 p, bool down, bool dbl = false, int button = engine::MOUSE_LEFT) {
    engine::InputEvent e = engine::InputEvent::mouse_button_event(button, down, p.x, p.y, dbl);
    e.button_mask = down ? 1u << (button - 1) : 0;
    push(engine::InputEvent::mouse_motion(p.x, p.y));
    push(e);
    step();
  }
  // The left button pressed on one control's middle, moved to another's over eight frames and let
  // go there.
  void drag(engine::Control* from, engine::Control* to) {
    const engine::Vec2 a = mid(from), b = mid(to);
    mouse(a, true);
    for (int i = 1; i <= 8; ++i) {
      const float t = float(i) / 8.0f;
      engine::InputEvent m = engine::InputEvent::mouse_motion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
      m.button_mask = 1;
      push(m);
      step();
    }
    mouse(b, false);
  }
  static engine::Vec2 mid(const engine::Control* c) {
    engine::Rect2 r = c->get_root_rect();
    return r.position + r.size * 0.5f;
  }
  // A window built the way window classes build theirs.
  std::unique_ptr<GameWindow> window(const std::string& title, float width = 480, float height = 0) {
    auto w = std::make_unique<GameWindow>();
    w->build(title, width, height);
    return w;
  }
  // The first descendant button showing `text`.
  static engine::Button* button_named(engine::Node* under, const std::string& text) {
    for (auto& c : under->children()) {
      if (auto* b = dynamic_cast<engine::Button*>(c.get()); b && b->text() == text) return b;
      if (auto* b = button_named(c.get(), text)) return b;
    }
    return nullptr;
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  engine::Input input;
  Settings* settings = nullptr;
  UI* ui = nullptr;
  bool reached_unhandled = false;
};

}  // namespace nadrel::test
