// The look drawn by the real GL path: a sample of themed widgets, icons and gradient bars in each
// colour theme, written under the build's test_output/client for a person to look at, with pixel
// checks of what must hold in any theme.
#include "source_paths.h"
#include "client/ui/grad_bar.h"
#include "client/ui/style.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_field.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"
#include "tests/engine/render/gl_fixture.h"

#include <filesystem>
#include <string>

namespace nadrel {
namespace {

using engine::Color;
using engine::Vec2;

// Builds small widget trees, renders them through the GL path into an image, and checks a few
// pixels while saving PNGs for viewing. The theme sample goes through draw_sample(), which also
// notes where the health bar ended up so that the test can probe it. The icon tests build their
// own bare trees and compute each icon's place from its grid position or offset. Pixel checks rely
// on the viewport and the render target having the same size, so that UI coordinates are image
// coordinates.
class StyleRender : public engine::test::GlTest {
 protected:
  static constexpr int W = 420;
  static constexpr int H = 300;

  // The chosen theme outlives the test, so the default is put back even when a check has failed.
  void TearDown() override { Style::apply_theme("default"); }

  // Builds the sample under a fresh root and draws it.
  engine::Image draw_sample(std::string_view theme_key) {
    // The theme has to be applied before any widget is made, because the colours and the shared
    // theme are read while the tree is being built.
    Style::apply_theme(theme_key);
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto* root = tree.root()->make_child<engine::UiRoot>();
    root->set_viewport_size({float(W), float(H)});
    root->set_theme(Style::theme());
    // Made first, so that it lies behind the panel.
    auto* bg = root->make_child<engine::ColorRect>(Style::BG);
    Style::full(bg);

    auto* panel = root->make_child<engine::PanelContainer>();
    Style::dock(panel, "tl", {10, 10});
    // The width is fixed at 400, which with the offset of 10 ends at 410 of the 420 available. The
    // height of 0 leaves the panel to its content.
    panel->set_custom_minimum_size({400, 0});
    auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
    col->set_separation(8);
    col->add_child(Style::modal_title("Merchant's Shop"));
    // The result is dereferenced at once, so the key must be one that the theme table holds.
    col->add_child(Style::heading(std::string(Style::find_theme(theme_key)->name), 22));
    col->add_child(Style::label("Body text \u2694 \u2726 \u2715 and a shield \U0001F6E1", 14));

    auto* icons = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
    icons->set_separation(4);
    for (const char* name : {"map", "quests", "party", "achievements", "guild", "friends", "premium-shop",
                             "mail", "unstuck", "leaderboard"})
      icons->make_child<engine::TextureRect>(Style::icon(name, 24));
    auto* icons2 = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
    icons2->set_separation(4);
    // This row asks for an explicit colour, while the row above uses the default one.
    for (const char* name : {"ab-menu", "options", "switch-char", "logout", "power", "fullscreen", "can",
                             "dig", "rake", "build"})
      icons2->make_child<engine::TextureRect>(Style::icon(name, 24, Style::ACCENT_LIGHT));

    auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
    row->set_separation(10);
    row->add_child(Style::button("Cancel", nullptr));
    row->add_child(Style::button("Buy", nullptr, ButtonLook::primary));
    auto* field = row->make_child<engine::TextField>();
    field->set_placeholder("Search");
    field->set_h_size_flags(engine::SIZE_EXPAND_FILL);

    auto* hp = col->make_child<GradBar>()->setup(Color::hex("#7a2d2d"), Color::hex("#e05555"), 14, 10);
    hp->set_values(64, 100, "64 / 100");
    // Set directly, so that a still frame shows the band: the fill ends at 0.64 and the lag
    // reaches 0.80.
    hp->lag = 0.8;
    auto* xp = col->make_child<GradBar>()->setup(Style::ACCENT.lerp(Color::black(), 0.35f), Style::ACCENT, 8);
    xp->set_values(1, 3);
    xp->border = Style::BORDER_GOLD;

    engine::CanvasRenderer cr;
    engine::Batcher batch;
    cr.build(tree.root(), {float(W), float(H)}, batch);
    engine::Image img = draw_to_target(batch, Color::black(), W);
    const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
    std::filesystem::create_directories(dir);
    img.save_png((dir / ("style_" + std::string(theme_key) + ".png")).string());
    // Copied out because the tree, and the bar with it, is destroyed when this function returns.
    _hp = hp->get_root_rect();
    return img;
  }

  // The health bar's rectangle from the last draw_sample() call, in image pixels. It means nothing
  // before that call.
  engine::Rect2 _hp;
};

TEST_F(StyleRender, SampleInEveryTheme) {
  for (const ThemeRow& row : Style::THEMES) {
    SCOPED_TRACE(std::string(row.key));
    const engine::Image img = draw_sample(row.key);
    // The page background shows below the panel.
    EXPECT_TRUE(engine::test::near_color(img, 5, H - 5, row.BG, 2));
    // The gradient bar: its left end near c0 over the track, the lag band past the fill.
    const int y = int(_hp.position.y + _hp.size.y / 2);
    // Taken 8 pixels in, away from the bar's rounded end, and at half its height.
    const Color left = img.get_pixel(int(_hp.position.x) + 8, y);
    // The left colour #7a2d2d has about 0.48 red and 0.18 green, a gap of 0.30, so a margin of
    // 0.15 leaves room for blending.
    EXPECT_GT(left.r, left.g + 0.15f) << "red fill at the left end";
    // 0.72 is halfway between the end of the fill at 0.64 and the end of the lag at 0.80.
    const Color lag = img.get_pixel(int(_hp.position.x + _hp.size.x * 0.72f), y);
    EXPECT_GT(lag.r, 0.25f) << "the lag band is warm";
    EXPECT_GT(lag.g, 0.15f) << "the lag band is not the red fill";
  }
}

// Every icon at the size the homestead bar uses, for a person to look at.
TEST_F(StyleRender, IconSheet) {
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  auto* root = tree.root()->make_child<engine::UiRoot>();
  root->set_viewport_size({320, 320});
  root->make_child<engine::ColorRect>(Style::PANEL)->set_size({320, 320});
  int i = 0;
  for (const char* name :
       {"map",   "quests",     "party",       "achievements", "guild",   "friends",     "premium-shop",
        "mail",  "unstuck",    "leaderboard", "ab-menu",      "options", "switch-char", "logout",
        "power", "fullscreen", "can",         "dig",          "rake",    "build"}) {
    auto tex = Style::icon(name, 48);
    // A missing icon stops the test here, as counting its pixels later would say less about the
    // cause.
    ASSERT_NE(tex, nullptr) << name;
    auto* rect = root->make_child<engine::TextureRect>(tex);
    // Five columns with a pitch of 60 leave 12 pixels between icons of 48. The last one, number
    // 19, sits at (248, 188) and ends at (296, 236), inside the 320 square.
    rect->set_position({float(8 + (i % 5) * 60), float(8 + (i / 5) * 60)});
    ++i;
  }
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(tree.root(), {320, 320}, batch);
  const engine::Image img = draw_to_target(batch, Color::black(), 320);
  const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
  std::filesystem::create_directories(dir);
  img.save_png((dir / "style_icons.png").string());
  // Each drawing leaves ink inside its cell.
  for (int k = 0; k < i; ++k) {
    // The same grid formula as in the placement above; the two must change together.
    const int x0 = 8 + (k % 5) * 60, y0 = 8 + (k / 5) * 60;
    int ink = 0;
    // Counts pixels with strong red, which the light strokes have and the dark panel does not.
    // More than 60 of the cell's 2304 must be drawn, so a blank or nearly blank icon fails.
    for (int y = y0; y < y0 + 48; ++y)
      for (int x = x0; x < x0 + 48; ++x) ink += img.get_pixel(x, y).r > 0.6f;
    EXPECT_GT(ink, 60) << "icon " << k;
  }
}

TEST_F(StyleRender, IconsTakeTheColourAskedFor) {
  // Pure red and pure green have empty channels, so a fixed tint or swapped channels would show
  // up.
  for (const Color col : {Color::hex("#ff0000"), Color::hex("#00ff00"), Style::TEXT}) {
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto* root = tree.root()->make_child<engine::UiRoot>();
    root->set_viewport_size({64, 64});
    auto* rect = root->make_child<engine::TextureRect>(Style::icon("ab-menu", 48, col));
    // The offset of 8 is added again in the pixel checks: point (24, 24) of the drawing is (32,
    // 32) in the image.
    rect->set_position({8, 8});
    engine::CanvasRenderer cr;
    engine::Batcher batch;
    cr.build(tree.root(), {64, 64}, batch);
    const engine::Image img = draw_to_target(batch, Color::black(), 64);
    // The middle bar of the menu icon runs across y = 24 of the drawing.
    EXPECT_TRUE(engine::test::near_color(img, 8 + 24, 8 + 24, col, 6)) << Style::hex6(col);
    // No background widget exists here, so the black clear colour must show through; an icon drawn
    // as a solid block would fail.
    EXPECT_TRUE(engine::test::near_color(img, 8 + 24, 8 + 19, Color::black(), 6)) << "between the bars";
  }
}

}  // namespace
}  // namespace nadrel
