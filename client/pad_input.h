#pragma once
// PadInput turns game-pad input into the client's own input. In the world it fires the pad's
// actions as world or shell actions; everywhere else (login and menu screens, open windows, the
// chat line, the homestead build mode, or while the player asked for a free cursor) the pad is a
// virtual mouse: a stick moves the pointer, the face buttons click, scroll and go back, all by
// injecting synthetic mouse and key events into the ordinary input path, so every screen works
// with a pad without knowing about it. It also decides, from the last input used, whether the pad
// is the input in use (Pad::set_using).
//
// Lifetime: one node for the run, made by the main shell after its page, kept across theme
// rebuilds. Its input hook and its step run every frame, also while the tree is paused. The input
// it hooks is given with `install`; its owner uninstalls (or frees the driver) before the input
// goes away. Main thread only.
#include "client/main_shell.h"

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/platform/input.h"
#include "engine/render/geometry.h"

#include <array>
#include <set>
#include <string>
#include <vector>

namespace nadrel {


class PadInput : public engine::Node {
 public:
  // The device id of every event the driver injects.
  static constexpr int SYNTH = 9071;
  // Pointer pixels per second at full deflection.
  static constexpr double CURSOR_SPEED = 1100.0;
  // Seconds between wheel steps at full deflection of the right stick.
  static constexpr double SCROLL_EVERY = 0.09;

  PadInput();
  ~PadInput() override;

  // The main shell; without it the driver stays in menu mode.
  engine::Weak<Main> main;
  // The player chose the virtual mouse in the world (the world screen stops walking on the stick).
  bool free_cursor = false;

  // Hooks the input ahead of the interface; nullptr unhooks.
  void install(engine::Input* input);
  engine::Consumed hook(const engine::InputEvent& e);
  // One frame of the driver (run from _process, also while paused).
  void step(double delta_s);
  // Whether the pad is a virtual mouse now.
  bool menu_mode() const;

  // --- state, for status displays and tests ---
  double scroll_timer() const { return _scroll_t; }
  engine::Vec2 remainder() const { return _rem; }
  const std::set<int>& held_buttons() const { return _held; }
  // Pads the driver's pressed lines as "[0, 9]".
  static std::string code_list(const std::vector<int>& codes);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;

 private:
  bool _build_mode() const;
  void _menu_step(double delta_s, const std::vector<int>& pressed, const std::vector<int>& released);
  void _world_step(const std::vector<int>& pressed);
  void _go_back();
  void _mouse(int button, bool pressed);
  void _release_all();
  void _wheel(bool down);
  void _tap(int scancode, int keycode);
  void _push(engine::InputEvent e);
  engine::Vec2 _pointer() const;

  engine::Input* _input = nullptr;
  engine::Input::HandlerId _hook = 0;
  std::array<bool, 23> _was{};
  std::set<int> _held;
  double _scroll_t = 0.0;
  engine::Vec2 _rem{0, 0};
  // Where the driver last put the pointer this frame (the input learns it when its motion is
  // dispatched).
  bool _moved = false;
  engine::Vec2 _at{0, 0};
};

}  // namespace nadrel
