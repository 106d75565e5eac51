#pragma once
// The steps that take the real client from its login screen into the world, for end-to-end tests
// that drive it from the frame hook, and the pieces they share: a click through the real input
// queue and running the whole client against a server.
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
#include <utility>
#include <vector>

namespace testing_support {

// A left click at the middle of a control, through the real input queue.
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
  return w && w->active() && engine::jstr(w->data, "map") == map && !w->hud->covered() &&
         !w->hud->cover()->visible();
}

// Logs a test account in (tester unless named), one call a frame from the client's after-frame hook once the main
// shell exists: types the name and password after the login screen has settled, plays hero 0 and
// takes the automatic channel. The first map's "world_enter" follows the channel; tests that need
// the hero in the town wait for world_settled(world, "brightwater") next.
class WorldLogin {
 public:
  // Frames the login screen gets to settle before the typing.
  static constexpr int SETTLE_FRAMES = 20;

  explicit WorldLogin(std::string user = "tester", std::string password = "tester-pass")
      : user_(std::move(user)), password_(std::move(password)) {}

  // One frame's step; true once the channel was taken.
  bool advance(engine::Input& input, nadrel::Main& shell) {
    ++frames_;
    if (!typed_) {
      if (frames_ > SETTLE_FRAMES && shell.login) {
        constexpr int SCANCODE_RETURN = 40, KEYCODE_RETURN = 13;
        click_control(input, shell.login->user_field);
        input.push_event(engine::InputEvent::text_input(user_));
        click_control(input, shell.login->pass_field);
        input.push_event(engine::InputEvent::text_input(password_));
        input.push_event(engine::InputEvent::key(SCANCODE_RETURN, KEYCODE_RETURN, true));
        input.push_event(engine::InputEvent::key(SCANCODE_RETURN, KEYCODE_RETURN, false));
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
  std::string user_, password_;
  int frames_ = 0;
  bool typed_ = false, played_ = false, picked_ = false;
};

// Runs the whole client against the server at `origin` until a hook asks it to quit; its exit
// code.
inline int run_client(const std::string& origin, const nadrel::ClientHooks& hooks) {
  std::string server_arg = "--server=" + origin;
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  return nadrel::client_main(int(argv.size()), argv.data(), hooks);
}

}  // namespace testing_support
