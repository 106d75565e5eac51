/*
 * Parses markup, prints the resulting document back as one line of text and compares that line
 * with a literal. The three tables go through describe(), which prints each span on its own and
 * looks its link up in the document, so a wrong style, an extra span or a missed paragraph break
 * shows as a string difference. The tests after them build their own input for escaping, the
 * nesting limit, appending, random text and very long text.
 */
#include "engine/ui/rich_text_markup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace engine {
namespace {

// Spells a colour as markup does, each channel rounded to the nearest whole number of 255ths.
// Alpha is written only when below 1, so opaque colours get six digits, while #11223380, with an
// alpha of 128 / 255, comes back with all eight.
std::string hex(const TextColor& c) {
  char buf[16];
  auto b = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
  if (c.a < 1.0f)
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", b(c.r), b(c.g), b(c.b), b(c.a));
  else
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", b(c.r), b(c.g), b(c.b));
  return buf;
}

// A document as one line: each span as "{style}text", paragraphs joined by " | ", and a paragraph
// that is not left-aligned prefixed with its alignment.
std::string describe(const RichDocument& doc) {
  std::string out;
  for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
    const RichParagraph& para = doc.paragraphs[p];
    if (p > 0) out += " | ";
    if (para.align == RichAlign::center) out += "<center>";
    if (para.align == RichAlign::right) out += "<right>";
    for (const RichSpan& s : para.spans) {
      std::string attrs;
      // The order of these calls, not that of the tags, sets the order in the result: [bgcolor]
      // around [color] still reads "{#ffdd66 bg#1a1000}". Expected strings have to follow it.
      auto add = [&](const std::string& a) { attrs += (attrs.empty() ? "" : " ") + a; };
      if (s.style.bold) add("b");
      if (s.style.italic) add("i");
      if (s.style.underline) add("u");
      if (s.style.strike) add("s");
      if (s.style.mono) add("code");
      if (s.style.color) add(hex(*s.style.color));
      if (s.style.background) add("bg" + hex(*s.style.background));
      if (s.style.font_size_px > 0) add("size=" + std::to_string(static_cast<int>(s.style.font_size_px)));
      // A negative index means no link. at() throws on an index past the end of the list, so a
      // dangling link fails the test.
      if (s.style.link >= 0) add("link=" + doc.links.at(static_cast<size_t>(s.style.link)));
      out += "{" + attrs + "}" + s.text;
    }
  }
  return out;
}

struct Case {
  const char* markup;
  const char* expected;
};

class RichMarkupTable : public ::testing::TestWithParam<Case> {};

TEST_P(RichMarkupTable, ParsesAsExpected) {
  const Case& c = GetParam();
  EXPECT_EQ(describe(RichTextMarkup::parse(c.markup)), c.expected) << "markup: " << c.markup;
}

// Sizes are held to 4 through 128, so 9999 gives 128 and 1 gives 4. #abc doubles each digit to
// #aabbcc, and [url] without a value takes the text it encloses as its target. Tests are named by
// position, so a case added in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Tags, RichMarkupTable,
    ::testing::Values(
        Case{"", ""}, Case{"plain", "{}plain"}, Case{"[b]bold[/b] rest", "{b}bold{} rest"},
        Case{"[i]a[/i][u]b[/u][s]c[/s][code]d[/code]", "{i}a{u}b{s}c{code}d"},
        Case{"[B]upper[/B]", "{b}upper"},
        Case{"[color=#e05555]You lost 5 gold.[/color]", "{#e05555}You lost 5 gold."},
        Case{"[color=#abc]x[/color][color=#11223380]y[/color][color=orange]z[/color]",
             "{#aabbcc}x{#11223380}y{#ffa500}z"},
        Case{"[bgcolor=#1a1000][color=#ffdd66] Hero [/color][/bgcolor]", "{#ffdd66 bg#1a1000} Hero "},
        Case{"[font_size=11][b][lb]Trade][/b][/font_size] hi", "{b size=11}[Trade]{} hi"},
        Case{"[font_size=9999]big[/font_size][font_size=1]small", "{size=128}big{size=4}small"},
        Case{"[url=p:42|Bob]Bob[/url]: hi", "{link=p:42|Bob}Bob{}: hi"},
        Case{"[url]https://example.test/a[/url]", "{link=https://example.test/a}https://example.test/a"},
        Case{"[url=\"quoted value\"]q[/url]", "{link=quoted value}q"},
        Case{"[url=p:1|a[lb]b[rb]c]n[/url]", "{link=p:1|a[b]c}n"},
        Case{"[center]Title[/center]\nbody\n[right]r[/right]", "<center>{}Title | {}body | <right>{}r"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// In "[b]a[i]b[/b]c[/i]d" closing b leaves i open, so the styles run b, b i, i, none. A line feed
// at the very end opens one more, empty paragraph, which is why the last " | " has nothing after
// it.
INSTANTIATE_TEST_SUITE_P(
    Nesting, RichMarkupTable,
    ::testing::Values(
        // Colours stack: each close returns to the colour around it.
        Case{"[color=#ff0000]a[color=#00ff00]b[color=#0000ff]c[/color]d[/color]e[/color]f",
             "{#ff0000}a{#00ff00}b{#0000ff}c{#00ff00}d{#ff0000}e{}f"},
        // A close tag ends only its own tag, even out of order.
        Case{"[b]a[i]b[/b]c[/i]d", "{b}a{b i}b{i}c{}d"},
        Case{"[b][color=#ff0000]a[/b]b[/color]c", "{b #ff0000}a{#ff0000}b{}c"},
        // Tags carry over line feeds and close at the end of the text.
        Case{"[b]one\ntwo", "{b}one | {b}two"}, Case{"a\r\nb\n\nc\n", "{}a | {}b |  | {}c | "},
        // Open and close with nothing between leave nothing behind.
        Case{"x[b][/b]y", "{}xy"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A tag that is refused stays in the text as written and joins the plain text around it, hence a
// single "{}". Only the failing bracket becomes text: in "[[b]x" the first is shown and the second
// still opens bold.
INSTANTIATE_TEST_SUITE_P(
    EscapesAndMalformed, RichMarkupTable,
    ::testing::Values(
        Case{"[lb]b]not bold[lb]/b]", "{}[b]not bold[/b]"}, Case{"[rb] and ]", "{}] and ]"},
        Case{"[wave]unknown[/wave]", "{}[wave]unknown[/wave]"}, Case{"a[/b]c", "{}a[/b]c"},
        Case{"[b", "{}[b"}, Case{"[", "{}["}, Case{"]", "{}]"}, Case{"[]", "{}[]"}, Case{"[[b]x", "{}[{b}x"},
        Case{"[b=1]x[/b=1]", "{}[b=1]x[/b=1]"}, Case{"[color]x[/color]", "{}[color]x[/color]"},
        Case{"[color=#ggg]x[/color]", "{}[color=#ggg]x[/color]"},
        Case{"[color=#12345]x", "{}[color=#12345]x"}, Case{"[color=ff0000]x", "{}[color=ff0000]x"},
        Case{"[font_size=abc]x", "{}[font_size=abc]x"}, Case{"[font_size=-3]x", "{}[font_size=-3]x"},
        Case{"[font_size=12px]x", "{}[font_size=12px]x"}, Case{"[url=]x[/url]", "{}[url=]x[/url]"},
        // A line feed or a stray "[" inside a value means it was never a tag.
        Case{"[url=a\nb]x", "{}[url=a | {}b]x"}, Case{"[url=a[b]x[/b]", "{}[url=a{b}x"},
        Case{"[color=#ff0000]a[/color][/color]b", "{#ff0000}a{}[/color]b"}, Case{"[b ]x", "{}[b ]x"},
        Case{"[/]x", "{}[/]x"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(RichMarkup, EscapedTextComesBackExactly) {
  const std::string hostile = "[b]not bold[/b] [color=#ff0000]x [url=p:1]y[/url] [lb] ]]";
  const RichDocument doc = RichTextMarkup::parse(rich_escape(hostile));
  ASSERT_EQ(doc.paragraphs.size(), 1u);
  // A single span shows that no tag took effect and no escape split the run. The input also holds
  // a literal [lb], which must come back as those four characters and not as "[".
  ASSERT_EQ(doc.paragraphs[0].spans.size(), 1u);
  EXPECT_EQ(doc.paragraphs[0].spans[0].style, RichStyle{});
  EXPECT_EQ(doc.plain_text(), hostile);
  EXPECT_TRUE(doc.links.empty());
}

TEST(RichMarkup, EscapedValuesSurviveInsideALinkTag) {
  // A name with both brackets in it: with only "[" escaped, its "]" would end the tag early.
  const std::string name = "x]y[z";
  const std::string markup = "[url=p:7|" + rich_escape_value(name) + "]" + rich_escape(name) + "[/url]";
  const RichDocument doc = RichTextMarkup::parse(markup);
  ASSERT_EQ(doc.links.size(), 1u);
  EXPECT_EQ(doc.links[0], "p:7|" + name);
  EXPECT_EQ(doc.plain_text(), name);
}

TEST(RichMarkup, NestingDeeperThanTheLimitShowsAsText) {
  std::string markup;
  // The first MAX_DEPTH tags open and the last three find no room, so exactly three appear as
  // text, ahead of an x that is still italic.
  for (int i = 0; i < RichTextMarkup::MAX_DEPTH + 3; ++i) markup += "[i]";
  markup += "x";
  const RichDocument doc = RichTextMarkup::parse(markup);
  EXPECT_EQ(doc.plain_text(), "[i][i][i]x");
  EXPECT_TRUE(doc.paragraphs[0].spans.back().style.italic);
}

TEST(RichMarkup, StripGivesTheShownText) {
  EXPECT_EQ(RichTextMarkup::strip("[b]Attack[/b]\n[color=#8b8fa0]Key [lb]1][/color]"), "Attack\nKey [1]");
}

TEST(RichMarkup, AppendedDocumentsJoinWithoutLeakingStyles) {
  // The first text ends in a line feed, so its last paragraph is empty and the next document
  // continues there, without the red or the link left open before. That document's link has index
  // 0 on its own and must become 1 in the log. The two bold pieces meet in the third paragraph and
  // merge into one span, "xy".
  RichDocument log = RichTextMarkup::parse("[color=#ff0000][url=a]red\n");
  log.append(RichTextMarkup::parse("plain [url=b]link[/url]\n"));
  log.append(RichTextMarkup::parse("[b]x"));
  log.append(RichTextMarkup::parse("[b]y[/b]z"));
  EXPECT_EQ(describe(log), "{#ff0000 link=a}red | {}plain {link=b}link | {b}xy{}z");
  EXPECT_EQ(log.links.size(), 2u);
}

// Random soup of markup pieces: parsing never throws, never invents text, and escaping makes any
// of it come back as written.
TEST(RichMarkup, RandomInputNeverBreaksTheParser) {
  static const char* pieces[] = {"[",
                                 "]",
                                 "[b]",
                                 "[/b]",
                                 "[color=#ff0000]",
                                 "[/color]",
                                 "=",
                                 "[url=",
                                 "[/url]",
                                 "[lb]",
                                 "[rb]",
                                 "\n",
                                 "a ",
                                 "\xff",
                                 "[i]",
                                 "[font_size=3]",
                                 "[/font_size]",
                                 "#",
                                 "/",
                                 "[code]",
                                 "[bgcolor=",
                                 "\xe2\x82",
                                 "[center]",
                                 "\0"};
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) {
      const char* p = pieces[rng() % std::size(pieces)];
      // The NUL piece looks like an empty C string, so it is added as one counted byte; appended
      // like the others it would add nothing.
      s += *p ? std::string(p) : std::string(1, '\0');
    }
    RichDocument doc;
    ASSERT_NO_THROW(doc = RichTextMarkup::parse(s)) << s;
    // No tag or escape shows more bytes than it takes up ([lb] is four bytes for one), so the text
    // can't outgrow the input.
    EXPECT_LE(doc.plain_text().size(), s.size());
    for (const RichParagraph& p : doc.paragraphs)
      for (const RichSpan& span : p.spans) {
        EXPECT_FALSE(span.text.empty());
        // The cast keeps the comparison signed: as an unsigned number, the negative index of a
        // span without a link would be huge.
        EXPECT_LT(span.style.link, static_cast<int>(doc.links.size()));
      }
    EXPECT_EQ(RichTextMarkup::parse(rich_escape(s)).plain_text(), s);
  }
}

TEST(RichMarkup, LongRunsOfBracketsStayCheap) {
  // Every "[" looks ahead at most MAX_TAG_BYTES, so this is linear rather than quadratic.
  const std::string brackets(200000, '[');
  // Scanning to the end from each bracket would take about 200000 * 200000 / 2, or 20 billion,
  // steps.
  EXPECT_EQ(RichTextMarkup::parse(brackets).plain_text(), brackets);
  const std::string open_value = "[url=" + std::string(100000, 'x');
  EXPECT_EQ(RichTextMarkup::parse(open_value).plain_text(), open_value);
}

}  // namespace
}  // namespace engine
