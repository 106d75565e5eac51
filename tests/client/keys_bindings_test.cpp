/*
 * Exercises the keyboard bindings end to end: a test binds a key with set_key or writes the
 * settings section itself, then asks which action an event triggers, what is held, which label is
 * shown and what the file now holds. Keys and Pad are reached through static calls, so their state
 * is shared by the whole process, and the fixture resets it on both sides of each test. The user
 * data folder is a temporary one, so bindings start from the defaults and saves land in a file of
 * the test's own. Reloading stands for a new run of the game.
 */
#include "client/keys.h"
#include "client/pad.h"
#include "client/settings_file.h"

#include "engine/platform/files.h"
#include "engine/platform/input.h"
#include "engine/platform/input_event.h"
#include "engine/platform/user_dir.h"
#include "tests/support/temp_dir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::InputEvent;
using engine::Json;
using nadrel::Keys;
using nadrel::Pad;
using nadrel::SettingsFile;

// Owns the folder and the input that the static Keys works with during one test, and undoes both
// links at the end.
class KeysTest : public ::testing::Test {
 protected:
  // The folder is set before the reload, so bindings kept from an earlier test are dropped and
  // later reads find this test's file. Input comes last and is attached by address, so it must not
  // move while a test runs.
  KeysTest() {
    engine::set_user_data_dir(dir.path());
    Keys::reload();
    Pad::reset_run_state();
    Keys::attach_input(&input);
  }
  // Detaching comes first because Keys holds the address of a member that is destroyed right after
  // this body. Members outlive the body, so the folder still exists during the reload.
  ~KeysTest() override {
    Keys::attach_input(nullptr);
    Keys::reload();
    Pad::reset_run_state();
    engine::set_user_data_dir({});
  }

  // What the file holds for the section, as another writer would read it.
  static Json stored() { return SettingsFile::read_section(Keys::SECTION); }

  // Sends only a physical code, with logical code 0, and dispatches at once, so held() can be
  // asked on the next line.
  void press(int scancode, bool down) {
    input.push_event(InputEvent::key(scancode, 0, down));
    input.dispatch_pending();
  }

  testing_support::TempDir dir;
  engine::Input input;
};

// A key-down event that is only handed to Keys::action; it never enters the input, so it does not
// make a key held.
InputEvent key_event(int physical, int logical) { return InputEvent::key(physical, logical, true); }

TEST_F(KeysTest, DefaultTableAndReadingWritesNothing) {
  // Every action answers to its own default key, and to no other action's.
  for (const auto& row : Keys::ACTIONS)
    EXPECT_EQ(Keys::action(key_event(row.key, 0)), row.id) << "the default key of " << row.id;
  std::vector<std::string> groups;
  // A name is added only when it differs from the last one. A group split in two would therefore
  // appear twice, as in Movement, Actions, Movement, and break the comparison below.
  for (const auto& row : Keys::ACTIONS)
    if (groups.empty() || groups.back() != row.group) groups.emplace_back(row.group);
  EXPECT_EQ(groups, (std::vector<std::string>{"Movement", "Actions", "Windows"}))
      << "each group's rows stand together, in order of first appearance";
  EXPECT_EQ(Keys::key("up"), SDL_SCANCODE_W);
  EXPECT_EQ(Keys::key("sprint"), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(Keys::key("target4"), SDL_SCANCODE_4);
  EXPECT_EQ(Keys::key("chat"), SDL_SCANCODE_C);
  EXPECT_EQ(Keys::default_key("attack"), 0) << "a pad-only action has no key";
  // An unknown id gives the same 0 as an action without a key, so callers cannot tell the two
  // apart by this value.
  EXPECT_EQ(Keys::key("nonsense"), 0);
  EXPECT_TRUE(Keys::changes().empty());
  // Lookups must not create the file; only a change to the bindings may.
  EXPECT_FALSE(engine::files::exists(SettingsFile::path()));
  for (int reserved : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_TAB,
                       SDL_SCANCODE_UP, SDL_SCANCODE_F11})
    EXPECT_TRUE(Keys::is_reserved(reserved)) << reserved;
  // A default on a reserved key would clash with that key's fixed use, so the table is checked
  // against the same rule.
  for (const auto& row : Keys::ACTIONS) EXPECT_FALSE(Keys::is_reserved(row.key)) << row.id;
}

// Each step binds one key; after it the file holds exactly the changes, the keys answer as
// expected, and a fresh read of the file (a new run) gives the same bindings.
TEST_F(KeysTest, BindingTakesTheKeyFromOthersAndStoresOnlyChanges) {
  // One call to set_key and the state expected after it. In the file 0 means unbound on purpose,
  // while a missing entry means the default.
  struct Step {
    const char* id;
    int key;
    Json file;                                       // section "keys" after the step
    std::vector<std::pair<int, std::string>> fires;  // key -> action it triggers ("" none)
  };
  const int E = SDL_SCANCODE_E, W = SDL_SCANCODE_W, G = SDL_SCANCODE_G, F5 = SDL_SCANCODE_F5;
  // The steps build on each other, so their order matters. The first gives E to `up`, which takes
  // it from `interact`: the section becomes up = E and interact = 0, and W triggers nothing.
  // Binding `interact` to E again in the third step matches its default, so the section is empty
  // once more.
  const std::vector<Step> steps = {
      {"up", E, {{"up", E}, {"interact", 0}}, {{E, "up"}, {W, ""}}},
      // Back to its default: the entry goes, and `interact` stays unbound.
      {"up", W, {{"interact", 0}}, {{W, "up"}, {E, ""}}},
      {"interact", E, Json::object(), {{E, "interact"}}},
      // A key no one had: nothing else changes.
      {"guild", F5, {{"guild", F5}}, {{F5, "guild"}, {G, ""}}},
      // Taking a changed key moves it on again; the loser is stored as unbound.
      {"chat", F5, {{"guild", 0}, {"chat", F5}}, {{F5, "chat"}, {SDL_SCANCODE_C, ""}}},
      // Unbinding does not touch the others.
      {"chat", 0, {{"guild", 0}, {"chat", 0}}, {{F5, ""}}},
      {"guild", G, {{"chat", 0}}, {{G, "guild"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.id) + " <- " + std::to_string(step.key));
    // Stops the test on failure, since the later steps expect the bindings this one leaves.
    ASSERT_TRUE(Keys::set_key(step.id, step.key).ok);
    EXPECT_EQ(stored(), step.file);
    // Holds the keys as they are in memory, in table order, so index i below means the same action
    // before and after the reload.
    std::vector<int> before;
    for (const auto& row : Keys::ACTIONS) before.push_back(Keys::key(row.id));
    Keys::reload();
    for (size_t i = 0; i < Keys::ACTIONS.size(); ++i)
      EXPECT_EQ(Keys::key(Keys::ACTIONS[i].id), before[i]) << Keys::ACTIONS[i].id << " after a reload";
    // Asked after the reload, so the answers come from what was stored and not from what set_key
    // left in memory.
    for (const auto& [key, id] : step.fires) EXPECT_EQ(Keys::action(key_event(key, 0)), id) << key;
  }
  EXPECT_EQ(Keys::label("chat"), "—");
}

TEST_F(KeysTest, ResetEmptiesTheSectionAndLeavesOtherSectionsAlone) {
  // Written before the first binding, so saving the keys has a foreign section to preserve.
  ASSERT_TRUE(SettingsFile::replace_section("options", {{"theme", "dark"}}).ok);
  ASSERT_TRUE(Keys::set_key("up", SDL_SCANCODE_E).ok);
  // Another writer's later change to its own section does not lose the bindings.
  ASSERT_TRUE(SettingsFile::replace_section("pad", {{"attack", 3}}).ok);
  // Binding `up` to E also stores interact = 0, because E was the default key of `interact`.
  EXPECT_EQ(stored(), (Json{{"up", SDL_SCANCODE_E}, {"interact", 0}}));
  EXPECT_EQ(SettingsFile::read_section("options"), (Json{{"theme", "dark"}}));

  ASSERT_TRUE(Keys::reset().ok);
  EXPECT_EQ(stored(), Json::object());
  EXPECT_EQ(SettingsFile::read_section("options"), (Json{{"theme", "dark"}}));
  EXPECT_EQ(SettingsFile::read_section("pad"), (Json{{"attack", 3}}));
  EXPECT_EQ(Keys::key("up"), SDL_SCANCODE_W);
  EXPECT_EQ(Keys::key("interact"), SDL_SCANCODE_E);
  // Without the reload, the empty list could come from memory alone; now the file has to agree.
  Keys::reload();
  EXPECT_TRUE(Keys::changes().empty());
}

TEST_F(KeysTest, AHandEditedSectionKeepsOnlyWhatMakesSense) {
  // Written after the fixture's reload, yet the lookups below see it without another one. The
  // entry for `interact` is 2^40, which does not fit in 32 bits: cut down before the range check
  // it would become 0 and read as unbound, so the check has to see the full number.
  ASSERT_TRUE(SettingsFile::replace_section(Keys::SECTION,
                                            {
                                                {"up", SDL_SCANCODE_I},
                                                {"left", "J"},
                                                {"down", 2.5},
                                                {"right", -4},
                                                {"sprint", SDL_SCANCODE_RSHIFT},
                                                {"interact", int64_t(1) << 40},
                                                {"no_such_action", SDL_SCANCODE_K},
                                                {"journal", SDL_SCANCODE_I},
                                                {"hp_potion", nullptr},
                                            })
                  .ok);
  EXPECT_EQ(Keys::key("up"), SDL_SCANCODE_I);
  // A string, a fraction, a negative number, a number out of range and null each fall back to that
  // action's default; one bad entry does not spoil its neighbours.
  EXPECT_EQ(Keys::key("left"), SDL_SCANCODE_A);
  EXPECT_EQ(Keys::key("down"), SDL_SCANCODE_S);
  EXPECT_EQ(Keys::key("right"), SDL_SCANCODE_D);
  EXPECT_EQ(Keys::key("sprint"), SDL_SCANCODE_LSHIFT) << "either Shift is the one Shift";
  EXPECT_EQ(Keys::key("interact"), SDL_SCANCODE_E);
  EXPECT_EQ(Keys::key("hp_potion"), SDL_SCANCODE_Q);
  EXPECT_EQ(Keys::key("no_such_action"), 0);
  // Two actions on one key: the earlier row wins.
  EXPECT_EQ(Keys::action(key_event(SDL_SCANCODE_I, 0)), "up");
  // The next save writes back only the sound entries.
  ASSERT_TRUE(Keys::set_key("map", SDL_SCANCODE_N).ok);
  EXPECT_EQ(stored(), (Json{{"up", SDL_SCANCODE_I}, {"journal", SDL_SCANCODE_I}, {"map", SDL_SCANCODE_N}}));
}

TEST_F(KeysTest, AFileThatDoesNotReadGivesTheDefaults) {
  // Goes past SettingsFile, which would only write well-formed sections.
  ASSERT_TRUE(engine::files::write_atomic(SettingsFile::path(), "[keys]\nup = \x01\x02 not json\n").ok);
  EXPECT_EQ(Keys::key("up"), SDL_SCANCODE_W);
  EXPECT_TRUE(Keys::changes().empty());
}

TEST_F(KeysTest, BadCallsChangeNothing) {
  // The refusal must come before the key is taken from its owner, or `interact` would lose E to an
  // action that cannot have it; the check on `interact` below covers this.
  EXPECT_FALSE(Keys::set_key("attack", SDL_SCANCODE_E).ok) << "the keyboard has no attack action";
  EXPECT_FALSE(Keys::set_key("up", -3).ok);
  // Valid codes end at SDL_NUM_SCANCODES - 1, so this is the first one past the range.
  EXPECT_FALSE(Keys::set_key("up", SDL_NUM_SCANCODES).ok);
  EXPECT_EQ(Keys::key("up"), SDL_SCANCODE_W);
  EXPECT_EQ(Keys::key("interact"), SDL_SCANCODE_E);
  EXPECT_FALSE(engine::files::exists(SettingsFile::path()));
}

TEST_F(KeysTest, AFailedSaveIsReportedAndTheBindingStillHoldsForTheRun) {
  // A folder where the file should be: nothing can be written there.
  std::filesystem::create_directories(SettingsFile::path());
  engine::FileResult r = Keys::set_key("up", SDL_SCANCODE_E);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  // The binding is in force although the save failed, and `interact` has given up E just as it
  // would after a good save.
  EXPECT_EQ(Keys::action(key_event(SDL_SCANCODE_E, 0)), "up");
  EXPECT_EQ(Keys::key("interact"), 0);
}

TEST_F(KeysTest, WhichActionAKeyEventTriggers) {
  // An event's two codes and the action expected from them; an empty string means none.
  struct Case {
    const char* what;
    int physical;
    int logical;
    const char* action;
  };
  // The physical code decides whenever there is one: place W with logical z is `up`, while place Z
  // with logical w is nothing. The logical code counts only when the physical one is 0. There 'W'
  // is 87 and SDLK_w is 119, so letter case has to be folded for both to reach `up`.
  const std::vector<Case> cases = {
      {"the W place on a layout that prints Z there", SDL_SCANCODE_W, SDLK_z, "up"},
      {"the Z place on that layout is not up", SDL_SCANCODE_Z, SDLK_w, ""},
      {"a logical code alone finds its key", 0, SDLK_w, "up"},
      {"upper case logical code", 0, 'W', "up"},
      {"a logical digit", 0, SDLK_3, "target3"},
      {"a logical key outside the letters", 0, SDLK_F11, ""},
      {"neither code", 0, 0, ""},
      {"right Shift sprints too", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, "sprint"},
      {"left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, "sprint"},
      {"a key of no action", SDL_SCANCODE_K, SDLK_k, ""},
      {"a code beyond the keyboard", 100000, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Keys::action(key_event(c.physical, c.logical)), c.action) << c.what;

  // An unbound action's old key triggers nothing until another action takes it.
  ASSERT_TRUE(Keys::set_key("build", 0).ok);
  EXPECT_EQ(Keys::action(key_event(SDL_SCANCODE_B, SDLK_b)), "");
  // B is free at this point, so nobody loses it; `map` leaves M, which then triggers nothing.
  ASSERT_TRUE(Keys::set_key("map", SDL_SCANCODE_B).ok);
  EXPECT_EQ(Keys::action(key_event(SDL_SCANCODE_B, SDLK_b)), "map");
  EXPECT_EQ(Keys::action(key_event(SDL_SCANCODE_M, SDLK_m)), "");
}

TEST_F(KeysTest, HeldFollowsThePhysicalKeyOfTheCurrentBinding) {
  EXPECT_FALSE(Keys::held("up"));
  press(SDL_SCANCODE_W, true);
  EXPECT_TRUE(Keys::held("up"));
  EXPECT_FALSE(Keys::held("down"));
  press(SDL_SCANCODE_W, false);
  EXPECT_FALSE(Keys::held("up"));

  press(SDL_SCANCODE_RSHIFT, true);
  EXPECT_TRUE(Keys::held("sprint")) << "right Shift holds the Shift binding";
  press(SDL_SCANCODE_RSHIFT, false);

  // Rebound: the old key no longer holds it, the new one does; unbound never holds.
  ASSERT_TRUE(Keys::set_key("up", SDL_SCANCODE_I).ok);
  // W goes down only after the rebinding, and it stays down, so the next check shows that the old
  // key is ignored even while pressed.
  press(SDL_SCANCODE_W, true);
  EXPECT_FALSE(Keys::held("up"));
  press(SDL_SCANCODE_I, true);
  EXPECT_TRUE(Keys::held("up"));
  ASSERT_TRUE(Keys::set_key("up", 0).ok);
  EXPECT_FALSE(Keys::held("up"));
  EXPECT_FALSE(Keys::held("nonsense"));

  Keys::attach_input(nullptr);
  // Binds `up` to a key that is still down in the input, so the false below can only come from the
  // input being detached.
  ASSERT_TRUE(Keys::set_key("up", SDL_SCANCODE_I).ok);
  EXPECT_FALSE(Keys::held("up")) << "with no input attached nothing is held";
}

TEST_F(KeysTest, KeyLabels) {
  // Left and right modifiers share one label. Codes outside the keyboard range, on either side,
  // still give a text with the number in it.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "—"},
      {SDL_SCANCODE_LSHIFT, "Shift"},
      {SDL_SCANCODE_RSHIFT, "Shift"},
      {SDL_SCANCODE_LCTRL, "Ctrl"},
      {SDL_SCANCODE_RCTRL, "Ctrl"},
      {SDL_SCANCODE_LALT, "Alt"},
      {SDL_SCANCODE_RALT, "Alt"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_BACKSPACE, "⌫"},
      {SDL_SCANCODE_CAPSLOCK, "Caps"},
      {SDL_SCANCODE_W, "W"},
      {SDL_SCANCODE_4, "4"},
      {SDL_SCANCODE_F5, "F5"},
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {-7, "Key -7"},
      {SDL_NUM_SCANCODES + 5, "Key " + std::to_string(SDL_NUM_SCANCODES + 5)},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(Keys::key_label(key), label) << key;
}

TEST_F(KeysTest, HintsSwitchToThePadButtonWhileThePadIsInUse) {
  struct Case {
    const char* id;
    const char* keyboard;  // pad not in use
    const char* pad;       // pad in use (no pad connected: the "xbox" family)
  };
  // With the pad in use a label is not always a button: `up` still shows W, and `guild` shows the
  // dash. An unknown id gives the dash in both modes.
  const std::vector<Case> cases = {
      {"interact", "E", "A"}, {"up", "W", "W"},    {"sprint", "Shift", "LB"}, {"hp_potion", "Q", "LT"},
      {"attack", "—", "X"},   {"guild", "G", "—"}, {"target1", "1", "1"},     {"nonsense", "—", "—"},
  };
  for (const Case& c : cases) {
    // Set both ways for each row, so no row depends on the mode the one before it left.
    Pad::set_using(false);
    EXPECT_EQ(Keys::label(c.id), c.keyboard) << c.id;
    Pad::set_using(true);
    EXPECT_EQ(Keys::label(c.id), c.pad) << c.id;
  }
  Pad::set_using(false);
  ASSERT_TRUE(Keys::set_key("up", SDL_SCANCODE_E).ok);
  EXPECT_EQ(Keys::label("up"), "E");
  EXPECT_EQ(Keys::label("interact"), "—");
}

// Hints and the options window follow the bindings: every binding and reset tells the listeners.
TEST_F(KeysTest, BindingAndResetTellTheListeners) {
  int told = 0;
  engine::Connection c = Keys::changed().connect([&] { ++told; });
  EXPECT_TRUE(Keys::set_key("interact", SDL_SCANCODE_F).ok);
  // One call tells the listeners once, however many actions it changes.
  EXPECT_EQ(told, 1);
  EXPECT_EQ(Keys::label("interact"), "F");
  EXPECT_FALSE(Keys::set_key("nonsense", SDL_SCANCODE_F).ok);
  EXPECT_EQ(told, 1) << "a refused binding changes nothing";
  EXPECT_TRUE(Keys::reset().ok);
  EXPECT_EQ(told, 2);
  // The listener refers to the local counter, while the signal is reached through a static call,
  // so the link is cut before the counter goes away. The checks above are EXPECTs, so a failed one
  // still gets here.
  c.disconnect();
}

}  // namespace
