// The game-pad driver on the main shell with a real SDL virtual pad: world actions, the virtual
// mouse of menu mode, the pointer and wheel arithmetic, releases on mode changes and unplugging,
// the rebinding capture, and which input counts as the pad being in use.
#include "client/ui/game_window.h"
#include "client/world/homestead/plot_layer.h"
#include "tests/client/pad_input_fixture.h"

#include "engine/core/env.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

namespace nadrel::testing_pad {
namespace {

using A = SDL_GameControllerButton;

class PadInputTest : public PadShellFixture {
 protected:
  // An open window is one of the conditions that turn menu mode on.
  void open_window() { ui->open(std::make_unique<GameWindow>("Test", 300, 200), "test"); }
};

TEST_F(PadInputTest, WorldActionsAndTheFreeCursor) {
  plug();
  enter_world();
  PadInput* drv = shell->pad;
  ASSERT_TRUE(drv);
  EXPECT_FALSE(drv->menu_mode());

  // A button bound to "chat" folds the dock through the shell's key action.
  ASSERT_TRUE(Pad::set_code("chat", Pad::BUTTON_Y).ok);
  // The dock is compared with its earlier state, so the test does not depend on how it starts.
  const bool folded = shell->chat->hidden_dock;
  tap(A::SDL_CONTROLLER_BUTTON_Y);
  EXPECT_NE(shell->chat->hidden_dock, folded);

  struct Step {
    const char* what;
    int button;  // tapped; -1 none
    bool free_after;
    bool menu_after;
  };
  // Each step starts from the mode the one before left behind. Both ways out of the free cursor
  // are covered, the cursor button and B, which is why it is switched on twice.
  const std::vector<Step> steps = {
      {"the cursor button gives the virtual mouse", A::SDL_CONTROLLER_BUTTON_LEFTSTICK, true, true},
      {"A now clicks", A::SDL_CONTROLLER_BUTTON_A, true, true},
      {"the cursor button again returns", A::SDL_CONTROLLER_BUTTON_LEFTSTICK, false, false},
      {"on again", A::SDL_CONTROLLER_BUTTON_LEFTSTICK, true, true},
      {"B with no window open returns", A::SDL_CONTROLLER_BUTTON_B, false, false},
  };
  for (const Step& s : steps) {
    clicks.clear();
    tap(s.button);
    EXPECT_EQ(drv->free_cursor, s.free_after) << s.what;
    EXPECT_EQ(drv->menu_mode(), s.menu_after) << s.what;
    if (s.button == A::SDL_CONTROLLER_BUTTON_A)
      EXPECT_EQ(clicks, (std::vector<std::string>{"+1", "-1"})) << s.what;
  }
  // The list was not cleared since SetUp, so this also shows that the chat button above worked
  // without a synthetic key tap.
  EXPECT_TRUE(taps.empty()) << "B with the free cursor on and no window sends no Escape";
}

TEST_F(PadInputTest, MenuModeConditions) {
  plug();
  PadInput* drv = shell->pad;
  EXPECT_TRUE(drv->menu_mode()) << "the login screen shows";
  log_in();
  EXPECT_TRUE(drv->menu_mode()) << "the menu screen shows";
  game->server_event.emit("world_enter", testing_world::entry("town"));
  run(14);
  ASSERT_TRUE(shell->world->active());
  EXPECT_FALSE(drv->menu_mode());

  // No frame runs between setting the flag and asking, so menu_mode() has to work from the current
  // state and not from a value kept since the last frame.
  shell->world->paused = true;
  EXPECT_TRUE(drv->menu_mode()) << "paused";
  shell->world->paused = false;

  open_window();
  run(2);
  ASSERT_TRUE(ui->any_open());
  EXPECT_TRUE(drv->menu_mode()) << "a window is open";
  // B closes the top window through Escape.
  tap(A::SDL_CONTROLLER_BUTTON_B);
  // Exactly one Escape is expected; a second would go on to whatever lies behind the window.
  EXPECT_EQ(taps, (std::vector<int>{SDL_SCANCODE_ESCAPE}));
  run(2);
  EXPECT_FALSE(ui->any_open());
  EXPECT_FALSE(drv->menu_mode());

  auto* plot = shell->world->root->make_child<PlotLayer>();
  shell->world->plot = plot;
  // The layer is made by hand and only its building flag is set, which isolates that one
  // condition.
  plot->building = true;
  EXPECT_TRUE(drv->menu_mode()) << "build mode";
  taps.clear();
  tap(A::SDL_CONTROLLER_BUTTON_Y);
  EXPECT_EQ(taps, (std::vector<int>{SDL_SCANCODE_R})) << "Y flips the carried piece in build mode";
  plot->building = false;
  taps.clear();
  // The world's pointer is cleared before the node is queued for deletion, so the next frame
  // cannot reach a freed layer.
  shell->world->plot = nullptr;
  plot->queue_free();
  run(1);
}

TEST_F(PadInputTest, PointerSpeedRemainderAndClamp) {
  plug();  // the login screen: menu mode
  PadInput* drv = shell->pad;
  mouse_to(400, 300);
  // Full deflection: 1100 px/s.
  stick(SDL_CONTROLLER_AXIS_LEFTX, 1.0f, 0.0f);
  // This frame delivers the axis, and the start position is read after it, so the measured stretch
  // has full deflection throughout.
  run(1);  // the pad's axis arrives
  const float x0 = mouse().x;
  run(10, 20);
  // 10 frames of 20 ms are 0.2 s, so 220 px; the slack of about one pixel allows for the fraction
  // still being carried.
  EXPECT_NEAR(mouse().x - x0, 1100.0 * 0.2, 1.01);
  EXPECT_FLOAT_EQ(mouse().y, 300.0f);

  // A slow stick: a tenth of a pixel a frame still adds up, the rest carried in [0, 1).
  stick(SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 0.0f);
  run(2);
  mouse_to(400, 300);
  // Undoes the dead zone's rescaling: with 0.22 this is 0.2278, and (0.2278 - 0.22) / 0.78 is 0.01
  // again.
  const float raw = Pad::DEAD + 0.01f * (1.0f - Pad::DEAD);  // 0.01 after the dead zone
  stick(SDL_CONTROLLER_AXIS_LEFTX, raw, 0.0f);
  run(1);
  const float xs = mouse().x;
  for (int i = 0; i < 60; ++i) {
    run(1, 16);
    // The carried fraction must stay within one pixel, or movement would be lost or paid out late.
    EXPECT_GE(drv->remainder().x, 0.0f);
    EXPECT_LT(drv->remainder().x, 1.0f);
  }
  const double expect = 0.01 * 1100.0 * 0.6 * 0.016 * 60;  // about 6.3 px
  // The sum is about 6.34, so 5 to 8 px pass. Without the carry a frame's 0.1 px would round away
  // and the pointer would stand still.
  EXPECT_GE(mouse().x - xs, std::floor(expect) - 1);
  EXPECT_LE(mouse().x - xs, std::ceil(expect) + 1);

  struct Clamp {
    float sx, sy;
    float x, y;
  };
  for (const Clamp& c : std::vector<Clamp>{{-1, -1, 0, 0}, {1, 1, 1279, 799}}) {
    stick(SDL_CONTROLLER_AXIS_LEFTX, c.sx, c.sy);
    // 90 frames of 20 ms are 1.8 s. A diagonal push moves about 778 px/s on each axis, roughly
    // 1400 px, enough to cross the 1280 by 800 screen. The far corner is the last pixel, hence
    // 1279 and 799.
    run(90, 20);
    EXPECT_FLOAT_EQ(mouse().x, c.x);
    EXPECT_FLOAT_EQ(mouse().y, c.y);
  }
}

TEST_F(PadInputTest, ScrollTimer) {
  plug();
  PadInput* drv = shell->pad;
  // 0.6 s at rest takes the timer below -0.5. Because it is already past zero, the first push
  // scrolls without a wait.
  run(30, 20);
  EXPECT_LT(drv->scroll_timer(), -0.5) << "it runs down while the stick rests";
  EXPECT_TRUE(wheels.empty());

  // About 0.3 after the dead zone: the first step at once, then one every 0.3 s.
  const float raw = Pad::DEAD + 0.31f * (1.0f - Pad::DEAD);
  // The right stick's Y axis does the scrolling, and raw is about 0.46 here.
  stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, raw);
  run(1, 10);
  run(1, 10);
  EXPECT_EQ(wheels.size(), 1u) << "the first step comes as soon as the stick is pushed";
  run(100, 10);  // one second more
  // The first step plus about three more in the second that follows; the range leaves room for
  // where the timer falls between 10 ms frames.
  EXPECT_GE(wheels.size(), 4u);
  EXPECT_LE(wheels.size(), 5u);
  for (float w : wheels) EXPECT_EQ(w, -1.0f) << "a positive value scrolls down";

  // Upward, full deflection: about 11 a second.
  wheels.clear();
  stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, -1.0f);
  run(100, 10);
  // A range again, since the timer still holds part of the slow interval when the direction turns.
  EXPECT_GE(wheels.size(), 9u);
  EXPECT_LE(wheels.size(), 12u);
  EXPECT_EQ(wheels.back(), 1.0f);

  stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, 0.0f);
  run(2);
  wheels.clear();
}

TEST_F(PadInputTest, BuildModeRightStickMovesThePointerAndDoesNotScroll) {
  plug();
  enter_world();
  auto* plot = shell->world->root->make_child<PlotLayer>();
  shell->world->plot = plot;
  plot->building = true;
  mouse_to(600, 400);
  stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, 1.0f);
  run(20, 10);
  EXPECT_TRUE(wheels.empty());
  // 0.2 s at full speed is up to 220 px down from 400, so 500 is passed with room for the first
  // frame's delay.
  EXPECT_GT(mouse().y, 500.0f);
  // Both sticks change before the next frame, so any further movement of the pointer would come
  // from the left one.
  const float y = mouse().y;
  stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, 0.0f);
  stick(SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 1.0f);
  run(10, 10);
  EXPECT_FLOAT_EQ(mouse().y, y) << "the left stick walks the hero in build mode";
  stick(SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 0.0f);
  shell->world->plot = nullptr;
  plot->queue_free();
  run(1);
}

TEST_F(PadInputTest, HeldButtonsAreReleasedOnWorldModeAndUnplugging) {
  plug();
  enter_world();
  PadInput* drv = shell->pad;
  open_window();
  run(2);
  ASSERT_TRUE(drv->menu_mode());
  mouse_to(5, 790);  // away from the dialog's buttons
  button(A::SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(drv->held_buttons(), (std::set<int>{engine::MOUSE_LEFT}));
  // Closing the window ends menu mode while A is still physically down. The driver must send the
  // mouse release itself, or the interface would keep a button that looks held.
  ui->close_all();
  run(2);
  EXPECT_FALSE(drv->menu_mode());
  EXPECT_TRUE(drv->held_buttons().empty()) << "world mode released the left button at once";
  EXPECT_EQ(clicks.back(), "-1");
  // The real release arrives after the driver's own and must not be turned into another one.
  button(A::SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), "-1"), 1) << "no second release";

  // Unplugging releases every button.
  open_window();
  run(2);
  clicks.clear();
  button(A::SDL_CONTROLLER_BUTTON_A, true);
  button(A::SDL_CONTROLLER_BUTTON_X, true);
  // A holds the left mouse button and X the right, numbers 1 and 3 in the recorded clicks.
  EXPECT_EQ(drv->held_buttons().size(), 2u);
  unplug();
  run(1);
  EXPECT_TRUE(drv->held_buttons().empty());
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), "-1"), 1);
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), "-3"), 1);
  ui->close_all();
  run(1);
}

TEST_F(PadInputTest, CaptureTakesTheFirstPressOnly) {
  plug();
  std::vector<int> got;
  Pad::set_capture([&](int code) { got.push_back(code); });
  // Both buttons go down before a frame runs, so the driver meets them together and must still
  // deliver one code; A, with the lower number, wins.
  SDL_JoystickSetVirtualButton(pad(), A::SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(pad(), A::SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
  run(2);
  EXPECT_EQ(got, (std::vector<int>{Pad::BUTTON_A}));
  EXPECT_FALSE(Pad::capturing());
  // The login screen is in menu mode, where A would otherwise click.
  EXPECT_TRUE(clicks.empty()) << "the press went to the capture only";
  button(A::SDL_CONTROLLER_BUTTON_A, false);
  button(A::SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
  EXPECT_EQ(got.size(), 1u);
}

// A and B in menu mode are fixed buttons, not the bound actions; otherwise a rebinding could leave
// the player unable to click.
TEST_F(PadInputTest, RebindingInteractLeavesAClicking) {
  plug();
  ASSERT_TRUE(Pad::set_code("interact", Pad::BUTTON_Y).ok);
  tap(A::SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(clicks, (std::vector<std::string>{"+1", "-1"}));
  clicks.clear();
  tap(A::SDL_CONTROLLER_BUTTON_Y);
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(taps.empty()) << "Y sends nothing outside build mode";
}

TEST_F(PadInputTest, WhichInputCountsAsThePadInUse) {
  plug();
  struct Step {
    const char* what;
    std::function<void()> act;
    bool using_after;
  };
  // The order matters, as a step is meant to be seen against the state before it. The driver's own
  // taps and clicks travel through the same input as real ones, so they must be told apart by
  // device, or pressing A would count as using the mouse. The right stick stays at 0.9 until after
  // the loop, so the real click also shows that a stick merely held does not take the role back.
  const std::vector<Step> steps = {
      {"a pad button", [&] { tap(A::SDL_CONTROLLER_BUTTON_A); }, true},
      {"a real key", [&] { input.push_event(engine::InputEvent::key(SDL_SCANCODE_W, 'w', true)); run(1); }, false},
      {"a pad stick beyond 0.5", [&] { stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.9f, 0.0f); run(1); }, true},
      {"the driver's own key tap (B)", [&] { tap(A::SDL_CONTROLLER_BUTTON_B); }, true},
      {"the driver's own click (A)", [&] { tap(A::SDL_CONTROLLER_BUTTON_A); }, true},
      {"a real mouse click", [&] {
         input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, 5, 5));
         input.push_event(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, 5, 5));
         run(1);
       }, false},
      {"mouse motion changes nothing", [&] { mouse_to(50, 50); run(1); }, false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Pad::is_using(), s.using_after) << s.what;
  }
  stick(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f, 0.0f);
  run(1);
}

TEST_F(PadInputTest, PressedLineUnderAutomation) {
  // Set before the pad is plugged in, so the driver already runs under automation when the first
  // press arrives.
  engine::env_override("NADREL_AUTOTEST", "1");
  plug();
  ::testing::internal::CaptureStdout();
  SDL_JoystickSetVirtualButton(pad(), A::SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(pad(), A::SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1);
  run(2);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Buttons pressed in the same frame share one line, with A as 0 and the left shoulder as 9. The
  // match stops at "t=" because the time after it varies.
  EXPECT_NE(out.find("[pad] pressed [0, 9] menu true windows false t="), std::string::npos) << out;
  SDL_JoystickSetVirtualButton(pad(), A::SDL_CONTROLLER_BUTTON_A, 0);
  SDL_JoystickSetVirtualButton(pad(), A::SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0);
  run(1);
  EXPECT_EQ(PadInput::code_list({}), "[]");
}

}  // namespace
}  // namespace nadrel::testing_pad
