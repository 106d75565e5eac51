#include "engine/text/glyph_atlas.h"

#include "engine/text/shaper.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_rasterizer.h"
#include "tests/engine/text/text_fonts.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

uint32_t glyph_of(const Font& font, const char* text) {
  ShapedRun run = shape(text, font, 16);
  EXPECT_EQ(run.glyphs.size(), 1u) << text;
  return run.glyphs.empty() ? 0 : run.glyphs[0].glyph;
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST(GlyphAtlas, PacksAGlyphOnceAndReportsWhereItWrote) {
  Font font = test::ui_font();
  GlyphAtlas atlas(256);
  const AtlasGlyph a = atlas.glyph(font, 16, glyph_of(font, "A"), 0, GlyphMode::normal);
  ASSERT_EQ(a.page, 0);
  EXPECT_FALSE(a.color);
  EXPECT_GT(a.uv.w, 5);
  EXPECT_GT(a.top, 8);
  const AtlasGlyph copy = a;
  const uint64_t version = atlas.page(0).version;
  const AtlasGlyph again = atlas.glyph(font, 16, glyph_of(font, "A"), 0, GlyphMode::normal);
  EXPECT_EQ(again.uv, copy.uv);
  EXPECT_EQ(atlas.page(0).version, version);
  EXPECT_EQ(atlas.glyph_count(), 1u);

  // Coverage is stored white and premultiplied: r = g = b = a, and some of it is solid.
  const AtlasPage& page = atlas.page(0);
  int solid = 0;
  for (int y = copy.uv.y; y < copy.uv.y + copy.uv.h; ++y) {
    for (int x = copy.uv.x; x < copy.uv.x + copy.uv.w; ++x) {
      const uint8_t* p = page.rgba.data() + (static_cast<size_t>(y) * page.width + x) * 4;
      ASSERT_TRUE(p[0] == p[3] && p[1] == p[3] && p[2] == p[3]);
      solid += p[3] == 255;
    }
  }
  EXPECT_GT(solid, 10);

  const AtlasGlyph b = atlas.glyph(font, 16, glyph_of(font, "B"), 0, GlyphMode::normal);
  const PixelRect dirty = atlas.take_dirty(0);
  EXPECT_TRUE(contains(dirty, copy.uv));
  EXPECT_TRUE(contains(dirty, b.uv));
  EXPECT_TRUE(atlas.take_dirty(0).empty());
  EXPECT_TRUE(atlas.take_dirty(7).empty());
}

TEST(GlyphAtlas, SizesWeightsAndOutlinesAreSeparateEntries) {
  Font font = test::ui_font();
  GlyphAtlas atlas(512);
  const uint32_t g = glyph_of(font, "W");
  const PixelRect base = atlas.glyph(font, 16, g, 0, GlyphMode::normal).uv;
  const PixelRect big = atlas.glyph(font, 32, g, 0, GlyphMode::normal).uv;
  const PixelRect bold = atlas.glyph(font.with_weight(800), 16, g, 0, GlyphMode::normal).uv;
  const PixelRect outlined = atlas.glyph(font, 16, g, 2, GlyphMode::normal).uv;
  EXPECT_EQ(atlas.glyph_count(), 4u);
  EXPECT_GT(big.w, base.w + 8);
  EXPECT_GE(bold.w, base.w);
  EXPECT_NEAR(outlined.w, base.w + 4, 1);
  // Coverage glyphs have no separate silhouette.
  atlas.glyph(font, 16, g, 0, GlyphMode::silhouette);
  EXPECT_EQ(atlas.glyph_count(), 4u);
}

TEST(GlyphAtlas, FullPagesOpenNewOnesWithoutOverlapsAndFinallyStartOver) {
  Font font = test::ui_font();
  GlyphAtlas atlas(64);
  std::vector<std::pair<int, PixelRect>> placed;
  uint64_t generation = atlas.generation();
  for (uint32_t g = 1; g < 400 && atlas.generation() == generation; ++g) {
    const AtlasGlyph e = atlas.glyph(font, 14, g, 0, GlyphMode::normal);
    if (e.page < 0) continue;
    if (atlas.generation() != generation) break;
    EXPECT_LE(e.uv.x + e.uv.w, 64);
    EXPECT_LE(e.uv.y + e.uv.h, 64);
    for (const auto& [page, rect] : placed) {
      if (page == e.page) {
        EXPECT_FALSE(overlaps(rect, e.uv));
      }
    }
    placed.emplace_back(e.page, e.uv);
  }
  EXPECT_GT(placed.back().first, 0);
  EXPECT_LE(atlas.page_count(), static_cast<size_t>(GlyphAtlas::MAX_PAGES));
  EXPECT_GT(atlas.generation(), generation);  // 400 glyphs do not fit in 16 tiny pages
}

TEST(GlyphAtlas, QuadsAskedForAcrossARestartPointAtTheNewPages) {
  Font font = test::ui_font();
  GlyphAtlas atlas(64);
  // Fill every page but leave the last one with room for a few glyphs only.
  for (uint32_t g = 1; atlas.page_count() < static_cast<size_t>(GlyphAtlas::MAX_PAGES); ++g) {
    atlas.glyph(font, 14, g, 0, GlyphMode::normal);
  }
  const uint64_t generation = atlas.generation();
  const std::string text = "Sphinx of black quartz, judge my vow";
  TextLayout l = TextLayout::build(text, font.with_weight(650), 14);
  auto quads = l.quads(atlas, {});
  EXPECT_GT(atlas.generation(), generation);

  GlyphAtlas fresh(64);
  auto expected = l.quads(fresh, {});
  const TextImage got = TextRasterizer::compose(quads, atlas, 300, 30);
  const TextImage want = TextRasterizer::compose(expected, fresh, 300, 30);
  ASSERT_EQ(quads.size(), expected.size());
  EXPECT_EQ(got.rgba, want.rgba);
}

TEST(GlyphAtlas, NothingToDrawGivesNoPage) {
  Font font = test::ui_font();
  GlyphAtlas atlas(64);
  EXPECT_EQ(atlas.glyph(font, 16, glyph_of(font, " "), 0, GlyphMode::normal).page, -1);
  // Bigger than a page: refused, not clipped or overflowing.
  EXPECT_EQ(atlas.glyph(font, 300, glyph_of(font, "M"), 0, GlyphMode::normal).page, -1);
  EXPECT_EQ(atlas.glyph(Font(), 16, 5, 0, GlyphMode::normal).page, -1);
  EXPECT_EQ(atlas.glyph(font, 16, 999999, 0, GlyphMode::normal).page, -1);
  EXPECT_EQ(atlas.page_count(), 0u);
}

TEST(GlyphAtlas, ColourEmojiKeepColourAndHaveASilhouetteForOutlines) {
  Font emoji = test::emoji_font();
  ASSERT_TRUE(emoji.valid());
  GlyphAtlas atlas(256);
  const uint32_t g = glyph_of(emoji, "\U0001F600");
  const AtlasGlyph colour = atlas.glyph(emoji, 20, g, 0, GlyphMode::normal);
  const AtlasGlyph shape_only = atlas.glyph(emoji, 20, g, 0, GlyphMode::silhouette);
  const AtlasGlyph grown = atlas.glyph(emoji, 20, g, 3, GlyphMode::silhouette);
  ASSERT_GE(colour.page, 0);
  EXPECT_TRUE(colour.color);
  EXPECT_FALSE(shape_only.color);
  EXPECT_NE(colour.uv, shape_only.uv);
  // Scaled from the big strike to the text size.
  EXPECT_NEAR(colour.uv.w, 24, 4);
  EXPECT_EQ(grown.uv.w, shape_only.uv.w + 6);
  EXPECT_EQ(grown.left, shape_only.left - 3);
  const AtlasPage& page = atlas.page(colour.page);
  int coloured = 0;
  for (int y = colour.uv.y; y < colour.uv.y + colour.uv.h; ++y) {
    for (int x = colour.uv.x; x < colour.uv.x + colour.uv.w; ++x) {
      const uint8_t* p = page.rgba.data() + (static_cast<size_t>(y) * page.width + x) * 4;
      ASSERT_LE(p[0], p[3]);  // premultiplied
      coloured += p[3] > 200 && p[0] > p[2] + 60;
    }
  }
  EXPECT_GT(coloured, 30);
}

}  // namespace
}  // namespace engine
