/*
 * Polls the pad once per frame in step() and turns changes in button state into lists of pressed
 * and released codes. These lists then go down one of two paths: _menu_step moves a pointer and
 * injects clicks, wheel turns and keys, while _world_step looks up the action bound to each
 * pressed code and offers it to the world screen, then to the shell. The input hook runs
 * separately: it swallows raw pad events and notes which kind of device was used last. Injected
 * events carry the SYNTH id, so that the hook doesn't mistake them for a real mouse or keyboard.
 */
#include "client/pad_input.h"

#include "client/pad.h"
#include "client/ui/chat_dock.h"
#include "client/ui/ui.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace nadrel {

PadInput::PadInput() : engine::Node("PadInput") {}

PadInput::~PadInput() { install(nullptr); }

void PadInput::install(engine::Input* input) {
  // The old handler goes first, so installing again never leaves two hooks. The new one holds a
  // weak reference and lets events through once this node is gone.
  if (_input && _hook) _input->remove_handler(_hook);
  _hook = 0;
  _input = input;
  if (!_input) return;
  _hook = _input->add_pre_hook([w = engine::Weak<PadInput>(this)](const engine::InputEvent& e) {
    PadInput* self = w.get();
    return self ? self->hook(e) : engine::Consumed::no;
  });
}

void PadInput::_enter_tree() {
  set_process_mode(engine::ProcessMode::ALWAYS);
  set_process(true);
}

void PadInput::_exit_tree() { _release_all(); }

void PadInput::_process(double delta_s) { step(delta_s); }

std::string PadInput::code_list(const std::vector<int>& codes) {
  return "[" + fmt::format("{}", fmt::join(codes, ", ")) + "]";
}

engine::Consumed PadInput::hook(const engine::InputEvent& e) {
  using T = engine::InputEventType;
  switch (e.type) {
    case T::gamepad_button:
      Pad::set_using(true);
      return engine::Consumed::yes;
    case T::gamepad_axis:
      // The 0.5 threshold keeps a resting or slightly drifting stick from taking over from the
      // mouse. The event is consumed either way, since step() reads the pad by polling.
      if (std::abs(e.axis_value) > 0.5f) Pad::set_using(true);
      return engine::Consumed::yes;
    case T::touch:
      if (e.pressed) Pad::set_using(false);
      return engine::Consumed::no;
    case T::key:
    case T::mouse_button:
      if (e.pressed && e.device != SYNTH) Pad::set_using(false);
      return engine::Consumed::no;
    default:
      return engine::Consumed::no;
  }
}

bool PadInput::_build_mode() const {
  // Any missing link (shell, world, plot) or a hidden world counts as not building.
  Main* m = main.get();
  WorldScreen* w = m ? m->world : nullptr;
  return w && w->visible() && w->plot && w->plot->building;
}

bool PadInput::menu_mode() const {
  Main* m = main.get();
  if (!m || !m->page_shown()) return true;
  if (m->story_scene()) return true;
  if (UI* ui = UI::inst(); ui && ui->any_open()) return true;
  if (m->chat && m->chat->typing()) return true;
  if (free_cursor) return true;
  WorldScreen* w = m->world;
  if (!w || !w->visible() || !w->active() || w->paused) return true;
  if (w->hud && w->hud->blocking()) return true;
  return _build_mode();
}

void PadInput::step(double delta_s) {
  // A pad unplugged in mid-click can't report its release, so the held mouse buttons are let go
  // here and the history is cleared for the next connection.
  if (!Pad::connected()) {
    _release_all();
    _was.fill(false);
    return;
  }
  std::vector<int> pressed, released;
  const auto& codes = Pad::all_codes();
  // _was is indexed by position in Pad::all_codes(), so that list must not outgrow the array's 23
  // slots. It is updated before the capture branch, so a button caught there doesn't count as
  // newly pressed on the next frame.
  for (size_t i = 0; i < codes.size(); ++i) {
    const bool now = Pad::down(codes[i]);
    if (now && !_was[i]) pressed.push_back(codes[i]);
    if (!now && _was[i]) released.push_back(codes[i]);
    _was[i] = now;
  }
  if (!pressed.empty()) Pad::set_using(true);
  if (Pad::capturing()) {
    if (!pressed.empty()) Pad::deliver_capture(pressed.front());
    return;
  }
  const bool menu = menu_mode();
  if (!pressed.empty() && engine::env_has("NADREL_AUTOTEST")) {
    const UI* ui = UI::inst();
    const double t = get_tree() ? get_tree()->time_s() : 0.0;
    std::cout << "[pad] pressed " << code_list(pressed) << " menu " << (menu ? "true" : "false") << " windows "
              << (ui && ui->any_open() ? "true" : "false") << " t=" << fmt::format("{:.2f}", t) << std::endl;
  }
  if (menu) {
    _menu_step(delta_s, pressed, released);
    return;
  }
  // A click begun in a menu may have closed that menu. Its button must come up before world
  // control starts.
  _release_all();
  _world_step(pressed);
}

void PadInput::_world_step(const std::vector<int>& pressed) {
  for (int code : pressed) {
    std::string_view id;
    for (const PadAction& a : Pad::ACTIONS) {
      // The first entry in Pad::ACTIONS bound to this code wins. A code with no action leaves id
      // empty and is skipped below.
      if (Pad::code(a.id) == code) {
        id = a.id;
        break;
      }
    }
    if (id.empty() || id == "attack" || id == "skill" || id == "sprint") continue;
    if (id == "cursor") {
      free_cursor = true;
      Pad::set_using(true);
      continue;
    }
    Main* m = main.get();
    if (!m) continue;
    const std::string action(id);
    if (m->world && m->world->pad_action(action)) continue;
    // The shell is looked up again because pad_action may have run code that destroyed it.
    if (Main* again = main.get()) again->key_action(action);
  }
}

engine::Vec2 PadInput::_pointer() const {
  // After a stick move in this step the input may still report the old position, so a click in the
  // same frame uses _at.
  if (_moved) return _at;
  return _input ? engine::Vec2{_input->mouse_x(), _input->mouse_y()} : engine::Vec2{0, 0};
}

void PadInput::_menu_step(double delta_s, const std::vector<int>& pressed, const std::vector<int>& released) {
  _moved = false;
  const bool build = _build_mode();
  const engine::Vec2 v = Pad::stick(build ? Pad::Stick::right : Pad::Stick::left);
  if (v.x != 0.0f || v.y != 0.0f) {
    const double len = std::hypot(double(v.x), double(v.y));
    // At 60 frames per second full deflection gives 1100/60, about 18.3 pixels. A stick at 0.5 is
    // slowed further: 0.5 * 18.3 * 0.6 is about 5.5, which allows fine aiming.
    const double k = CURSOR_SPEED * delta_s * (len > 0.6 ? 1.0 : 0.6);
    const double sx = double(v.x) * k + _rem.x, sy = double(v.y) * k + _rem.y;
    // Whole pixels are applied and the fraction waits in _rem, so slow movement isn't lost. floor
    // keeps the remainder non-negative: -5.5 moves by -6 and carries 0.5.
    const double mx = std::floor(sx), my = std::floor(sy);
    _rem = {float(sx - mx), float(sy - my)};
    engine::Vec2 at = _pointer();
    float w = 0, h = 0;
    if (Main* m = main.get()) {
      w = m->get_size().x;
      h = m->get_size().y;
    }
    // The inner max keeps the upper bound from falling below zero, which std::clamp requires. A
    // width of 1280 allows x from 0 to 1279.
    at.x = float(std::clamp(double(at.x) + mx, 0.0, std::max(0.0, double(w) - 1.0)));
    at.y = float(std::clamp(double(at.y) + my, 0.0, std::max(0.0, double(h) - 1.0)));
    _at = at;
    _moved = true;
    if (_input) _input->warp_pointer(at.x, at.y);
  }
  // Build mode uses the right stick for the pointer, so the wheel is off there.
  if (!build) {
    _scroll_t -= delta_s;
    const float ry = Pad::stick(Pad::Stick::right).y;
    if (std::abs(ry) > 0.3f && _scroll_t <= 0.0) {
      // The wait shrinks as the stick is pushed further: 0.09 s at full deflection, 0.18 s at 0.5.
      _scroll_t = SCROLL_EVERY / std::abs(ry);
      _wheel(ry > 0);
    }
  }
  for (int code : pressed) {
    if (code == Pad::BUTTON_A) {
      _mouse(engine::MOUSE_LEFT, true);
    } else if (code == Pad::BUTTON_X) {
      _mouse(engine::MOUSE_RIGHT, true);
    } else if (code == Pad::BUTTON_B) {
      _go_back();
    } else if (code == Pad::BUTTON_Y && build) {
      _tap(SDL_SCANCODE_R, SDLK_r);
    } else if (code == Pad::code("cursor")) {
      free_cursor = false;
    }
  }
  for (int code : released) {
    if (code == Pad::BUTTON_A) _mouse(engine::MOUSE_LEFT, false);
    if (code == Pad::BUTTON_X) _mouse(engine::MOUSE_RIGHT, false);
  }
}

void PadInput::_go_back() {
  const UI* ui = UI::inst();
  // With no window open, going back just ends the free cursor. Otherwise it becomes an Escape tap,
  // and an open window takes precedence over the cursor.
  if (free_cursor && !(ui && ui->any_open())) {
    free_cursor = false;
    return;
  }
  _tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
}

void PadInput::_push(engine::InputEvent e) {
  e.device = SYNTH;
  if (_input) _input->push_event(std::move(e));
}

void PadInput::_mouse(int button, bool pressed) {
  if (pressed) {
    _held.insert(button);
  } else if (_held.erase(button) == 0) {
    return;
  }
  const engine::Vec2 at = _pointer();
  engine::InputEvent e = engine::InputEvent::mouse_button_event(button, pressed, at.x, at.y);
  e.button_mask = (pressed && button == engine::MOUSE_LEFT) ? 1u : 0u;
  _push(std::move(e));
}

void PadInput::_release_all() {
  // _mouse erases from _held, so the loop runs over a copy.
  const std::set<int> held = _held;
  for (int b : held) _mouse(b, false);
}

void PadInput::_wheel(bool down) {
  const engine::Vec2 at = _pointer();
  engine::InputEvent e = engine::InputEvent::mouse_wheel(0.0f, down ? -1.0f : 1.0f, at.x, at.y);
  e.factor = 1.0f;
  _push(std::move(e));
}

void PadInput::_tap(int scancode, int keycode) {
  _push(engine::InputEvent::key(scancode, keycode, true));
  _push(engine::InputEvent::key(scancode, keycode, false));
}

}  // namespace nadrel
