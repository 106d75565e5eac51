#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/image.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/shader.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace engine::test {
namespace {

// A square of one colour centred on the item.
class Square : public CanvasItem {
 public:
  Square(std::string name, Color color, float half = 8)
      : CanvasItem(std::move(name)), _color(color), _half(half) {}

 protected:
  void _draw(DrawList& list) override { list.add_rect({-_half, -_half, 2 * _half, 2 * _half}, _color); }

 private:
  Color _color;
  float _half;
};

std::vector<std::string> names(const std::vector<CanvasItem*>& order) {
  std::vector<std::string> out;
  for (CanvasItem* i : order) out.push_back(i->name());
  return out;
}

using CanvasTest = GlTest;

TEST_F(CanvasTest, ZIndexRelativeAndAbsoluteOrderDrawing) {
  Node root("root");
  auto* a = root.make_child<Square>("a", Color::white());
  auto* b = root.make_child<Square>("b", Color::white());
  auto* a_child = a->make_child<Square>("a_child", Color::white());
  auto* c = root.make_child<Square>("c", Color::white());
  a->set_z_index(2);
  a_child->set_z_index(-1);  // relative: 2 - 1 = 1, still above b and c
  b->set_z_index(1);         // ties with a_child: tree order decides
  c->set_z_index(-3);
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"c", "a_child", "b", "a"}));
  EXPECT_EQ(a_child->effective_z(), 1);

  a_child->set_z_mode(ZMode::absolute);  // now -1 of its own: below b, above c
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"c", "a_child", "b", "a"}));
  a_child->set_z_index(-5);
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"a_child", "c", "b", "a"}));
  a->set_z_index(100000);
  EXPECT_EQ(a->z_index(), CanvasItem::Z_MAX);
}

TEST_F(CanvasTest, YSortOrdersChildrenAndKeepsInsertionOrderOnTies) {
  Node root("root");
  auto* layer = root.make_child<CanvasItem>("actors");
  layer->set_y_sort(true);
  auto* low = layer->make_child<Square>("low", Color(1, 0, 0));
  auto* high = layer->make_child<Square>("high", Color(0, 1, 0));
  auto* tie_first = layer->make_child<Square>("tie_first", Color(0, 0, 1));
  auto* tie_second = layer->make_child<Square>("tie_second", Color(1, 1, 0));
  auto* rider = low->make_child<Square>("rider", Color(1, 0, 1), 2);  // drawn with its parent
  low->set_position({32, 40});
  high->set_position({32, 10});
  tie_first->set_position({20, 25});
  tie_second->set_position({28, 25});
  rider->set_position({0, -30});  // its own y is irrelevant: it goes with "low"
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()),
            (std::vector<std::string>{"high", "tie_first", "tie_second", "low", "rider"}));

  // In pixels: where the two tied squares overlap, the one added later is in front.
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "ysort");
  EXPECT_TRUE(near_color(img, 24, 25, Color(1, 1, 0)));
  // "low" is below "tie_*" on screen, so it covers them where they meet.
  EXPECT_TRUE(near_color(img, 32, 33, Color(1, 0, 0)));

  // Moving an item re-sorts it on the next frame.
  high->set_position({32, 60});
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()).back(), "high");
}

TEST_F(CanvasTest, ModulateReachesChildrenSelfModulateDoesNot) {
  Node root("root");
  auto* parent = root.make_child<Square>("p", Color::white(), 16);
  parent->set_position({16, 32});
  parent->set_modulate(Color(1, 0, 0));
  parent->set_self_modulate(Color(0.5f, 1, 1));
  auto* child = parent->make_child<Square>("c", Color::white(), 8);
  child->set_position({32, 0});
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 16, 32, Color(0.5f, 0, 0)));
  EXPECT_TRUE(near_color(img, 48, 32, Color(1, 0, 0)));
  parent->hide();
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 48, 32, Color::black()));
  EXPECT_FALSE(child->is_visible_in_tree());
}

TEST_F(CanvasTest, TransformComposesRotationScaleAndSkew) {
  CanvasItem item;
  item.set_position({10, 20});
  item.set_scale({2, 2});
  item.set_rotation(std::numbers::pi_v<float> / 2);
  Vec2 p = item.transform().xform({1, 0});
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 22, 1e-4);
  CanvasItem skewed;
  skewed.set_skew(std::numbers::pi_v<float> / 4);  // x moves by y
  Vec2 q = skewed.transform().xform({0, 10});
  EXPECT_NEAR(q.x, 10, 1e-4);
  EXPECT_NEAR(q.y, 10, 1e-4);
  Transform2D t = item.transform() * skewed.transform();
  Vec2 back = t.inverse().xform(t.xform({3, -7}));
  EXPECT_NEAR(back.x, 3, 1e-4);
  EXPECT_NEAR(back.y, -7, 1e-4);
}

TEST_F(CanvasTest, CameraOffsetAndZoomMoveTheWorldButNotAHudLayer) {
  Node root("root");
  auto* world = root.make_child<Square>("world", Color(0, 1, 0), 4);
  world->set_position({100, 100});
  auto* cam = root.make_child<Camera2D>("cam");
  cam->set_position({90, 100});
  cam->set_offset({10, 0});  // looks at (100, 100)
  cam->set_zoom({2, 2});
  auto* hud = root.make_child<CanvasLayer>(5, "hud");
  auto* badge = hud->make_child<Square>("badge", Color(1, 0, 0), 2);
  badge->set_position({4, 4});
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "camera");
  // The world square is at the screen centre, 16 px across after the zoom.
  EXPECT_TRUE(near_color(img, 32, 32, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 38, 32, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 42, 32, Color::black()));
  EXPECT_TRUE(near_color(img, 4, 4, Color(1, 0, 0)));
  Rect2 seen = cam->visible_rect({64, 64});
  EXPECT_EQ(seen, Rect2(84, 84, 32, 32));
}

TEST_F(CanvasTest, LayersDrawInLayerOrderWhateverTheirZ) {
  Node root("root");
  auto* top = root.make_child<CanvasLayer>(10, "top");
  auto* under = root.make_child<CanvasLayer>(-1, "under");
  auto* a = top->make_child<Square>("on_top", Color::white());
  a->set_z_index(-100);
  auto* b = under->make_child<Square>("below", Color::white());
  b->set_z_index(100);
  root.make_child<Square>("canvas", Color::white());
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"below", "canvas", "on_top"}));
}

// The batch follows the draw order when layers interleave in the tree and z jumps back and forth
// inside a layer, and runs of one state still share one draw call across layers and z.
TEST_F(CanvasTest, BatchFollowsDrawOrderAcrossLayersAndZ) {
  Node root("root");
  auto* hud = root.make_child<CanvasLayer>(5, "hud");
  struct Placed {
    const char* name;
    Node* parent;
    int z;
  };
  const Placed placed[] = {{"w0", &root, 0}, {"h0", hud, 3},  {"w1", &root, 2}, {"w2", &root, -1},
                           {"h1", hud, 0},   {"w3", &root, 2}, {"w4", &root, 0}, {"h2", hud, 3}};
  std::vector<std::string> want_order = {"w2", "w0", "w4", "w1", "w3", "h1", "h0", "h2"};
  float x = 4;
  for (const Placed& p : placed) {
    auto* sq = p.parent->make_child<Square>(p.name, Color::white(), 1);
    sq->set_position({x, 4});
    sq->set_z_index(p.z);
    x += 4;
  }
  CanvasRenderer cr;
  Batcher batch;
  for (int frame = 0; frame < 2; ++frame) {  // the second frame reuses the buffers
    cr.build(&root, {64, 64}, batch);
    ASSERT_EQ(names(cr.draw_order()), want_order);
    ASSERT_EQ(batch.batches().size(), 1u);
    ASSERT_EQ(batch.indices().size(), want_order.size() * 6);
    for (size_t i = 0; i < want_order.size(); ++i) {
      // Each square's first corner, in the order the indices draw them.
      const Vertex& v = batch.vertices()[batch.indices()[i * 6]];
      auto* item = static_cast<CanvasItem*>(cr.draw_order()[i]);
      EXPECT_FLOAT_EQ(v.x, item->position().x - 1) << want_order[i];
    }
  }
  // One layer left, its z out of order still.
  root.remove_child(hud);
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"w2", "w0", "w4", "w1", "w3"}));
  EXPECT_EQ(batch.batches().size(), 1u);
  EXPECT_EQ(batch.indices().size(), 30u);
}

TEST_F(CanvasTest, OffscreenCanvasIsDrawnFirstAndShownBySprite) {
  Node root("root");
  auto* canvas = root.make_child<OffscreenCanvas>(16, 16, TextureFilter::nearest, "mask");
  canvas->set_clear_color(Color(0, 0, 1));
  auto* dot = canvas->make_child<Square>("dot", Color(1, 1, 0), 4);
  dot->set_position({4, 4});
  auto* shown = root.make_child<Sprite>("shown");
  shown->set_texture(canvas->texture());
  shown->set_centered(Centered::no);
  shown->set_scale({4, 4});
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"shown"}));
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "offscreen");
  EXPECT_TRUE(near_color(img, 8, 8, Color(1, 1, 0)));    // the dot's corner of the target, top-left
  EXPECT_TRUE(near_color(img, 48, 48, Color(0, 0, 1)));  // the clear colour elsewhere
  // Drawn once: later changes do not reach the picture.
  canvas->set_update(CanvasUpdate::once);
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  dot->set_position({12, 12});
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 8, 8, Color(1, 1, 0)));
}

TEST_F(CanvasTest, ShaderSamplesAnOffscreenMaskWhereTheFragmentIsOnScreen) {
  // A mask canvas at a quarter of the screen's resolution, seen through its own camera: a lit
  // spot at world (100, 100) lands in the top-left quarter of the view.
  Node root("root");
  auto* mask = root.make_child<OffscreenCanvas>(16, 16, TextureFilter::nearest, "mask");
  auto* cam = mask->make_child<Camera2D>("mask_cam");
  cam->set_anchor(CameraAnchor::top_left);
  cam->set_position({96, 96});
  auto* spot = mask->make_child<Square>("spot", Color::white(), 2);
  spot->set_position({100, 100});
  auto shader = Shader::create(
      "uniform sampler2D light_mask;\n"
      "vec4 shade(vec2 uv, vec4 color) { return vec4(texture(light_mask, view_uv()).a, 0.0, 0.0, 1.0); }");
  auto overlay_material = Material::create(shader);
  overlay_material->set_param("light_mask", mask->texture());
  auto* overlay = root.make_child<Square>("overlay", Color::white(), 32);
  overlay->set_position({32, 32});
  overlay->set_material(overlay_material);
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "mask_overlay");
  EXPECT_TRUE(shader->error().empty()) << shader->error();
  EXPECT_TRUE(near_color(img, 16, 16, Color(1, 0, 0)));  // target pixels 2..5 -> screen 8..24
  EXPECT_TRUE(near_color(img, 16, 48, Color(0, 0, 0)));  // not mirrored to the bottom
  EXPECT_TRUE(near_color(img, 48, 16, Color(0, 0, 0)));
}

TEST_F(CanvasTest, ClipRectLimitsItemAndChildrenAndUsesParentMaterial) {
  Node root("root");
  auto* panel = root.make_child<Square>("panel", Color(0, 1, 0), 32);
  panel->set_position({32, 32});
  panel->set_clip_rect(Rect2{-16, -16, 32, 32});
  auto* child = panel->make_child<Square>("child", Color(1, 0, 0), 8);
  child->set_position({16, 0});
  child->set_use_parent_material(true);
  panel->set_material(Material::create(nullptr, BlendMode::add));
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 8, 32, Color::black()));
  EXPECT_TRUE(near_color(img, 20, 32, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 44, 32, Color(1, 1, 0)));  // added onto the green
  EXPECT_TRUE(near_color(img, 52, 32, Color::black()));  // the child is cut at the panel's clip
}

TEST_F(CanvasTest, RedrawRunsOnlyWhenQueued) {
  struct Counting : CanvasItem {
    int draws = 0;
    void _draw(DrawList& list) override {
      ++draws;
      list.add_rect({0, 0, 4, 4}, Color::white());
    }
  };
  Node root("root");
  auto* item = root.make_child<Counting>();
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(item->draws, 1);
  item->queue_redraw();
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(item->draws, 2);
}

TEST_F(CanvasTest, VertexStageMovesOnTheCanvasFromItsOwnersCoordinatesAndStillBatches) {
  // The stage sends anything wrong far away. The right half of the owner's coordinates moves
  // down by `lift`, items standing right of x 20 move up instead; vary reaches the pixels.
  const char* vertex = R"(
uniform float lift;
vec2 displace(vec2 local, vec2 item_pos, vec2 map_pos) {
  vary = vec4(1.0, 0.0, 0.0, 0.0);
  if (distance(map_pos, item_pos + local) > 0.01) return vec2(500.0);
  float dy = local.x > 10.0 ? lift : 0.0;
  if (item_pos.x > 20.0) dy = -lift;
  return vec2(0.0, dy);
}
)";
  auto shader = Shader::create("vec4 shade(vec2 uv, vec4 color) { return vec4(vary.x, color.g, 0.0, 1.0); }",
                               vertex);
  ASSERT_TRUE(shader->has_vertex_stage());
  auto material = Material::create(shader);
  material->set_param("lift", 4.0f);
  Node root("root");
  auto* cam = root.make_child<Camera2D>("cam");
  cam->set_position({16, 16});
  cam->set_zoom({2, 2});  // a canvas point (x, y) lands on the screen at (2x, 2y)
  auto* a = root.make_child<Square>("a", Color(0, 1, 0), 3);
  a->set_position({8, 8});
  a->set_material(material);
  auto* child = a->make_child<Square>("child", Color(0, 1, 0), 3);
  child->set_position({14, 0});  // 11 to 17 across in a's coordinates
  child->set_use_parent_material(true);
  auto* b = root.make_child<Square>("b", Color(0, 1, 0), 3);
  b->set_position({26, 24});
  b->set_material(material);
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(batch.batches().size(), 1u) << "items sharing the material draw in one call";
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "vertex_stage");
  EXPECT_TRUE(near_color(img, 16, 16, Color(1, 1, 0))) << "the owner stays, and vary arrives";
  EXPECT_TRUE(near_color(img, 44, 27, Color(1, 1, 0))) << "the child moved down by 4, twice that on screen";
  EXPECT_TRUE(near_color(img, 44, 12, Color::black()));
  EXPECT_TRUE(near_color(img, 52, 36, Color(1, 1, 0))) << "b moved up by its own origin";
  EXPECT_TRUE(near_color(img, 52, 50, Color::black()));
  // Without a vertex stage vary reads zero.
  a->set_material(Material::create(Shader::create("vec4 shade(vec2 uv, vec4 color) { return vec4(vary.x, color.g, 0.0, 1.0); }")));
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 16, 16, Color(0, 1, 0)));
  EXPECT_TRUE(near_color(img, 44, 20, Color(0, 1, 0))) << "the child is back where it stands";
}

// Every change of the tree between two frames shows in the next one: items added, removed,
// moved among their siblings and carried under another parent, in plain nodes, items, y-sorted
// items and layers, and a subtree that was hidden coming back.
TEST_F(CanvasTest, TreeChangesBetweenFramesShowInTheNextFrame) {
  Node root("root");
  auto* group = root.make_child<Node>("group");
  group->make_child<Square>("a", Color::white());
  auto* b = group->make_child<Square>("b", Color::white());
  auto* sorted = root.make_child<CanvasItem>("sorted");
  sorted->set_y_sort(true);
  auto* c = sorted->make_child<Square>("c", Color::white());
  c->set_position({8, 30});
  auto* layer = root.make_child<CanvasLayer>();
  layer->set_layer(1);
  auto* hud = layer->make_child<Square>("hud", Color::white());
  hud->set_position({8, 8});
  CanvasRenderer cr;
  Batcher batch;
  const auto order = [&] {
    cr.build(&root, {64, 64}, batch);
    return names(cr.draw_order());
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(order(), (Names{"a", "b", "c", "hud"}));

  struct Step {
    const char* what;
    std::function<void()> change;
    Names expected;
  };
  Square* d = nullptr;
  const Step steps[] = {
      {"added to a plain node", [&] { d = group->make_child<Square>("d", Color::white()); },
       Names{"a", "b", "d", "c", "hud"}},
      {"moved first", [&] { group->move_child(d, 0); }, Names{"d", "a", "b", "c", "hud"}},
      {"added under an item, above the sorted one",
       [&] {
         auto* e = sorted->make_child<Square>("e", Color::white());
         e->set_position({8, 10});
       },
       Names{"d", "a", "b", "e", "c", "hud"}},
      {"carried into the layer", [&] { layer->add_child(group->remove_child(b)); },
       Names{"d", "a", "e", "c", "hud", "b"}},
      {"removed and freed", [&] { group->remove_child(d).reset(); }, Names{"a", "e", "c", "hud", "b"}},
      {"a child under a hidden item",
       [&] {
         c->make_child<Square>("c_child", Color::white());
         c->hide();
       },
       Names{"a", "e", "hud", "b"}},
      {"shown again", [&] { c->show(); }, Names{"a", "e", "c", "c_child", "hud", "b"}},
      {"a plain node's subtree freed", [&] { root.remove_child(group).reset(); }, Names{"e", "c", "c_child", "hud", "b"}},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(order(), step.expected) << step.what;
  }
}

// What a frame hands the GL backend, to compare two frames by.
struct Frame {
  std::vector<std::string> order;
  std::vector<uint32_t> vertices;  // the bits of x, y, u, v and the colour, per vertex
  std::vector<std::tuple<Texture*, Material*, BlendMode, bool, uint32_t>> batches;
  bool operator==(const Frame&) const = default;
};

Frame frame_of(CanvasRenderer& cr, Node& root) {
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  Frame f;
  f.order = names(cr.draw_order());
  for (const Vertex& v : batch.vertices()) {
    f.vertices.insert(f.vertices.end(), {std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                         std::bit_cast<uint32_t>(v.u), std::bit_cast<uint32_t>(v.v), v.color});
  }
  for (const Batch& b : batch.batches())
    f.batches.emplace_back(b.texture, b.material, b.blend, b.clipped, b.index_count);
  return f;
}

// A sprite changed after it was first drawn draws as one made with the change, and an item
// made in the place of one that went with other settings starts with none of them.
TEST_F(CanvasTest, ASpriteChangedAfterItsFirstFrameDrawsAsOneMadeThatWay) {
  auto sheet = Texture::from_image(Image(16, 16, Color::white()), TextureFilter::nearest);
  auto other = Texture::from_image(Image(8, 8, Color(1, 0, 0)), TextureFilter::nearest);
  auto material = Material::create(nullptr, BlendMode::add);
  struct Change {
    const char* what;
    std::function<void(Sprite&)> apply;
    bool shows;  // whether the frame differs from the unchanged one
  };
  const Change changes[] = {
      {"hidden", [](Sprite& s) { s.hide(); }, true},
      {"tinted", [](Sprite& s) { s.set_modulate(Color(1, 0.5f, 0.25f)); }, true},
      {"tinted alone", [](Sprite& s) { s.set_self_modulate(Color(0.5f, 1, 1)); }, true},
      {"made clear", [](Sprite& s) { s.set_modulate(Color(1, 1, 1, 0)); }, true},
      {"tinted and back", [](Sprite& s) { s.set_modulate(Color(1, 0, 0)), s.set_modulate(Color::white()); }, false},
      {"raised", [](Sprite& s) { s.set_z_index(3); }, true},
      {"raised absolutely and lowered", [](Sprite& s) { s.set_z_mode(ZMode::absolute), s.set_z_index(-2); }, true},
      {"given a material", [&](Sprite& s) { s.set_material(material); }, true},
      {"given a material and none", [&](Sprite& s) { s.set_material(material), s.set_material(nullptr); }, false},
      {"clipped", [](Sprite& s) { s.set_clip_rect(Rect2{0, 0, 2, 2}); }, true},
      {"moved out of view", [](Sprite& s) { s.set_position({500, 500}); }, true},
      {"out of view, never culled", [](Sprite& s) { s.set_position({500, 500}), s.set_culling(Culling::off); }, true},
      {"another picture", [&](Sprite& s) { s.set_region({other, {0, 0, 8, 8}}); }, true},
      {"mirrored and turned", [](Sprite& s) { s.set_flip_h(true), s.set_rotation(0.5f); }, true},
  };
  const auto scene = [&](Node& root) {
    Sprite* made[3];
    for (int i = 0; i < 3; ++i) {
      made[i] = root.make_child<Sprite>(std::string(1, char('a' + i)));
      made[i]->set_region({sheet, {float(i) * 4, 0, 4, 8}});
      made[i]->set_position({float(i) * 12 + 8, 16});
    }
    return made[1];
  };
  Frame plain;
  {
    Node root("root");
    scene(root);
    CanvasRenderer cr;
    plain = frame_of(cr, root);
  }
  for (const Change& c : changes) {
    Node changed("changed");
    Sprite* s = scene(changed);
    CanvasRenderer cr;
    EXPECT_EQ(frame_of(cr, changed), plain) << c.what;
    c.apply(*s);
    const Frame after = frame_of(cr, changed);
    Node made("made");
    c.apply(*scene(made));
    CanvasRenderer fresh;
    EXPECT_EQ(after, frame_of(fresh, made)) << c.what;
    EXPECT_EQ(after != plain, c.shows) << c.what;
  }
}

// An item whose own drawing code breaks the rule and frees a node while the frame is walked:
// the walk stops there instead of reading the freed node, and the frame is drawn from the tree
// as it now stands.
class Saboteur : public Square {
 public:
  Saboteur(Node* victim) : Square("saboteur", Color::white()), _victim(victim) {}

 protected:
  void _draw(DrawList& list) override {
    Square::_draw(list);
    if (Node* v = _victim.get()) v->get_parent()->remove_child(v).reset();
  }

 private:
  Weak<Node> _victim;
};

TEST_F(CanvasTest, DrawingThatFreesANodeIsDrawnFromTheTreeAsItNowStands) {
  Node root("root");
  auto* holder = root.make_child<Node>("holder");
  auto* victim = holder->make_child<Square>("victim", Color::white());
  victim->make_child<Square>("victim_child", Color::white());
  root.add_child(std::make_unique<Saboteur>(victim));
  root.add_child(std::make_unique<Square>("after", Color::white()));
  // The saboteur comes before the victim in the walk.
  root.move_child(holder, 2);
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&root, {64, 64}, batch);
  EXPECT_EQ(names(cr.draw_order()), (std::vector<std::string>{"saboteur", "after"}));
  EXPECT_EQ(holder->child_count(), 0u);
}

}  // namespace
}  // namespace engine::test
