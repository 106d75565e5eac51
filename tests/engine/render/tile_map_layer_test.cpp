#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/tile_map_layer.h"

#include <array>
#include <memory>

namespace engine::test {
namespace {

constexpr int TILE = 4;
const std::array<Color, 4> TILE_COLORS = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 0)};

// A 2 x 2 sheet of 4-pixel tiles, 1 pixel of margin and 2 of spacing, the gaps magenta so that a
// quad reading past its tile shows.
std::shared_ptr<Texture> small_sheet() {
  const int side = 1 + TILE + 2 + TILE + 1;
  Image img(side, side, Color(1, 0, 1));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      img.fill_rect({1 + c * (TILE + 2), 1 + r * (TILE + 2), TILE, TILE}, TILE_COLORS[std::size_t(r * 2 + c)]);
  return Texture::from_image(std::move(img), TextureFilter::nearest);
}

int pattern(int x, int y) { return (x + y) % 4; }

void fill(TileMapLayer& layer) {
  for (int y = 0; y < layer.height(); ++y)
    for (int x = 0; x < layer.width(); ++x) layer.set_cell(x, y, pattern(x, y) % 2, pattern(x, y) / 2);
}

using TileMapLayerTest = GlTest;

TEST_F(TileMapLayerTest, ChangedCellRecordsOnlyItsChunkAgain) {
  Node root("root");
  auto* layer = root.make_child<TileMapLayer>("tiles");
  layer->set_sheet(small_sheet(), {float(TILE), float(TILE)}, 1, 2);
  layer->set_size(40, 20);  // 3 x 2 chunks, the last ones partial
  ASSERT_EQ(layer->chunk_columns(), 3);
  ASSERT_EQ(layer->chunk_rows(), 2);
  fill(*layer);
  CanvasRenderer cr;
  Batcher batch;
  const Vec2 whole{160, 80};  // the layer's size: every chunk is in view
  cr.build(&root, whole, batch);
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx) EXPECT_EQ(layer->chunk(cx, cy)->recordings(), 1u) << cx << "," << cy;
  // A 40 x 20 layer has 800 cells, two triangles each.
  EXPECT_EQ(batch.triangle_count(), 1600u);
  EXPECT_EQ(batch.batches().size(), 1u);

  layer->set_cell(20, 17, 1, 1);  // chunk (1, 1)
  layer->set_cell(0, 0, 0, 0);    // the value it has: nothing changes
  cr.build(&root, whole, batch);
  for (int cy = 0; cy < 2; ++cy)
    for (int cx = 0; cx < 3; ++cx)
      EXPECT_EQ(layer->chunk(cx, cy)->recordings(), (cx == 1 && cy == 1) ? 2u : 1u) << cx << "," << cy;

  layer->clear_cell(39, 19);  // the partial corner chunk (2, 1)
  layer->set_cell(99, 0, 0, 0);  // outside: ignored
  cr.build(&root, whole, batch);
  EXPECT_EQ(layer->chunk(2, 1)->recordings(), 2u);
  EXPECT_EQ(batch.triangle_count(), 1598u);
  EXPECT_TRUE(layer->cell(39, 19).empty());
  EXPECT_EQ(layer->cell(20, 17), (TileMapLayer::Cell{1, 1}));
}

TEST_F(TileMapLayerTest, ScrolledCameraShowsTheRightTilesAndHidesChunksOutOfView) {
  Node root("root");
  auto* canvas = root.make_child<OffscreenCanvas>(32, 32, TextureFilter::nearest, "view");
  canvas->set_clear_color(Color::black());
  auto* layer = canvas->make_child<TileMapLayer>("tiles");
  layer->set_sheet(small_sheet(), {float(TILE), float(TILE)}, 1, 2);
  layer->set_size(48, 8);  // three chunks of 64 pixels side by side
  fill(*layer);
  auto* cam = canvas->make_child<Camera2D>("cam");
  cam->set_anchor(CameraAnchor::top_left);
  cam->set_position({70, 2});
  EXPECT_EQ(layer->visible_chunk_count(), 3);  // no view yet

  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64});
  // The view covers x 70..102, inside the middle chunk only.
  EXPECT_EQ(layer->visible_chunk_count(), 1);
  EXPECT_TRUE(layer->chunk(1, 0)->visible());
  EXPECT_EQ(layer->chunk(0, 0)->recordings(), 0u);  // never seen, never recorded
  EXPECT_EQ(layer->chunk(2, 0)->recordings(), 0u);
  Image img = renderer_->capture(*canvas->target());
  img.unpremultiply_alpha();
  keep(img, "tile_map_scrolled");
  for (int py = 0; py < 32; py += 3) {
    for (int px = 0; px < 32; px += 3) {
      int wx = px + 70, wy = py + 2;
      if (wy >= 8 * TILE) {
        EXPECT_TRUE(near_color(img, px, py, Color::black())) << "below the layer";
        continue;
      }
      Color want = TILE_COLORS[std::size_t(pattern(wx / TILE, wy / TILE))];
      EXPECT_TRUE(near_color(img, px, py, want)) << "world " << wx << "," << wy;
    }
  }

  // Scrolling to the left edge brings the first chunk in (and half of the view is in it).
  cam->set_position({40, 0});
  cr.draw(&root, *renderer_, {64, 64});
  EXPECT_EQ(layer->chunk(0, 0)->recordings(), 1u);
  EXPECT_EQ(layer->chunk(1, 0)->recordings(), 1u);  // unchanged cells are not recorded again
  EXPECT_TRUE(layer->chunk(0, 0)->visible());
  EXPECT_TRUE(layer->chunk(1, 0)->visible());
  EXPECT_FALSE(layer->chunk(2, 0)->visible());
}

TEST_F(TileMapLayerTest, AGivenViewRectWinsOverTheRenderersView) {
  Node root("root");
  auto* layer = root.make_child<TileMapLayer>("tiles");
  layer->set_sheet(small_sheet(), {float(TILE), float(TILE)}, 1, 2);
  layer->set_size(64, 64);  // 4 x 4 chunks of 64 pixels
  layer->set_position({-64, 0});
  EXPECT_EQ(layer->visible_chunk_count(), 16);
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);  // the screen shows the layer's x 64..128, y 0..64
  EXPECT_EQ(layer->visible_chunk_count(), 1);
  EXPECT_TRUE(layer->chunk(1, 0)->visible());
  layer->set_view_rect(Rect2{60, 60, 10, 10});  // layer coordinates: four chunks meet at (64, 64)
  EXPECT_EQ(layer->visible_chunk_count(), 4);
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(layer->visible_chunk_count(), 4);
  layer->set_view_rect(Rect2{500, 500, 10, 10});
  EXPECT_EQ(layer->visible_chunk_count(), 0);
  layer->set_view_rect(std::nullopt);
  EXPECT_EQ(layer->visible_chunk_count(), 1);  // back to the renderer's last view
}

TEST_F(TileMapLayerTest, TilesOutsideTheSheetDrawNothing) {
  Node root("root");
  auto* layer = root.make_child<TileMapLayer>("tiles");
  layer->set_sheet(small_sheet(), {float(TILE), float(TILE)}, 1, 2);
  layer->set_size(3, 1);
  layer->set_cell(0, 0, 1, 1);
  layer->set_cell(1, 0, 2, 0);      // past the sheet's right edge
  layer->set_cell(2, 0, 0, 30000);  // far below it
  EXPECT_EQ(layer->tile_rect(1, 1), Rect2(7, 7, 4, 4));
  EXPECT_EQ(layer->tile_rect(2, 0), Rect2());
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(batch.triangle_count(), 2u);
}

}  // namespace
}  // namespace engine::test
