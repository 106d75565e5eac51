// Prop sway's shared materials and the lean that things drawn without its shader follow.
#include "client/world/fx/sway.h"

#include "engine/render/material.h"
#include "engine/render/shader_globals.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nadrel
