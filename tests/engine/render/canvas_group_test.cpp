// Canvases inside canvases, and groups drawn through one buffer.
#include "engine/core/node.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_group.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "tests/engine/render/gl_fixture.h"

#include <gtest/gtest.h>

namespace engine::test {
namespace {

class Box : public CanvasItem {
 public:
  Box(Rect2 r, Color c) : CanvasItem("box"), _r(r), _c(c) {}

 protected:
  void _draw(DrawList& list) override { list.add_rect(_r, _c); }

 private:
  Rect2 _r;
  Color _c;
};

using GroupTest = GlTest;

TEST_F(GroupTest, ACanvasInsideACanvasIsDrawnBeforeItInTheSameFrame) {
  // The outer canvas shows the inner one's picture; the inner one changes every frame and the
  // outer one must show this frame's picture, not the last one.
  Node root("root");
  auto* outer = root.make_child<OffscreenCanvas>(32, 32, TextureFilter::nearest, "outer");
  auto* inner = outer->make_child<OffscreenCanvas>(8, 8, TextureFilter::nearest, "inner");
  auto* dot = inner->make_child<Box>(Rect2{0, 0, 4, 4}, Color(1, 0, 0));
  auto* shown = outer->make_child<Sprite>("shown");
  shown->set_texture(inner->texture());
  shown->set_centered(Centered::no);
  shown->set_scale({4, 4});
  auto* screen = root.make_child<Sprite>("screen");
  screen->set_texture(outer->texture());
  screen->set_centered(Centered::no);
  screen->set_scale({2, 2});
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 4, 4, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(img, 40, 40, Color(0, 0, 0)));
  dot->set_position({4, 4});
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  img = renderer_->capture_screen(64, 64);
  keep(img, "nested_canvas");
  EXPECT_TRUE(near_color(img, 4, 4, Color(0, 0, 0)));
  EXPECT_TRUE(near_color(img, 40, 40, Color(1, 0, 0)));
}

TEST_F(GroupTest, OverlappingItemsOfAGroupBlendOnceAndFollowTheCamera) {
  // Two opaque black boxes overlap inside a group whose shader passes the buffer on at half
  // its opacity: where they overlap, the ground is no darker than under one of them.
  Node root("root");
  auto* world = root.make_child<CanvasItem>("world");
  auto* cam = world->make_child<Camera2D>("cam");
  cam->set_anchor(CameraAnchor::top_left);
  cam->set_position({100, 100});
  auto* ground = world->make_child<Box>(Rect2{100, 100, 64, 64}, Color(1, 1, 1));
  (void)ground;
  auto* group = world->make_child<CanvasGroup>("shadows");
  auto shader = Shader::create(
      "uniform vec2 group_px;\n"
      "vec4 shade(vec2 uv, vec4 color) {\n"
      "  float a = texel(uv).a;\n"
      "  return vec4(0.0, 0.0, 0.0, a * 0.5 * step(0.0001, group_px.x));\n"
      "}");
  group->set_material(Material::create(shader));
  group->content()->make_child<Box>(Rect2{104, 104, 24, 24}, Color(0, 0, 0, 1));
  group->content()->make_child<Box>(Rect2{116, 104, 24, 24}, Color(0, 0, 0, 1));
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "group");
  EXPECT_TRUE(shader->error().empty()) << shader->error();
  EXPECT_TRUE(near_color(img, 2, 2, Color(1, 1, 1)));           // outside both boxes
  EXPECT_TRUE(near_color(img, 8, 10, Color(0.5f, 0.5f, 0.5f)));  // one box
  EXPECT_TRUE(near_color(img, 20, 10, Color(0.5f, 0.5f, 0.5f)));  // both: not darker
  EXPECT_EQ(group->buffer_size(), (Vec2{64, 64}));
  // The camera moves: the shadows stay on their ground.
  cam->set_position({96, 100});
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  img = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(img, 6, 10, Color(1, 1, 1)));
  EXPECT_TRUE(near_color(img, 12, 10, Color(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(near_color(img, 2, 2, Color(0, 0, 0)));  // left of the white ground now
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

TEST_F(GroupTest, AShaderReadsTheWholeSceneBeneathAfterItsCanvasGrew) {
  Node root("root");
  auto* outer = root.make_child<OffscreenCanvas>(40, 24, TextureFilter::nearest, "outer");
  outer->make_child<Box>(Rect2{0, 0, 64, 64}, Color(1, 1, 1));
  auto shader = Shader::create(
      "vec4 shade(vec2 uv, vec4 color) { vec4 s = screen_texel(screen_uv()); return vec4(s.rgb * 0.5, 1.0); }");
  auto* dim = outer->make_child<Box>(Rect2{0, 0, 64, 64}, Color(1, 1, 1));
  dim->set_material(Material::create(shader));
  auto* screen = root.make_child<Sprite>("screen");
  screen->set_texture(outer->texture());
  screen->set_centered(Centered::no);
  CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  outer->set_size(64, 64);
  screen->set_texture(outer->texture());
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  Image img = renderer_->capture_screen(64, 64);
  keep(img, "grown_screen_read");
  EXPECT_TRUE(near_color(img, 10, 10, Color(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(near_color(img, 60, 60, Color(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(near_color(img, 60, 10, Color(0.5f, 0.5f, 0.5f)));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

TEST(CanvasPlaceTest, AnItemsGlobalPlaceStartsAtItsOffscreenCanvas) {
  // A canvas held by an item placed on the screen: what is drawn inside starts at the canvas's
  // own origin, so a camera in it sees from where it stands, not shifted by the holder.
  Node root("root");
  auto* holder = root.make_child<CanvasItem>("holder");
  holder->set_position({20, 56});
  auto* canvas = holder->make_child<OffscreenCanvas>(16, 16, TextureFilter::nearest, "canvas");
  auto* world = canvas->make_child<CanvasItem>("world");
  auto* cam = world->make_child<Camera2D>("cam");
  cam->set_position({100, 200});
  EXPECT_EQ(cam->global_position(), (Vec2{100, 200}));
  EXPECT_EQ(cam->view_center(), (Vec2{100, 200}));
  auto* outside = holder->make_child<CanvasItem>("outside");
  outside->set_position({1, 2});
  EXPECT_EQ(outside->global_position(), (Vec2{21, 58}));
}

}  // namespace
}  // namespace engine::test
