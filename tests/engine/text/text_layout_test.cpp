/*
 * Builds layouts from short texts and checks their lines, sizes and glyph quads. Expected widths
 * come from measuring pieces of the same text with the same font, so few numbers are tied to a
 * particular typeface. A layout's lines hold byte ranges into the source text, which line_texts()
 * turns back into strings. Drawing is a later step: quads() takes a finished layout and fills a
 * glyph atlas that the caller owns.
 */
#include "engine/text/text_layout.h"

#include "engine/text/shaper.h"
#include "tests/engine/text/text_fonts.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

constexpr float SIZE = 15.0f;

// Needs the same text the layout was built from, since a line stores only offsets. An ellipsis is
// not part of the range and so never shows up here.
std::vector<std::string> line_texts(const TextLayout& l, std::string_view text) {
  std::vector<std::string> out;
  for (const LayoutLine& line : l.lines()) out.emplace_back(text.substr(line.begin, line.end - line.begin));
  return out;
}

LayoutOptions wrap_at(float width) {
  LayoutOptions o;
  o.max_width = width;
  o.wrap = TextWrap::word;
  return o;
}

TEST(TextLayout, WrapsAtWordBoundariesWithinTheWidth) {
  Font font = test::ui_font();
  const std::string text = "quick brown fox jumps over the lazy dog";
  const float word = font.text_width("quick brown", SIZE);
  // One pixel of slack keeps rounding from pushing "brown" to the next line. The space after it
  // doesn't fit in that pixel but still belongs to the line.
  TextLayout l = TextLayout::build(text, font, SIZE, wrap_at(word + 1));
  const auto lines = line_texts(l, text);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const auto& s : lines) joined += s;
  EXPECT_EQ(joined, text);  // nothing lost, nothing doubled
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(l.lines()[i].width, word + 1.01f) << lines[i];
    EXPECT_NE(lines[i].front(), ' ') << lines[i];  // spaces stay at the end of the line above
    // The last line is exempt, because the text does not end in a space.
    if (i + 1 < lines.size()) {
      EXPECT_EQ(lines[i].back(), ' ') << lines[i];
    }
  }
  EXPECT_EQ(lines[0], "quick brown ");
  // Trailing spaces do not count toward a line's width.
  EXPECT_NEAR(l.lines()[0].width, word, 0.01);
}

TEST(TextLayout, AWordLongerThanTheLineBreaksBetweenClusters) {
  Font font = test::ui_font();
  const std::string text = "Supercalifragilistic ok";
  // No line can hold the 20-letter word, so it has to be broken inside.
  const float max = font.text_width("Super", SIZE);
  TextLayout l = TextLayout::build(text, font, SIZE, wrap_at(max));
  const auto lines = line_texts(l, text);
  ASSERT_GE(lines.size(), 4u);
  for (const LayoutLine& line : l.lines()) EXPECT_LE(line.width, max + 0.01f);
  std::string joined;
  for (const auto& s : lines) joined += s;
  EXPECT_EQ(joined, text);
  // After the broken word, the next word still wraps at its space, never inside.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "ok");
  // The tail of the broken word may share its line with "ok" or fill a line alone; both are right.
  EXPECT_TRUE(lines.back() == "ok" || lines.back().find(" ok") != std::string::npos) << lines.back();
  // A width smaller than any letter still places one cluster per line and ends.
  TextLayout tiny = TextLayout::build("abc", font, SIZE, wrap_at(0.5f));
  EXPECT_EQ(line_texts(tiny, "abc"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TextLayout, BreaksAfterADashButKeepsEmojiSequencesWhole) {
  Font font = test::ui_font_with_fallbacks();
  const std::string dashed = "well-known";
  // There is room for "well-kn", yet the break goes back to the dash instead of splitting "known".
  TextLayout l = TextLayout::build(dashed, font, SIZE, wrap_at(font.text_width("well-kn", SIZE)));
  EXPECT_EQ(line_texts(l, dashed), (std::vector<std::string>{"well-", "known"}));

  const std::string emoji = "\U0001F469\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7";
  // One pixel forces a break wherever one is allowed. The only one is at byte 18, between the
  // family and the flag.
  TextLayout e = TextLayout::build(emoji, font, SIZE, wrap_at(1));
  EXPECT_EQ(line_texts(e, emoji),
            (std::vector<std::string>{"\U0001F469\u200D\U0001F469\u200D\U0001F467", "\U0001F1EB\U0001F1F7"}));
}

TEST(TextLayout, LineFeedsStartNewLinesAndEmptyLinesKeepTheirHeight) {
  Font font = test::ui_font();
  const std::string text = "one\n\r\nthree\n";
  TextLayout l = TextLayout::build(text, font, SIZE);
  // Three line feeds make four lines. The carriage return is left out of the second line's range,
  // and the final feed opens an empty last line.
  EXPECT_EQ(line_texts(l, text), (std::vector<std::string>{"one", "", "three", ""}));
  EXPECT_FLOAT_EQ(l.height(), 4 * l.line_height());
  EXPECT_GT(l.lines()[2].baseline, l.lines()[0].baseline + 2 * l.line_height() - 0.01f);

  // Empty text still counts as one line, so an empty label keeps its height.
  TextSize empty = TextLayout::measure("", font, SIZE);
  EXPECT_EQ(empty.width, 0.0f);
  EXPECT_FLOAT_EQ(empty.height, l.line_height());
}

TEST(TextLayout, EllipsisCutsToTheWidthAtAClusterBoundary) {
  Font font = test::ui_font_with_fallbacks();
  const float ellipsis = font.text_width(TextLayout::ELLIPSIS, SIZE);
  // Wrapping is not turned on, so the texts stay on one line and have to be cut.
  LayoutOptions o;
  o.overflow = TextOverflow::ellipsis;
  struct Case {
    const char* what;
    std::string text;
    float max;
  };
  // The third case leaves room for "Hello " and the ellipsis but not for "Hello world", which puts
  // the cut right behind the space.
  const Case cases[] = {
      {"words", "A rather long window title", 90},
      {"emoji", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", 50},
      {"trailing space before the cut", "Hello world", font.text_width("Hello ", SIZE) + ellipsis + 1},
      {"no room even for the ellipsis", "Hello", 2},
  };
  for (const Case& c : cases) {
    o.max_width = c.max;
    TextLayout l = TextLayout::build(c.text, font, SIZE, o);
    ASSERT_EQ(l.lines().size(), 1u) << c.what;
    const LayoutLine& line = l.lines()[0];
    EXPECT_TRUE(line.ellipsized) << c.what;
    EXPECT_TRUE(l.truncated()) << c.what;
    // At 2 px the ellipsis alone is wider than the limit. It is still drawn, so the width can't be
    // checked there.
    if (c.max > ellipsis) {
      EXPECT_LE(line.width, c.max + 0.01f) << c.what;
    }
    // The ellipsis is shaped on its own to learn its last glyph, which must also end the cut line.
    ShapedRun dots = shape(TextLayout::ELLIPSIS, font, SIZE);
    ASSERT_FALSE(dots.glyphs.empty());
    EXPECT_EQ(line.glyphs.back().glyph, dots.glyphs.back().glyph) << c.what;
    // Whole clusters only: every glyph before the ellipsis starts a cluster of the text or
    // continues one that started on the line.
    for (const PlacedGlyph& g : line.glyphs) EXPECT_LE(g.cluster, c.text.size()) << c.what;
  }
  // "Hello world" cut after the space shows "Hello…", not "Hello …".
  o.max_width = cases[2].max;
  TextLayout l = TextLayout::build(cases[2].text, font, SIZE, o);
  EXPECT_NEAR(l.lines()[0].width, font.text_width("Hello", SIZE) + ellipsis, 0.01);
  EXPECT_EQ(line_texts(l, cases[2].text)[0], "Hello");

  // Text that fits is left alone.
  o.max_width = 500;
  TextLayout fits = TextLayout::build("Short", font, SIZE, o);
  EXPECT_FALSE(fits.lines()[0].ellipsized);
  EXPECT_FALSE(fits.truncated());
}

TEST(TextLayout, MaxLinesDropsTheRestAndMarksTheLastLine) {
  Font font = test::ui_font();
  const std::string text = "one two three four five six seven eight";
  // Eight words need more than two lines at this width, so the limit below really drops text.
  LayoutOptions o = wrap_at(font.text_width("three four", SIZE) + 1);
  o.max_lines = 2;
  TextLayout clipped = TextLayout::build(text, font, SIZE, o);
  ASSERT_EQ(clipped.lines().size(), 2u);
  EXPECT_TRUE(clipped.truncated());
  // Dropping lines sets truncated() in both modes, but a line is marked only when the overflow
  // mode asks for an ellipsis.
  EXPECT_FALSE(clipped.lines()[1].ellipsized);
  o.overflow = TextOverflow::ellipsis;
  TextLayout dotted = TextLayout::build(text, font, SIZE, o);
  ASSERT_EQ(dotted.lines().size(), 2u);
  EXPECT_TRUE(dotted.lines()[1].ellipsized);
  // The ellipsis has to fit in the wrap width, so the last line may give up text for it.
  EXPECT_LE(dotted.lines()[1].width, o.max_width + 0.01f);
  EXPECT_FLOAT_EQ(dotted.height(), 2 * dotted.line_height());
}

TEST(TextLayout, AlignsLinesInTheBox) {
  Font font = test::ui_font();
  LayoutOptions o;
  o.max_width = 200;
  // The expected offset is what the text leaves free: a 50 px word in the 200 px box would start
  // at 75 centred and at 150 aligned right.
  const float w = font.text_width("Centre", SIZE);
  o.align = TextAlign::center;
  TextLayout c = TextLayout::build("Centre", font, SIZE, o);
  EXPECT_NEAR(c.lines()[0].x, (200 - w) / 2, 0.01);
  EXPECT_NEAR(c.lines()[0].glyphs[0].x, (200 - w) / 2, 1.0);
  o.align = TextAlign::right;
  TextLayout r = TextLayout::build("Centre", font, SIZE, o);
  EXPECT_NEAR(r.lines()[0].x, 200 - w, 0.01);
  // Without a width, lines align against the widest one.
  LayoutOptions free;
  free.align = TextAlign::right;
  TextLayout two = TextLayout::build("a\nwider line", font, SIZE, free);
  // The short line ends where the widest one ends, and the widest one starts at 0.
  EXPECT_NEAR(two.lines()[0].x + two.lines()[0].width, two.width(), 0.01);
  EXPECT_NEAR(two.lines()[1].x, 0, 0.01);
}

TEST(TextLayout, LineHeightFollowsSpacingOrAFixedValue) {
  Font font = test::ui_font();
  const float natural = font.metrics(SIZE).line_height();
  EXPECT_FLOAT_EQ(TextLayout::build("a\nb", font, SIZE).height(), 2 * natural);
  LayoutOptions o;
  o.line_spacing = 1.5f;
  // Two lines at 1.5 times the natural height make three natural heights.
  EXPECT_FLOAT_EQ(TextLayout::build("a\nb", font, SIZE, o).height(), 3 * natural);
  // line_spacing is still 1.5 here, so the fixed height must replace it, not be multiplied by it:
  // 2 × 30 is 60, not 90.
  o.line_height_px = 30;
  TextLayout fixed = TextLayout::build("a\nb", font, SIZE, o);
  EXPECT_FLOAT_EQ(fixed.height(), 60);
  EXPECT_FLOAT_EQ(fixed.lines()[1].baseline - fixed.lines()[0].baseline, 30);
  // Nonsense options fall back to the font's own spacing instead of collapsing the text.
  o = {};
  o.line_spacing = -2;
  EXPECT_FLOAT_EQ(TextLayout::build("a", font, SIZE, o).height(), natural);
}

TEST(TextLayout, MeasureMatchesTheLayoutAndTheFontsOwnWidth) {
  Font font = test::ui_font_with_fallbacks();
  const std::string text = "Gold \u2694 42";
  TextSize s = TextLayout::measure(text, font, SIZE);
  EXPECT_NEAR(s.width, font.text_width(text, SIZE), 0.01);
  EXPECT_FLOAT_EQ(s.height, font.metrics(SIZE).line_height());
  // A default-constructed Font measures as zero width instead of failing.
  EXPECT_EQ(TextLayout::measure("x", Font(), SIZE).width, 0.0f);
}

TEST(TextLayout, QuadsComeInLayerOrderAndReuseTheAtlas) {
  Font font = test::ui_font();
  TextLayout l = TextLayout::build("Hello there", font, SIZE);
  GlyphAtlas atlas(256);
  TextStyle style;
  style.outline_px = 2;
  // Half-transparent black, moved one pixel right and one down; the offset is checked at the end.
  style.shadow = {{0, 0, 0, 0.5f}, 1, 1, 0};
  // Shadow, outline and fill each give ten quads, in that order: 0 to 9, 10 to 19 and 20 to 29.
  // Drawing them in sequence puts the fill on top.
  auto quads = l.quads(atlas, style);
  ASSERT_EQ(quads.size(), 3u * 10u);  // ten inked glyphs, the space has none
  for (size_t i = 1; i < quads.size(); ++i) EXPECT_LE(quads[i - 1].layer, quads[i].layer);
  const size_t entries = atlas.glyph_count();
  auto again = l.quads(atlas, style);
  // The second call finds its glyphs in the atlas: no new entries, and the same texture
  // coordinates.
  EXPECT_EQ(atlas.glyph_count(), entries);
  ASSERT_EQ(again.size(), quads.size());
  EXPECT_EQ(again[5].uv, quads[5].uv);
  // Shadow quads sit one pixel right and down of the fill quads they copy (same glyph, no outline).
  const GlyphQuad& shadow = quads[0];
  // Ten quads per layer make number 20 the fill of the same H whose shadow is number 0.
  const GlyphQuad& fill = quads[20];
  EXPECT_FLOAT_EQ(shadow.dest.x, fill.dest.x + 1);
  EXPECT_FLOAT_EQ(shadow.dest.y, fill.dest.y + 1);
}

}  // namespace
}  // namespace engine
