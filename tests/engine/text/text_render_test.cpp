#include "source_paths.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_rasterizer.h"
#include "tests/engine/text/text_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace engine {
namespace {

std::filesystem::path out_dir() {
  auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "text";
  std::filesystem::create_directories(dir);
  return dir;
}

struct Drawn {
  GlyphAtlas atlas{512};
  TextImage image;
};

// Lays out `text` and draws it at (pad, pad) on a transparent image just big enough.
std::unique_ptr<Drawn> draw(const std::string& text, const Font& font, float size, const TextStyle& style,
                            int pad = 12, TextColor background = {0, 0, 0, 0}) {
  auto d = std::make_unique<Drawn>();
  TextLayout layout = TextLayout::build(text, font, size);
  auto quads = layout.quads(d->atlas, style);
  d->image = TextRasterizer::compose(quads, d->atlas, static_cast<int>(layout.width()) + 2 * pad,
                                     static_cast<int>(layout.height()) + 2 * pad, background, pad, pad);
  return d;
}

bool near(const TextColor& c, float r, float g, float b, float tol = 0.15f) {
  return std::abs(c.r - r) < tol && std::abs(c.g - g) < tol && std::abs(c.b - b) < tol;
}

// Scans the middle row of "I" from the left; returns the first x with alpha above `a`.
int first_ink(const TextImage& img, int y, float a = 0.5f) {
  for (int x = 0; x < img.width; ++x)
    if (img.pixel(x, y).a > a) return x;
  return -1;
}

TEST(TextRender, OutlineSurroundsTheFillInItsOwnColour) {
  Font font = test::ui_font();
  TextStyle plain;
  TextStyle outlined;
  outlined.outline_px = 3;
  outlined.outline_color = {1, 0, 0, 1};
  auto a = draw("I", font, 40, plain);
  auto b = draw("I", font, 40, outlined);
  ASSERT_EQ(a->image.width, b->image.width);
  b->image.save_png(out_dir() / "outline.png");

  const int row = a->image.height / 2;
  const int fill_edge = first_ink(a->image, row);
  ASSERT_GT(fill_edge, 0);
  const int outline_edge = first_ink(b->image, row);
  // The outline reaches about 3 px further out, in red; the stem itself stays white.
  EXPECT_NEAR(fill_edge - outline_edge, 3, 1);
  EXPECT_TRUE(near(b->image.pixel(outline_edge + 1, row), 1, 0, 0)) << outline_edge;
  EXPECT_EQ(a->image.pixel(outline_edge + 1, row).a, 0.0f);
  EXPECT_TRUE(near(b->image.pixel(fill_edge + 2, row), 1, 1, 1));
  // Coverage is conserved: nothing of the outlined picture is missing where the plain one has ink.
  for (int x = 0; x < a->image.width; ++x) {
    if (a->image.pixel(x, row).a > 0.9f) {
      EXPECT_GT(b->image.pixel(x, row).a, 0.9f) << x;
    }
  }
}

TEST(TextRender, ShadowIsTheTextMovedAndTinted) {
  Font font = test::ui_font();
  TextStyle style;
  style.shadow = {{0, 0, 0, 0.6f}, 0, 2, 0};  // the heading shadow: 2 px down
  auto d = draw("I", font, 30, style);
  const TextImage& img = d->image;
  // Find the stem column, then the bottom of the white ink and of the shadow below it.
  const int row = img.height / 2;
  const int x = first_ink(img, row, 0.9f) + 1;
  int white_bottom = -1, any_bottom = -1;
  for (int y = 0; y < img.height; ++y) {
    TextColor c = img.pixel(x, y);
    if (c.a > 0.9f && c.r > 0.9f) white_bottom = y;
    if (c.a > 0.3f) any_bottom = y;
  }
  EXPECT_EQ(any_bottom - white_bottom, 2);
  EXPECT_TRUE(near(img.pixel(x, any_bottom), 0, 0, 0));
  EXPECT_NEAR(img.pixel(x, any_bottom).a, 0.6f, 0.1f);
}

TEST(TextRender, GlowIsAGrownShadowWithoutOffset) {
  Font font = test::ui_font().with_weight(700);
  TextStyle style;
  style.color = {0.93f, 0.78f, 0.47f, 1};
  style.shadow = {{0.85f, 0.64f, 0.25f, 0.12f}, 0, 0, 6};
  auto d = draw("SHOP", font.with_extra_spacing(3), 19, style);
  d->image.save_png(out_dir() / "glow.png");
  const int row = d->image.height / 2;
  // Faint glow reaches well left of the first letter's ink.
  const int glow = first_ink(d->image, row, 0.05f);
  const int ink = first_ink(d->image, row, 0.5f);
  EXPECT_GE(ink - glow, 4);
  EXPECT_LT(d->image.pixel(glow, row).a, 0.2f);
}

TEST(TextRender, ColourEmojiKeepTheirColourAndSize) {
  Font font = test::ui_font_with_fallbacks();
  TextStyle style;
  style.color = {0.2f, 0.2f, 1.0f, 1};  // a blue text colour must not tint the emoji
  auto d = draw("ok \U0001F600 \U0001F1EB\U0001F1F7", font, 20, style, 4);
  d->image.save_png(out_dir() / "emoji.png");
  int yellow = 0;
  int min_x = d->image.width, max_x = -1;
  for (int y = 0; y < d->image.height; ++y) {
    for (int x = 0; x < d->image.width; ++x) {
      TextColor c = d->image.pixel(x, y);
      if (c.a > 0.8f && c.r > 0.8f && c.g > 0.6f && c.b < 0.4f) {
        ++yellow;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
      }
    }
  }
  EXPECT_GT(yellow, 40);
  // The smiley face is drawn at about the text size, not at its 109 px strike.
  EXPECT_LT(max_x - min_x, 30);
}

TEST(TextRender, SavesAPictureToLookAt) {
  Font font = test::ui_font_with_fallbacks();
  TextStyle style;
  style.outline_px = 1.5f;
  auto d = draw("Nadrel \u2694 \u2715 \u2726 \U0001F6E1 \U0001F469\u200D\U0001F469\u200D\U0001F467", font, 24,
                style, 12, {0.035f, 0.047f, 0.082f, 1});
  const auto path = out_dir() / "sample.png";
  std::filesystem::remove(path);
  ASSERT_TRUE(d->image.save_png(path));
  EXPECT_GT(std::filesystem::file_size(path), 200u);
  EXPECT_FALSE(TextImage{}.save_png(out_dir() / "empty.png"));
}

}  // namespace
}  // namespace engine
