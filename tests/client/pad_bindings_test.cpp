/*
 * Exercises Pad's bindings, stored settings, input reading, capture hook, labels and change signal
 * without a real controller. Pad is used through static calls, so the PadTest fixture gives a test
 * a temporary user directory and resets Pad's run state on both sides of it. The binding tests
 * check two things side by side: the code Pad reports now, and the JSON section that SettingsFile
 * holds. The input tests switch on Pad's fake device, set its buttons or axes, and read the result
 * back at once, with no frame loop between.
 */
#include "client/pad.h"
#include "client/settings_file.h"

#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::Json;
using nadrel::Pad;
using nadrel::SettingsFile;

// The order here matters: the user directory is redirected before Pad is touched, because bindings
// are read from and written to the settings file under it.
class PadTest : public ::testing::Test {
 protected:
  PadTest() {
    engine::set_user_data_dir(dir.path());
    // With no input attached and the run state reset, a test starts disconnected until it calls
    // Pad::switch_fake_on().
    Pad::attach_input(nullptr);
    Pad::reset_run_state();
  }
  ~PadTest() override {
    Pad::reset_run_state();
    engine::set_user_data_dir({});
  }

  // Reads through SettingsFile rather than Pad, so a test sees what was stored and not the live
  // table.
  static Json stored() { return SettingsFile::read_section(Pad::SECTION); }

  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so the directory exists for as long as the user path points at it.
  testing_support::TempDir dir;
};

TEST_F(PadTest, DefaultsAndTheScannedCodes) {
  EXPECT_EQ(Pad::code("interact"), Pad::BUTTON_A);
  EXPECT_EQ(Pad::code("hp_potion"), Pad::TRIGGER_L);
  EXPECT_EQ(Pad::code("cursor"), Pad::BUTTON_LEFT_STICK);
  // An action can exist and have no button: guild and chat are unbound by default. "up" is no pad
  // action at all, yet code() and label() answer the same for it, so has() is what tells the two
  // cases apart.
  EXPECT_EQ(Pad::code("guild"), Pad::NONE);
  EXPECT_EQ(Pad::code("chat"), Pad::NONE);
  EXPECT_EQ(Pad::label("guild"), "—");
  EXPECT_EQ(Pad::label("chat"), "—");
  EXPECT_FALSE(Pad::has("up")) << "the pad walks with its stick";
  EXPECT_EQ(Pad::code("up"), Pad::NONE);
  EXPECT_EQ(Pad::label("up"), "—");

  // The driver scans every button and both triggers, each once; nothing else is a pad code.
  std::vector<int> codes(Pad::all_codes().begin(), Pad::all_codes().end());
  for (int c : {Pad::BUTTON_A, Pad::BUTTON_GUIDE, Pad::DPAD_RIGHT, Pad::BUTTON_TOUCHPAD, Pad::TRIGGER_L,
                Pad::TRIGGER_R}) {
    // Expecting exactly one catches a missing code as well as a duplicate.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), c), 1) << c;
    EXPECT_TRUE(Pad::is_code(c)) << c;
  }
  for (int c : codes) EXPECT_TRUE(Pad::is_code(c)) << c;
  // These sit just outside the valid ranges: 21 follows the touchpad's 20, while 99 and 102
  // surround the triggers' 100 and 101.
  for (int c : {Pad::NONE, 21, 99, 102}) EXPECT_FALSE(Pad::is_code(c)) << c;
  // Every default is a scanned code, and no two actions share one.
  std::vector<int> seen;
  for (const auto& row : Pad::ACTIONS) {
    // Several actions may be unbound together, so NONE must be skipped or the duplicate check
    // below would fail on it.
    if (row.code == Pad::NONE) continue;
    EXPECT_TRUE(Pad::is_code(row.code)) << row.id;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), row.code), 0) << row.id;
    seen.push_back(row.code);
  }
  // Looking up defaults must not create a settings file.
  EXPECT_FALSE(engine::files::exists(SettingsFile::path()));
}

TEST_F(PadTest, BindingTakesTheButtonFromOthersAndStoresOnlyChanges) {
  struct Step {
    const char* id;
    int code;
    Json file;
  };
  // The steps build on each other. Skill starts on Y and interact on A, so giving Y to interact
  // stores two differences. Giving A back to interact drops its entry, but skill stays at -1: a
  // button that was taken does not return to its old owner until it is bound again, as the third
  // step does.
  const std::vector<Step> steps = {
      {"interact", Pad::BUTTON_Y, {{"skill", -1}, {"interact", Pad::BUTTON_Y}}},
      {"interact", Pad::BUTTON_A, {{"skill", -1}}},
      {"skill", Pad::BUTTON_Y, Json::object()},
      // Binding a default-unbound action: the button's owner is stored as unbound.
      {"guild", Pad::TRIGGER_R, {{"mp_potion", -1}, {"guild", Pad::TRIGGER_R}}},
      // Unbinding an action whose default is unbound leaves nothing for it.
      {"guild", Pad::NONE, {{"mp_potion", -1}}},
      {"attack", Pad::NONE, {{"attack", -1}, {"mp_potion", -1}}},
      {"mp_potion", Pad::TRIGGER_R, {{"attack", -1}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.id) + " <- " + std::to_string(step.code));
    // A refused step would invalidate the expected file of the steps after it, so the test stops
    // here.
    ASSERT_TRUE(Pad::set_code(step.id, step.code).ok);
    EXPECT_EQ(stored(), step.file);
    // The live codes are noted before the reload and compared after it, which proves that the
    // stored differences plus the defaults are enough to rebuild the whole table.
    std::vector<int> before;
    for (const auto& row : Pad::ACTIONS) before.push_back(Pad::code(row.id));
    Pad::reload();
    for (size_t i = 0; i < Pad::ACTIONS.size(); ++i)
      EXPECT_EQ(Pad::code(Pad::ACTIONS[i].id), before[i]) << Pad::ACTIONS[i].id << " after a reload";
  }
  // A second section is written so that the reset can be seen to clear the pad's own section and
  // leave its neighbour.
  ASSERT_TRUE(SettingsFile::replace_section("keys", {{"up", 8}}).ok);
  ASSERT_TRUE(Pad::reset().ok);
  EXPECT_EQ(stored(), Json::object());
  EXPECT_EQ(SettingsFile::read_section("keys"), (Json{{"up", 8}})) << "the keyboard's section stays";
  // Attack was left unbound by the steps above, so X here shows that the reset restores the live
  // table as well as the file.
  EXPECT_EQ(Pad::code("attack"), Pad::BUTTON_X);
}

TEST_F(PadTest, AHandEditedSectionKeepsOnlyWhatMakesSense) {
  // An entry is judged on its own: a bad one falls back to that action's default and does not
  // spoil the rest. The value must be an integer and either a scanned code or -1, so the string
  // "3" and the float 1.0 are refused although 3 and 1 are valid codes. The build value is 2^33,
  // which would become 0, the A button, if it were cut to 32 bits before the range check.
  ASSERT_TRUE(SettingsFile::replace_section(Pad::SECTION,
                                            {
                                                {"attack", 15},
                                                {"skill", 21},
                                                {"skill1", 99},
                                                {"skill2", "3"},
                                                {"skill3", -2},
                                                {"skill4", 1.0},
                                                {"skill5", Pad::TRIGGER_R},
                                                {"build", int64_t(1) << 33},
                                                {"map", -1},
                                                {"up", 3},
                                            })
                  .ok);
  EXPECT_EQ(Pad::code("attack"), 15);
  EXPECT_EQ(Pad::code("skill"), Pad::BUTTON_Y);
  EXPECT_EQ(Pad::code("skill1"), Pad::BUTTON_RIGHT_SHOULDER);
  EXPECT_EQ(Pad::code("skill2"), Pad::DPAD_UP);
  EXPECT_EQ(Pad::code("skill3"), Pad::DPAD_RIGHT);
  EXPECT_EQ(Pad::code("skill4"), Pad::DPAD_DOWN);
  EXPECT_EQ(Pad::code("skill5"), Pad::TRIGGER_R);
  EXPECT_EQ(Pad::code("build"), Pad::BUTTON_B);
  EXPECT_EQ(Pad::code("map"), Pad::NONE);
  EXPECT_FALSE(Pad::has("up"));
  // The three are attack, skill5 and map; refused values and the unknown "up" do not count as
  // changes.
  EXPECT_EQ(Pad::changes().size(), 3u);
}

// Covers an unknown action, a code above the button range and a negative code other than NONE. A
// refusal must leave both the live binding and the disk untouched.
TEST_F(PadTest, BadCallsChangeNothing) {
  EXPECT_FALSE(Pad::set_code("up", Pad::BUTTON_A).ok);
  EXPECT_FALSE(Pad::set_code("interact", 21).ok);
  EXPECT_FALSE(Pad::set_code("interact", -5).ok);
  EXPECT_EQ(Pad::code("interact"), Pad::BUTTON_A);
  EXPECT_FALSE(engine::files::exists(SettingsFile::path()));
}

// Callers may query a missing pad freely: buttons read as up, sticks as zero, and the style falls
// back to "xbox" so that labels still have a family.
TEST_F(PadTest, WithNoPadEverythingRests) {
  EXPECT_FALSE(Pad::connected());
  for (int code : Pad::all_codes()) EXPECT_FALSE(Pad::down(code)) << code;
  EXPECT_FALSE(Pad::down(Pad::NONE));
  EXPECT_FALSE(Pad::held("interact"));
  EXPECT_EQ(Pad::stick(), engine::Vec2());
  EXPECT_EQ(Pad::stick(Pad::Stick::right), engine::Vec2());
  EXPECT_EQ(Pad::style(), "xbox");
}

TEST_F(PadTest, FakePadButtonsAndTheTriggerThreshold) {
  Pad::switch_fake_on();
  EXPECT_TRUE(Pad::connected());
  EXPECT_EQ(Pad::style(), "xbox") << "the fake pad has no family of its own";
  Pad::set_fake_down(Pad::BUTTON_A, true);
  EXPECT_TRUE(Pad::down(Pad::BUTTON_A));
  EXPECT_TRUE(Pad::held("interact"));
  Pad::set_fake_down(Pad::BUTTON_A, false);
  EXPECT_FALSE(Pad::held("interact"));
  // Unbound actions have the code NONE, so if NONE could be down, guild would count as held.
  Pad::set_fake_down(Pad::NONE, true);
  EXPECT_FALSE(Pad::down(Pad::NONE)) << "no code is never down";
  EXPECT_FALSE(Pad::held("guild"));

  struct Case {
    float value;
    bool down;
  };
  // The comparison is strict: 0.5 is still released and 0.51 is pressed. 0.5 is exact in a float,
  // so the boundary case does not depend on rounding.
  const std::vector<Case> cases = {{0.0f, false}, {0.49f, false}, {0.5f, false}, {0.51f, true}, {1.0f, true}};
  for (const Case& c : cases) {
    Pad::set_fake_axis(Pad::AXIS_TRIGGER_L, c.value);
    // The other trigger is put back to zero so that a mix-up of the two axes would show.
    Pad::set_fake_axis(Pad::AXIS_TRIGGER_R, 0.0f);
    EXPECT_EQ(Pad::down(Pad::TRIGGER_L), c.down) << c.value;
    EXPECT_EQ(Pad::held("hp_potion"), c.down) << c.value;
    EXPECT_FALSE(Pad::down(Pad::TRIGGER_R));
    Pad::set_fake_axis(Pad::AXIS_TRIGGER_L, 0.0f);
    Pad::set_fake_axis(Pad::AXIS_TRIGGER_R, c.value);
    EXPECT_EQ(Pad::held("mp_potion"), c.down) << c.value;
  }
  // A trigger is pressed through its axis only: a "held" flag for its code means nothing.
  Pad::set_fake_axis(Pad::AXIS_TRIGGER_R, 0.0f);
  Pad::set_fake_down(Pad::TRIGGER_R, true);
  EXPECT_FALSE(Pad::down(Pad::TRIGGER_R));
}

TEST_F(PadTest, StickDeadZoneIsCircularAndTheRestIsStretched) {
  Pad::switch_fake_on();
  struct Case {
    float x, y;
    float want_x, want_y;
  };
  // The dead zone is tested on the vector's length, and the rest is rescaled to start from zero.
  // For (0.16, 0.16) the length is about 0.2263, which gives (0.2263 - 0.22) / 0.78, or about
  // 0.0080, and 0.0057 on each axis. (0.15, 0.15) has length 0.2121 and stays at rest. A NaN axis
  // counts as 0 and must not spoil the other axis.
  const std::vector<Case> cases = {
      {0.0f, 0.0f, 0.0f, 0.0f},
      {0.22f, 0.0f, 0.0f, 0.0f},
      {0.0f, -0.2f, 0.0f, 0.0f},
      // Each axis is inside the dead zone, the vector is not.
      {0.16f, 0.16f, 0.005688f, 0.005688f},
      {0.15f, 0.15f, 0.0f, 0.0f},
      // Length 0.5 becomes (0.5 - 0.22) / 0.78.
      {0.3f, -0.4f, 0.215385f, -0.287179f},
      {1.0f, 0.0f, 1.0f, 0.0f},
      {0.0f, -1.0f, 0.0f, -1.0f},
      // Beyond the unit circle the length stays 1 and the direction holds.
      {1.0f, 1.0f, std::sqrt(0.5f), std::sqrt(0.5f)},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    for (Pad::Stick which : {Pad::Stick::left, Pad::Stick::right}) {
      // A stick's Y axis directly follows its X axis, hence ax + 1 here and below.
      const int ax = which == Pad::Stick::left ? Pad::AXIS_LEFT_X : Pad::AXIS_RIGHT_X;
      const int other = which == Pad::Stick::left ? Pad::AXIS_RIGHT_X : Pad::AXIS_LEFT_X;
      Pad::set_fake_axis(ax, c.x);
      Pad::set_fake_axis(ax + 1, c.y);
      Pad::set_fake_axis(other, 0.0f);
      Pad::set_fake_axis(other + 1, 0.0f);
      const engine::Vec2 got = Pad::stick(which);
      // The left stick's X axis is number 0, so ax itself serves as the left or right flag.
      SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (ax ? " right" : " left"));
      EXPECT_NEAR(got.x, c.want_x, 1e-5f);
      EXPECT_NEAR(got.y, c.want_y, 1e-5f);
      // Movement code can rely on a length of at most 1, so a diagonal is no faster than a
      // straight push.
      EXPECT_LE(got.length(), 1.0f + 1e-6f);
      const Pad::Stick opposite = which == Pad::Stick::left ? Pad::Stick::right : Pad::Stick::left;
      EXPECT_EQ(Pad::stick(opposite), engine::Vec2()) << "the sticks are separate";
    }
  }
}

TEST_F(PadTest, TheCaptureHookFiresOnceAndMaySetItselfAgain) {
  EXPECT_FALSE(Pad::deliver_capture(Pad::BUTTON_A));
  std::vector<int> got;
  Pad::set_capture([&](int code) {
    got.push_back(code);
    // The old hook must be cleared before it is called; clearing it afterwards would wipe out the
    // one set here. The added 100 marks which hook ran: Y then B gives 3 and 101.
    if (got.size() == 1) Pad::set_capture([&](int again) { got.push_back(100 + again); });
  });
  EXPECT_TRUE(Pad::capturing());
  EXPECT_TRUE(Pad::deliver_capture(Pad::BUTTON_Y));
  EXPECT_TRUE(Pad::capturing()) << "the callback set a new hook";
  EXPECT_TRUE(Pad::deliver_capture(Pad::BUTTON_B));
  EXPECT_FALSE(Pad::capturing());
  EXPECT_FALSE(Pad::deliver_capture(Pad::BUTTON_X));
  EXPECT_EQ(got, (std::vector<int>{Pad::BUTTON_Y, 100 + Pad::BUTTON_B}));

  Pad::set_capture([&](int code) { got.push_back(code); });
  // Cancelling drops the hook without calling it, so the list keeps its two entries.
  Pad::cancel_capture();
  EXPECT_FALSE(Pad::deliver_capture(Pad::BUTTON_A));
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(PadTest, LabelsWithNoPadAreTheXboxFamily) {
  // Codes without a name fall back to "Button N", even 57, which is not a scanned code; NONE gets
  // the dash.
  const std::vector<std::pair<int, std::string>> cases = {
      {Pad::NONE, "—"}, {0, "A"},          {1, "B"},          {2, "X"},         {3, "Y"},
      {4, "View"},      {5, "Home"},       {6, "Menu"},       {7, "L3"},        {8, "R3"},
      {9, "LB"},        {10, "RB"},        {11, "D-pad ↑"},   {12, "D-pad ↓"},  {13, "D-pad ←"},
      {14, "D-pad →"},  {15, "Button 15"}, {19, "Button 19"}, {20, "Touchpad"}, {100, "LT"},
      {101, "RT"},      {57, "Button 57"},
  };
  for (const auto& [code, label] : cases) EXPECT_EQ(Pad::code_label(code), label) << code;
  EXPECT_EQ(Pad::menu_help(),
            "the left stick moves the cursor · A clicks · X right-clicks · B closes the window · right stick "
            "scrolls");
}

TEST_F(PadTest, UsingChangesOnlyWhenAsked) {
  EXPECT_FALSE(Pad::is_using());
  Pad::set_using(true);
  Pad::set_using(true);
  EXPECT_TRUE(Pad::is_using());
  Pad::set_using(false);
  EXPECT_FALSE(Pad::is_using());
}

// Labels and prompts follow the pad: bindings, resets and the input in use tell the listeners.
TEST_F(PadTest, BindingResetAndTheInputInUseTellTheListeners) {
  int told = 0;
  engine::Connection c = Pad::changed().connect([&] { ++told; });
  // Y belongs to skill by default, so this call changes two actions, yet the listeners are told
  // once.
  EXPECT_TRUE(Pad::set_code("interact", Pad::BUTTON_Y).ok);
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(Pad::set_code("interact", 55).ok);
  EXPECT_EQ(told, 1) << "a refused binding changes nothing";
  EXPECT_TRUE(Pad::reset().ok);
  EXPECT_EQ(told, 2);
  Pad::set_using(true);
  Pad::set_using(true);
  EXPECT_EQ(told, 3) << "only a change of the input in use is told";
  Pad::set_using(false);
  EXPECT_EQ(told, 4);
  // The callback refers to the local counter, while the signal belongs to Pad and the fixture
  // still resets Pad after this body ends, so the link is cut first.
  c.disconnect();
}

}  // namespace
