/*
 * Checks how input events are queued, dispatched and turned from SDL events into the engine's own,
 * and how the window and app report changes. An event enters by push_event or from SDL, waits in
 * the queue, and dispatch_pending hands it to the pre-hooks, the interface handler and the
 * unhandled handlers until one consumes it. The dispatch tests use an Input of their own. The
 * others share the fixture's App, which outlives them, so they must take off handlers that capture
 * their locals and put back any state a later test relies on.
 */
#include "tests/engine/render/gl_fixture.h"

#include "engine/platform/input.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace engine::test {
namespace {

TEST(InputDispatchTest, StagesRunInOrderAndConsumingStopsTheRest) {
  struct Case {
    const char* consumer;  // which handler consumes, or "" for none
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {"hook1", "hook2", "ui", "unhandled1", "unhandled2"}},
      {"hook1", {"hook1"}},
      {"hook2", {"hook1", "hook2"}},
      {"ui", {"hook1", "hook2", "ui"}},
      {"unhandled1", {"hook1", "hook2", "ui", "unhandled1"}},
  };
  for (const Case& c : cases) {
    // A new Input per case, because handlers left from the last one would record too.
    Input input;
    std::vector<std::string> seen;
    // The name is captured by copy, since the parameter is gone once the inner lambda is returned.
    // It is recorded before the result is decided, so a consumer appears in its own list. The
    // empty consumer matches no name.
    auto handler = [&](std::string name) {
      return [&, name](const InputEvent&) {
        seen.push_back(name);
        return name == c.consumer ? Consumed::yes : Consumed::no;
      };
    };
    input.add_pre_hook(handler("hook1"));
    input.add_pre_hook(handler("hook2"));
    input.set_interface_handler(handler("ui"));
    input.add_unhandled_handler(handler("unhandled1"));
    input.add_unhandled_handler(handler("unhandled2"));
    input.push_event(InputEvent::key(SDL_SCANCODE_A, SDLK_a, true));
    input.dispatch_pending();
    EXPECT_EQ(seen, c.expected) << "consumer: " << c.consumer;
  }
}

TEST(InputDispatchTest, StateChangesWhenTheEventIsDispatchedEvenIfConsumed) {
  Input input;
  input.add_pre_hook([](const InputEvent&) { return Consumed::yes; });
  input.push_event(InputEvent::key(SDL_SCANCODE_W, SDLK_z, true));  // a layout where W prints Z
  // Pushing only queues the event; key state must not run ahead of what the handlers have been
  // shown.
  EXPECT_FALSE(input.is_physical_key_pressed(SDL_SCANCODE_W));
  input.dispatch_pending();
  EXPECT_TRUE(input.is_physical_key_pressed(SDL_SCANCODE_W));
  EXPECT_TRUE(input.is_key_pressed(SDLK_z));
  // Physical state goes by scancode and logical state by keycode, so the printed Z must not mark
  // the Z position as held.
  EXPECT_FALSE(input.is_physical_key_pressed(SDL_SCANCODE_Z));
  input.push_event(InputEvent::key(SDL_SCANCODE_W, SDLK_z, false));
  input.push_event(InputEvent::mouse_button_event(MOUSE_RIGHT, true, 5, 6));
  input.dispatch_pending();
  EXPECT_FALSE(input.is_physical_key_pressed(SDL_SCANCODE_W));
  // Button n owns bit n - 1 of the mask.
  EXPECT_EQ(input.mouse_button_mask(), 1u << (MOUSE_RIGHT - 1));
  EXPECT_EQ(input.mouse_x(), 5.0f);
  input.release_all();
  // Takes effect at once, with no event dispatched.
  EXPECT_EQ(input.mouse_button_mask(), 0u);
}

TEST(InputDispatchTest, HandlersMayChangeTheHandlerListsWhileDispatching) {
  Input input;
  std::vector<std::string> seen;
  Input::HandlerId second = 0;
  // This handler captures second by reference, because the id is assigned after the handler is
  // added. It runs for both events, so the second removal finds the handler already gone and must
  // do no harm.
  input.add_unhandled_handler([&](const InputEvent& e) {
    seen.push_back("first");
    input.remove_handler(second);  // removed before it would run: it must not run
    // The text check stops the chain: "now" queues "later", and "later" queues nothing. Without it
    // the drain would feed itself for ever.
    if (e.text == "now") input.push_event(InputEvent::text_input("later"));
    return Consumed::no;
  });
  second = input.add_unhandled_handler([&](const InputEvent&) {
    seen.push_back("second");
    return Consumed::no;
  });
  input.push_event(InputEvent::text_input("now"));
  input.dispatch_pending();
  // The event queued by the handler is dispatched in the same drain.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "first"}));
  EXPECT_EQ(input.pending(), 0u);
}

using SdlInputTest = GlTest;

TEST_F(SdlInputTest, RealAndSyntheticEventsTakeTheSamePath) {
  Input& input = app_->input();
  std::vector<InputEvent> got;
  Input::HandlerId id = input.add_unhandled_handler([&](const InputEvent& e) {
    got.push_back(e);
    return Consumed::no;
  });
  // Zeroed so that fields not set below hold a known value.
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.windowID = app_->window().id();
  ev.key.keysym.scancode = SDL_SCANCODE_RETURN;
  ev.key.keysym.sym = SDLK_RETURN;
  ev.key.keysym.mod = KMOD_LSHIFT;
  ev.key.repeat = 1;
  SDL_PushEvent(&ev);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.windowID = app_->window().id();
  click.button.which = 3;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.clicks = 2;
  click.button.x = 10;
  click.button.y = 12;
  SDL_PushEvent(&click);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.which = 3;
  wheel.wheel.preciseY = -2.5f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&wheel);
  // Pumping comes before the synthetic push, so the release lands behind the three SDL events and
  // got holds key, click, wheel, release in that order.
  app_->pump_events();
  input.push_event(InputEvent::key(SDL_SCANCODE_RETURN, SDLK_RETURN, false));
  input.dispatch_pending();
  input.remove_handler(id);

  // An assertion, because the lines below index up to got[3].
  ASSERT_GE(got.size(), 4u);
  const InputEvent& key = got[0];
  EXPECT_EQ(key.type, InputEventType::key);
  EXPECT_TRUE(key.pressed);
  EXPECT_TRUE(key.repeat);
  EXPECT_FALSE(key.synthetic);
  // The left shift flag is reported as plain shift, with no side.
  EXPECT_EQ(key.modifiers, MOD_SHIFT);
  EXPECT_EQ(key.key_name(), "Return");
  EXPECT_EQ(key.physical_key_name(), "Return");
  // A name from key_name can be turned back into the same keycode; an unknown name gives 0.
  EXPECT_EQ(InputEvent::keycode_from_name(key.key_name()), SDLK_RETURN);
  EXPECT_EQ(InputEvent::scancode_from_name("Left Shift"), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(InputEvent::keycode_from_name("no such key"), 0);
  const InputEvent& button = got[1];
  EXPECT_EQ(button.type, InputEventType::mouse_button);
  EXPECT_TRUE(button.double_click);
  EXPECT_EQ(button.device, 3);
  EXPECT_EQ(button.button_mask, 1u);
  EXPECT_EQ(button.x, 10.0f);
  const InputEvent& w = got[2];
  EXPECT_EQ(w.type, InputEventType::mouse_wheel);
  EXPECT_EQ(w.wheel_y, -2.5f);
  // The factor is the size of the scroll without its sign: -2.5 gives 2.5.
  EXPECT_EQ(w.factor, 2.5f);
  const InputEvent& release = got[3];
  EXPECT_TRUE(release.synthetic);
  // The synthetic release ends a press that came from SDL, so both kinds of event drive one key
  // state.
  EXPECT_FALSE(input.is_physical_key_pressed(SDL_SCANCODE_RETURN));
  // The left button was pressed and not released; this clears it from the shared Input.
  input.release_all();
}

TEST_F(SdlInputTest, TouchIsInWindowPixelsAndTouchMadeMouseIsMarked) {
  Input& input = app_->input();
  std::vector<InputEvent> got;
  Input::HandlerId id = input.add_unhandled_handler([&](const InputEvent& e) {
    got.push_back(e);
    return Consumed::no;
  });
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.touchId = 7;
  finger.tfinger.fingerId = 2;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  // Handed over directly, past SDL's own queue, so unrelated events cannot upset the exact count
  // below.
  input.handle_sdl_event(finger);
  SDL_Event mouse{};
  mouse.type = SDL_MOUSEMOTION;
  // SDL gives this id to mouse events it makes from touches, which lets a handler tell them from a
  // real mouse and avoid acting twice.
  mouse.motion.which = SDL_TOUCH_MOUSEID;
  mouse.motion.x = 3;
  input.handle_sdl_event(mouse);
  input.dispatch_pending();
  input.remove_handler(id);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, InputEventType::touch);
  EXPECT_TRUE(got[0].pressed);
  EXPECT_EQ(got[0].device, 7);
  EXPECT_EQ(got[0].finger, 2);
  // SDL reports fingers as fractions of the window. At 64 x 64, (0.5, 0.25) becomes (32, 16).
  EXPECT_EQ(got[0].x, 0.5f * float(app_->window().width()));
  EXPECT_EQ(got[0].y, 0.25f * float(app_->window().height()));
  EXPECT_EQ(got[1].device, DEVICE_TOUCH_MOUSE);
}

TEST_F(SdlInputTest, WarpingThePointerQueuesAMotion) {
  Input& input = app_->input();
  std::vector<InputEvent> got;
  Input::HandlerId id = input.add_pre_hook([&](const InputEvent& e) {
    if (e.type == InputEventType::mouse_motion) got.push_back(e);
    return Consumed::no;
  });
  // Nothing pumps SDL events here, so the motion has to be queued by the warp itself.
  input.warp_pointer(20, 30);
  input.dispatch_pending();
  input.remove_handler(id);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().x, 20.0f);
  EXPECT_EQ(input.mouse_y(), 30.0f);
}

TEST_F(SdlInputTest, VirtualPadHotPlugButtonsAndAxes) {
  Input& input = app_->input();
  app_->frame_finished();  // pads are looked for once the first frame is out
  std::vector<InputEvent> got;
  Input::HandlerId id = input.add_unhandled_handler([&](const InputEvent& e) {
    got.push_back(e);
    return Consumed::no;
  });
  // Returns a device index, or a negative number on failure. The index is kept for detaching; the
  // events carry the instance id instead, which is what the lookup below takes.
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  app_->pump_events();
  input.dispatch_pending();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().type, InputEventType::gamepad_device);
  EXPECT_TRUE(got.back().connected);
  int device = got.back().device;
  EXPECT_FALSE(got.back().device_name.empty());
  EXPECT_EQ(input.gamepads().name(device), got.back().device_name);

  SDL_Joystick* joy = SDL_JoystickFromInstanceID(device);
  // SDL finds a joystick by instance id only once it has been opened, so this also shows that
  // pumping opened the pad.
  ASSERT_NE(joy, nullptr);
  SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
  // The 16-bit axis range is lopsided, -32768 to 32767, yet full left must come out as exactly -1.
  SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  // Values set on a virtual joystick take effect at the next update, so this has to come before
  // pumping.
  SDL_JoystickUpdate();
  got.clear();
  app_->pump_events();
  input.dispatch_pending();
  // The loop searches because the button and axis may arrive in either order or among other
  // events. The flags prove that the checks inside it ran.
  bool saw_button = false, saw_axis = false;
  for (const InputEvent& e : got) {
    if (e.type == InputEventType::gamepad_button && e.button == Gamepads::BUTTON_SOUTH && e.pressed) {
      saw_button = true;
      EXPECT_EQ(e.device, device);
    }
    if (e.type == InputEventType::gamepad_axis && e.axis == Gamepads::AXIS_LEFT_X) {
      saw_axis = true;
      EXPECT_EQ(e.axis_value, -1.0f);
    }
  }
  EXPECT_TRUE(saw_button);
  EXPECT_TRUE(saw_axis);
  EXPECT_TRUE(input.gamepads().button_pressed(device, Gamepads::BUTTON_SOUTH));
  EXPECT_EQ(Gamepads::button_name(Gamepads::BUTTON_SOUTH), "a");

  got.clear();
  SDL_JoystickDetachVirtual(index);
  app_->pump_events();
  input.dispatch_pending();
  input.remove_handler(id);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().type, InputEventType::gamepad_device);
  EXPECT_FALSE(got.back().connected);
  // The pad must leave the device list as well as send its disconnect event.
  EXPECT_TRUE(input.gamepads().devices().empty());
}

TEST_F(SdlInputTest, WindowTitleMinimumSizeResizeAndFullScreen) {
  Window& w = app_->window();
  w.set_title("Nadrel test");
  EXPECT_EQ(w.title(), "Nadrel test");
  std::vector<std::pair<int, int>> sizes;
  Connection c = w.resized.connect([&](int width, int height) { sizes.emplace_back(width, height); });
  w.set_min_size(80, 72);  // larger than the window: it grows
  EXPECT_GE(w.width(), 80);
  EXPECT_GE(w.height(), 72);
  ASSERT_FALSE(sizes.empty());
  w.set_size(10, 10);  // below the minimum: held at it
  EXPECT_EQ(w.width(), 80);
  // The minimum has to be lifted first, or the window would be held at 80 x 72 and not return to
  // 64.
  w.set_min_size(0, 0);
  w.set_size(SIZE_PX, SIZE_PX);
  EXPECT_EQ(w.width(), SIZE_PX);
  c.disconnect();
  EXPECT_GE(w.display_scale(), 1.0f);
  EXPECT_EQ(w.safe_area(), SafeArea{});
  WindowMode before = w.mode();
  w.toggle_fullscreen();
  w.toggle_fullscreen();
  EXPECT_EQ(w.mode(), before);
  // Later tests share this window, so its size is set again after the full-screen round trip.
  w.set_size(SIZE_PX, SIZE_PX);
  int paused = 0, resumed = 0;
  Connection p = app_->paused.connect([&] { ++paused; });
  Connection r = app_->resumed.connect([&] { ++resumed; });
  SDL_Event bg{};
  bg.type = SDL_APP_WILLENTERBACKGROUND;
  // SDL copies the event into its queue, so the same variable can be reused for the next one.
  SDL_PushEvent(&bg);
  bg.type = SDL_APP_DIDENTERFOREGROUND;
  SDL_PushEvent(&bg);
  app_->pump_events();
  // Both lambdas capture local counters by reference, and the app's signals outlive them.
  p.disconnect();
  r.disconnect();
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(resumed, 1);
  for (int i = 0; i < 3; ++i) app_->frame_finished();
  // The app is shared, so earlier tests may have added frames; the count is at least 3, not
  // exactly 3.
  EXPECT_EQ(app_->frames() >= 3, true);
}

}  // namespace
}  // namespace engine::test
