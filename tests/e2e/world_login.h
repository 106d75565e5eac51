#pragma once
// The steps that take the real client from its login screen into the town, for end-to-end tests
// that drive it from the frame hook: type the test account's name and password, play hero 0 and
// pick the channel. step() is called once a frame and says when the hero stands in the world.
#include "client/app_main.h"
#include "client/game.h"
#include "client/main_shell.h"
#include "client/ui/login_screen.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"

#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/ui/control.h"
#include "engine/ui/text_field.h"

#include <string>
#include <vector>

namespace testing_support {

inline void click_control(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  engine::InputEvent down = engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y);
  down.button_mask = 1;
  input.push_event(down);
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

// The world shows `map`, built, with its cover lifted.
inline bool world_settled(const nadrel::WorldScreen* w, const std::string& map) {
  return w && w->active() && engine::jstr(w->data, "map") == map && !w->hud->covered() && !w->hud->cover()->visible();
}

class WorldLogin {
 public:
  // True from the frame the hero stands in the town.
  bool step(engine::Input& input, nadrel::Main* shell, int frame) {
    if (_done) return true;
    if (_shell_at < 0) _shell_at = frame;
    nadrel::Game* game = nadrel::Game::inst();
    if (!_typed) {
      if (frame == _shell_at + 20 && shell->login) {
        click_control(input, shell->login->user_field);
        input.push_event(engine::InputEvent::text_input("tester"));
        click_control(input, shell->login->pass_field);
        input.push_event(engine::InputEvent::text_input("tester-pass"));
        input.push_event(engine::InputEvent::key(40, 13, true));
        input.push_event(engine::InputEvent::key(40, 13, false));
        _typed = true;
      }
      return false;
    }
    if (!game) return false;
    const std::string prompt = engine::jstr(game->input_request, "prompt");
    if (!_played && prompt == "Choose your hero") {
      game->send_choice("play:0");
      _played = true;
    } else if (_played && !_picked && prompt == "__channel__") {
      game->send_choice("auto");
      _picked = true;
    }
    _done = _picked && world_settled(shell->world, "brightwater");
    return _done;
  }

 private:
  int _shell_at = -1;
  bool _typed = false, _played = false, _picked = false, _done = false;
};

}  // namespace testing_support

// The same way in for tests that wait for the channel rather than the town: `advance` is called
// once a frame from the client's after-frame hook, once the main shell exists.
namespace testing_e2e {

// A left click at the middle of a control, through the real input queue.
inline void click(engine::Input& input, const engine::Control* c) {
  const engine::Vec2 at = c->transform_to_root().xform(c->get_size() * 0.5f);
  input.push_event(engine::InputEvent::mouse_motion(at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y));
  input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
}

// Runs the whole client against the server at `origin` until a hook asks it to quit; its exit
// code.
inline int run_client(const std::string& origin, const nadrel::ClientHooks& hooks) {
  std::string server_arg = "--server=" + origin;
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  return nadrel::client_main(int(argv.size()), argv.data(), hooks);
}

class WorldLogin {
 public:
  // Frames the login screen gets to settle before the typing.
  static constexpr int SETTLE_FRAMES = 20;

  // One frame's step; true once the channel was taken (the first map's "world_enter" follows).
  bool advance(engine::App& app, nadrel::Main& shell) {
    ++frames_;
    if (!typed_) {
      if (frames_ > SETTLE_FRAMES && shell.login) {
        constexpr int SCANCODE_RETURN = 40, KEYCODE_RETURN = 13;
        click(app.input(), shell.login->user_field);
        app.input().push_event(engine::InputEvent::text_input("tester"));
        click(app.input(), shell.login->pass_field);
        app.input().push_event(engine::InputEvent::text_input("tester-pass"));
        app.input().push_event(engine::InputEvent::key(SCANCODE_RETURN, KEYCODE_RETURN, true));
        app.input().push_event(engine::InputEvent::key(SCANCODE_RETURN, KEYCODE_RETURN, false));
        typed_ = true;
      }
      return false;
    }
    nadrel::Game* game = nadrel::Game::inst();
    if (!game || picked_) return picked_;
    const std::string prompt = engine::jstr(game->input_request, "prompt");
    if (!played_ && prompt == "Choose your hero") {
      game->send_choice("play:0");
      played_ = true;
    } else if (played_ && prompt == "__channel__") {
      game->send_choice("auto");
      picked_ = true;
    }
    return picked_;
  }

  bool played() const { return played_; }
  bool picked() const { return picked_; }

 private:
  int frames_ = 0;
  bool typed_ = false, played_ = false, picked_ = false;
};

}  // namespace testing_e2e
