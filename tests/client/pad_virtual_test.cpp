// Pad against SDL's virtual game controllers: real hot-plug, buttons, axes and device names
// through the engine's input, with no hardware.
#include "client/keys.h"
#include "client/pad.h"

#include "engine/platform/input.h"
#include "engine/platform/user_dir.h"
#include "tests/support/temp_dir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using nadrel::Keys;
using nadrel::Pad;

class VirtualPadTest : public ::testing::Test {
 protected:
  struct Plugged {
    int index = -1;
    SDL_Joystick* joy = nullptr;
  };

  VirtualPadTest() {
    engine::set_user_data_dir(dir.path());
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0;
    input = std::make_unique<engine::Input>();
    Pad::reset_run_state();
    Keys::reload();
    Pad::attach_input(input.get());
  }
  ~VirtualPadTest() override {
    while (!pads.empty()) unplug();
    Pad::attach_input(nullptr);
    Pad::reset_run_state();
    Keys::reload();
    input.reset();  // closes the controllers while SDL still runs
    if (started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
    engine::set_user_data_dir({});
  }

  void SetUp() override { ASSERT_TRUE(started) << SDL_GetError(); }

  // What the app's frame loop does: SDL's queue into the input queue, then dispatch.
  void pump() {
    SDL_JoystickUpdate();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) input->handle_sdl_event(ev);
    input->dispatch_pending();
  }

  // Plugs in a pad under a name; it is the last of `pads`. SDL gives a virtual pad whose name
  // holds "Xbox" a button layout of its own, unlike the one the tests set, so the tests' names
  // never do: the "xbox" family is also what every unknown name gets.
  SDL_Joystick* plug(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    pump();
    SDL_Joystick* joy = SDL_JoystickFromInstanceID(id);
    EXPECT_NE(joy, nullptr) << "the input opened the pad on its hot-plug event";
    pads.push_back({index, joy});
    return joy;
  }

  // Unplugs the most recent pad.
  void unplug() {
    if (pads.empty()) return;
    // Indexes of virtual pads shift down as earlier ones go, so the last one goes first.
    SDL_JoystickDetachVirtual(pads.back().index);
    pads.pop_back();
    pump();
  }

  void button(SDL_Joystick* joy, int b, bool down) {
    SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0);
    pump();
  }
  // Stick axes run -1..1.
  void stick_axes(SDL_Joystick* joy, int axis_x, float x, float y) {
    SDL_JoystickSetVirtualAxis(joy, axis_x, Sint16(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f)));
    SDL_JoystickSetVirtualAxis(joy, axis_x + 1, Sint16(std::lround(std::clamp(y, -1.0f, 1.0f) * 32767.0f)));
    pump();
  }
  // Trigger axes run 0..1; the controller maps the whole raw range of the axis onto that.
  void trigger(SDL_Joystick* joy, int axis, float value) {
    SDL_JoystickSetVirtualAxis(joy, axis, Sint16(std::lround(value * 65535.0f - 32768.0f)));
    pump();
  }

  testing_support::TempDir dir;
  bool started = false;
  std::unique_ptr<engine::Input> input;
  std::vector<Plugged> pads;
};

TEST_F(VirtualPadTest, HotPlugButtonsTriggersAndSticks) {
  EXPECT_FALSE(Pad::connected());
  SDL_Joystick* pad = plug("Logitech Dual Action");
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(Pad::connected());
  for (int code : Pad::all_codes()) EXPECT_FALSE(Pad::down(code)) << code << " at rest";
  EXPECT_EQ(Pad::stick(), engine::Vec2());

  button(pad, SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(Pad::down(Pad::BUTTON_A));
  EXPECT_TRUE(Pad::held("interact"));
  EXPECT_FALSE(Pad::held("build"));
  button(pad, SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_FALSE(Pad::held("interact"));

  // A rebinding follows at once.
  ASSERT_TRUE(Pad::set_code("interact", Pad::DPAD_LEFT).ok);
  button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  EXPECT_TRUE(Pad::held("interact"));
  EXPECT_FALSE(Pad::held("skill5")) << "it gave its button away";
  button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);

  struct TriggerCase {
    float value;
    bool down;
  };
  for (const TriggerCase& c :
       std::vector<TriggerCase>{{0.0f, false}, {0.3f, false}, {0.7f, true}, {1.0f, true}}) {
    trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.value);
    EXPECT_EQ(Pad::held("mp_potion"), c.down) << c.value;
    EXPECT_FALSE(Pad::held("hp_potion")) << c.value;
  }
  trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);

  stick_axes(pad, SDL_CONTROLLER_AXIS_LEFTX, 0.15f, -0.15f);
  EXPECT_EQ(Pad::stick(), engine::Vec2()) << "inside the dead zone";
  stick_axes(pad, SDL_CONTROLLER_AXIS_LEFTX, 1.0f, 0.0f);
  EXPECT_NEAR(Pad::stick().x, 1.0f, 1e-4f);
  EXPECT_NEAR(Pad::stick().y, 0.0f, 1e-4f);
  EXPECT_EQ(Pad::stick(Pad::Stick::right), engine::Vec2());
  stick_axes(pad, SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 0.0f);
  stick_axes(pad, SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, -1.0f);
  EXPECT_NEAR(Pad::stick(Pad::Stick::right).y, -1.0f, 1e-4f);
  EXPECT_EQ(Pad::stick(), engine::Vec2());

  // Pulled out while held: everything rests at once.
  button(pad, SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_TRUE(Pad::held("character"));
  unplug();
  EXPECT_FALSE(Pad::connected());
  EXPECT_FALSE(Pad::held("character"));
  EXPECT_EQ(Pad::stick(Pad::Stick::right), engine::Vec2());
}

TEST_F(VirtualPadTest, TheFamilyComesFromTheNameAndLabelsFollowIt) {
  struct Case {
    const char* name;
    const char* family;
    std::vector<std::string> labels;  // A, B, X, Y, LB, LT, Back, Start
    const char* help;                 // the three places of the menu help
  };
  const std::vector<Case> cases = {
      {"Logitech Dual Action", "xbox", {"A", "B", "X", "Y", "LB", "LT", "View", "Menu"}, "A X B"},
      {"Generic USB Gamepad", "xbox", {"A", "B", "X", "Y", "LB", "LT", "View", "Menu"}, "A X B"},
      {"Sony DualSense Wireless Controller",
       "ps",
       {"✕", "○", "□", "△", "L1", "L2", "Share", "Options"},
       "✕ □ ○"},
      {"PS4 Controller", "ps", {"✕", "○", "□", "△", "L1", "L2", "Share", "Options"}, "✕ □ ○"},
      {"DUALSHOCK 3", "ps", {"✕", "○", "□", "△", "L1", "L2", "Share", "Options"}, "✕ □ ○"},
      {"Nintendo Switch Pro Controller", "nintendo", {"B", "A", "Y", "X", "L", "ZL", "−", "+"}, "B Y A"},
      {"Joy-Con (L/R)", "nintendo", {"B", "A", "Y", "X", "L", "ZL", "−", "+"}, "B Y A"},
      // Both words: the PlayStation family is asked first.
      {"Sony pad in Switch mode", "ps", {"✕", "○", "□", "△", "L1", "L2", "Share", "Options"}, "✕ □ ○"},
  };
  const std::vector<int> codes = {
      Pad::BUTTON_A,  Pad::BUTTON_B,    Pad::BUTTON_X,    Pad::BUTTON_Y, Pad::BUTTON_LEFT_SHOULDER,
      Pad::TRIGGER_L, Pad::BUTTON_BACK, Pad::BUTTON_START};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plug(c.name);
    EXPECT_EQ(Pad::style(), c.family);
    std::vector<std::string> got;
    for (int code : codes) got.push_back(Pad::code_label(code));
    EXPECT_EQ(got, c.labels);
    // Codes with one label everywhere.
    EXPECT_EQ(Pad::code_label(Pad::BUTTON_GUIDE), "Home");
    EXPECT_EQ(Pad::code_label(Pad::DPAD_UP), "D-pad ↑");
    EXPECT_EQ(Pad::label("guild"), "—");
    const std::string help = Pad::menu_help();
    std::string places = c.help;
    const std::string a = places.substr(0, places.find(' '));
    places.erase(0, a.size() + 1);
    const std::string x = places.substr(0, places.find(' '));
    const std::string b = places.substr(x.size() + 1);
    EXPECT_EQ(help, "the left stick moves the cursor · " + a + " clicks · " + x + " right-clicks · " + b +
                        " closes the window · right stick scrolls");
    // The keyboard's hints use the same labels while the pad is in use.
    Pad::set_using(true);
    EXPECT_EQ(Keys::label("interact"), c.labels[0]);
    EXPECT_EQ(Keys::label("up"), "W");
    Pad::set_using(false);
    unplug();
  }
  EXPECT_EQ(Pad::style(), "xbox") << "no pad left";
}

TEST_F(VirtualPadTest, TwoPadsLongestStickWinsAnyButtonCountsLabelsFollowTheFirst) {
  SDL_Joystick* first = plug("Wireless Controller PS5");
  SDL_Joystick* second = plug("Generic USB Gamepad");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Pad::style(), "ps");
  EXPECT_EQ(Pad::label("interact"), "✕");

  stick_axes(first, SDL_CONTROLLER_AXIS_LEFTX, 0.5f, 0.0f);
  stick_axes(second, SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 0.8f);
  engine::Vec2 s = Pad::stick();
  EXPECT_NEAR(s.x, 0.0f, 1e-4f);
  EXPECT_NEAR(s.y, (0.8f - Pad::DEAD) / (1.0f - Pad::DEAD), 1e-3f);
  stick_axes(second, SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 0.3f);
  s = Pad::stick();
  EXPECT_NEAR(s.x, (0.5f - Pad::DEAD) / (1.0f - Pad::DEAD), 1e-3f);
  EXPECT_NEAR(s.y, 0.0f, 1e-4f);

  button(second, SDL_CONTROLLER_BUTTON_Y, true);
  EXPECT_TRUE(Pad::held("skill"));
  button(first, SDL_CONTROLLER_BUTTON_Y, true);
  button(second, SDL_CONTROLLER_BUTTON_Y, false);
  EXPECT_TRUE(Pad::held("skill"));
  button(first, SDL_CONTROLLER_BUTTON_Y, false);
  EXPECT_FALSE(Pad::held("skill"));
  trigger(second, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0f);
  EXPECT_TRUE(Pad::held("hp_potion"));
  trigger(second, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f);

  // The first pad goes: the second, alone, now names the buttons.
  SDL_JoystickDetachVirtual(pads.front().index);
  pads.erase(pads.begin());
  pads.front().index = 0;  // device indexes close up behind a pad that goes
  pump();
  EXPECT_TRUE(Pad::connected());
  EXPECT_EQ(Pad::style(), "xbox");
  EXPECT_EQ(Pad::label("interact"), "A");
}

TEST_F(VirtualPadTest, WithTheFakePadOnRealButtonsStopCountingButRealSticksStillCompete) {
  SDL_Joystick* real = plug("Generic USB Gamepad");
  ASSERT_NE(real, nullptr);
  Pad::switch_fake_on();
  button(real, SDL_CONTROLLER_BUTTON_A, true);
  trigger(real, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0f);
  EXPECT_FALSE(Pad::held("interact"));
  EXPECT_FALSE(Pad::held("hp_potion"));
  Pad::set_fake_down(Pad::BUTTON_B, true);
  EXPECT_TRUE(Pad::held("build"));

  Pad::set_fake_axis(Pad::AXIS_LEFT_X, 0.6f);
  stick_axes(real, SDL_CONTROLLER_AXIS_LEFTX, 0.0f, -0.4f);
  EXPECT_NEAR(Pad::stick().x, (0.6f - Pad::DEAD) / (1.0f - Pad::DEAD), 1e-3f) << "the fake stick is longer";
  stick_axes(real, SDL_CONTROLLER_AXIS_LEFTX, 0.0f, -0.9f);
  EXPECT_NEAR(Pad::stick().x, 0.0f, 1e-4f);
  EXPECT_NEAR(Pad::stick().y, -(0.9f - Pad::DEAD) / (1.0f - Pad::DEAD), 1e-3f) << "the real stick is longer";
  // The family still comes from the real pad.
  EXPECT_EQ(Pad::style(), "xbox");

  unplug();
  EXPECT_TRUE(Pad::connected()) << "the fake pad stays on";
}

}  // namespace
