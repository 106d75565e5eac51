// Prop sway's shared materials and the lean that things drawn without its shader follow.
#include "client/world/fx/sway.h"
#include "client/world/map/relief.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Vec2;

TEST(SwayMaterials, KeysRoundTheirValuesAndEqualOnesShareAMaterial) {
  EXPECT_EQ(Sway::key(-96.04f, 0.0f, 96.0f, 1.7f, 40.0f, std::nullopt, 0.0f, true), "-96.0|0.0|96.0|0.0|1.70|40.0|20.0|1");
  EXPECT_EQ(Sway::key(0, 30, 115, 0, 60, 12.0f, 85, false), "0.0|30.0|115.0|85.0|0.00|60.0|12.0|0");
  const auto a = Sway::material_for(-64, 0, 64, 2.4f, 30, std::nullopt, 0, true);
  const auto b = Sway::material_for(-64.01f, 0, 64, 2.4f, 30, std::nullopt, 0, true);
  const auto c = Sway::material_for(-64, 0, 64, 2.5f, 30, std::nullopt, 0, true);
  EXPECT_EQ(a, b) << "props of one kind placed alike share one material";
  EXPECT_NE(a, c);
  EXPECT_EQ(a->shader(), Sway::shader());
  ASSERT_TRUE(a->param("amp"));
  EXPECT_EQ(std::get<float>(*a->param("amp")), 2.4f);
  // A negative elevation stores 0; the wind point is the middle of the bottom edge.
  const auto d = Sway::material_for(-10, 0, -5, 0, 16);
  EXPECT_EQ(std::get<float>(*d->param("elev_top")), 0.0f);
  EXPECT_EQ(std::get<Vec2>(*d->param("wind_off")), Vec2(8, 0));
  EXPECT_EQ(Sway::amp_of("grass_tuft"), 1.7f);
  EXPECT_EQ(Sway::amp_of("no_such_prop"), 0.0f);
}

TEST(SwayLean, FollowsTheViewAndStopsWhenSwitchedOff) {
  Sway::tick(5.0f, 0.6f, {1000, 1000}, true);
  const Vec2 right = Sway::lean_at({1300, 1000}, 100);
  EXPECT_NEAR(right.x, 8.33f, 0.01f);
  EXPECT_NEAR(right.y, 0.0f, 1e-6f);
  const Vec2 below = Sway::lean_at({1000, 1300}, 100);
  EXPECT_NEAR(below.x, 0.0f, 1e-6f);
  EXPECT_NEAR(below.y, 5.0f, 1e-4f);
  EXPECT_EQ(Sway::lean_at({1300, 1000}, 0), Vec2(0, 0)) << "nothing at ground level";
  const auto& g = engine::ShaderGlobals::instance();
  EXPECT_EQ(std::get<float>(*g.get("g_lean_h")), 3600.0f);
  EXPECT_EQ(std::get<Vec2>(*g.get("g_view")), Vec2(1000, 1000));
  Sway::tick(6.0f, 0.3f, {1000, 1000}, false);
  EXPECT_EQ(Sway::lean_at({1300, 1000}, 100), Vec2(0, 0));
  EXPECT_EQ(std::get<float>(*g.get("g_lean_h")), 0.0f);
  EXPECT_EQ(std::get<float>(*g.get("g_wind")), 0.3f);
  Sway::tick(0.0f, 0.6f, {0, 0}, true);
}

// A white column 8 px wide standing on its ground line, drawn with the sway material.
class Column : public engine::CanvasItem {
 public:
  Column() : engine::CanvasItem("column") {}

 protected:
  void _draw(engine::DrawList& list) override { list.add_rect({-4, -40, 8, 40}, engine::Color::white()); }
};

using SwayRenderTest = engine::test::GlTest;

// The first lit pixel of a row, or -1.
int first_lit(const engine::Image& img, int row) {
  for (int x = 0; x < img.width(); ++x)
    if (img.get_pixel(x, row).r > 0.5f) return x;
  return -1;
}

TEST_F(SwayRenderTest, TheTopEdgeMovesAsTheFormulaSaysAndTheFootStays) {
  // Height 40 with an elevation of 200 and the view centre far to the left, so that the lean
  // and the gust bend are both several pixels; the view's y lies on the top's ground line, so
  // the top edge keeps its row.
  const Vec2 item{24, 52};
  Sway::Bend bend;
  bend.top = -40, bend.bottom = 0, bend.elev_top = 200, bend.amp = 6;
  bend.wind_off = {4, 0}, bend.anchor_dx = 4;
  const float t = 7.3f, wind = 0.9f;
  const Vec2 view{-150, item.y - 40 + 200};
  engine::Node root("root");
  auto* cam = root.make_child<engine::Camera2D>("cam");
  cam->set_position({32, 32});
  auto* col = root.make_child<Column>();
  col->set_position(item);
  Sway::apply(col, -40, 0, 200, 6, 8);
  Relief::ensure_globals();
  Sway::tick(t, wind, view, true);
  engine::CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, engine::Color::black());
  const engine::Image img = renderer_->capture_screen(64, 64);
  keep(img, "sway_column");
  auto left_edge = [&](float y) {
    // The left edge runs between the moved top-left and bottom-left corners.
    const Vec2 tl_local{-4, -40}, bl_local{-4, 0};
    const Vec2 tl = item + tl_local + Sway::displace(bend, tl_local, item, item + tl_local, t, wind, view, 3600);
    const Vec2 bl = item + bl_local + Sway::displace(bend, bl_local, item, item + bl_local, t, wind, view, 3600);
    const float s = (y - tl.y) / (bl.y - tl.y);
    return tl.x + (bl.x - tl.x) * s;
  };
  const Vec2 top_move = Sway::displace(bend, {-4, -40}, item, item + Vec2{-4, -40}, t, wind, view, 3600);
  ASSERT_GT(std::fabs(top_move.x), 4.0f) << "the case moves the top far enough to see";
  EXPECT_LT(std::fabs(top_move.y), 0.5f);
  for (int row : {13, 22, 32, 42}) {
    const float edge = left_edge(float(row) + 0.5f);
    EXPECT_NEAR(float(first_lit(img, row)), std::ceil(edge - 0.5f), 1.0f) << "row " << row;
  }
  EXPECT_EQ(first_lit(img, 51), 20) << "the foot stays on its ground";
  // With the lean off and a rigid column nothing moves.
  Sway::apply(col, -40, 0, 200, 0, 8);
  Sway::tick(t, wind, view, false);
  cr.draw(&root, *renderer_, {64, 64}, engine::Color::black());
  const engine::Image still = renderer_->capture_screen(64, 64);
  EXPECT_EQ(first_lit(still, 13), 20);
  EXPECT_EQ(first_lit(still, 51), 20);
  Sway::tick(0.0f, 0.6f, {0, 0}, true);
}

}  // namespace
}  // namespace nadrel
