// How step texts of an unattended run's plan are recognised, how key combinations read, and how
// a picture name is made of a step's argument.
#include "client/autotest_steps.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

// Each row is one step text with the StepClass fields expected of it. In this table a non-zero
// next_s goes with the fixed pace alone, and the own, holds, fight and keys rows expect 0. Text
// that matches no kind gets an empty kind and the keys pace, so a misspelt command such as
// "FIGHTS" or "close" goes on to be read as a key combination.
TEST(AutotestSteps, Classification) {
  struct Case {
    const char* text;
    const char* kind;
    const char* arg;
    StepPace pace;
    double next_s;
    // Independent of the pace's kind: HITROW and HIT both have their own pace, yet just HITROW
    // waits. That pair also shows that the longer name must not be taken for the shorter one.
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

// One bad part voids the whole combination: an empty name before, between or after the plus signs,
// or an unknown key, gives an empty list. "W+NoSuchKey" therefore does not fall back to pressing
// W.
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
  // An empty part in the middle is kept so that later parts hold their positions, while a wholly
  // empty text gives no parts at all instead of one empty part.
  EXPECT_EQ(step_args("1::2"), (V{"1", "", "2"}));
  EXPECT_EQ(step_args(""), V{});
  EXPECT_EQ(step_args("a|b", '|'), (V{"a", "b"}));
}

// Text must be a complete literal: true, false, a number or a quoted string. Bare words, trailing
// letters as in "12abc" and a quote in the middle are refused. In the row holding a, a backslash
// and a quote, the last quote is escaped, so the string has no end. The number of twenty nines is
// above the 64-bit range and is refused, not turned into a floating value.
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
    // Fatal on purpose: if a value came back where none is expected, the block below would
    // dereference an empty optional.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.value) << c.text;
      // The number's kind is checked apart from its value, since 1e2 has to come back as the
      // floating 100.0 and 120 as an integer.
      EXPECT_EQ(got->is_number_integer(), c.value->is_number_integer()) << c.text;
    }
  }
}

// Characters that could leave the folder are dropped, not replaced: "../../etc/passwd" loses its
// four slashes and keeps its dots, giving "....etcpasswd". What remains may still be empty, "." or
// "..", none of which can name a picture, so these become "_". The accented letter is two bytes in
// UTF-8 and both go, leaving "caf".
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

// The smallest number of parts depends on the kind: two for GOTO, three for PLACE and GLOW, four
// for HOUSEEDGE, five for HOUSEBOX. VOICE is split at "|", so "guard:hello" counts as a single
// part. Extra colons do no harm to SET, and SEND accepts an empty argument. Steps that take no
// argument, plain keys among them, pass.
TEST(AutotestSteps, StepsWithTooFewArgumentParts) {
  struct Case {
    const char* text;
    bool enough;
  };
  const std::vector<Case> cases = {
      {"GOTO=400:300", true},      {"GOTO=400", false},        {"GOTO=", false},
      {"SET=ui_scale:1", true},    {"SET=a:b:c", true},        {"SET=nocolon", false},
      {"CH=", false},              {"CH=2", true},             {"PADAX=1", false},
      {"PADAX=1:0.5", true},       {"PADB=3", true},           {"PLACE=fence:1", false},
      {"PLACE=fence:1:0", true},   {"HOUSEBOX=0:0:1:1", false}, {"HOUSEBOX=0:0:1:1:oak", true},
      {"HOUSEEDGE=wall:0:0", false}, {"HOUSEEDGE=wall:0:0:n", true}, {"HOUSESTYLE=stone", false},
      {"VOICE=guard", false},      {"VOICE=guard|hello", true}, {"VOICE=guard:hello", false},
      {"GLOW=weapon:9", false},    {"GLOW=weapon:9:epic", true}, {"ABSHOT=name", false},
      {"LOOK=1:2", true},          {"SEND=", true},            {"FIGHT", true},
      {"CLOSE", true},             {"W+A", true},
  };
  for (const Case& c : cases) EXPECT_EQ(enough_args(classify_step(c.text)), c.enough) << c.text;
}

// dx and dy are the offset from the fighter to its target, with right and down positive. Each axis
// is judged on its own against the band: (11, 60) presses S and D, while (10, 60) presses S alone.
TEST(AutotestSteps, FightWalksBeyondFortyPixelsAndAttacksWithin) {
  struct Case {
    double dx, dy;
    const char* keys;  // of W, A, S, D in that order
    bool attack;
  };
  const std::vector<Case> cases = {
      {30, 0, "", true},         // in reach: no key, attack
      {0, 40, "", true},         // exactly 40 px is in reach
      {-100, 5, "A", false},     // left, and 5 px down is within the 10 px band
      {100, -5, "D", false},
      {0, -41, "W", false},
      {10, 60, "S", false},      // 10 px is not beyond the band
      {11, 60, "SD", false},     // diagonal
      {-50, -50, "WA", false},
      {-41, 0, "A", false},
  };
  for (const Case& c : cases) {
    const FightMove m = fight_move(c.dx, c.dy);
    // The letters are collected in the fixed order W, A, S, D, which is why the expected texts
    // read "SD" and "WA".
    std::string keys;
    if (m.w) keys += "W";
    if (m.a) keys += "A";
    if (m.s) keys += "S";
    if (m.d) keys += "D";
    EXPECT_EQ(keys, c.keys) << c.dx << "," << c.dy;
    EXPECT_EQ(m.attack, c.attack) << c.dx << "," << c.dy;
  }
  // Without the right button allowed every attack is a left click.
  for (double roll : {0.0, 0.3, 0.59, 0.6, 0.99}) EXPECT_EQ(fight_button(false, roll), "lmb") << roll;
  // The roll is compared strictly with 0.6: 0.59 is a right click, 0.6 itself already a left one.
  EXPECT_EQ(fight_button(true, 0.59), "rmb");
  EXPECT_EQ(fight_button(true, 0.6), "lmb");
}

// The first two numbers are the origin and the other four are two corners relative to it, both
// inclusive. With origin (10, 20) and corners (0, 0) and (1, 1), x runs fastest: 10 and 11 in row
// 20, then the same in row 21.
TEST(AutotestSteps, FloorBoxTilesRowByRowFromTheSmallerBound) {
  using Tiles = std::vector<std::pair<int, int>>;
  EXPECT_EQ(box_tiles(10, 20, 0, 0, 1, 1), (Tiles{{10, 20}, {11, 20}, {10, 21}, {11, 21}}));
  // Corners given the other way round give the same tiles in the same order.
  EXPECT_EQ(box_tiles(10, 20, 1, 1, 0, 0), box_tiles(10, 20, 0, 0, 1, 1));
  // x is given from 2 down to 0 and y stays at -1, so one row above the origin comes out, still
  // from left to right.
  EXPECT_EQ(box_tiles(0, 0, 2, -1, 0, -1), (Tiles{{0, -1}, {1, -1}, {2, -1}}));
  EXPECT_EQ(box_tiles(5, 5, 0, 0, 0, 0), (Tiles{{5, 5}}));
}

// The order of the targets is part of the contract, because the checks below address them by
// index. Map children are labelled by class, HUD children by name with the class added in brackets
// when it is not a plain node.
TEST(AutotestSteps, CensusTargetsInOrderWithLaterLabelsReplacing) {
  engine::Node map_plain("plain");
  MobEnt mob_a, mob_b;  // two monsters, also standing in as map children with their own class
  CharEnt hero;
  engine::Node world("world"), minimap("minimap"), ui("ui"), hud("hud"), atmo("atmo"), amb("amb");
  engine::Node hud_plain("bar");
  CensusParts p;
  p.map_children = {&map_plain, &mob_a, &mob_b};
  p.mobs = {&mob_a, &mob_b};
  p.chars = {&hero};
  p.world = &world;
  p.minimap = &minimap;
  p.hud_children = {&hud_plain, &hero};
  p.ui = &ui;
  p.hud = &hud;
  p.atmo = &atmo;
  p.ambience = &amb;
  hero.set_name("me");
  std::vector<std::string> labels;
  std::vector<size_t> sizes;
  for (const CensusTarget& t : census_targets(p)) {
    labels.push_back(t.label);
    sizes.push_back(t.nodes.size());
  }
  // The second "MobEnt" child replaces the first; a plain map child has no target.
  EXPECT_EQ(labels, (std::vector<std::string>{"MobEnt", "#mobs(2)", "#chars(1)", "world_screen._process", "minimap",
                                              "hud/bar", "hud/me [CharEnt]", "UI", "hud", "atmo", "ambience"}));
  // Replacing is not merging: the "MobEnt" target holds one node, though two children had that
  // label, while "#mobs(2)" holds both.
  EXPECT_EQ(sizes.front(), 1u);
  EXPECT_EQ(sizes[1], 2u);
  // Index 3 is world_screen._process, the entry for the world's own work; the minimap after it is
  // an ordinary target.
  EXPECT_TRUE(census_targets(p)[3].own_work);
  EXPECT_FALSE(census_targets(p)[4].own_work);
}

TEST(AutotestSteps, LoopbackOrigins) {
  struct Case {
    const char* origin;
    bool local;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:4298", true},     {"http://localhost", true},       {"https://LOCALHOST:8443/x", true},
      {"http://127.5.6.7", true},          {"http://[::1]:4000", true},      {"http://play.nadrel.example", false},
      {"http://127.0.0.1.example.com", false}, {"http://localhost.evil.net", false}, {"http://10.0.0.1", false},
      {"http://user@localhost@evil.net", false}, {"http://[::2]", false},     {"127.0.0.1", false},
      {"http://127.0.0.300", false},
  };
  for (const Case& c : cases) EXPECT_EQ(loopback_origin(c.origin), c.local) << c.origin;
}

TEST(AutotestSteps, PerfLineFormat) {
  EXPECT_EQ(perf_line("#mobs(3)", 1.5, 2.25, 140, 150),
            "[perf] -#mobs(3)                     process   1.50 ms (-0.75)  draws   140 (-10)");
  EXPECT_EQ(perf_line("hud/minimap [Minimap]", 12.345, 2, 9, 8),
            "[perf] -hud/minimap [Minimap]        process  12.35 ms (+10.35)  draws     9 (+1)");
}

}  // namespace
}  // namespace nadrel
