/*
 * Shapes short strings with shape() and checks the resulting run: which font drew a cluster, how
 * many glyphs it took, and how far the glyphs advance. Most tests fold the run through clusters(),
 * so they can speak of characters as a reader sees them instead of raw glyphs. A glyph names its
 * font by an index into run.fonts, and its cluster is a byte offset into the UTF-8 text. The
 * expected family names depend on the packaged UI font and on the symbol fonts installed on the
 * machine.
 */
#include "engine/text/shaper.h"

#include "engine/text/font_face.h"
#include "tests/engine/text/text_fonts.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// Glyphs grouped by cluster: one entry per cluster, the family that drew it and its glyph count.
struct ClusterView {
  // Byte offset of the cluster's first character, not a character count: in "a" plus an 18-byte
  // emoji plus "b", the b is at 19.
  uint32_t cluster;
  std::string family;
  size_t glyphs;
  bool missing;
};

// Merges neighbouring glyphs only. A cluster number that came back after another one would open a
// second entry, so the size checks in the tests also catch a split cluster.
std::vector<ClusterView> clusters(const ShapedRun& run) {
  std::vector<ClusterView> out;
  for (const ShapedGlyph& g : run.glyphs) {
    if (out.empty() || out.back().cluster != g.cluster)
      out.push_back({g.cluster, run.fonts[g.font].family(), 0, false});
    // The entry was pushed with a count of 0, so its first glyph is counted here like the later
    // ones.
    ++out.back().glyphs;
    // Glyph 0 is the font's missing-character glyph. One such glyph marks the whole cluster, and
    // later good glyphs don't clear it.
    out.back().missing |= g.glyph == 0;
  }
  return out;
}

TEST(Shaper, EmojiSequencesStayOneGlyphFromTheColourFont) {
  Font font = test::ui_font_with_fallbacks();
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"family joined with ZWJ", "\U0001F469\u200D\U0001F469\u200D\U0001F467"},
      {"flag of two regional indicators", "\U0001F1EB\U0001F1F7"},
      {"thumb with a skin tone", "\U0001F44D\U0001F3FD"},
      {"keycap", "1\uFE0F\u20E3"},
      {"heart asking for emoji presentation (the UI font has a plain one)", "\u2764\uFE0F"},
  };
  for (const Case& c : cases) {
    // The one-byte neighbours show that the sequence neither swallows nor splits from the text
    // around it: the emoji must start at byte 1 and the b must be the last byte.
    const std::string text = std::string("a") + c.text + "b";
    const auto cs = clusters(shape(text, font, 16));
    // Fatal on purpose, since the checks below index three entries.
    ASSERT_EQ(cs.size(), 3u) << c.what;
    EXPECT_EQ(cs[0].family, "Inter") << c.what;
    EXPECT_EQ(cs[1].family, "Noto Color Emoji") << c.what;
    EXPECT_EQ(cs[1].glyphs, 1u) << c.what;
    EXPECT_FALSE(cs[1].missing) << c.what;
    EXPECT_EQ(cs[1].cluster, 1u) << c.what;
    EXPECT_EQ(cs[2].family, "Inter") << c.what;
    EXPECT_EQ(cs[2].cluster, text.size() - 1) << c.what;
  }
}

TEST(Shaper, TwoFlagsSideBySideAreTwoGlyphs) {
  const auto cs =
      clusters(shape("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", test::ui_font_with_fallbacks(), 16));
  // Four regional indicators must pair up from the left. Each takes 4 bytes, so the second flag
  // starts at byte 8, and two glyphs over two clusters leave one for each flag.
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].glyphs + cs[1].glyphs, 2u);
  EXPECT_EQ(cs[1].cluster, 8u);
}

TEST(Shaper, SymbolsMissingFromTheUiFontComeFromTheFallbacksInOrder) {
  Font font = test::ui_font_with_fallbacks();
  // Precondition: if the UI font had the swords itself, no fallback would be needed and the family
  // checks below would prove nothing.
  ASSERT_FALSE(font.face()->has_codepoint(0x2694));
  // The interface's own symbols: crossed swords, a cross, a star, a shield.
  const auto cs = clusters(shape("\u2694 \u2715 \u2726 \U0001F6E1", font, 16));
  // Four symbols and three spaces, so even indexes are symbols and odd ones are spaces. The loops
  // below rely on that alternation.
  ASSERT_EQ(cs.size(), 7u);
  for (size_t i = 0; i < cs.size(); i += 2) {
    EXPECT_NE(cs[i].family, "Inter") << i;
    EXPECT_FALSE(cs[i].missing) << i;
  }
  for (size_t i = 1; i < cs.size(); i += 2) EXPECT_EQ(cs[i].family, "Inter") << i;  // the spaces
  // The first family of the chain that has the character wins.
  EXPECT_EQ(cs[0].family, "Noto Sans Symbols");
}

TEST(Shaper, WithoutFallbacksMissingGlyphsStayInThePrimaryFont) {
  // The same symbol as above, but with no chain to search: it must keep its own cluster between x
  // and y instead of vanishing.
  const auto cs = clusters(shape("x\u2694y", test::ui_font(), 16));
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_TRUE(cs[1].missing);
  EXPECT_EQ(cs[1].family, "Inter");
}

TEST(Shaper, TextNoFontHasShowsThePrimarysMissingBox) {
  // A private-use character: in no font of the chain.
  ShapedRun run = shape("a\U000F0001b", test::ui_font_with_fallbacks(), 16);
  const auto cs = clusters(run);
  ASSERT_EQ(cs.size(), 3u);
  EXPECT_TRUE(cs[1].missing);
  EXPECT_EQ(cs[1].family, "Inter");
  // The missing box takes up room, so the letter after it is not drawn on top of it.
  EXPECT_GT(run.glyphs[1].x_advance, 0.0f);
}

TEST(Shaper, ColourEmojiAreScaledToTheTextSize) {
  Font font = test::ui_font_with_fallbacks();
  // At 16 px the advance must lie within 20 ± 4.8. The band grows with the size, so a bitmap left
  // at its own scale fails even at 40 px, where the limit is 62.
  for (float size : {12.0f, 16.0f, 40.0f}) {
    ShapedRun run = shape("\U0001F600", font, size);
    ASSERT_EQ(run.glyphs.size(), 1u);
    EXPECT_EQ(run.fonts[run.glyphs[0].font].family(), "Noto Color Emoji");
    // The strike is 109 px; an emoji advances about its size in the text.
    EXPECT_NEAR(run.glyphs[0].x_advance, size * 1.25f, size * 0.3f) << size;
  }
}

TEST(Shaper, FallbacksTakeThePrimarysWeight) {
  // The weight is set after the chain is attached, so it has to reach the fallbacks as well as the
  // primary font.
  Font bold = test::ui_font_with_fallbacks().with_weight(700);
  ShapedRun run = shape("a\u2694", bold, 16);
  ASSERT_EQ(run.glyphs.size(), 2u);
  // The font is read from the run, since that is the one the symbol was really shaped with.
  const Font& used = run.fonts[run.glyphs[1].font];
  EXPECT_EQ(used.family(), "Noto Sans Symbols");
  EXPECT_FLOAT_EQ(used.variation().weight, 700.0f);
}

// Shaped runs are kept and handed out again: a text shaped once more with the same inputs is the
// same run, and one input changed (size, weight, spacing, fallbacks, one letter) is shaped anew.
TEST(Shaper, ATextShapedAgainFollowsEveryChangeOfItsInputs) {
  const Font plain = test::ui_font_with_fallbacks();
  const ShapedRun first = shape("Log in \u2694", plain, 16);
  const ShapedRun again = shape("Log in \u2694", plain, 16);
  ASSERT_EQ(again.glyphs.size(), first.glyphs.size());
  for (size_t i = 0; i < first.glyphs.size(); ++i) {
    EXPECT_EQ(again.glyphs[i].glyph, first.glyphs[i].glyph) << i;
    EXPECT_EQ(again.glyphs[i].font, first.glyphs[i].font) << i;
  }
  EXPECT_FLOAT_EQ(again.width, first.width);

  struct Case {
    const char* what;
    std::string text;
    Font font;
    float size;
  };
  // Each case changes one input against the first run and keeps the text at eight characters, so
  // the glyphs can be compared index by index.
  const Case cases[] = {
      {"a larger size", "Log in \u2694", plain, 24},
      {"bold", "Log in \u2694", plain.with_weight(700), 16},
      {"extra spacing", "Log in \u2694", plain.with_extra_spacing(3), 16},
      {"no fallbacks", "Log in \u2694", test::ui_font(), 16},
      {"another letter", "Log on \u2694", plain, 16},
  };
  for (const Case& c : cases) {
    const ShapedRun cached = shape(c.text, c.font, c.size);
    // The same inputs a second time: whether the run is shaped or handed out again, the width must
    // not change.
    const ShapedRun fresh = shape(c.text, c.font, c.size);
    EXPECT_FLOAT_EQ(cached.size_px, c.size) << c.what;
    EXPECT_FLOAT_EQ(cached.width, fresh.width) << c.what;
    ASSERT_EQ(cached.glyphs.size(), first.glyphs.size()) << c.what;
    // A width change is enough, but not required: without fallbacks, for example, the symbol's
    // glyph number changes too, whatever happens to the width.
    bool differs = cached.width != first.width;
    for (size_t i = 0; i < first.glyphs.size(); ++i)
      differs |= cached.glyphs[i].glyph != first.glyphs[i].glyph || cached.glyphs[i].font != first.glyphs[i].font;
    EXPECT_TRUE(differs) << c.what;
  }
  // The symbol has no glyph without the fallbacks.
  const ShapedRun bare = shape("Log in \u2694", test::ui_font(), 16);
  EXPECT_EQ(bare.glyphs.back().glyph, 0u);
  EXPECT_NE(first.glyphs.back().glyph, 0u);
}

TEST(Shaper, BrokenUtf8ShapesAsReplacementsAndClustersStayInTheText) {
  Font font = test::ui_font_with_fallbacks();
  // In order: bytes that never occur in UTF-8, a four-byte sequence cut after three, a lone lead
  // byte, an embedded NUL and an encoded surrogate. The NUL is valid text, but needs the explicit
  // length 3 to survive. The first literal is split because c and d would otherwise be read as
  // more hex digits.
  const std::string texts[] = {
      "ab\xFF\xFE"
      "cd",
      "\xF0\x9F\x98", "\xC3", std::string("a\0b", 3), "\xED\xA0\x80x"};
  for (const std::string& t : texts) {
    ShapedRun run = shape(t, font, 16);
    EXPECT_FALSE(run.glyphs.empty());
    for (const ShapedGlyph& g : run.glyphs) {
      // Offsets refer to the text as passed in, not to a repaired copy. For the single byte C3
      // only cluster 0 is allowed, although a replacement character is three bytes long in UTF-8.
      EXPECT_LT(g.cluster, t.size());
      EXPECT_LT(g.font, run.fonts.size());
    }
  }
}

TEST(Shaper, ClustersAreInTextOrderAndWidthIsTheSumOfAdvances) {
  ShapedRun run = shape("Hi \u2694 there \U0001F1EB\U0001F1F7!", test::ui_font_with_fallbacks(), 15);
  float sum = 0.0f;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    sum += run.glyphs[i].x_advance;
    if (i > 0) {
      // Equal neighbours are fine, because one cluster may hold several glyphs.
      EXPECT_GE(run.glyphs[i].cluster, run.glyphs[i - 1].cluster);
    }
  }
  EXPECT_FLOAT_EQ(run.width, sum);
}

TEST(Shaper, ControlCharactersDrawNothingAndTabsAreFourSpacesWide) {
  Font font = test::ui_font_with_fallbacks();
  // Widths are measured with the same font and size, so the expectations follow the font instead
  // of fixed numbers.
  const float space = shape(" ", font, 16).width;
  const float ab = shape("ab", font, 16).width;
  struct Case {
    std::string text;
    float extra;
  };
  // The literals are split after \x01 and \x7f because b is a hex digit and would become part of
  // the escape.
  const Case cases[] = {{"a\tb", 4 * space},
                        {"a\rb", 0},
                        {"a\x01"
                         "b",
                         0},
                        {"a\x7f"
                         "b",
                         0},
                        {"a\x1b[0mb", 0}};
  for (const Case& c : cases) {
    ShapedRun run = shape(c.text, font, 16);
    for (const ShapedGlyph& g : run.glyphs) {
      EXPECT_EQ(run.fonts[g.font].family(), "Inter") << c.text;  // no fallback picture of a control
    }
    // Only the escape byte of the terminal sequence is a control. Its "[0m" remains as visible
    // text with a width of its own, so that case checks the family alone.
    if (c.text.find('[') == std::string::npos) {
      EXPECT_NEAR(run.width, ab + c.extra, 0.05) << c.text;
    }
  }
}

}  // namespace
}  // namespace engine
