#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/draw_list.h"
#include "engine/render/shelf_packer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture_atlas.h"

#include <memory>
#include <vector>

namespace engine::test {
namespace {

using TextureAtlasTest = GlTest;

bool overlap(const Rect2i& a, const Rect2i& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A picture of one colour with a marked top-left pixel, so that a flipped or shifted copy shows.
Image picture(int w, int h, Color fill, Color corner = Color(1, 1, 1)) {
  Image img(w, h, fill);
  img.set_pixel(0, 0, corner);
  return img;
}

Color hue(int i) { return Color(float(i % 5) / 4.0f, float((i / 5) % 5) / 4.0f, float((i / 25) % 4) / 3.0f); }

TEST(ShelfPackerTest, PlacesOnTheBestShelfAndGivesRowsBackWhenShelvesEmpty) {
  ShelfPacker p(100, 100);
  auto a = p.insert(40, 10);
  auto b = p.insert(40, 10);
  auto c = p.insert(40, 10);  // no room left on the first shelf: a second one
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->rect, (Rect2i{0, 0, 40, 10}));
  EXPECT_EQ(b->rect, (Rect2i{40, 0, 40, 10}));
  EXPECT_EQ(c->rect, (Rect2i{0, 10, 40, 10}));
  auto tall = p.insert(10, 30);  // far taller than the shelves: a shelf of its own
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->rect.y, 20);
  auto small = p.insert(10, 9);  // fits the 10-row shelves with little waste
  ASSERT_TRUE(small);
  EXPECT_EQ(small->rect, (Rect2i{80, 0, 10, 9}));
  EXPECT_FALSE(p.insert(101, 5));
  EXPECT_FALSE(p.insert(5, 51));  // 50 rows are taken
  EXPECT_FALSE(p.insert(0, 5));
  EXPECT_EQ(p.live(), 5);

  // The tall shelf emptied is the last one: its rows come back for another height.
  p.release(*tall);
  p.release(*tall);  // a second release of the same slot changes nothing
  EXPECT_EQ(p.live(), 4);
  EXPECT_EQ(p.used_height(), 20);
  auto wide = p.insert(100, 60);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->rect.y, 20);
  // An emptied shelf in the middle takes rectangles again from its start.
  p.release(*c);
  p.release(*small);
  auto again = p.insert(30, 10);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rect, (Rect2i{0, 10, 30, 10}));
}

TEST_F(TextureAtlasTest, ManyPicturesShareOnePageKeepTheirPixelsAndDrawInOneCall) {
  TextureAtlas atlas(256, TextureFilter::nearest);
  std::vector<AtlasRegion> regions;
  for (int i = 0; i < 60; ++i) {
    int w = 6 + (i * 7) % 19, h = 6 + (i * 5) % 23;
    regions.push_back(atlas.add(picture(w, h, hue(i))));
  }
  EXPECT_EQ(atlas.page_count(), 1u);
  EXPECT_EQ(atlas.picture_count(), 60u);
  for (size_t i = 0; i < regions.size(); ++i) {
    ASSERT_TRUE(regions[i].valid());
    EXPECT_EQ(regions[i].texture, regions[0].texture);
    const Rect2& r = regions[i].region;
    EXPECT_GE(r.position.x, 1);
    EXPECT_GE(r.position.y, 1);
    EXPECT_LE(r.end().x, 255);
    EXPECT_LE(r.end().y, 255);
    // With their padding rings, no two pictures share a pixel.
    Rect2i a{int(r.position.x) - 1, int(r.position.y) - 1, int(r.size.x) + 2, int(r.size.y) + 2};
    for (size_t j = 0; j < i; ++j) {
      const Rect2& q = regions[j].region;
      Rect2i b{int(q.position.x) - 1, int(q.position.y) - 1, int(q.size.x) + 2, int(q.size.y) + 2};
      EXPECT_FALSE(overlap(a, b)) << i << " and " << j;
    }
  }

  // Sixteen of them as sprites on a grid: one draw call, and each shows its own picture.
  Node root("root");
  for (int i = 0; i < 16; ++i) {
    auto* s = root.make_child<Sprite>();
    s->set_region(regions[size_t(i)]);
    s->set_centered(Centered::no);
    s->set_scale({4.0f / regions[size_t(i)].size().x, 4.0f / regions[size_t(i)].size().y});
    s->set_position({float(i % 4) * 16, float(i / 4) * 16});
  }
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(batch.batches().size(), 1u);
  Image img = draw_to_target(batch, Color(0.1f, 0.1f, 0.9f));
  keep(img, "atlas_grid");
  for (int i = 0; i < 16; ++i) {
    int x = (i % 4) * 16, y = (i / 4) * 16;
    EXPECT_TRUE(near_color(img, x + 3, y + 3, hue(i))) << "picture " << i;
  }
}

TEST_F(TextureAtlasTest, EdgesAreRepeatedIntoThePaddingAndStraightPicturesArePremultiplied) {
  TextureAtlas atlas(64, TextureFilter::linear);
  Image img(4, 4, Color(0, 0, 1));
  img.fill_rect({0, 0, 2, 4}, Color(1, 0, 0, 0.5f));  // left half half-transparent red
  AtlasRegion r = atlas.add(img);
  ASSERT_TRUE(r.valid());
  EXPECT_TRUE(r.texture->premultiplied());
  // Drawn 4 times larger with linear filtering: the outer columns blend only with the padding,
  // which repeats them, so the edge keeps its colour instead of fading to transparent.
  DrawList list;
  list.add_region(r, {0, 0, 16, 16});
  Batcher batch;
  batch.begin();
  batch.add(list, {});
  Image out = draw_to_target(batch, Color::white());
  keep(out, "atlas_edges");
  EXPECT_TRUE(near_color(out, 0, 8, Color(1, 0.5f, 0.5f)));  // half red over white, at the very edge
  EXPECT_TRUE(near_color(out, 15, 8, Color(0, 0, 1)));
  EXPECT_TRUE(near_color(out, 8, 0, Color(0.5f, 0.25f, 0.75f), 40));  // the middle blends the halves
}

TEST_F(TextureAtlasTest, APageIsFreedWithItsLastPictureAndItsSlotReused) {
  TextureAtlas atlas(64, TextureFilter::nearest);
  // 30 x 30 pictures take 32 x 32 with padding: four to a page.
  std::vector<AtlasRegion> first, second;
  for (int i = 0; i < 4; ++i) first.push_back(atlas.add(picture(30, 30, hue(i))));
  for (int i = 0; i < 2; ++i) second.push_back(atlas.add(picture(30, 30, hue(10 + i))));
  ASSERT_EQ(atlas.page_count(), 2u);
  EXPECT_NE(first[0].texture, second[0].texture);
  std::weak_ptr<Texture> first_page = first[0].texture;

  // A copy of a region keeps the page as well.
  AtlasRegion copy = first[3];
  first.clear();
  EXPECT_EQ(atlas.page_count(), 2u);
  copy = {};
  EXPECT_EQ(atlas.page_count(), 1u);
  EXPECT_EQ(atlas.picture_count(), 2u);
  EXPECT_EQ(atlas.page_texture(0), nullptr);
  EXPECT_TRUE(first_page.expired());

  // The second page still has room for two; the fifth picture opens a page in the freed slot.
  for (int i = 0; i < 2; ++i) second.push_back(atlas.add(picture(30, 30, hue(20 + i))));
  EXPECT_EQ(atlas.page_count(), 1u);
  AtlasRegion reused = atlas.add(picture(30, 30, hue(30)));
  EXPECT_EQ(atlas.page_count(), 2u);
  EXPECT_EQ(atlas.page_slots(), 2u);
  EXPECT_EQ(reused.texture, atlas.page_texture(0));
  EXPECT_EQ(reused.region, Rect2(1, 1, 30, 30));

  // Its pixels are the new picture's, not the freed page's.
  DrawList list;
  list.add_region(reused, {0, 0, 30, 30});
  Batcher batch;
  batch.begin();
  batch.add(list, {});
  Image out = draw_to_target(batch, Color::black());
  EXPECT_TRUE(near_color(out, 10, 10, hue(30)));
  EXPECT_TRUE(near_color(out, 0, 0, Color(1, 1, 1)));  // the marked corner, unflipped
}

TEST_F(TextureAtlasTest, PicturesTooLargeForAPageGetATextureOfTheirOwn) {
  TextureAtlas atlas(64, TextureFilter::nearest);
  AtlasRegion wide = atlas.add(picture(100, 10, Color(0, 1, 0)));
  AtlasRegion exact = atlas.add(picture(63, 63, Color(0, 0, 1)));  // 65 with its padding
  AtlasRegion fits = atlas.add(picture(62, 62, Color(1, 0, 0)));
  ASSERT_TRUE(wide.valid() && exact.valid() && fits.valid());
  EXPECT_EQ(wide.texture->width(), 100);
  EXPECT_EQ(wide.region, Rect2(0, 0, 100, 10));
  EXPECT_EQ(exact.texture->width(), 63);
  EXPECT_EQ(fits.texture, atlas.page_texture(0));
  EXPECT_EQ(atlas.page_count(), 1u);
  EXPECT_EQ(atlas.picture_count(), 1u);
  EXPECT_FALSE(atlas.add(Image()).valid());

  DrawList list;
  list.add_region(wide, {0, 0, 50, 5});
  Batcher batch;
  batch.begin();
  batch.add(list, {});
  Image out = draw_to_target(batch, Color::black());
  EXPECT_TRUE(near_color(out, 20, 2, Color(0, 1, 0)));
}

TEST_F(TextureAtlasTest, RegionsMayOutliveTheAtlas) {
  AtlasRegion kept;
  {
    TextureAtlas atlas(64);
    kept = atlas.add(picture(8, 8, Color(1, 0, 1)));
  }
  ASSERT_TRUE(kept.valid());
  DrawList list;
  list.add_region(kept, {0, 0, 8, 8});
  Batcher batch;
  batch.begin();
  batch.add(list, {});
  Image out = draw_to_target(batch, Color::black());
  EXPECT_TRUE(near_color(out, 4, 4, Color(1, 0, 1)));
  kept = {};  // gives its place back to an atlas that is gone: nothing happens
}

}  // namespace
}  // namespace engine::test
