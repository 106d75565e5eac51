#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/sprite.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace engine::test {
namespace {

// A square of one colour centred on the item that counts how often it was recorded.
class Square : public CanvasItem {
 public:
  Square(std::string name, Color color, float half = 8)
      : CanvasItem(std::move(name)), _color(color), _half(half) {}
  int records = 0;

 protected:
  void _draw(DrawList& list) override {
    ++records;
    list.add_rect({-_half, -_half, 2 * _half, 2 * _half}, _color);
  }

 private:
  Color _color;
  float _half;
};

bool drawn(const CanvasRenderer& cr, const CanvasItem* item) {
  const auto& order = cr.draw_order();
  return std::find(order.begin(), order.end(), item) != order.end();
}

std::shared_ptr<Texture> solid_texture(int w, int h, Color c) {
  return Texture::from_image(Image(w, h, c), TextureFilter::nearest);
}

using CullingTest = GlTest;

TEST_F(CullingTest, ItemsWhollyOffScreenAddNothingAndItemsAcrossAnEdgeDraw) {
  // Squares of 16 px on a 64 px screen: centre positions and whether any pixel is inside.
  struct Case {
    Vec2 at;
    bool seen;
  };
  const std::vector<Case> cases = {
      {{32, 32}, true},       {{-4, 32}, true},  {{68, 32}, true},  {{32, -4}, true},      {{32, 68}, true},
      {{-7.5f, -7.5f}, true},  // one corner pixel's worth
      {{-8, 32}, false},       // touches the left edge from outside: covers no pixel
      {{72, 32}, false},      {{32, -8}, false}, {{32, 72}, false}, {{-100, -100}, false}, {{500, 20}, false},
  };
  Node root("root");
  std::vector<Square*> squares;
  for (const Case& c : cases) {
    auto* s = root.make_child<Square>("s", Color(1, 0, 0));
    s->set_position(c.at);
    squares.push_back(s);
  }
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  size_t seen = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(drawn(cr, squares[i]), cases[i].seen) << "square at " << cases[i].at.x << ", " << cases[i].at.y;
    seen += cases[i].seen ? 1 : 0;
  }
  EXPECT_EQ(cr.visited_count(), cases.size());
  EXPECT_EQ(cr.culled_count(), cases.size() - seen);
  // Only the seen squares reach the frame: two triangles each.
  EXPECT_EQ(batch.triangle_count(), seen * 2);
}

TEST_F(CullingTest, TheVisiblePartOfAnItemAcrossTheEdgeIsOnScreen) {
  Node root("root");
  auto* left = root.make_child<Square>("left", Color(1, 0, 0));
  left->set_position({-4, 32});  // columns 0..3 show it
  auto* bottom = root.make_child<Square>("bottom", Color(0, 1, 0));
  bottom->set_position({40, 68});  // rows 60..63
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "cull_edges");
  EXPECT_TRUE(near_color(img, 0, 32, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 3, 32, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 4, 32, Color::black()));
  EXPECT_TRUE(near_color(img, 40, 63, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 40, 59, Color::black()));
}

TEST_F(CullingTest, ASpriteOffScreenIsNotEvenRecordedUntilItComesIntoView) {
  struct CountingSprite : Sprite {
    int records = 0;
    void _draw(DrawList& list) override {
      ++records;
      Sprite::_draw(list);
    }
  };
  Node root("root");
  auto* sprite = root.make_child<CountingSprite>();
  sprite->set_texture(solid_texture(8, 8, Color(0, 0, 1)));
  sprite->set_position({200, 200});
  auto* cam = root.make_child<Camera2D>("cam");
  cam->set_anchor(CameraAnchor::top_left);
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(sprite->records, 0);
  EXPECT_FALSE(drawn(cr, sprite));
  EXPECT_EQ(batch.triangle_count(), 0u);
  // Its bounds follow what it shows without recording.
  sprite->set_centered(Centered::no);
  EXPECT_EQ(sprite->drawn_bounds(), Rect2(0, 0, 8, 8));
  EXPECT_EQ(sprite->records, 0);

  cam->set_position({180, 180});
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  EXPECT_EQ(sprite->records, 1);
  EXPECT_TRUE(drawn(cr, sprite));
  Image img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 22, 22, Color(0, 0, 1)));

  // A sprite with nothing to show takes no part at all.
  auto* empty = root.make_child<CountingSprite>();
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(empty->records, 0);
  EXPECT_EQ(cr.visited_count(), 1u);
}

TEST_F(CullingTest, CameraZoomRotatedLayersAndClipsDecideWhatIsInView) {
  Node root("root");
  auto* cam = root.make_child<Camera2D>("cam");
  cam->set_position({100, 100});
  cam->set_zoom({2, 2});  // shows 84..116 on both axes
  auto* inside = root.make_child<Square>("inside", Color::white(), 2);
  inside->set_position({110, 110});
  auto* beyond = root.make_child<Square>("beyond", Color::white(), 2);
  beyond->set_position({120, 100});  // 118..122: just past the zoomed view
  auto* crossing = root.make_child<Square>("crossing", Color::white(), 2);
  crossing->set_position({117, 100});

  // A layer turned by 45 degrees about the screen's centre: a square at 40 px from the
  // centre along the diagonal lands on the screen's axis, still inside.
  auto* turned = root.make_child<CanvasLayer>(2, "turned");
  turned->set_offset({32, 32});
  turned->set_rotation(std::numbers::pi_v<float> / 4);
  auto* on_axis = turned->make_child<Square>("on_axis", Color::white(), 2);
  on_axis->set_position({20, -20});  // 28 px right of the centre once turned
  auto* gone = turned->make_child<Square>("gone", Color::white(), 2);
  gone->set_position({40, 40});  // 56 px below the centre once turned

  // A clip that holds only the left half of the screen.
  auto* panel = root.make_child<CanvasLayer>(3, "panel");
  auto* clipper = panel->make_child<CanvasItem>("clipper");
  clipper->set_clip_rect(Rect2{0, 0, 32, 64});
  auto* clipped_in = clipper->make_child<Square>("clipped_in", Color::white(), 4);
  clipped_in->set_position({20, 20});
  auto* clipped_out = clipper->make_child<Square>("clipped_out", Color::white(), 4);
  clipped_out->set_position({50, 20});
  auto* unculled = clipper->make_child<Square>("unculled", Color::white(), 4);
  unculled->set_position({300, 20});
  unculled->set_culling(Culling::off);

  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_TRUE(drawn(cr, inside));
  EXPECT_FALSE(drawn(cr, beyond));
  EXPECT_TRUE(drawn(cr, crossing));
  EXPECT_TRUE(drawn(cr, on_axis));
  EXPECT_FALSE(drawn(cr, gone));
  EXPECT_TRUE(drawn(cr, clipped_in));
  EXPECT_FALSE(drawn(cr, clipped_out));
  EXPECT_TRUE(drawn(cr, unculled));

  // Zooming out brings the far one in.
  cam->set_zoom({1, 1});
  cr.build(&root, {64, 64}, batch);
  EXPECT_TRUE(drawn(cr, beyond));
}

TEST_F(CullingTest, OffscreenCanvasesCullAgainstTheirOwnTarget) {
  Node root("root");
  auto* canvas = root.make_child<OffscreenCanvas>(128, 128, TextureFilter::nearest, "big");
  auto* far = canvas->make_child<Square>("far", Color(1, 1, 0), 4);
  far->set_position({100, 100});  // outside a 64 px screen, inside the 128 px target
  auto* shown = root.make_child<Sprite>("shown");
  shown->set_texture(canvas->texture());
  shown->set_centered(Centered::no);
  shown->set_scale({0.5f, 0.5f});
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 50, 50, Color(1, 1, 0)));
  EXPECT_GE(far->records, 1);
}

TEST_F(CullingTest, ViewTrackingHandsTheItemItsViewInWorldAndOwnCoordinates) {
  // A chunked layer's way of working: it hears the view each frame, keeps the chunk range it
  // saw, and records again only when that range changes.
  class Chunks : public CanvasItem {
   public:
    int records = 0;
    int first = -1, last = -1;

   protected:
    void _view_changed(const CanvasView& view) override {
      int f = int(std::floor(view.local_rect.position.x / 32)),
          l = int(std::floor(view.local_rect.end().x / 32));
      if (f != first || l != last) {
        first = f, last = l;
        queue_redraw();
      }
    }
    void _draw(DrawList& list) override {
      ++records;
      for (int i = first; i <= last; ++i) list.add_rect({float(i) * 32, 40, 31, 8}, Color::white());
    }
  };
  Node root("root");
  auto* cam = root.make_child<Camera2D>("cam");
  cam->set_position({100, 50});
  auto* chunks = root.make_child<Chunks>();
  chunks->set_position({10, 0});
  chunks->set_view_tracking(ViewTracking::on);
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(chunks->view().canvas_rect, cam->visible_rect({64, 64}));
  EXPECT_EQ(chunks->view().canvas_rect, Rect2(68, 18, 64, 64));
  EXPECT_EQ(chunks->view().local_rect, Rect2(58, 18, 64, 64));
  EXPECT_EQ(chunks->view().target_size, Vec2(64, 64));
  EXPECT_EQ(chunks->first, 1);
  EXPECT_EQ(chunks->last, 3);
  EXPECT_EQ(chunks->records, 1);
  cam->set_position({101, 50});  // the same chunks: nothing recorded again
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(chunks->records, 1);
  cam->set_position({140, 50});
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(chunks->records, 2);
  EXPECT_EQ(chunks->first, 3);
  EXPECT_TRUE(drawn(cr, chunks));
}

TEST_F(CullingTest, ASubtreeWhoseStatedBoxIsOutOfViewIsSkippedWhole) {
  Node root("root");
  auto* entity = root.make_child<CanvasItem>("entity");
  entity->set_subtree_bounds(Rect2{-10, -20, 20, 20});
  auto* body = entity->make_child<Square>("body", Color(1, 0, 0), 4);
  body->set_position({0, -8});
  auto* head = body->make_child<Square>("head", Color(0, 1, 0), 2);
  head->set_position({0, -8});
  CanvasRenderer cr;
  Batcher batch;
  entity->set_position({100, 40});  // the box reaches x 90..110: off a 64 px screen
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(cr.skipped_subtree_count(), 1u);
  EXPECT_EQ(body->records, 0);
  EXPECT_EQ(head->records, 0);
  EXPECT_TRUE(cr.draw_order().empty());
  entity->set_position({70, 40});  // the box crosses the right edge: everything is walked
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(cr.skipped_subtree_count(), 0u);
  EXPECT_EQ(cr.draw_order().size(), 0u);  // both squares lie right of the edge themselves
  EXPECT_EQ(cr.culled_count(), 2u);
  entity->set_position({30, 40});
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(cr.draw_order().size(), 2u);
}

TEST_F(CullingTest, BoundsComeFromTheRecordedDrawing) {
  Node root("root");
  auto* item = root.make_child<Square>("s", Color::white(), 5);
  EXPECT_EQ(item->drawn_bounds(), Rect2(-5, -5, 10, 10));
  CanvasItem nothing;
  EXPECT_EQ(nothing.drawn_bounds(), Rect2());
  // A position that is not a number does not hide the item: it is drawn (and the GPU drops it).
  item->set_position({std::numeric_limits<float>::quiet_NaN(), 10});
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_TRUE(drawn(cr, item));
}

}  // namespace
}  // namespace engine::test
