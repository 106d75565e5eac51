/*
 * Lets a test play the client through a virtual controller and see what the pad driver sent in
 * response. A test plugs in a pad, optionally logs in or enters the world, sets buttons or axes,
 * and calls run() so that frames pick the state up. A hook on the input records the driver's own
 * wheel steps, clicks and key taps. Since run() also moves the clock by a chosen amount, speeds
 * and timers can be checked with plain arithmetic.
 */
#pragma once
// The main shell on the real services with a real SDL virtual game pad plugged into its input:
// the pad's events go through SDL's queue into the shell's input and the frame steps the tree, as
// the client's loop does. The scripted website knows "tester"/"pw"; maps are served under /maps/.
#include "client/main_shell.h"
#include "client/pad.h"
#include "client/pad_input.h"
#include "client/ui/chat_dock.h"
#include "client/ui/login_screen.h"
#include "client/world/world_screen.h"
#include "tests/client/login_fixture.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/input.h"
#include "engine/ui/button.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace nadrel::testing_pad {

using engine::Json;

class PadShellFixture : public testing_login::LoginFixture {
 protected:
  void SetUp() override {
    LoginFixture::SetUp();
    // SDL drops joystick events while the program has no focused window, as in a test run, unless
    // this is set.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Makes SDL report buttons by position and not by printed label, so the codes do not depend on
    // the pad's type.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Set once SDL has started; if the assertion above fails, TearDown skips the SDL steps.
    sdl = true;
    Pad::reset_run_state();
    Pad::attach_input(&input);
    docs["town"] = testing_world::map_doc(20, 15, false);
    responder = [this](const engine::HttpRequest& r) -> std::optional<engine::HttpResponse> {
      // Skips the scheme's "//" and starts at the next slash, leaving the path; the query is cut
      // off below.
      const std::string path = r.url.substr(r.url.find("/", r.url.find("//") + 2));
      const std::string bare = path.substr(0, path.find('?'));
      if (bare.ends_with("/api/session/new"))
        return testing_login::json_reply(200, {{"session_id", "s1"}, {"resumed", false}});
      // Must come before the general map rule, which would look for a map called "props" and
      // answer 404.
      if (bare == "/maps/props.json") return testing_login::json_reply(200, Json::object());
      if (bare.starts_with("/maps/") && bare.ends_with(".json")) {
        // Drops the 6 characters of "/maps/" and the 5 of ".json": "/maps/town.json" has 15, so 4
        // remain, "town".
        const std::string name = bare.substr(6, bare.size() - 11);
        if (auto it = docs.find(name); it != docs.end()) return testing_login::json_reply(200, it->second);
      }
      return testing_support::http_reply(404);
    };
    shell = root()->make_child<Main>();
    engine::UiRoot::install(input);
    ui->install(input);
    shell->install(input);
    shell->set_screen({1280, 800});
    // Filters on the SYNTH device, so input that a test pushes as a real mouse or key is not
    // recorded. A left click reads "+1", "-1"; for keys just the press is noted. Returning no lets
    // the event travel on.
    wheel_hook = input.add_pre_hook([this](const engine::InputEvent& e) {
      if (e.type == engine::InputEventType::mouse_wheel && e.device == PadInput::SYNTH) wheels.push_back(e.wheel_y);
      if (e.type == engine::InputEventType::mouse_button && e.device == PadInput::SYNTH)
        clicks.push_back((e.pressed ? "+" : "-") + std::to_string(e.button));
      if (e.type == engine::InputEventType::key && e.device == PadInput::SYNTH && e.pressed)
        taps.push_back(e.physical);
      return engine::Consumed::no;
    });
    run(2);
  }
  void TearDown() override {
    if (sdl) {
      while (!pads.empty()) unplug();
      input.remove_handler(wheel_hook);
      Pad::attach_input(nullptr);
      Pad::reset_run_state();
    }
    LoginFixture::TearDown();
    if (sdl) {
      in.reset();  // closes the controllers while SDL still runs
      SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    }
  }

  // One frame of the client's loop per step: SDL's queue into the input, dispatch, tree step.
  void run(int n = 1, int ms = 16) {
    // The order makes a frame complete: the virtual state becomes SDL events, those reach the
    // handlers, then the tree steps. The second dispatch delivers what was queued during the step,
    // so a click by the driver is recorded in the same frame.
    for (int i = 0; i < n; ++i) {
      SDL_JoystickUpdate();
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) input.handle_sdl_event(ev);
      input.dispatch_pending();
      clock.advance_ms(ms);
      tree->step();
      input.dispatch_pending();
    }
  }
  SDL_Joystick* plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Test Pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // SDL finds a joystick by instance id only once it is opened, and the input opens it while
    // handling this frame's events. The id is taken first because device indices can shift.
    run(1);
    SDL_Joystick* joy = SDL_JoystickFromInstanceID(id);
    EXPECT_NE(joy, nullptr);
    pads.push_back(index);
    joys.push_back(joy);
    return joy;
  }
  void unplug() {
    if (pads.empty()) return;
    // Pads leave in reverse order, which keeps the remaining device indices valid. The frame at
    // the end lets the driver notice the loss.
    SDL_JoystickDetachVirtual(pads.back());
    pads.pop_back();
    joys.pop_back();
    run(1);
  }
  SDL_Joystick* pad() { return joys.empty() ? nullptr : joys.back(); }
  // Sets a button and lets one frame see it.
  void button(int b, bool down) {
    SDL_JoystickSetVirtualButton(pad(), b, down ? 1 : 0);
    run(1);
  }
  void tap(int b) {
    // Press and release get a frame each; set together, the press would be overwritten before SDL
    // looked at it.
    button(b, true);
    button(b, false);
  }
  // Raw stick axes, -1..1; the frame sees them from the next run.
  void stick(int axis_x, float x, float y) {
    // Scales to SDL's 16-bit range, so 0.9 becomes 29490. The Y axis is the next number after X.
    SDL_JoystickSetVirtualAxis(pad(), axis_x, Sint16(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f)));
    SDL_JoystickSetVirtualAxis(pad(), axis_x + 1, Sint16(std::lround(std::clamp(y, -1.0f, 1.0f) * 32767.0f)));
  }
  void log_in() {
    shell->login->user_field->set_text("tester");
    shell->login->pass_field->set_text("pw");
    shell->login->main_button->pressed.emit();
    run(6);
    // A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(shell->page_shown());
    auto* line = sockets.last();
    ASSERT_TRUE(line);
    testing_support::socket_io_open(*line);
    run(10);
  }
  void enter_world() {
    log_in();
    game->server_event.emit("world_enter", testing_world::entry("town"));
    run(14);
    ASSERT_TRUE(shell->world_shown());
    ASSERT_TRUE(shell->world->active());
  }
  engine::Vec2 mouse() const { return {input.mouse_x(), input.mouse_y()}; }
  // Puts the pointer somewhere as a real mouse would.
  void mouse_to(float x, float y) {
    // Dispatched directly, without a frame, so the clock stands still and the driver does not
    // steer in between.
    input.push_event(engine::InputEvent::mouse_motion(x, y));
    input.dispatch_pending();
  }

  std::unique_ptr<engine::Input> in = std::make_unique<engine::Input>();
  // Refers to the object owned by in, so in must be declared first, and this must not be used
  // after TearDown resets it.
  engine::Input& input = *in;
  Main* shell = nullptr;
  bool sdl = false;
  // Runs parallel to joys: entry i in both belongs to the same pad.
  std::vector<int> pads;
  std::vector<SDL_Joystick*> joys;
  std::map<std::string, Json> docs;
  engine::Input::HandlerId wheel_hook = 0;
  std::vector<float> wheels;
  std::vector<std::string> clicks;
  std::vector<int> taps;
};

}  // namespace nadrel::testing_pad
