// Style: colour themes, the shared widget theme, the layout and widget builders, tooltip scaling,
// fonts and the icon cache. Style's state is process-wide, so every test starts and ends on the
// "default" theme with unscaled tooltips.
#include "client/ui/style.h"

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "tests/engine/ui/ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Color;
using engine::Vec2;

// Tests Style's static functions mostly without drawing: it applies a theme or builds a widget,
// then reads back colours, frames, fonts and sizes. Expected values come partly from the theme
// table and partly from literals, so the table is not merely compared with itself. Widgets that
// need layout or clicks are placed under the base fixture's root. Several tests keep an old theme
// or texture alive and compare addresses to tell a cached object from a rebuilt one.
class StyleTest : public engine::test::UiTest {
 protected:
  void SetUp() override { Style::apply_theme("default"); }
  void TearDown() override {
    // The click sounds set by the tests capture local variables by reference. Those are gone by
    // now, so a player left behind would write to dead memory at the next click.
    Style::set_click_sound(nullptr);
    Style::apply_theme("default");
  }
};

::testing::AssertionResult same_color(Color got, Color want) {
  // Colours are compared as 8-bit channels, alpha included, so tiny float differences from parsing
  // or blending don't matter. The failure text prints alpha separately because the six-digit hex
  // form has no place for it.
  if (got.to_rgba8() == want.to_rgba8()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << Style::hex6(got) << "/" << got.a << " is not " << Style::hex6(want) << "/" << want.a;
}

TEST_F(StyleTest, EveryThemeSetsItsFourteenColoursAndUnknownKeysFallBackToDefault) {
  // Every listed theme is found by its key and looks different from every other one.
  for (const ThemeRow& row : Style::THEMES) {
    // The address is compared, not the content: a lookup must return the table's own row, which
    // also shows that no earlier row has the same key.
    ASSERT_EQ(Style::find_theme(row.key), &row) << row.key;
    for (const ThemeRow& other : Style::THEMES) {
      if (&other == &row) continue;
      // Two themes may share a background or an accent, but not both.
      EXPECT_FALSE(row.BG.to_rgba8() == other.BG.to_rgba8() && row.ACCENT.to_rgba8() == other.ACCENT.to_rgba8())
          << row.key << " and " << other.key << " look the same";
    }
  }
  // The key is what code and settings use; the name is for display and need not resemble it.
  EXPECT_EQ(Style::find_theme("blue")->name, "Arcane");

  struct Case {
    std::string_view applied;
    std::string_view expected_row;
  };
  // The last three rows fall back to the default. "Green" is among them because keys are
  // case-sensitive.
  for (const Case& c : std::vector<Case>{{"red", "red"},
                                         {"black", "black"},
                                         {"gray", "gray"},
                                         {"green", "green"},
                                         {"blue", "blue"},
                                         {"default", "default"},
                                         {"purple", "default"},
                                         {"", "default"},
                                         {"Green", "default"}}) {
    Style::apply_theme("green");  // start elsewhere, so a fallback must really reset
    Style::apply_theme(c.applied);
    const ThemeRow& row = *Style::find_theme(c.expected_row);
    SCOPED_TRACE(std::string(c.applied));
    // After a fallback the current theme reports the row in use, so asking for "purple" reads back
    // as "default".
    EXPECT_EQ(Style::current_theme(), row.key);
    EXPECT_TRUE(same_color(Style::BG, row.BG));
    EXPECT_TRUE(same_color(Style::PANEL, row.PANEL));
    EXPECT_TRUE(same_color(Style::PANEL_2, row.PANEL_2));
    EXPECT_TRUE(same_color(Style::PANEL_3, row.PANEL_3));
    EXPECT_TRUE(same_color(Style::BORDER, row.BORDER));
    EXPECT_TRUE(same_color(Style::BORDER_GOLD, row.BORDER_GOLD));
    EXPECT_TRUE(same_color(Style::ACCENT, row.ACCENT));
    EXPECT_TRUE(same_color(Style::ACCENT_LIGHT, row.ACCENT_LIGHT));
    EXPECT_TRUE(same_color(Style::ACCENT_PALE, row.ACCENT_PALE));
    EXPECT_TRUE(same_color(Style::ACCENT_WARM, row.ACCENT_WARM));
    EXPECT_TRUE(same_color(Style::BTN_TEXT, row.BTN_TEXT));
    EXPECT_TRUE(same_color(Style::BTN_BORDER, row.BTN_BORDER));
    EXPECT_TRUE(same_color(Style::BTN_BG, row.BTN_BG));
    EXPECT_TRUE(same_color(Style::BTN_BG_HOVER, row.BTN_BG_HOVER));
  }
  // Spot checks against the written table, so a shifted column in THEMES is caught.
  Style::apply_theme("red");
  EXPECT_TRUE(same_color(Style::ACCENT, Color::hex("#d4574b")));
  EXPECT_TRUE(same_color(Style::BTN_BG_HOVER, Color::hex("#2e1618")));
  Style::apply_theme("gray");
  EXPECT_TRUE(same_color(Style::BORDER, Color::hex("#34343c")));
  EXPECT_TRUE(same_color(Style::ACCENT_WARM, Color::hex("#d0c6b2")));
}

TEST_F(StyleTest, SharedThemeIsBuiltOncePerThemeAndTakesTheCurrentColours) {
  // Held as an owning copy, so this object survives the theme change below and can be compared
  // with its successor.
  const auto first = Style::theme();
  EXPECT_EQ(Style::theme().get(), first.get());
  EXPECT_TRUE(same_color(first->frame("button", "normal")->style.bg, Color::hex("#19160f")));

  Style::apply_theme("green");
  const auto green = Style::theme();
  // Since the first theme is still alive, the new one can't have been given the same address, and
  // different pointers really mean a rebuild.
  EXPECT_NE(green.get(), first.get());
  const engine::FrameBox* normal = green->frame("button", "normal");
  ASSERT_NE(normal, nullptr);
  EXPECT_TRUE(same_color(normal->style.bg, Color::hex("#0f1a12")));
  EXPECT_TRUE(same_color(normal->style.border, Color::hex("#2f5a36")));
  EXPECT_EQ(normal->margin, (std::array<float, 4>{16, 8, 16, 8}));
  EXPECT_TRUE(same_color(green->frame("button", "hover")->style.border, Color::hex("#72c17a")));
  EXPECT_TRUE(same_color(*green->color("button", "font_hover_color"), Color::hex("#d3f0d5")));
  EXPECT_TRUE(same_color(green->frame("panel_container", "panel")->style.bg, Color::hex("#0c1511")));
  // A panel container insets its content by 16, while the plain panel below shares the look but
  // adds no inset.
  EXPECT_EQ(green->frame("panel_container", "panel")->margin_left(), 16.0f);
  EXPECT_EQ(green->frame("panel", "panel")->margin_left(), 0.0f);
  // Only the alpha of the scroll grabber is checked, as a float, because it is meant to be
  // see-through.
  EXPECT_FLOAT_EQ(green->frame("scroll", "grabber")->style.bg.a, 0.45f);
  EXPECT_TRUE(same_color(*green->color("text_field", "caret_color"), Color::hex("#9bdca1")));
  EXPECT_EQ(green->default_font_size(), 15.0f);
  // The first theme object lives on for widgets that still hold it, with its own colours.
  EXPECT_TRUE(same_color(first->frame("button", "normal")->style.bg, Color::hex("#19160f")));
}

// Both the asked and the expected width are listed, so the rows where they differ are those that
// lose their border.
TEST_F(StyleTest, BoxDropsTheBorderWidthOfATransparentBorder) {
  struct Case {
    Color border;
    float bw;
    float want_bw;
  };
  // Zero alpha decides, not equality with the transparent colour: the red with alpha 0 loses its 3
  // pixels too, while white at 0.05 is faint but keeps its 2.
  for (const Case& c : std::vector<Case>{{Color::transparent(), 1, 0},
                                         {Color::transparent(), 5, 0},
                                         {Color(1, 0, 0, 0), 3, 0},
                                         {Color::hex("#4d3f24"), 1, 1},
                                         {Color::hex("#4d3f24"), 3, 3},
                                         {Color(1, 1, 1, 0.05f), 2, 2}}) {
    // The arguments after the colours are radius, border width and margin. All three differ from
    // the defaults checked below, so a mixed-up order would be seen.
    const engine::FrameBox f = Style::box(Style::PANEL, c.border, 12, c.bw, 7);
    EXPECT_EQ(f.style.border_width, (std::array<float, 4>{c.want_bw, c.want_bw, c.want_bw, c.want_bw}));
    EXPECT_EQ(f.style.corner_radius, (std::array<float, 4>{12, 12, 12, 12}));
    EXPECT_EQ(f.margin, (std::array<float, 4>{7, 7, 7, 7}));
    EXPECT_TRUE(f.style.anti_aliased);
    EXPECT_TRUE(same_color(f.style.bg, Style::PANEL));
  }
  // With nothing but a fill colour the box has no border, a radius of 8 and a margin of 10.
  const engine::FrameBox d = Style::box(Color::black());
  EXPECT_EQ(d.style.border_width[0], 0.0f);
  EXPECT_EQ(d.style.corner_radius[0], 8.0f);
  EXPECT_EQ(d.margin[0], 10.0f);
}

TEST_F(StyleTest, DockHoldsEachCornerAndEdgeAsItGrows) {
  // The parent is 400 x 300; the child asks for 60 x 40, then grows to 100 x 80.
  struct Case {
    std::string_view where;
    Vec2 small_pos;  // top-left at 60 x 40
    Vec2 big_pos;    // top-left at 100 x 80
  };
  // The margins differ so that swapped axes show. For "br" the small child sits at 400 - 10 - 60 =
  // 330 and 300 - 20 - 40 = 240, and at 290 and 200 once grown. Centred axes ignore the margin:
  // (400 - 60) / 2 = 170, and for "c" also (300 - 40) / 2 = 130.
  const Vec2 m{10, 20};
  for (const Case& c : std::vector<Case>{
           {"tl", {10, 20}, {10, 20}},
           {"tr", {330, 20}, {290, 20}},
           {"bl", {10, 240}, {10, 200}},
           {"br", {330, 240}, {290, 200}},
           {"tc", {170, 20}, {150, 20}},
           {"bc", {170, 240}, {150, 200}},
           {"c", {170, 130}, {150, 110}},
       }) {
    SCOPED_TRACE(std::string(c.where));
    auto* parent = root->make_child<engine::Control>();
    parent->set_position({0, 0});
    parent->set_size({400, 300});
    auto* child = parent->make_child<engine::Control>();
    child->set_custom_minimum_size({60, 40});
    Style::dock(child, c.where, m);
    EXPECT_EQ(child->get_position(), c.small_pos);
    EXPECT_EQ(child->get_size(), (Vec2{60, 40}));
    // The child grows after docking and dock() is not called again, so the anchoring itself must
    // hold the corner or centre.
    child->set_custom_minimum_size({100, 80});
    EXPECT_EQ(child->get_position(), c.big_pos);
    EXPECT_EQ(child->get_size(), (Vec2{100, 80}));
    // Taken out so that the next case starts with an empty root.
    root->remove_child(parent);
  }
}

TEST_F(StyleTest, FullFillsTheParent) {
  auto* parent = root->make_child<engine::Control>();
  parent->set_size({320, 200});
  auto* child = parent->make_child<engine::Control>();
  // An offset that full() must override; the rectangle below has to start at 0.
  child->set_position({5, 5});
  Style::full(child);
  EXPECT_EQ(child->get_rect(), (engine::Rect2{{0, 0}, {320, 200}}));
  // Resizing the parent afterwards shows that the child stays tied to it and was not merely given
  // its size once.
  parent->set_size({500, 260});
  EXPECT_EQ(child->get_size(), (Vec2{500, 260}));
}

TEST_F(StyleTest, TitlesHeadingsAndLabels) {
  auto title = Style::modal_title("Shop");
  EXPECT_EQ(title->text(), "Shop");
  // The capitals exist only in what is shown, and text() still returns the string as it was passed
  // in. A heading, further down, keeps its case in both.
  EXPECT_EQ(title->shown_text(), "SHOP");
  EXPECT_EQ(title->theme_font_size(), 19.0f);
  EXPECT_EQ(title->theme_font().variation().weight, 700.0f);
  // The title's spacing is 0.16 of its size: 19 * 0.16 = 3.04, rounded to 3.
  EXPECT_EQ(title->theme_font().variation().extra_spacing_px, 3.0f);
  EXPECT_TRUE(same_color(title->theme_color("font_color"), Style::ACCENT_WARM));
  EXPECT_EQ(title->h_size_flags(), engine::SIZE_EXPAND_FILL);
  // The spacing follows the size, rounded: 24 * 0.16 = 3.84.
  EXPECT_EQ(Style::modal_title("x", 24)->theme_font().variation().extra_spacing_px, 4.0f);

  auto head = Style::heading("Shop");
  EXPECT_EQ(head->shown_text(), "Shop");
  EXPECT_EQ(head->theme_font_size(), 26.0f);
  EXPECT_EQ(head->theme_font().variation().weight, 700.0f);
  EXPECT_EQ(head->align(), engine::TextAlign::center);

  auto l = Style::label("Gold", 13, Style::DIM);
  EXPECT_EQ(l->text(), "Gold");
  EXPECT_EQ(l->theme_font_size(), 13.0f);
  EXPECT_TRUE(same_color(l->theme_color("font_color"), Style::DIM));
  EXPECT_TRUE(same_color(Style::label("x")->theme_color("font_color"), Style::TEXT));

  // The second argument is the weight; left out, it is 600.
  EXPECT_EQ(Style::display(13, 500).variation().weight, 500.0f);
  EXPECT_EQ(Style::display(13).variation().weight, 600.0f);
}

TEST_F(StyleTest, ButtonsPlayTheClickThenCallBackAndNeverTakeFocus) {
  root->set_theme(Style::theme());
  std::vector<std::string> calls;
  auto* b =
      static_cast<engine::Button*>(root->add_child(Style::button("Go", [&] { calls.push_back("cb"); })));
  // The button covers x from 100 to 220 and y from 100 to 140, so the clicks at (150, 120) hit it.
  b->set_position({100, 100});
  b->set_size({120, 40});
  click(150, 120);
  EXPECT_EQ(calls, (std::vector<std::string>{"cb"})) << "no sound player: the callback alone";
  EXPECT_FALSE(b->has_focus());
  // Asking for focus outright must fail as well, not just the focus that a click would give.
  b->grab_focus();
  EXPECT_FALSE(b->has_focus());

  Style::set_click_sound([&] { calls.push_back("click"); });
  click(150, 120);
  // The sound comes before the callback, so a callback that closes the window or changes the
  // player can't silence its own click.
  EXPECT_EQ(calls, (std::vector<std::string>{"cb", "click", "cb"}));

  // A sound player that goes away while it plays does not take the press with it.
  Style::set_click_sound([&] {
    // The entry is recorded before the player is cleared, as clearing it may destroy this function
    // and its captures.
    calls.push_back("last click");
    Style::set_click_sound(nullptr);
  });
  // The first press plays the sound, which removes itself, and still runs the callback. The second
  // press finds no player and adds "cb" alone.
  click(150, 120);
  click(150, 120);
  EXPECT_EQ(calls, (std::vector<std::string>{"cb", "click", "cb", "last click", "cb", "cb"}));
}

TEST_F(StyleTest, PrimaryButtonsHaveTheirOwnNormalAndHoverFrames) {
  root->set_theme(Style::theme());
  auto* plain = static_cast<engine::Button*>(root->add_child(Style::button("No", nullptr)));
  auto* primary =
      static_cast<engine::Button*>(root->add_child(Style::button("Yes", nullptr, ButtonLook::primary)));
  // The plain button has no frames of its own and gets these from the shared theme set on the
  // root.
  EXPECT_TRUE(same_color(plain->theme_frame("normal").style.bg, Style::BTN_BG));
  EXPECT_TRUE(same_color(plain->theme_color("font_color"), Style::BTN_TEXT));

  const engine::FrameBox& n = primary->theme_frame("normal");
  EXPECT_TRUE(same_color(n.style.bg, Color::hex("#5a4316")));
  EXPECT_TRUE(same_color(n.style.border, Style::ACCENT));
  // Wider than the shared button margins of 16 and 8, so a primary button stands out by size too.
  EXPECT_EQ(n.margin, (std::array<float, 4>{22, 10, 22, 10}));
  EXPECT_EQ(n.style.corner_radius[0], 6.0f);
  const engine::FrameBox& h = primary->theme_frame("hover");
  EXPECT_TRUE(same_color(h.style.bg, Color::hex("#77591d")));
  EXPECT_TRUE(same_color(h.style.border, Style::ACCENT_LIGHT));
  EXPECT_TRUE(same_color(primary->theme_color("font_color"), Style::TEXT_BRIGHT));
  // Pressed and disabled come from the shared theme.
  EXPECT_TRUE(same_color(primary->theme_frame("pressed").style.bg, Color::hex("#3a2f18")));
  EXPECT_TRUE(same_color(primary->theme_frame("disabled").style.bg, Color::hex("#121214")));
  // Pressing a button without a callback is harmless.
  primary->set_position({10, 10});
  primary->set_size({100, 40});
  // The point lies within the primary button's new bounds, so the press really reaches the null
  // callback.
  click(50, 30);
}

TEST_F(StyleTest, TooltipScalingRoundsHalvesUpAndANewThemeStartsUnscaled) {
  // The expected sizes for one scale factor. The unscaled values, in the first row, are 13, 6, 1
  // and 8.
  struct Case {
    float k;
    float font, radius, border, margin;
  };
  // Each factor applies to the unscaled sizes and not to the previous result: 0.5 after 1.5 gives
  // 7 from 13, where scaling the earlier 20 would give 10. At 1.25 the values 16.25, 7.5, 1.25 and
  // 10 become 16, 8, 1 and 10.
  for (const Case& c : std::vector<Case>{{1.0f, 13, 6, 1, 8},
                                         {1.5f, 20, 9, 2, 12},  // 19.5 -> 20, 1.5 -> 2
                                         {0.5f, 7, 3, 1, 4},    // 6.5 -> 7, 0.5 -> 1 (never below 1)
                                         {0.3f, 4, 2, 1, 2},    // 3.9, 1.8, 0.3 -> at least 1, 2.4
                                         {1.25f, 16, 8, 1, 10},
                                         {2.0f, 26, 12, 2, 16}}) {
    SCOPED_TRACE(c.k);
    Style::scale_tooltips(c.k);
    // Fetched again after every scaling, so the check reads the theme that widgets would now be
    // given.
    const auto& t = Style::theme();
    EXPECT_EQ(*t->font_size("tooltip", "font_size"), c.font);
    const engine::FrameBox* f = t->frame("tooltip", "panel");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->style.corner_radius[0], c.radius);
    EXPECT_EQ(f->style.border_width[0], c.border);
    EXPECT_EQ(f->margin[0], c.margin);
    EXPECT_TRUE(same_color(f->style.bg, Color::hex("#0b0f1a")));
    EXPECT_TRUE(same_color(f->style.border, Style::BORDER_GOLD));
  }
  // Sets a scale that differs from 1, so that the unscaled 13 and 8 below prove the reset by the
  // theme change.
  Style::scale_tooltips(2.0f);
  Style::apply_theme("blue");
  EXPECT_EQ(*Style::theme()->font_size("tooltip", "font_size"), 13.0f);
  EXPECT_EQ(Style::theme()->frame("tooltip", "panel")->margin[0], 8.0f);
  EXPECT_TRUE(same_color(Style::theme()->frame("tooltip", "panel")->style.border, Color::hex("#2e4270")));
}

TEST_F(StyleTest, FontsCarryTheSymbolFallbackChain) {
  ASSERT_TRUE(Style::ui_font().valid());
  ASSERT_TRUE(Style::display_font().valid());
  ASSERT_TRUE(Style::mono_font().valid());
  ASSERT_TRUE(Style::mono_bold().valid());
  const auto& chain = Style::symbol_fallbacks();
  // The chain depends on the fonts installed on the machine, so its length is compared between
  // fonts instead of with a fixed number. It must hold at least one font, or those comparisons
  // would pass with nothing to fall back on.
  ASSERT_FALSE(chain.empty()) << "no symbol font of the list is installed";
  EXPECT_EQ(Style::ui_font().fallbacks().size(), chain.size());
  EXPECT_EQ(Style::display_font().fallbacks().size(), chain.size());
  EXPECT_EQ(Style::mono_font().fallbacks().size(), chain.size());
  // The bold monospace face is the exception and carries no fallbacks.
  EXPECT_TRUE(Style::mono_bold().fallbacks().empty());
  // Interface symbols the packaged faces lack still take room.
  for (const char* symbol : {"\u2715", "\u2694", "\u2726", "\U0001F6E1"})
    EXPECT_GT(Style::ui_font().text_width(symbol, 15), 4.0f) << symbol;
  // The shared theme's default font is the interface font with the same chain.
  EXPECT_EQ(Style::theme()->default_font()->fallbacks().size(), chain.size());
}

TEST_F(StyleTest, IconCacheKeysSizesAndMisses) {
  // The key is name, size and six hex digits, joined by bars. The digits are lower case, as the
  // third check shows with an upper-case input.
  EXPECT_EQ(Style::icon_key("mail", 17, Style::TEXT), "mail|17|e6dfcf");
  EXPECT_EQ(Style::icon_key("mail", 17, Color(1, 1, 1, 0.3f)), "mail|17|ffffff") << "alpha is not part of it";
  EXPECT_EQ(Style::icon_key("map", 48, Color::hex("#F0C46A")), "map|48|f0c46a");

  const auto text = Style::icon("mail", 17, Style::TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->width(), 17);
  EXPECT_EQ(text->height(), 17);
  // The same key returns the same texture object; a changed colour or size below makes another
  // one.
  EXPECT_EQ(Style::icon("mail", 17, Style::TEXT), text);
  const auto light = Style::icon("mail", 17, Style::ACCENT_LIGHT);
  ASSERT_NE(light, nullptr);
  EXPECT_NE(light, text);
  EXPECT_NE(Style::icon("mail", 18, Style::TEXT), text);
  // Alpha is missing from the key, so a half-transparent request shares the opaque texture.
  EXPECT_EQ(Style::icon("mail", 17, Style::TEXT.with_alpha(0.5f)), text) << "same key, same texture";

  // Unknown names and a size of 0 give null rather than a placeholder, so callers must be ready
  // for it.
  EXPECT_EQ(Style::icon("no-such-icon"), nullptr);
  EXPECT_EQ(Style::icon(""), nullptr);
  EXPECT_EQ(Style::icon("mail", 0), nullptr);

  // A theme change empties the texture cache, the icon set stays.
  Style::apply_theme("red");
  const auto again = Style::icon("mail", 17, Style::TEXT);
  ASSERT_NE(again, nullptr);
  // The old texture is still held here, so a different pointer means that a new one was made and
  // not that an address was reused.
  EXPECT_NE(again, text);
}

TEST_F(StyleTest, EveryIconTheScreensAskForIsDrawn) {
  for (const char* name :
       {"map",   "quests",     "party",       "achievements", "guild",   "friends",     "premium-shop",
        "mail",  "unstuck",    "leaderboard", "ab-menu",      "options", "switch-char", "logout",
        "power", "fullscreen", "can",         "dig",          "rake",    "build"}) {
    // The name lookup is checked apart from the drawing, so a failure tells an unlisted icon from
    // one that could not be rendered.
    EXPECT_TRUE(Style::has_icon(name)) << name;
    const auto tex = Style::icon(name, 48);
    ASSERT_NE(tex, nullptr) << name;
    EXPECT_EQ(tex->width(), 48) << name;
  }
}

TEST_F(StyleTest, TierColours) {
  EXPECT_TRUE(same_color(Style::tier_color("epic"), Color::hex("#ffb347")));
  EXPECT_TRUE(same_color(Style::tier_color("legendary"), Color::hex("#c77dff")));
  // A tier that is not known gets a neutral grey, so an item with an unfamiliar tier still has a
  // readable colour.
  EXPECT_TRUE(same_color(Style::tier_color("unknown"), Color::hex("#c8c8c8")));
}

}  // namespace
}  // namespace nadrel
