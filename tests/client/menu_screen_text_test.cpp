// The text side of the menu screen, without a screen: what one output chunk leaves in the buffer,
// the card caption from framed titles, the body lines, the option labels and the answer buttons.
#include "client/ui/hero_card.h"
#include "client/ui/menu_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Json;

// Calls static functions of MenuScreen and HeroCard with plain strings and compares the values
// they return, so no tree, clock or renderer is involved. The functions form a chain: apply_output
// folds each chunk into the buffer, and the others read that text to make a caption, body lines
// and buttons. Most cases sit in tables whose rows are independent, and SCOPED_TRACE names the row
// that failed.
const std::string CLEAR = "\x1b[2J";
const std::string HOME = "\x1b[H";
// The length is given because the text holds NULs: 1 + 12 + 1 = 14. Without it the constructor
// would stop at the leading NUL and the marker would have no characters.
const std::string MARK = std::string("\0NADREL_TITLE\0", 14);
const std::string OLD_MARK = std::string("\0TEBRIN_TITLE\0", 14);

TEST(MenuText, OutputChunksTable) {
  struct Case {
    const char* what;
    std::string before;
    std::string chunk;
    bool history;
    std::string after;
  };
  // With history true the old buffer is dropped before the chunk is added, so "A\n" and "B\n"
  // leave "B\n"; with false they leave both.
  const std::vector<Case> cases{
      {"appends", "A\n", "B\n", false, "A\nB\n"},
      {"history starts afresh", "A\n", "B\n", true, "B\n"},
      {"only what follows the last clear, without clear or home codes", "A",
       "x" + CLEAR + "one" + CLEAR + "two" + HOME + "three", false, "twothree"},
      {"home without a clear stays", "A", "B" + HOME + "C", false, "AB" + HOME + "C"},
      {"both title markers go", "", CLEAR + HOME + MARK + "Title" + OLD_MARK + "\n", false, "Title\n"},
      {"a NUL-less marker is plain text", "", "NADREL_TITLE", false, "NADREL_TITLE"},
      {"a clear in history empties all the same", "A", "B" + CLEAR + "C", true, "C"},
      {"colour codes are kept for later", "", "\x1b[33mgold\x1b[0m", false, "\x1b[33mgold\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MenuScreen::apply_output(c.before, c.chunk, c.history), c.after);
  }
}

TEST(MenuText, BufferIsBoundedToWholeNewestLines) {
  std::string buf;
  const std::string line = "[1] " + std::string(95, 'x') + "\n";  // 100 bytes
  // The rounds offer 2000 × 100 = 200,000 bytes, and each result becomes the next input, so the
  // limit is applied again and again.
  for (int i = 0; i < 2000; ++i) buf = MenuScreen::apply_output(std::move(buf), line, false);
  EXPECT_LE(buf.size(), MenuScreen::BUFFER_MAX_BYTES);
  // Dropping whole lines can go below the limit by at most one line, here 100 bytes. A cut inside
  // a line would show in the first four characters.
  EXPECT_GE(buf.size(), MenuScreen::BUFFER_MAX_BYTES - line.size());
  EXPECT_EQ(buf.substr(0, 4), "[1] ");
  EXPECT_EQ(buf.back(), '\n');
}

TEST(MenuText, CaptionIsTheLastFramedTitle) {
  struct Case {
    std::string text;
    std::string caption;
  };
  // A title needs text between the corners and a rule before the closing one. A frame made of
  // rules alone has no text, so the default NADREL stands.
  const std::vector<Case> cases{
      {"no frame at all\n[1] Go", "NADREL"},
      {"╔════ NADREL ONLINE ════╗\n║ hi ║\n╚════╝", "NADREL ONLINE"},
      {"┌─ Delete hero ─┐", "Delete hero"},
      {"╔═ First ═╗\n╔═ Second ═╗\n", "Second"},
      {"╔Tight═╗", "Tight"},
      // Without rules before the closing corner it is no title.
      {"╔═ Open ╗", "NADREL"},
      // Split over two lines it is no title either.
      {"╔═ Top\nBottom ═╗", "NADREL"},
      {"╔══════════╗\n║ body ║", "NADREL"},
      {"┌── Mixed ══┐ then ╔═ Last ─╗", "Last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MenuScreen::caption_of(c.text), c.caption);
  }
}

TEST(MenuText, BodyDropsFramesOptionLinesAndTheCaptionAndKeepsTheLast14) {
  const std::string text =
      "╔═══ Inn ═══╗\n"
      "║   Inn   ║\n"
      "║ Welcome, traveller. ║\n"
      "│   │\n"
      "  [1] Rest\n"
      "[abcd] not an option key\n"
      "╚═══════╝\n";
  // The inner "Inn" goes because it repeats the caption passed in. "[abcd]" stays as body text,
  // since four characters are too many for a key.
  EXPECT_EQ(MenuScreen::body_lines_of(text, "Inn"),
            (std::vector<std::string>{"Welcome, traveller.", "[abcd] not an option key"}));

  std::string many;
  for (int i = 1; i <= 20; ++i) many += "line " + std::to_string(i) + "\n";
  const auto lines = MenuScreen::body_lines_of(many, "NADREL");
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines.front(), "line 7");
  EXPECT_EQ(lines.back(), "line 20");
  EXPECT_TRUE(MenuScreen::body_lines_of("║ ║\n═══\n", "NADREL").empty());
}

TEST(MenuText, OptionLabelsTable) {
  const std::string sixty(60, 'a');
  // 58 + 3 = 61 characters, one over the limit of 60. The label then keeps 58 and adds the
  // ellipsis.
  const std::string sixty_one = std::string(58, 'b') + "bcd";
  const std::string text =
      "║ [1] Aria   Lv 12    Warrior ║\n"
      "[Y] Yes please\n"
      "[2]\n"
      "[3] " +
      sixty +
      "\n"
      "[4] " +
      sixty_one +
      "\n"
      "[5] Left [6] Right\n"
      "│ [7] Boxed │ tail\n"
      "[1] Aria again\n"
      "[x1y2] too long a key\n"
      "[] empty\n";
  const auto labels = MenuScreen::option_labels(text);
  EXPECT_EQ(labels.at("1"), "Aria again");  // the last line of a key names it
  EXPECT_EQ(labels.at("y"), "Yes please");  // keys are lower-cased
  EXPECT_EQ(labels.at("2"), "2");           // nothing after the key: the key itself
  EXPECT_EQ(labels.at("3"), sixty);         // exactly 60: whole
  EXPECT_EQ(labels.at("4"), std::string(58, 'b') + "…");
  // Two options share this line, so a label has to end where the next key begins.
  EXPECT_EQ(labels.at("5"), "Left");
  EXPECT_EQ(labels.at("6"), "Right");
  EXPECT_EQ(labels.at("7"), "Boxed");
  EXPECT_EQ(labels.count("x1y2"), 0u);
  // Runs of three and four spaces shrink to two, which keeps the columns apart. It needs its own
  // call because a later line renames key 1 in the text above.
  EXPECT_EQ(MenuScreen::option_labels("[1] Aria   Lv 12    Warrior").at("1"), "Aria  Lv 12  Warrior");
  // Cut by characters, not bytes: 61 two-byte letters keep 58 of them.
  std::string wide;
  for (int i = 0; i < 61; ++i) wide += "é";
  std::string cut;
  for (int i = 0; i < 58; ++i) cut += "é";
  // The 61 letters take 122 bytes. A cut after 58 bytes would leave only 29 of them.
  EXPECT_EQ(MenuScreen::option_labels("[1] " + wide).at("1"), cut + "…");
}

TEST(MenuText, AnswerButtonsTable) {
  struct Case {
    const char* what;
    Json valid;
    std::string text;
    std::vector<MenuOption> buttons;
  };
  // Spelling is ignored when matching but kept when sending: "Y" stays "Y", and "b" finds the line
  // "[B]". In the same way a long answer is cut only in its label and is sent whole.
  const std::vector<Case> cases{
      {"defaults, first spelling wins", Json::array({"Y", "y", "n"}), "", {{"Y", "Yes"}, {"n", "No"}}},
      {"labels from the output",
       Json::array({"1", "2", "b"}),
       "[1] Fight\n[2] Flee\n[B] Back",
       {{"1", "Fight"}, {"2", "Flee"}, {"b", "Back"}}},
      {"label beats the default",
       Json::array({"y", "c", "ok"}),
       "[y] Sure",
       {{"y", "Sure"}, {"c", "Confirm"}, {"ok", "Continue"}}},
      {"no label: the answer itself", Json::array({"north"}), "", {{"north", "north"}}},
      {"a long answer is cut like a label",
       Json::array({std::string(70, '%')}),
       "",
       {{std::string(70, '%'), std::string(58, '%') + "…"}}},
      {"answers with a colon are left out", Json::array({"play:0", "1"}), "", {{"1", "1"}}},
      {"non-text answers are left out", Json::array({1, nullptr, "2"}), "", {{"2", "2"}}},
      {"not a list", Json("1"), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MenuScreen::options_for(c.valid, c.text), c.buttons);
  }
}

TEST(MenuText, GoldIsGroupedByThousands) {
  EXPECT_EQ(HeroCard::group_thousands(0), "0");
  EXPECT_EQ(HeroCard::group_thousands(999), "999");
  EXPECT_EQ(HeroCard::group_thousands(1000), "1,000");
  EXPECT_EQ(HeroCard::group_thousands(1234567), "1,234,567");
  EXPECT_EQ(HeroCard::group_thousands(-45000), "-45,000");
  // This value has no positive counterpart in 64 bits, so code that simply negated it before
  // grouping would overflow.
  EXPECT_EQ(HeroCard::group_thousands(INT64_MIN), "-9,223,372,036,854,775,808");
}

}  // namespace
}  // namespace nadrel
