/*
 * Runs Ansi over strings holding terminal escape sequences and checks three results: markup with
 * balanced colour and bold tags, plain text with the sequences taken out, and the colour behind a
 * single code. Two tests walk tables of input and wanted output that share one row type, while
 * another builds a long line and measures how deep the colour tags nest in its markup.
 */
#include "client/ui/ansi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nadrel {
namespace {

// One row for both tables; in the strip table `markup` holds the plain text wanted. `in` is a
// std::string so that a row can carry a NUL byte.
struct Case {
  const char* name;
  std::string in;
  std::string markup;
};

TEST(AnsiTest, ToBbcodeTable) {
  const std::string E = "\x1b";
  // A hex escape takes in every hex digit after it, so "\x02" and "c" are separate literals:
  // written together they would be the single byte 0x2c.
  const Case cases[] = {
      {"plain", "hello", "hello"},
      {"colour and reset", E + "[31mred" + E + "[0m after", "[color=#e05555]red[/color] after"},
      {"empty reset", E + "[1mbold" + E + "[m", "[b]bold[/b]"},
      {"faint", E + "[2mdim", "[color=#8b8fa0]dim[/color]"},
      {"a new colour replaces the one in effect", E + "[32ma" + E + "[33mb" + E + "[0mc",
       "[color=#6fcf8a]a[/color][color=#e8913a]b[/color]c"},
      {"bold stays on across a colour change", E + "[32m" + E + "[1ma" + E + "[33mb",
       "[color=#6fcf8a][b]a[/b][/color][b][color=#e8913a]b[/color][/b]"},
      {"bold inside colour closes innermost first", E + "[36m" + E + "[1mx",
       "[color=#5fc4cf][b]x[/b][/color]"},
      {"256-colour code of the table", E + "[38;5;43mteal", "[color=#3fc9a8]teal[/color]"},
      {"combined codes are dropped", E + "[1;31mword" + E + "[0m", "word"},
      {"unknown code dropped", E + "[42mx", "x"},
      {"non-m sequences dropped", "a" + E + "[2Jb" + E + "[Hc", "abc"},
      {"bracket escaped", "[1] Fight [b]", "[lb]1] Fight [lb]b]"},
      {"NUL and STX removed", std::string("a\0b", 3) + "\x02" + "c", "abc"},
      {"item tokens removed", "a ITEMIMG:sword.png b", "a  b"},
      {"item token at end", "loot ITEMIMG:x", "loot "},
      {"lone escape kept as text, its bracket escaped", E + "[31", E + "[lb]31"},
      {"escape at end", "x" + E, "x" + E},
      {"title marker bytes",
       "\x02"
       "Title"
       "\x02",
       "Title"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ansi::to_bbcode(c.in), c.markup) << c.name;
  }
}

TEST(AnsiTest, ManyColourChangesNeverNestDeeperThanOne) {
  // A server line that changes colour hundreds of times must stay within the markup's nesting limit.
  std::string line;
  // Even i gives code 32 and odd i code 31, so each step really changes the colour.
  for (int i = 0; i < 300; ++i) line += std::string("\x1b[") + (i % 2 ? "31" : "32") + "mx";
  const std::string markup = Ansi::to_bbcode(line);
  int depth = 0, deepest = 0;
  for (std::size_t at = 0; at < markup.size(); ++at) {
    // Counted before the maximum is taken, so `deepest` includes the tag just opened.
    if (markup.compare(at, 7, "[color=") == 0) deepest = std::max(deepest, ++depth);
    if (markup.compare(at, 8, "[/color]") == 0) --depth;
  }
  // The line ends without a reset, so zero here means the last colour was closed as well.
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(deepest, 1);
}

TEST(AnsiTest, StripTable) {
  const std::string E = "\x1b";
  const Case cases[] = {
      {"colours", E + "[31mred" + E + "[0m", "red"},
      {"any letter", "a" + E + "[2Jb" + E + "[10;5Hc", "abc"},
      {"keeps item tokens and brackets", "[x] ITEMIMG:a.png", "[x] ITEMIMG:a.png"},
      {"removes STX",
       "\x02"
       "t"
       "\x02",
       "t"},
      {"unterminated escape stays", E + "[3", E + "[3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ansi::strip(c.in), c.markup) << c.name;
  }
}

TEST(AnsiTest, ColourTable) {
  EXPECT_EQ(Ansi::color_of("97"), "#fbf5e6");
  EXPECT_EQ(Ansi::color_of("90"), "#8b8fa0");
  EXPECT_EQ(Ansi::color_of("30"), "");
}

}  // namespace
}  // namespace nadrel
