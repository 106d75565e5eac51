// The light and shadow shaders drawn offscreen, against the formulas they stand for.
#include "client/world/map/lighting.h"
#include "client/world/map/shadows.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/canvas_group.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/shader.h"

#include <gtest/gtest.h>

namespace nadrel::test {
namespace {

using engine::Color;
using engine::Rect2;

class Box : public engine::CanvasItem {
 public:
  Box(Rect2 r, Color c) : engine::CanvasItem("box"), _r(r), _c(c) {}

 protected:
  void _draw(engine::DrawList& list) override { list.add_rect(_r, _c); }

 private:
  Rect2 _r;
  Color _c;
};

using LightRenderTest = engine::test::GlTest;

TEST_F(LightRenderTest, TheOverlayMatchesItsFormula) {
  // Two colours of ground, a light mask lit on its left half and a tint mask on its top half:
  // each quarter of the picture is one case of the formula.
  engine::Node root("root");
  auto* light = root.make_child<engine::OffscreenCanvas>(16, 16, engine::TextureFilter::nearest, "light");
  light->make_child<Box>(Rect2{0, 0, 8, 16}, Color::white());
  auto* tint = root.make_child<engine::OffscreenCanvas>(16, 16, engine::TextureFilter::nearest, "tint");
  tint->make_child<Box>(Rect2{0, 0, 16, 8}, Color::white());
  const Color a = Color::from_rgba8(200, 120, 40), b = Color::from_rgba8(40, 90, 200);
  root.make_child<Box>(Rect2{0, 0, 64, 32}, a);
  root.make_child<Box>(Rect2{0, 32, 64, 32}, b);
  const Lighting::Look look = Lighting::look_for(false, false, 1.0, 0.3, std::nullopt);
  auto m = engine::Material::create(Lighting::overlay_shader());
  m->set_param("light_mask", light->texture());
  m->set_param("tint_mask", tint->texture());
  m->set_param("mask_uv_k", engine::Vec2{1, 1});
  m->set_param("fill", look.fill);
  m->set_param("darkness", float(look.darkness));
  m->set_param("tint", look.tint);
  m->set_param("tint_on", 1.0f);
  auto* overlay = root.make_child<Box>(Rect2{0, 0, 64, 64}, Color::white());
  overlay->set_material(m);
  engine::CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  engine::Image img = renderer_->capture_screen(64, 64);
  keep(img, "light_overlay");
  ASSERT_TRUE(Lighting::overlay_shader()->error().empty()) << Lighting::overlay_shader()->error();
  struct Case {
    int x, y;
    Color scene;
    float light, tint;
  };
  // Top half of the picture: ground a, the tint's hole; left half: lit.
  for (const Case c : {Case{16, 8, a, 1, 1}, Case{48, 8, a, 0, 1}, Case{16, 48, b, 1, 0}, Case{48, 48, b, 0, 0}}) {
    const Color want = Lighting::shade_reference(c.scene, c.light, c.tint, look);
    EXPECT_TRUE(engine::test::near_color(img, c.x, c.y, want, 3)) << c.x << ", " << c.y;
  }
  // A lit hole keeps the scene as it is.
  EXPECT_TRUE(engine::test::near_color(img, 16, 8, a, 3));
}

TEST_F(LightRenderTest, OverlappingShadowsAreNeverDarkerThanTheGroup) {
  engine::Node root("root");
  root.make_child<Box>(Rect2{0, 0, 64, 64}, Color::white());
  auto* group = root.make_child<engine::CanvasGroup>("shadows");
  group->set_material(engine::Material::create(Shadows::group_shader()));
  group->set_self_modulate(Color(1, 1, 1, float(Shadows::SHADOW_ALPHA)));
  group->set_resolution(Shadows::BUFFER_RES);  // as the shadow layer draws it
  auto sil = engine::Material::create(Shadows::silhouette_shader());
  for (float x : {8.0f, 24.0f}) {
    auto* s = group->content()->make_child<Box>(Rect2{x, 16, 28, 32}, Color(0, 0, 0, 1));
    s->set_material(sil);
  }
  engine::CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  engine::Image img = renderer_->capture_screen(64, 64);
  keep(img, "shadow_group");
  ASSERT_TRUE(Shadows::group_shader()->error().empty()) << Shadows::group_shader()->error();
  const float floor = 1.0f - float(Shadows::SHADOW_ALPHA);
  float darkest = 1.0f;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) darkest = std::min(darkest, img.get_pixel(x, y).r);
  EXPECT_NEAR(darkest, floor, 0.02f);
  EXPECT_TRUE(engine::test::near_color(img, 30, 32, Color(floor, floor, floor), 3));  // both overlap here
  EXPECT_TRUE(engine::test::near_color(img, 12, 32, Color(floor, floor, floor), 3));  // one alone
  EXPECT_TRUE(engine::test::near_color(img, 60, 4, Color::white(), 2));
  // The blur softens the edge: half way across it the shade is in between.
  const float edge = img.get_pixel(8, 32).r;
  EXPECT_GT(edge, floor + 0.02f);
  EXPECT_LT(edge, 0.98f);
}

}  // namespace
}  // namespace nadrel::test
