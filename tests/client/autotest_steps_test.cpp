// How step texts of an unattended run's plan are recognised, how key combinations read, and how
// a picture name is made of a step's argument.
#include "client/autotest_steps.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

TEST(AutotestSteps, Classification) {
  struct Case {
    const char* text;
    const char* kind;
    const char* arg;
    StepPace pace;
    double next_s;
    bool waits;
  };
  const std::vector<Case> cases = {
      // Kinds with "=" by their beginning, the argument is the rest (colons and all).
      {"GOTO=400:300", "GOTO=", "400:300", StepPace::fixed, 0.3, false},
      {"SET=name:\"a:b\"", "SET=", "name:\"a:b\"", StepPace::own, 0, false},
      {"ACTSHOT=quests", "ACTSHOT=", "quests", StepPace::own, 0, true},
      {"OPTTAB=", "OPTTAB=", "", StepPace::own, 0, true},
      {"PLACE=fence:1:0:f", "PLACE=", "fence:1:0:f", StepPace::fixed, 0.6, false},
      {"VOICE=guard|hello", "VOICE=", "guard|hello", StepPace::own, 0, false},
      // BSAY and SEEDPICK by their beginning, without an argument.
      {"BSAY", "BSAY", "", StepPace::own, 0, false},
      {"BSAY2", "BSAY", "", StepPace::own, 0, false},
      {"SEEDPICKx", "SEEDPICK", "", StepPace::fixed, 0.4, false},
      // Every other kind by its whole text only.
      {"FIGHT", "FIGHT", "", StepPace::fight, 0, false},
      {"CLOSE", "CLOSE", "", StepPace::fixed, 0.3, false},
      {"UIRESET", "UIRESET", "", StepPace::holds, 0, false},
      {"ADMINSHOTS", "ADMINSHOTS", "", StepPace::holds, 0, false},
      {"TOUCHTEST", "TOUCHTEST", "", StepPace::holds, 0, false},
      {"PERF", "PERF", "", StepPace::fixed, 999, false},
      {"SHOPDEMO", "SHOPDEMO", "", StepPace::fixed, 0.3, false},
      {"HITROW", "HITROW", "", StepPace::own, 0, true},
      {"HIT", "HIT", "", StepPace::own, 0, false},
      {"FIGHTS", "", "", StepPace::keys, 0, false},
      {"close", "", "", StepPace::keys, 0, false},
      // No "=": a command with an argument's name alone is no kind.
      {"GOTO", "", "", StepPace::keys, 0, false},
      {"W+A", "", "", StepPace::keys, 0, false},
      {"", "", "", StepPace::keys, 0, false},
  };
  for (const Case& c : cases) {
    const StepClass got = classify_step(c.text);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(got.arg, c.arg) << c.text;
    EXPECT_EQ(got.pace, c.pace) << c.text;
    EXPECT_DOUBLE_EQ(got.next_s, c.next_s) << c.text;
    EXPECT_EQ(got.waits, c.waits) << c.text;
  }
}

TEST(AutotestSteps, KeyCombinations) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V keys;
  };
  const std::vector<Case> cases = {
      {"W", {"W"}},
      {"W+A", {"W", "A"}},
      {"Shift+D", {"Shift", "D"}},
      {"Ctrl+Shift+Space", {"Ctrl", "Shift", "Space"}},
      {"W+", {}},
      {"+W", {}},
      {"W++A", {}},
      {"W+NoSuchKey", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(key_combo(c.text), c.keys) << c.text;
  EXPECT_EQ(step_args("1:2"), (V{"1", "2"}));
  EXPECT_EQ(step_args("1::2"), (V{"1", "", "2"}));
  EXPECT_EQ(step_args(""), V{});
  EXPECT_EQ(step_args("a|b", '|'), (V{"a", "b"}));
}

TEST(AutotestSteps, SettingLiterals) {
  using engine::Json;
  struct Case {
    const char* text;
    std::optional<Json> value;
  };
  const std::vector<Case> cases = {
      {"true", Json(true)},
      {"false", Json(false)},
      {"120", Json(120)},
      {"-3", Json(-3)},
      {"0.75", Json(0.75)},
      {"1e2", Json(100.0)},
      {"\"click\"", Json("click")},
      {"\"a\\\"b\"", Json("a\"b")},
      {"\"\"", Json("")},
      {"click", std::nullopt},
      {"True", std::nullopt},
      {"\"open", std::nullopt},
      {"\"a\"b\"", std::nullopt},
      {"\"a\\\"", std::nullopt},
      {"12abc", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Json> got = setting_literal(c.text);
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.text;
      EXPECT_EQ(got->is_number_integer(), c.value->is_number_integer()) << c.text;
    }
  }
}

TEST(AutotestSteps, PictureNamesStayInTheFolder) {
  struct Case {
    const char* text;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"quests", "quests"},
      {"opt_general-2.b", "opt_general-2.b"},
      {"../../etc/passwd", "....etcpasswd"},
      {"/abs/path", "abspath"},
      {"a b\\c\nd", "abcd"},
      {"..", "_"},
      {".", "_"},
      {"/", "_"},
      {"", "_"},
      {"caf\xc3\xa9", "caf"},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_name(c.text), c.name) << c.text;
}

}  // namespace
}  // namespace nadrel
