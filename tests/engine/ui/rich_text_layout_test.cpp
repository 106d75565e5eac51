/*
 * Checks the layout engine behind rich text without a label or a window: markup is parsed into a
 * document, built into paragraphs, lines and glyphs, then asked for boxes, offsets and quads.
 * Expected widths are measured with the same font instead of being written as numbers, so the
 * tests hold for whatever the packaged font measures. Layouts changed in place by update, reflow
 * and drop_front are compared with ones built afresh. The last part paints a sample into an image
 * and reads its pixels back.
 */
#include "source_paths.h"
#include "engine/ui/rich_text_layout.h"

#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/text/text_rasterizer.h"
#include "engine/ui/rich_text_markup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace engine {
namespace {

// The font is loaded once and shared by the tests. The cache comes first so that it outlives the
// font, and a failed load is reported with the loader's message.
Font ui_font() {
  static FontCache cache;
  static const Font font = [] {
    FontResult r = cache.packaged(FontFiles::UI);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.font;
  }();
  return font;
}

// Sets the normal face alone, so bold and italic spans have to be made from variations of it.
RichTextFonts fonts(float px = 16.0f) {
  RichTextFonts f;
  f.normal = ui_font();
  f.normal_px = px;
  return f;
}

// A max_width of 0 means no wrapping, so lines then end at line feeds only.
RichTextLayout lay(const std::string& markup, float max_width = 0.0f, float px = 16.0f) {
  RichLayoutOptions o;
  o.max_width = max_width;
  return RichTextLayout::build(RichTextMarkup::parse(markup), fonts(px), o);
}

// The plain text of each line, as the layout split it.
std::vector<std::string> line_texts(const RichTextLayout& layout, const std::string& markup) {
  // Line offsets count bytes from the start of the whole plain text, not of the paragraph, so one
  // stripped string serves every line.
  const std::string plain = RichTextMarkup::strip(markup);
  std::vector<std::string> out;
  for (const RichLineBox& b : layout.line_boxes()) out.push_back(plain.substr(b.begin, b.end - b.begin));
  return out;
}

// Measures in the regular face. Where a span is bold, the laid out text differs a little, and the
// tests leave room for that.
float text_width(const std::string& text, float px = 16.0f) { return ui_font().text_width(text, px); }

TEST(RichLayout, WrapsAtWordsAcrossSpansAndSplitsWordsLongerThanALine) {
  struct Case {
    std::string markup;
    float width;
    std::vector<std::string> lines;
  };
  // The case below adds 3 pixels to this width because its "cd" is bold, while the measure is of
  // regular letters.
  const float abcdef = text_width("abcdef");
  const std::vector<Case> cases = {
      {"one two three", 0.0f, {"one two three"}},
      {"one two three", text_width("one two") + 1, {"one two ", "three"}},
      // A style change inside a word is not a place to break.
      {"ab[b]cd[/b]ef gh", abcdef + 3, {"abcdef ", "gh"}},
      {"[color=#ff0000]one [/color][i]two[/i] three", text_width("one two") + 1, {"one two ", "three"}},
      // Trailing spaces never push a line over.
      {"aaa      bbb", text_width("bbb") + 1, {"aaa      ", "bbb"}},
      {"x\n\ny", 100.0f, {"x", "", "y"}},
  };
  // With room for "one two" plus one pixel, the space after "two" stays on the first line though
  // it passes the edge, and "three" wraps. An empty paragraph between two line feeds still gives a
  // line, with empty text.
  for (const Case& c : cases) {
    const RichTextLayout layout = lay(c.markup, c.width);
    EXPECT_EQ(line_texts(layout, c.markup), c.lines) << c.markup;
  }

  // A word three times the width: every line but the last is full, none is over, nothing is lost.
  const std::string word = "Supercalifragilisticexpialidocious";
  // The width is a third of the word in regular letters. The first nine letters are bold, and the
  // change of face falls inside the word, so splitting has to work across two spans.
  const float width = text_width(word) / 3.0f;
  const RichTextLayout layout = lay("[b]" + word.substr(0, 9) + "[/b]" + word.substr(9), width);
  const auto lines = line_texts(layout, word);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  for (const std::string& l : lines) joined += l;
  // Joining the pieces shows that splitting neither dropped nor repeated a letter, and that no
  // hyphen was counted as text.
  EXPECT_EQ(joined, word);
  for (const RichLineBox& b : layout.line_boxes()) EXPECT_LE(b.rect.w, width + 0.01f);
  EXPECT_LE(layout.width(), width + 0.01f);

  // A line narrower than one letter still takes one cluster per line.
  EXPECT_EQ(line_texts(lay("abc", 1.0f), "abc"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RichLayout, FacesAndSizesFollowTheSpanStyle) {
  RichTextFonts f = fonts(13.0f);
  // Bold gets its own size here, 14 against 13, so the sizes below show which setting each span
  // took.
  f.bold_px = 14.0f;
  // Five spans of one letter each, so that glyph g belongs to span g in the checks below.
  const RichDocument doc =
      RichTextMarkup::parse("n[b]b[/b][i]i[/i][b][i]x[/i][/b][font_size=30]B[/font_size]");
  const RichTextLayout layout = RichTextLayout::build(doc, f);
  const RichLine& line = layout.paragraphs().at(0).lines.at(0);
  ASSERT_EQ(line.glyphs.size(), 5u);
  // A glyph holds an index into the layout's font list rather than a font, so the face is looked
  // up there.
  auto variation = [&](size_t g) { return layout.fonts().at(line.glyphs[g].font).variation(); };
  EXPECT_EQ(variation(0), FontVariation{});
  EXPECT_EQ(variation(1).weight, RichTextFonts::BOLD_WEIGHT);
  EXPECT_EQ(variation(2).slant, RichTextFonts::ITALIC_SLANT);
  EXPECT_EQ(variation(3).weight, RichTextFonts::BOLD_WEIGHT);
  EXPECT_EQ(variation(3).slant, RichTextFonts::ITALIC_SLANT);
  // Bold italic takes the bold size, 14, italic alone keeps 13, and an explicit font_size
  // overrides both.
  const float sizes[] = {13, 14, 13, 14, 30};
  for (size_t g = 0; g < 5; ++g) EXPECT_EQ(line.glyphs[g].size_px, sizes[g]) << g;
  // The big glyph sets the line: it is as tall as a 30 px line, and every glyph shares its baseline.
  EXPECT_NEAR(line.height, ui_font().metrics(30).line_height(), 0.01f);
  for (const RichGlyph& g : line.glyphs) EXPECT_EQ(g.y, line.baseline);
}

TEST(RichLayout, DecorationsSitWhereTheyBelong) {
  const RichTextLayout layout =
      lay("a [u]under[/u] [s]struck[/s] [bgcolor=#102030][color=#ffdd66]badge[/color][/bgcolor] z");
  const RichLineBox line = layout.line_boxes().at(0);
  const auto unders = layout.rects(RichDecoration::underline);
  const auto strikes = layout.rects(RichDecoration::strike);
  const auto backs = layout.rects(RichDecoration::background);
  ASSERT_EQ(unders.size(), 1u);
  ASSERT_EQ(strikes.size(), 1u);
  ASSERT_EQ(backs.size(), 1u);
  // y grows downwards, so an underline has a larger y than the baseline but stays inside the line,
  // and a strike line has a smaller one.
  EXPECT_GT(unders[0].rect.y, line.baseline);
  EXPECT_LT(unders[0].rect.y, line.rect.y + line.rect.h);
  EXPECT_LT(strikes[0].rect.y, line.baseline);
  EXPECT_GT(strikes[0].rect.y, line.rect.y);
  EXPECT_NEAR(unders[0].rect.w, text_width("under"), 0.5f);
  // A background fills the full height of the line, not just that of its letters.
  EXPECT_EQ(backs[0].rect.y, line.rect.y);
  EXPECT_EQ(backs[0].rect.h, line.rect.h);
  EXPECT_NEAR(backs[0].color.b, 0x30 / 255.0f, 1e-4);
  // In order along the line, and not overlapping.
  EXPECT_LT(unders[0].rect.x + unders[0].rect.w, strikes[0].rect.x);
  EXPECT_LT(strikes[0].rect.x + strikes[0].rect.w, backs[0].rect.x);
}

TEST(RichLayout, LinksAreHitWhereTheyAreDrawnEvenAcrossLines) {
  const std::string markup = "Hi [url=p:1|Ann]Ann Smith[/url] and [url=p:2]Bo[/url]";
  const RichTextLayout one_line = lay(markup);
  const auto boxes = one_line.link_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // Goes the whole way round: the centre of each drawn box must lead back to the link that the box
  // names.
  for (const RichLinkBox& b : boxes)
    EXPECT_EQ(one_line.link_at(b.rect.x + b.rect.w / 2, b.rect.y + b.rect.h / 2), b.link);
  EXPECT_EQ(one_line.link_at(1.0f, boxes[0].rect.y + 2), -1);   // "Hi"
  EXPECT_EQ(one_line.link_at(boxes[0].rect.x + 2, -5.0f), -1);  // above
  EXPECT_EQ(one_line.link_at(one_line.width() + 50, boxes[1].rect.y), -1);

  // Wrapped between its words, a link is two boxes, both reporting it.
  const RichTextLayout wrapped = lay(markup, text_width("Hi Ann ") + 1);
  int boxes_of_ann = 0;
  for (const RichLinkBox& b : wrapped.link_boxes())
    if (b.link == 0) {
      ++boxes_of_ann;
      EXPECT_EQ(wrapped.link_at(b.rect.x + b.rect.w / 2, b.rect.y + b.rect.h / 2), 0);
    }
  EXPECT_EQ(boxes_of_ann, 2);
}

TEST(RichLayout, CaretOffsetsAndSelectionsFollowTheText) {
  const std::string markup = "[b]Hello[/b] world\nsecond [font_size=24]line[/font_size]";
  const RichTextLayout layout = lay(markup);
  const std::string plain = RichTextMarkup::strip(markup);
  const auto lines = layout.line_boxes();
  ASSERT_EQ(lines.size(), 2u);

  // Left of each cluster's middle is before it, right of it after it.
  for (const RichParagraphLayout& p : layout.paragraphs())
    for (const RichLine& line : p.lines)
      for (const RichCell& c : line.cells) {
        // Line tops and cell offsets are relative to their paragraph, so the paragraph's own top
        // and offset are added. The second paragraph starts at 12, after "Hello world" and its
        // line feed, so the "l" of "line", at 7 in it, is 19 in the text.
        const float y = p.top + line.top + line.height / 2;
        EXPECT_EQ(layout.offset_at(c.x0 + 0.2f * (c.x1 - c.x0), y), p.offset + c.begin);
        EXPECT_EQ(layout.offset_at(c.x0 + 0.8f * (c.x1 - c.x0), y), p.offset + c.end);
      }
  // Points outside the text are clamped: above and to the left gives 0, below and to the right
  // gives the text's size.
  EXPECT_EQ(layout.offset_at(-10, -10), 0u);
  EXPECT_EQ(layout.offset_at(9999, 9999), plain.size());
  // To the right of the first line the offset is 11, before the line feed. Past it, the caret
  // would belong to the second line.
  EXPECT_EQ(layout.offset_at(9999, lines[0].rect.y + 1), plain.find('\n'));

  // "world\nsec": the end of line one plus its line feed, and the start of line two.
  const uint32_t a = static_cast<uint32_t>(plain.find("world"));
  const uint32_t b = static_cast<uint32_t>(plain.find("ond"));
  // The ends are passed in reverse, 15 before 6, as a drag upwards would give them, and the result
  // must be the same range.
  const auto rects = layout.selection_rects(b, a);
  ASSERT_EQ(rects.size(), 2u);
  // "Hello" is bold in the layout but measured here in regular letters, hence the wide tolerance
  // of 3 pixels.
  EXPECT_NEAR(rects[0].x, text_width("Hello ", 16) + (text_width("Hello", 16) * 0.0f), 3.0f);
  // A selected line feed has no glyph, so the rectangle runs a fixed distance past the line's end
  // to show it.
  EXPECT_NEAR(rects[0].x + rects[0].w, lines[0].rect.w + RichTextLayout::LINE_FEED_SELECT_PX, 0.5f);
  EXPECT_EQ(rects[1].x, 0.0f);
  EXPECT_NEAR(rects[1].w, text_width("sec"), 0.5f);
  EXPECT_EQ(rects[1].y, lines[1].rect.y);
  EXPECT_TRUE(layout.selection_rects(a, a).empty());
}

TEST(RichLayout, FitsItsContentAndAlignsLines) {
  const RichTextLayout empty = lay("");
  // Empty text keeps one line of normal height, so there is still a place for a caret and a height
  // to ask for.
  EXPECT_EQ(empty.line_count(), 1u);
  EXPECT_NEAR(empty.height(), ui_font().metrics(16).line_height(), 0.01f);
  EXPECT_EQ(empty.width(), 0.0f);

  RichLayoutOptions o;
  o.line_separation_px = 3.0f;
  const RichTextLayout spaced = RichTextLayout::build(RichTextMarkup::parse("a\na\na"), fonts(), o);
  // Separation goes between lines and not after the last: three lines have two gaps, 6 pixels in
  // all.
  EXPECT_NEAR(spaced.height(), 3 * ui_font().metrics(16).line_height() + 2 * 3.0f, 0.01f);
  EXPECT_NEAR(spaced.width(), text_width("a"), 0.5f);

  // Alignment belongs to each paragraph, so one layout holds a centred, a right and a left line,
  // each placed within the 200 pixels.
  const RichTextLayout aligned = lay("[center]mid[/center]\n[right]end[/right]\nleft", 200.0f);
  const auto lines = aligned.line_boxes();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NEAR(lines[0].rect.x, (200.0f - lines[0].rect.w) / 2, 1.0f);
  EXPECT_NEAR(lines[1].rect.x + lines[1].rect.w, 200.0f, 0.01f);
  EXPECT_EQ(lines[2].rect.x, 0.0f);
  // Unwrapped, lines align in the widest line's box.
  const RichTextLayout free = lay("[right]r[/right]\nmuch wider line");
  EXPECT_NEAR(free.line_boxes()[0].rect.x + free.line_boxes()[0].rect.w, free.width(), 0.01f);
}

TEST(RichLayout, AppendingLaysOutOnlyTheTailAndMatchesAFullLayout) {
  RichDocument doc = RichTextMarkup::parse("[b]first[/b] line\nsecond ");
  RichTextLayout layout = RichTextLayout::build(doc, fonts(), {.max_width = 120.0f});
  // Must be read before the append, which adds a paragraph. There are two here, so kept is 1:
  // "first line" stays, and "second " is laid out again because the new text continues it.
  const size_t kept = doc.paragraphs.size() - 1;  // the open last paragraph continues
  doc.append(RichTextMarkup::parse("continues [url=x]here[/url] and wraps around\nthird"));
  // The second argument is the number of leading paragraphs that have not changed; a number too
  // high would leave the old "second " on show.
  layout.update(doc, kept);
  const RichTextLayout full = RichTextLayout::build(doc, fonts(), {.max_width = 120.0f});
  const auto a = layout.line_boxes();
  const auto b = full.line_boxes();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].begin, b[i].begin);
    EXPECT_EQ(a[i].rect.y, b[i].rect.y);
    EXPECT_EQ(a[i].rect.w, b[i].rect.w);
  }
  EXPECT_EQ(layout.height(), full.height());
  EXPECT_EQ(layout.link_boxes().size(), full.link_boxes().size());

  // Dropping the first paragraph moves the rest to the top and renumbers their offsets.
  const float first_h = layout.paragraphs()[1].top;
  const uint32_t first_len = layout.paragraphs()[1].offset;
  layout.drop_front(1);
  EXPECT_EQ(layout.paragraphs()[0].top, 0.0f);
  EXPECT_EQ(layout.paragraphs()[0].offset, 0u);
  EXPECT_NEAR(layout.height(), full.height() - first_h, 0.01f);
  EXPECT_EQ(layout.line_boxes().back().end, b.back().end - first_len);
}

TEST(RichLayout, ReflowAtANewWidthOrColourMatchesAFreshLayout) {
  const RichDocument doc = RichTextMarkup::parse(
      "[b]Bold start[/b] then plain words [u]underlined here[/u]\n[right][color=#ff0000]red[/color] "
      "tail[/right]");
  RichTextLayout layout = RichTextLayout::build(doc, fonts(), {.max_width = 300.0f});
  // Changes width, separation and default colour together, so reflow has to renew line breaks,
  // line positions and glyph colours in one call.
  RichLayoutOptions narrow{.max_width = 90.0f, .line_separation_px = 2.0f, .default_color = {0, 1, 0, 1}};
  // Reflow gets no document, so it has to work from what the layout kept of the text when it was
  // built.
  layout.reflow(narrow);
  const RichTextLayout fresh = RichTextLayout::build(doc, fonts(), narrow);
  const auto a = layout.line_boxes();
  const auto b = fresh.line_boxes();
  ASSERT_EQ(a.size(), b.size());
  // Guards the comparison: with few lines, nothing would have wrapped and the loop would prove
  // little.
  ASSERT_GT(a.size(), 3u);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].begin, b[i].begin);
    EXPECT_EQ(a[i].rect.x, b[i].rect.x);
    EXPECT_EQ(a[i].rect.y, b[i].rect.y);
  }
  EXPECT_EQ(layout.height(), fresh.height());
  // The new default colour reaches plain glyphs; the span's own red stays.
  const RichLine& last = layout.paragraphs().back().lines.back();
  EXPECT_EQ(layout.paragraphs()[0].lines[0].glyphs[0].color, (TextColor{0, 1, 0, 1}));
  EXPECT_EQ(layout.paragraphs().back().lines.front().glyphs.front().color, (TextColor{1, 0, 0, 1}));
  EXPECT_EQ(last.glyphs.back().color, (TextColor{0, 1, 0, 1}));

  // Only the width changes: a short paragraph that still fits is kept as it was, yet its right
  // alignment follows the new width.
  RichLayoutOptions wider = narrow;
  wider.max_width = 120.0f;
  // The address of the lines is the marker again: if it is unchanged after the reflow, the
  // paragraph was moved and not rebuilt.
  const RichLine* kept = layout.paragraphs().back().lines.data();
  layout.reflow(wider);
  EXPECT_EQ(layout.paragraphs().back().lines.data(), kept);
  const auto c = layout.line_boxes();
  const auto d = RichTextLayout::build(doc, fonts(), wider).line_boxes();
  ASSERT_EQ(c.size(), d.size());
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].begin, d[i].begin);
    // The kept paragraph is aligned to the right, so at 120 pixels its x must differ from the one
    // at 90 although its glyphs are the same.
    EXPECT_EQ(c[i].rect.x, d[i].rect.x);
    EXPECT_EQ(c[i].rect.y, d[i].rect.y);
  }
}

TEST(RichLayout, OnlyLinesInTheBandAreDrawn) {
  std::string markup;
  for (int i = 0; i < 50; ++i) markup += "line " + std::to_string(i) + "\n";
  const RichTextLayout layout = lay(markup);
  GlyphAtlas atlas(512);
  const auto all = layout.quads(atlas);
  const float line_h = layout.line_boxes()[0].rect.h;
  const auto band = layout.quads(atlas, 10 * line_h, 12 * line_h);
  EXPECT_GT(band.size(), 0u);
  EXPECT_LT(band.size() * 10, all.size());
  for (const GlyphQuad& q : band) {
    // Two pixels of slack on each side, since a glyph's quad may reach a little past its line.
    EXPECT_GT(q.dest.y + q.dest.h, 10 * line_h - 2);
    EXPECT_LT(q.dest.y, 12 * line_h + 2);
  }
}

TEST(RichLayout, NoFontLaysOutNothingWithoutFailing) {
  // No face is set at all, so the layout has nothing to measure with, yet each query must still
  // give a harmless answer.
  RichTextFonts none;
  const RichTextLayout layout = RichTextLayout::build(RichTextMarkup::parse("[b]x[/b] [url=a]y[/url]"), none);
  GlyphAtlas atlas(64);
  EXPECT_TRUE(layout.quads(atlas).empty());
  // The plain text "x y" is 3 bytes, so a larger offset would point past its end.
  EXPECT_LE(layout.offset_at(5, 5), 3u);
  EXPECT_EQ(layout.link_at(0, 0), -1);
}

// --- pictures ------------------------------------------------------------------------------

void blend(TextImage& img, const TextRect& r, const TextColor& c) {
  // Rounds outwards, so a pixel that the rectangle only touches is painted in full, and clips to
  // the image. A top of 10.4 with a height of 1.2 covers rows 10 and 11.
  const int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
  const int x1 = std::min(img.width, static_cast<int>(std::ceil(r.x + r.w)));
  const int y1 = std::min(img.height, static_cast<int>(std::ceil(r.y + r.h)));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
      const float src[4] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
      // The source is multiplied by its alpha before it is added to what shows through. Half
      // transparent white over a value of 100 gives 127.5 + 50, stored as 178.
      for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(std::lround(src[k] * 255 + p[k] * (1 - c.a)));
    }
}

// Glyphs over backgrounds over `paper`, then underlines and strike lines on top, as a label draws.
TextImage picture(const RichTextLayout& layout, int w, int h, float pad, TextColor paper) {
  GlyphAtlas atlas(512);
  // Glyphs are drawn alone on a transparent image first, so that backgrounds can be laid under
  // them afterwards.
  TextImage glyphs = TextRasterizer::compose(layout.quads(atlas), atlas, w, h, {0, 0, 0, 0}, pad, pad);
  TextImage out = TextRasterizer::compose({}, atlas, w, h, paper);
  // compose() shifts the glyphs by pad, so the decoration rectangles need the same shift to stay
  // in line with them.
  auto moved = [&](TextRect r) { return TextRect{r.x + pad, r.y + pad, r.w, r.h}; };
  for (const RichRect& r : layout.rects(RichDecoration::background)) blend(out, moved(r.rect), r.color);
  for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    // The glyph image is taken as already multiplied by its alpha, so it is added as it is. The
    // cap at 255 keeps a rounding excess from wrapping round to a dark value.
    const float a = glyphs.rgba[i + 3] / 255.0f;
    for (int k = 0; k < 4; ++k)
      out.rgba[i + k] =
          static_cast<uint8_t>(std::min(255.0f, glyphs.rgba[i + k] + out.rgba[i + k] * (1 - a)));
  }
  for (RichDecoration kind : {RichDecoration::underline, RichDecoration::strike})
    for (const RichRect& r : layout.rects(kind)) blend(out, moved(r.rect), r.color);
  return out;
}

TEST(RichLayout, SampleRendersWithColoursBoxesAndLines) {
  const std::string markup =
      "[b][color=#ffd700]Flamebrand Sword +3[/color][/b]\n"
      "[color=#8b8fa0]Epic  ·  Weapon[/color]\n"
      "[font_size=10][bgcolor=#1a1000][color=#ffdd66] Dragonslayer [/color][/bgcolor][/font_size] "
      "[url=p:9|Ann][color=#44ff88]Ann[/color][/url][color=#6d7285] (ann)[/color]: hello [lb]world]\n"
      "[i][color=#c9c3b4]A blade that remembers every fire it has passed through, and then "
      "some.[/color][/i]\n"
      "[u]underlined[/u], [s]struck out[/s], [code]mono[/code], [color=#ff0000]red [color=#00ff00]green"
      "[/color] red again[/color]\n"
      "[center][font_size=22]Centred big[/font_size][/center]";
  RichTextFonts f = fonts(14.0f);
  RichLayoutOptions o;
  o.max_width = 300.0f;
  o.line_separation_px = 2.0f;
  o.default_color = {0.9f, 0.87f, 0.81f, 1.0f};
  const RichTextLayout layout = RichTextLayout::build(RichTextMarkup::parse(markup), f, o);
  const float pad = 10.0f;
  // The image is the 300 pixel layout with a margin of 10 on each side, which makes 320, and the
  // height follows the text.
  const int w = 320, h = static_cast<int>(layout.height() + 2 * pad);
  const TextImage img = picture(layout, w, h, pad, {0.043f, 0.059f, 0.102f, 1.0f});
  auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "ui";
  // The folder has to exist before the picture is saved; on later runs the call finds it and does
  // nothing.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(img.save_png(dir / "rich_text_sample.png"));

  // The gold name is gold, the badge box is its dark brown, the big line is centred.
  const auto lines = layout.line_boxes();
  const RichLineBox name = lines[0];
  int gold = 0;
  // Reads one row 5 pixels above the baseline, through the body of the letters. The limits are
  // loose because glyph edges are mixed with the paper, so more than 10 clear hits are enough.
  for (int x = 0; x < w; ++x) {
    const TextColor c = img.pixel(x, static_cast<int>(pad + name.baseline - 5));
    if (c.r > 0.8f && c.g > 0.65f && c.b < 0.3f) ++gold;
  }
  EXPECT_GT(gold, 10);
  const RichRect badge = layout.rects(RichDecoration::background).at(0);
  // One pixel in from the corner is bare background, as the badge text starts with a space. Its
  // blue of 0 also tells it from the paper, whose blue is about 0.1.
  const TextColor inside =
      img.pixel(static_cast<int>(pad + badge.rect.x + 1), static_cast<int>(pad + badge.rect.y + 1));
  EXPECT_NEAR(inside.r, 0x1a / 255.0f, 0.02f);
  EXPECT_NEAR(inside.b, 0.0f, 0.02f);
  // Equal margins mean x = (300 - w) / 2, which is the same as 2x + w = 300.
  EXPECT_NEAR(lines.back().rect.x * 2 + lines.back().rect.w, 300.0f, 2.0f);
}

}  // namespace
}  // namespace engine
