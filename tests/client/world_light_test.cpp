// Day and night lighting and the sun's prop shadows: their tables, and both layers on a world
// screen entering maps at fixed hours.
#include "client/settings.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/map/shadows.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/core/env.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_group.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel::testing_world {
namespace {

using engine::Color;

::testing::AssertionResult near_rgb(Color got, int r, int g, int b, float tol = 0.6f) {
  auto d = [](float a, int want) { return std::abs(a * 255.0f - float(want)); };
  if (d(got.r, r) <= tol && d(got.g, g) <= tol && d(got.b, b) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << got.r * 255 << ", " << got.g * 255 << ", " << got.b * 255
                                       << ") is not (" << r << ", " << g << ", " << b << ")";
}

TEST(SunTest, StepsAtTheirBoundariesAndJumpAtMidnight) {
  struct Case {
    double hour;
    int step;
  };
  const Case cases[] = {
      {0.0, -8},      {6.40625, -8},  {6.41, -7},  {12.09375, -1}, {12.1, 0},   {12.5, 0},
      {12.90625, 1},  {12.9, 0},      {15.0, 3},   {18.59375, 8},  {18.58, 7},  {23.99, 8},
      {24.0 - 1e-9, 8}, {0.0001, -8},
  };
  for (const Case& c : cases) EXPECT_EQ(Shadows::sun_step(c.hour), c.step) << c.hour;
}

TEST(SunTest, PositionsOfTheSun) {
  struct Case {
    int step;
    double shear, squash, angle, len;
  };
  const Case cases[] = {
      {-8, -0.65, 0.62, 46.4, 1.376}, {0, 0.2, 0.28, -35.5, 0.527}, {8, 1.05, 0.62, -59.4, 1.867},
      {4, 0.625, 0.365, -59.7, 1.108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const Shadows::SunPos p = Shadows::sun_at(c.step);
    EXPECT_NEAR(p.shear, c.shear, 1e-3);
    EXPECT_NEAR(p.squash, c.squash, 1e-3);
    EXPECT_NEAR(p.angle, c.angle, 0.05);
    EXPECT_NEAR(p.len, c.len, 1e-3);
  }
  // A point h above the ground line and u from the left lands sheared and squashed below it.
  const engine::Transform2D t = Shadows::cast_transform(100, 200, 0.55f, 1.05, 0.62);
  const engine::Vec2 p = t.xform({10, -40});
  EXPECT_NEAR(p.x, 100 + 10 + 1.05 * 0.55 * 40, 1e-3);
  EXPECT_NEAR(p.y, 200 + 0.62 * 0.55 * 40, 1e-3);
}

TEST(LightingTest, OverlayLooksByPlaceAndHour) {
  const DayLight dusk = WorldScreen::day_light(18.5);
  struct Case {
    const char* what;
    bool cave;
    double night, warm;
    std::optional<uint32_t> grade;
    double darkness;
    std::array<int, 3> fill, tint;
    float radius_k;
    bool tint_on;
  };
  // The dusk tint: white toward (255, 200, 144) by warmth x 0.75, then toward (143, 163, 220).
  auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
  const double w = dusk.warm * 0.75;
  const std::array<int, 3> dusk_tint{
      int(std::lround(mix(mix(255, 255, w), 143, dusk.night))), int(std::lround(mix(mix(255, 200, w), 163, dusk.night))),
      int(std::lround(mix(mix(255, 144, w), 220, dusk.night)))};
  const Case cases[] = {
      {"noon", false, 0.0, 0.0, std::nullopt, 0.0, {5, 10, 30}, {255, 255, 255}, 0.85f, false},
      {"noon graded", false, 0.0, 0.0, 0x8090a0, 0.0, {5, 10, 30}, {0x80, 0x90, 0xa0}, 0.85f, true},
      {"dusk", false, dusk.night, dusk.warm, std::nullopt, 0.6 * dusk.night, {5, 10, 30}, dusk_tint, 0.85f, true},
      {"midnight", false, 1.0, 0.0, std::nullopt, 0.6, {5, 10, 30}, {143, 163, 220}, 0.85f, true},
      {"cave at noon", true, 1.0, 0.0, 0x8090a0, 0.86, {4, 3, 10}, {255, 255, 255}, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Lighting::Look l = Lighting::look_for(c.cave, false, c.night, c.warm, c.grade);
    EXPECT_NEAR(l.darkness, c.darkness, 1e-6);
    EXPECT_TRUE(near_rgb(l.fill, c.fill[0], c.fill[1], c.fill[2]));
    EXPECT_TRUE(near_rgb(l.tint, c.tint[0], c.tint[1], c.tint[2], 1.0f));
    EXPECT_FLOAT_EQ(l.radius_k, c.radius_k);
    EXPECT_EQ(l.tint_on, c.tint_on);
  }
  // Noon without a grade changes nothing; a lit pixel keeps the scene, an unlit one goes to the fill.
  const Color scene = Color::from_rgba8(200, 120, 40);
  const Lighting::Look noon = Lighting::look_for(false, false, 0, 0, std::nullopt);
  EXPECT_TRUE(near_rgb(Lighting::shade_reference(scene, 0, 0, noon), 200, 120, 40));
  const Lighting::Look night = Lighting::look_for(false, false, 1, 0, std::nullopt);
  EXPECT_TRUE(near_rgb(Lighting::shade_reference(scene, 0, 1, night), int(200 + (5 - 200) * 0.6f),
                       int(120 + (10 - 120) * 0.6f), int(40 + (30 - 40) * 0.6f), 1.0f));
  EXPECT_TRUE(near_rgb(Lighting::shade_reference(scene, 1, 1, night), 200, 120, 40));
  // Glow off: no bloom at all.
  EXPECT_DOUBLE_EQ(Lighting::bloom_k(1.0, false), 0.0);
  EXPECT_DOUBLE_EQ(Lighting::bloom_k(0.0, true), 0.25);
  EXPECT_DOUBLE_EQ(Lighting::bloom_k(1.0, true), 1.0);
}

TEST(LightingTest, TorchesLightAboveOneThresholdAndGoOutBelowTheOther) {
  // From a first frame at night 0.15 up past 0.18, then down again.
  const double nights[] = {0.15, 0.17, 0.18, 0.181, 0.15, 0.1, 0.099, 0.15, 0.19};
  const bool want[] = {false, false, false, true, true, true, false, false, true};
  bool lit = false;
  for (std::size_t i = 0; i < std::size(nights); ++i) {
    lit = Lighting::torch_state(i == 0, lit, nights[i]);
    EXPECT_EQ(lit, want[i]) << "frame " << i << " at night " << nights[i];
  }
  EXPECT_TRUE(Lighting::torch_state(true, false, 0.19));
}

TEST(LightingTest, ProjectileGlowByKind) {
  struct Case {
    const char* kind;
    std::array<int, 3> col;
  };
  const Case cases[] = {
      {"frost_bolt", {143, 208, 255}}, {"water", {143, 208, 255}},    {"void_orb", {160, 112, 255}},
      {"holy_light", {255, 240, 160}}, {"venom_spit", {156, 240, 106}}, {"arrow", {255, 232, 192}},
      {"bolt", {255, 232, 192}},       {"fireball", {255, 160, 64}},   {"", {255, 160, 64}},
      {"darkheal", {160, 112, 255}},  // the first rule that matches wins
  };
  for (const Case& c : cases) EXPECT_TRUE(near_rgb(Lighting::_proj_glow(c.kind), c.col[0], c.col[1], c.col[2])) << c.kind;
}

// The world screen on a map at a fixed hour, with lights, lava and torches.
class LightWorldTest : public WorldFixture {
 protected:
  void hour(double h) { engine::env_override("NADREL_HOUR", std::to_string(h)); }

  // A map of w x h grass tiles with a lava layer over its first rows.
  static Json lit_doc(int w, int h, int lava_rows) {
    Json doc = map_doc(w, h);
    Json lava = Json::array();
    for (int i = 0; i < w * h; ++i) lava.push_back(i / w < lava_rows ? 5 : 0);
    doc["layers"].insert(doc["layers"].begin() + 1,
                         Json{{"name", "Lava"}, {"type", "tilelayer"}, {"visible", true}, {"data", lava}});
    return doc;
  }
  Lighting* lighting() { return world->lighting; }
  Shadows* shadows() {
    for (std::size_t i = 0; world->map && i < world->map->child_count(); ++i)
      if (auto* s = dynamic_cast<Shadows*>(world->map->child_at(i))) return s;
    return nullptr;
  }
};

TEST_F(LightWorldTest, NightCavesAndInteriors) {
  docs["town"] = lit_doc(20, 15, 0);
  hour(12.5);
  enter("town");
  ASSERT_TRUE(lighting());
  EXPECT_DOUBLE_EQ(lighting()->night, 0.0);
  EXPECT_DOUBLE_EQ(lighting()->look().darkness, 0.0);
  EXPECT_TRUE(lighting()->light_list().empty());  // nothing to collect by day
  ASSERT_TRUE(lighting()->overlay());
  EXPECT_EQ(lighting()->effective_z(), Lighting::Z_DARK);

  hour(0.0);
  enter("town");
  frames(2);
  EXPECT_DOUBLE_EQ(lighting()->night, 1.0);
  EXPECT_NEAR(lighting()->look().darkness, 0.6, 1e-9);
  EXPECT_TRUE(lighting()->torches_lit);
  // The hero lights the dark twice (its entity and its predicted place) at 85 % of 230 px.
  ASSERT_GE(lighting()->light_list().size(), 2u);
  EXPECT_NEAR(lighting()->light_list()[0].r, 230 * 0.85f, 1e-3);
  EXPECT_NEAR(lighting()->light_list()[0].y, 120 - 24, 1e-3);
  // Masks at a quarter of the view.
  const engine::Vec2 vs = world->viewport_size();
  EXPECT_EQ(lighting()->mask_size(), (engine::Vec2{std::floor(vs.x / 4), std::floor(vs.y / 4)}));
  EXPECT_EQ(lighting()->light_canvas()->width(), int(std::floor(vs.x / 4)));
  // The overlay reads the masks' pictures as they are now, after their resizing.
  const auto& mat = lighting()->overlay()->material();
  ASSERT_TRUE(mat && mat->param("light_mask") && mat->param("tint_mask"));
  EXPECT_EQ(std::get<std::shared_ptr<engine::Texture>>(*mat->param("light_mask")), lighting()->light_canvas()->texture());
  EXPECT_EQ(std::get<std::shared_ptr<engine::Texture>>(*mat->param("tint_mask")), lighting()->tint_canvas()->texture());

  docs["cave"] = lit_doc(20, 15, 4);
  hour(12.5);
  enter("cave", {{"meta", {{"id", "cave"}, {"dark", true}}}});
  frames(2);
  EXPECT_DOUBLE_EQ(lighting()->night, 1.0);
  EXPECT_NEAR(lighting()->look().darkness, 0.86, 1e-9);
  EXPECT_FALSE(lighting()->look().tint_on);
  EXPECT_TRUE(lighting()->torches_lit);
  // Lava glows from every third cell of every third row: row 1 of its four.
  ASSERT_EQ(lighting()->lava_glow.size(), 7u);  // columns 1, 4, ..., 19 of row 1
  EXPECT_EQ(lighting()->lava_glow[0], (engine::Vec2{48, 48}));
  // Caves keep the default sun whatever the hour.
  ASSERT_TRUE(shadows());
  EXPECT_FALSE(shadows()->moves());
  EXPECT_DOUBLE_EQ(Shadows::sun.shear, 0.5);
  EXPECT_DOUBLE_EQ(Shadows::sun.alpha, 1.0);

  enter("house", {{"meta", {{"id", "house"}, {"interior", true}}}});
  frames(2);
  EXPECT_DOUBLE_EQ(lighting()->night, 0.0);
  EXPECT_EQ(lighting()->overlay(), nullptr);
  EXPECT_TRUE(lighting()->torches_lit);
}

TEST_F(LightWorldTest, BloomKeepsTheFirstSourcesInViewWhenThereAreTooMany) {
  // Two fires out of view, then 150 in view; three projectiles and lava after them.
  Json lights = Json::array();
  lights.push_back({-3000, -3000, 100, 0xff0000, "fire"});
  lights.push_back({5000, 5000, 100, 0xff0000, "fire"});
  for (int i = 0; i < 150; ++i) lights.push_back({100 + i, 100, 100, 0x00ff00, i % 2 ? "lamp" : "fire"});
  docs["town"] = lit_doc(20, 15, 2);
  hour(0.0);
  enter("town", {{"meta", {{"id", "town"}, {"lights", lights}}}});
  // Two projectiles in flight and an effect light, as the effects layer keeps them.
  ASSERT_TRUE(world->vfx);
  auto proj = [](const char* k, const char* n, float x, float y) {
    VfxProj p;
    p.k = k, p.n = n, p.x = x, p.y = y;
    return p;
  };
  world->vfx->projs["a"] = proj("frost_bolt", "Frost Nova", 150, 110);
  world->vfx->projs["b"] = proj("arrow", "", 160, 110);
  world->vfx->lights.push_back({170, 120, 50, 0, 30});
  frames(2);
  const auto sources = lighting()->gather_glow();
  // Fires, projectiles, the effect light, lava points (columns 1..19 of row 1).
  ASSERT_EQ(sources.size(), 152u + 2u + 1u + 7u);
  EXPECT_EQ(sources[152].r, 95.0f);  // a projectile with a skill name
  EXPECT_TRUE(near_rgb(sources[152].col, 143, 208, 255));
  EXPECT_EQ(sources[153].r, 60.0f);
  EXPECT_NEAR(sources[154].r, 60.0f, 1e-4);  // the effect light's radius x 1.2
  EXPECT_EQ(sources[155].r, 115.0f);  // lava
  // In the light list the projectile with a skill name reaches 80 px, the other 46, times 0.85.
  const auto& lights_now = lighting()->light_list();
  ASSERT_GE(lights_now.size(), 3u);
  EXPECT_NEAR(lights_now[lights_now.size() - 3].r, 80 * 0.85f, 1e-3);
  EXPECT_NEAR(lights_now[lights_now.size() - 2].r, 46 * 0.85f, 1e-3);
  EXPECT_EQ(lighting()->bloom_shown(), Lighting::GLOW_MAX);
  ASSERT_EQ(lighting()->bloom_pool().size(), std::size_t(Lighting::GLOW_MAX));
  // The sprites stand on the first 140 fires in view; the rest get none.
  ASSERT_EQ(lighting()->bloom_at().size(), std::size_t(Lighting::GLOW_MAX));
  EXPECT_EQ(lighting()->bloom_at()[0].pos, (engine::Vec2{100, 100}));
  EXPECT_EQ(lighting()->bloom_at()[139].pos, (engine::Vec2{239, 100}));
  // A fire's glow reaches 175 px (times its flicker of 0.8 to 1.0) on the map.
  EXPECT_NEAR(lighting()->bloom_at()[0].scale * Lighting::BLOOM_PX / 2, 175 * 0.9, 175 * 0.1 + 0.01);
  // The sprites draw into the quarter-resolution canvas, where the view's top-left is 0.
  const float bs = world->cam->zoom().x / 4;
  const engine::Vec2 in_canvas = (engine::Vec2{100, 100} - lighting()->view().position) * bs;
  EXPECT_NEAR(lighting()->bloom_pool()[0]->position().x, in_canvas.x, 1e-3);
  EXPECT_NEAR(lighting()->bloom_pool()[0]->position().y, in_canvas.y, 1e-3);
  EXPECT_EQ(lighting()->bloom_canvas()->width(), int(lighting()->mask_size().x));
  ASSERT_TRUE(lighting()->bloom_view());
  EXPECT_TRUE(lighting()->bloom_view()->visible());
  EXPECT_EQ(lighting()->bloom_view()->effective_z(), Lighting::Z_GLOW);
  // Every source with warmth is a warm source, in order, in view or not.
  EXPECT_EQ(lighting()->warm_sources.size(), 152u + 2u + 1u + 7u);
  EXPECT_EQ(lighting()->warm_sources[0][0], -3000.0f);
  // A lamp glows smaller and fainter than a fire.
  EXPECT_EQ(sources[3].r, 110.0f);
  EXPECT_EQ(sources[2].r, 175.0f);

  // Glow off: no bloom, no warm sources, and the darkness with its light holes stays.
  Settings::inst()->set_value("glow", false);
  frames(1);
  EXPECT_EQ(lighting()->bloom_shown(), 0);
  EXPECT_TRUE(lighting()->warm_sources.empty());
  for (auto* s : lighting()->bloom_pool()) EXPECT_FALSE(s->visible());
  EXPECT_FALSE(lighting()->bloom_view()->visible());
  EXPECT_NEAR(lighting()->look().darkness, 0.6, 1e-9);
  EXPECT_FALSE(lighting()->light_list().empty());
}

TEST_F(LightWorldTest, TheSunStepsOneBlendAtATime) {
  hour(15.0);
  enter("field");
  Shadows* s = shadows();
  ASSERT_TRUE(s);
  // Entering at 15:00 shows step 3 at once.
  EXPECT_EQ(s->current_step(), 3);
  EXPECT_FALSE(s->blending());
  EXPECT_NEAR(Shadows::sun.shear, Shadows::sun_at(3).shear, 1e-9);
  EXPECT_NEAR(Shadows::sun.alpha, 1.0, 1e-9);

  hour(16.0);  // step 4
  frames(1);
  EXPECT_TRUE(s->blending());
  EXPECT_EQ(s->current_step(), 4);
  hour(17.0);  // step 6 waits for the blend under way
  frames(60);  // about a second
  EXPECT_EQ(s->current_step(), 4);
  frames(100);  // past 2.5 s
  EXPECT_EQ(s->current_step(), 6);
  EXPECT_TRUE(s->blending());
  frames(170);
  EXPECT_FALSE(s->blending());
  EXPECT_NEAR(Shadows::sun.shear, Shadows::sun_at(6).shear, 1e-9);
  EXPECT_NEAR(Shadows::sun.squash, Shadows::sun_at(6).squash, 1e-9);

  // At full night the sun's alpha is 0.15, the group at 0.045.
  hour(0.0);
  frames(2);
  EXPECT_NEAR(Shadows::sun.alpha, 0.15, 1e-9);
  ASSERT_TRUE(s->group());
  EXPECT_NEAR(s->group()->self_modulate().a, 0.045, 1e-6);
  // The midnight jump: from +8 to -8, blended like any other step.
  hour(23.9);
  frames(400);
  EXPECT_EQ(s->current_step(), 8);
  hour(0.1);
  frames(1);
  EXPECT_EQ(s->current_step(), -8);
  EXPECT_TRUE(s->blending());
}

}  // namespace
}  // namespace nadrel::testing_world

namespace nadrel::testing_world {
namespace {

TEST(MapMetaTest, AGradeIsA24BitIntegerOrNothing) {
  struct Case {
    Json grade;
    std::optional<uint32_t> want;
  };
  const Case cases[] = {
      {0x8090a0, 0x8090a0u}, {0, 0u},           {0xffffff, 0xffffffu}, {0x1000000, std::nullopt},
      {-1, std::nullopt},    {1.5, std::nullopt}, {"0xffffff", std::nullopt}, {true, std::nullopt},
      {Json(), std::nullopt}, {uint64_t(1) << 63, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MapMeta::from_json({{"grade", c.grade}}).grade, c.want) << c.grade.dump();
}

TEST_F(LightWorldTest, LavaIsReadOnlyWithinItsDataAndTheMap) {
  hour(12.0);
  // A 6 x 6 map whose lava layer is longer than the map: only the map's cells count.
  Json doc = map_doc(6, 6);
  Json lava = Json::array();
  for (int i = 0; i < 100; ++i) lava.push_back(7);
  doc["layers"].push_back(Json{{"name", "Lava"}, {"type", "tilelayer"}, {"data", lava}});
  docs["cave"] = doc;
  enter("cave", {{"meta", {{"id", "cave"}, {"dark", true}}}});
  ASSERT_TRUE(lighting());
  EXPECT_EQ(lighting()->lava_glow.size(), 4u);  // cells (1, 1), (4, 1), (1, 4), (4, 4)
  // One shorter than the map: only what it holds.
  lava = Json::array();
  for (int i = 0; i < 10; ++i) lava.push_back(7);
  doc["layers"].back()["data"] = lava;
  docs["cave2"] = doc;
  enter("cave2", {{"meta", {{"id", "cave2"}, {"dark", true}}}});
  ASSERT_TRUE(lighting());
  EXPECT_EQ(lighting()->lava_glow, (std::vector<engine::Vec2>{{48, 48}}));
}

}  // namespace
}  // namespace nadrel::testing_world
