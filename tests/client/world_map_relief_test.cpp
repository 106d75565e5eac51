/*
 * Checks how the relief lighting gets its sun direction, its strength and its terrain shading,
 * first as plain numbers and then as rendered pixels. The two sides meet in the process-wide
 * shader globals: Relief::tick writes g_sun and g_relief from the hour and the surroundings, and
 * the materials read them while drawing. The render tests skip tick, set those globals themselves,
 * draw a tiny scene offscreen and compare it with fixed bounds or with Relief::sun_term computed
 * on the CPU. Since the globals outlive a test, a test first sets or removes the ones its result
 * depends on.
 */
#include "client/settings.h"
#include "client/world/fx/sway.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "tests/engine/render/gl_fixture.h"
#include "tests/support/temp_dir.h"

#include "engine/core/env.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/shader_globals.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace nadrel::test {
namespace {

using engine::Vec3;

// An unregistered global gives -99, which no test here expects, so a missing name shows up as a
// failed comparison instead of a null dereference. A global holding another type makes std::get
// throw.
float g_float(const char* name) {
  const auto* v = engine::ShaderGlobals::instance().get(name);
  return v ? std::get<float>(*v) : -99.0f;
}
Vec3 g_vec3(const char* name) {
  const auto* v = engine::ShaderGlobals::instance().get(name);
  return v ? std::get<Vec3>(*v) : Vec3{-9, -9, -9};
}

// Compares component by component; the default tolerance matches expected vectors written to three
// decimals.
void expect_vec(Vec3 got, Vec3 want, float tol = 0.001f) {
  EXPECT_NEAR(got[0], want[0], tol);
  EXPECT_NEAR(got[1], want[1], tol);
  EXPECT_NEAR(got[2], want[2], tol);
}

// Daytime runs from 6 to 18 with both ends included: 5.99 and 18.01 already give the resting
// direction, which is (0, 1, 2) scaled to length 1. Within the day x mirrors around noon, so 9:00
// has 0.599 and 15:00 has -0.599.
TEST(ReliefTest, SunSwingsFromMorningToEveningAndRestsAtNight) {
  struct Case {
    float hour;
    Vec3 dir;
  };
  const Case cases[] = {
      {6.0f, {0.839f, 0.466f, 0.280f}},   {9.0f, {0.599f, 0.470f, 0.648f}},  {12.0f, {0.0f, 0.507f, 0.862f}},
      {15.0f, {-0.599f, 0.470f, 0.648f}}, {18.0f, {-0.839f, 0.466f, 0.280f}}, {5.99f, {0.0f, 0.447f, 0.894f}},
      {18.01f, {0.0f, 0.447f, 0.894f}},   {0.0f, {0.0f, 0.447f, 0.894f}},    {23.9f, {0.0f, 0.447f, 0.894f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    Vec3 v = Relief::sun_dir(c.hour);
    expect_vec(v, c.dir);
    // The unit length is held to a tighter tolerance than the rounded table allows, so a direction
    // that was not normalised fails here even if it passes the line above.
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-5f);
  }
}

// The forced hour and strength are static, so they are put back to -1, meaning not forced, both
// before and after a test; a leftover value would change the result of any later tick.
class ReliefTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_user_data_dir(dir.path());
    engine::env_override("NADREL_MOBILE", std::nullopt);
    Relief::force_hour = -1;
    Relief::force_k = -1;
  }
  void TearDown() override {
    Relief::force_hour = -1;
    Relief::force_k = -1;
    // The tree goes first, so its nodes are destroyed while the environment override and the
    // temporary user folder are still in place.
    tree.reset();
    engine::env_clear_override("NADREL_MOBILE");
    engine::set_user_data_dir({});
  }
  testing_support::TempDir dir;
  engine::ManualClock clock;
  // Declared after the clock because it is built from it, and members are initialised in
  // declaration order.
  std::unique_ptr<engine::SceneTree> tree = std::make_unique<engine::SceneTree>(clock);
};

TEST_F(ReliefTickTest, StrengthFollowsNightCavesInteriorsTheSettingAndOverrides) {
  auto* settings = tree->root()->make_child<Settings>();
  // The resting direction of the night sun. A cave gets it even at noon, where sun_dir(12) would
  // give (0, 0.507, 0.862).
  const Vec3 cave_sun = {0.0f, 0.447f, 0.894f};
  struct Case {
    const char* what;
    bool setting;
    float force_hour, force_k;
    float hour, night;
    bool dark, interior;
    float k;
    Vec3 sun;
  };
  // The expected strengths start from 0.85. Night takes off up to 60 percent: at half night 0.85 *
  // (1 - 0.6 * 0.5) = 0.595, at full night 0.34. A cave takes 0.85 * 0.35 = 0.2975 and ignores the
  // night value, which would otherwise lower it further. A forced hour also drops the night value
  // but still moves the sun, so 22 gives full strength with the resting direction. A forced
  // strength wins over both the interior and the setting.
  const Case cases[] = {
      {"noon", true, -1, -1, 12, 0, false, false, 0.85f, Relief::sun_dir(12)},
      {"full night", true, -1, -1, 23, 1, false, false, 0.34f, Relief::sun_dir(23)},
      {"half night", true, -1, -1, 19.5f, 0.5f, false, false, 0.595f, Relief::sun_dir(19.5f)},
      {"cave", true, -1, -1, 12, 1, true, false, 0.2975f, cave_sun},
      {"interior", true, -1, -1, 12, 0, false, true, 0.0f, Relief::sun_dir(12)},
      {"setting off", false, -1, -1, 12, 0, false, false, 0.0f, Relief::sun_dir(12)},
      {"forced hour 22 counts as day", true, 22, -1, 12, 1, false, false, 0.85f, cave_sun},
      {"forced strength in an interior, setting off", false, -1, 0.4f, 12, 0, false, true, 0.4f, Relief::sun_dir(12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings->set_value("relief", c.setting);
    EXPECT_EQ(Relief::on(), c.setting);
    Relief::force_hour = c.force_hour;
    Relief::force_k = c.force_k;
    Relief::tick(c.hour, c.night, c.dark, c.interior);
    EXPECT_NEAR(g_float("g_relief"), c.k, 1e-5f);
    expect_vec(g_vec3("g_sun"), c.sun);
  }
}

TEST(ReliefGlobalsTest, RegisteredOnceWithTheirFirstValues) {
  auto& g = engine::ShaderGlobals::instance();
  // Earlier tests in the same process may have registered and changed these, so they are removed
  // first; otherwise leftovers would be read instead of the first values.
  for (const char* n : {"g_nmap", "g_sun", "g_relief", "g_rain", "g_time", "g_wind", "g_view", "g_lean_h"}) g.remove(n);
  Sway::ensure_globals();  // registers relief's too, as every sway user needs them
  Relief::ensure_globals();
  EXPECT_EQ(std::get<std::shared_ptr<engine::Texture>>(*g.get("g_nmap")), Relief::flat_normals());
  // This first value is not of unit length, but it has the same 1 to 2 ratio of y to z as the
  // resting sun.
  expect_vec(g_vec3("g_sun"), {0, 0.4f, 0.8f});
  EXPECT_EQ(g_float("g_relief"), 0.0f);
  EXPECT_EQ(g_float("g_rain"), 0.0f);
  EXPECT_EQ(g_float("g_time"), 0.0f);
  EXPECT_EQ(g_float("g_wind"), 0.6f);
  EXPECT_EQ(std::get<engine::Vec2>(*g.get("g_view")), engine::Vec2(0, 0));
  EXPECT_EQ(g_float("g_lean_h"), 3600.0f);
  g.set("g_relief", 0.5f);
  Relief::ensure_globals();
  EXPECT_EQ(g_float("g_relief"), 0.5f);  // a later call changes nothing
  EXPECT_EQ(Sway::SWAY.size(), 42u);
  EXPECT_EQ(Sway::amp_of("grass_tuft"), 1.7f);
  EXPECT_EQ(Sway::amp_of("crate"), 0.0f);
}

TEST(ReliefTerrainTest, HeightsFollowTheKindsAndGrassOnlyMapsGetNoQuad) {
  // Grass and edge share the middle byte, 0.5 * 255 = 127.5 rounded up to 128, so no slope arises
  // between them; rock lies above it and water below. An unknown kind falls back to the same 0.5.
  EXPECT_EQ(Relief::height_bytes({TerrainKind::rock, TerrainKind::water, TerrainKind::grass, TerrainKind::edge}),
            (std::vector<uint8_t>{179, 87, 128, 128}));
  EXPECT_EQ(Relief::kind_height("mystery"), 0.5f);
  MapView grass;
  grass.doc = *MapDocument::parse({{"width", 2}, {"height", 1}, {"layers", {{{"name", "Grass"}, {"type", "tilelayer"}, {"data", {1, 0}}}}}});
  EXPECT_EQ(Relief::terrain_quad(grass), nullptr);  // grass and none only
  MapView rock;
  rock.doc = *MapDocument::parse({{"width", 2}, {"height", 1}, {"layers", {{{"name", "Rock_Dark"}, {"type", "tilelayer"}, {"data", {113, 0}}}}}});
  // No build runs here, so the pixel size is filled in by hand: 2 x 1 cells of 32 pixels. The
  // quad's cells parameter is checked against the cell counts, not the pixels.
  rock.size_px = {64, 32};
  auto quad = Relief::terrain_quad(rock);
  ASSERT_TRUE(quad);
  EXPECT_EQ(quad->z_index(), 1);
  ASSERT_TRUE(quad->material());
  EXPECT_EQ(quad->material()->blend_mode(), engine::BlendMode::multiply);
  EXPECT_EQ(std::get<engine::Vec2>(*quad->material()->param("cells")), engine::Vec2(2, 1));
}

// The sprite material on the GPU against the formula on the CPU: a grey picture lit through a
// normal map of four columns (flat, towards the morning sun, away from it, upward-tilted).
class ReliefRenderTest : public engine::test::GlTest {};

// The 4 x 1 picture is scaled by 16 x 64 to fill the 64 x 64 target, so column i covers x from 16i
// to 16i + 15 and is sampled at its middle, 16i + 8. Nearest filtering keeps neighbouring normals
// from blending.
TEST_F(ReliefRenderTest, SpriteMaterialMatchesTheSunTermOnTheCpu) {
  const engine::Color base = engine::Color::from_rgba8(128, 128, 128);
  const std::array<std::array<int, 3>, 4> normals = {{{128, 128, 255}, {230, 128, 180}, {30, 128, 180}, {128, 60, 200}}};
  engine::Image nimg(4, 1);
  for (int i = 0; i < 4; ++i)
    nimg.set_pixel(i, 0, engine::Color::from_rgba8(normals[std::size_t(i)][0], normals[std::size_t(i)][1], normals[std::size_t(i)][2]));
  auto nmap = engine::Texture::from_image(nimg, engine::TextureFilter::nearest);
  auto atlas = engine::Texture::from_image(engine::Image(4, 1, base), engine::TextureFilter::nearest);
  auto& g = engine::ShaderGlobals::instance();
  Relief::ensure_globals();
  Relief::set_props_normals(nmap);
  const float k = 0.85f;
  const Vec3 sun = Relief::sun_dir(8.0f);
  g.set("g_relief", k);
  g.set("g_sun", sun);

  engine::Node root("root");
  auto* spr = root.make_child<engine::Sprite>("prop");
  spr->set_centered(engine::Centered::no);
  spr->set_texture(atlas);
  spr->set_scale({16, 64});
  spr->set_material(Relief::sprite_material());
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(&root, {64, 64}, batch);
  engine::Image img = draw_to_target(batch, engine::Color::black());
  keep(img, "relief_sprite");
  for (int i = 0; i < 4; ++i) {
    // sun_term takes the normal as stored in the texture, with components from 0 to 1, so the
    // bytes are only divided by 255 and not spread to -1..1.
    Vec3 stored = {normals[std::size_t(i)][0] / 255.0f, normals[std::size_t(i)][1] / 255.0f, normals[std::size_t(i)][2] / 255.0f};
    // The factor is held between 0.5 and 1.5, so the grey of 128 stays at or below 0.753 and no
    // channel saturates.
    float f = std::clamp(1.0f + k * Relief::sun_term(stored, sun), 0.5f, 1.5f);
    float want = base.r * f;
    EXPECT_TRUE(engine::test::near_color(img, i * 16 + 8, 32, engine::Color(want, want, want))) << "column " << i;
  }
  // The columns do differ: the one facing the sun is lighter than the flat one, which is unchanged.
  EXPECT_GT(img.get_pixel(24, 32).r, img.get_pixel(8, 32).r + 0.05f);
  EXPECT_LT(img.get_pixel(40, 32).r, img.get_pixel(8, 32).r - 0.05f);
  EXPECT_NEAR(img.get_pixel(8, 32).r, base.r, 2.0f / 255);

  // With the strength at 0 every pixel keeps its colour.
  g.set("g_relief", 0.0f);
  // The same batch is drawn again without a rebuild: the globals are read when drawing, so the new
  // strength takes effect at once.
  engine::Image off = draw_to_target(batch, engine::Color::black());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(engine::test::near_color(off, i * 16 + 8, 32, base));
  // The props' normal map is shared state too, so this test's four-column map is not left set for
  // later ones.
  Relief::set_props_normals(nullptr);
}

// The tile material reads its own normal map, laid out like the sheet.
TEST_F(ReliefRenderTest, TileMaterialMatchesTheSunTermOnTheCpu) {
  // Three different channel values show that one factor scales the whole colour; a grey base could
  // not tell a tint from a change in brightness.
  const engine::Color base = engine::Color::from_rgba8(128, 100, 80);
  engine::Image nimg(2, 1);
  nimg.set_pixel(0, 0, engine::Color::from_rgba8(60, 200, 210));
  nimg.set_pixel(1, 0, engine::Color::from_rgba8(200, 60, 230));
  auto nmap = engine::Texture::from_image(nimg, engine::TextureFilter::nearest);
  auto sheet = engine::Texture::from_image(engine::Image(2, 1, base), engine::TextureFilter::nearest);
  auto& g = engine::ShaderGlobals::instance();
  Relief::ensure_globals();
  const float k = 0.6f;
  // An afternoon hour, so the sun's x is negative here, opposite to the morning sun of the sprite
  // test.
  const Vec3 sun = Relief::sun_dir(16.0f);
  g.set("g_relief", k);
  g.set("g_sun", sun);
  auto material = Relief::tile_material(nmap);
  EXPECT_EQ(Relief::tile_material(nmap), material);  // one per normal map

  engine::Node root("root");
  auto* spr = root.make_child<engine::Sprite>("tile");
  spr->set_centered(engine::Centered::no);
  spr->set_texture(sheet);
  spr->set_scale({32, 64});
  spr->set_material(material);
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(&root, {64, 64}, batch);
  engine::Image img = draw_to_target(batch, engine::Color::black());
  for (int i = 0; i < 2; ++i) {
    engine::Color n = nimg.get_pixel(i, 0);
    float f = std::clamp(1.0f + k * Relief::sun_term({n.r, n.g, n.b}, sun), 0.5f, 1.5f);
    engine::Color want(std::min(1.0f, base.r * f), std::min(1.0f, base.g * f), std::min(1.0f, base.b * f));
    EXPECT_TRUE(engine::test::near_color(img, i * 32 + 16, 32, want)) << "column " << i;
  }
}


// The terrain quad multiplies the ground: by 1 with the strength at 0, and within 0.8 to 1.18 where
// rock rises out of water.
TEST_F(ReliefRenderTest, TerrainQuadShadesTheGroundWithinItsBounds) {
  auto& g = engine::ShaderGlobals::instance();
  Relief::ensure_globals();
  MapView map;
  // Cells are listed row by row, so the 1s put water in the left column of both rows and the 113s
  // put rock in the right one. The only slope runs across x, which is why a single pixel row is
  // enough to sample it.
  map.doc = *MapDocument::parse(
      {{"width", 2}, {"height", 2}, {"layers", {{{"name", "Water"}, {"type", "tilelayer"}, {"data", {1, 0, 1, 0}}},
                                                {{"name", "Rock_Dark"}, {"type", "tilelayer"}, {"data", {0, 113, 0, 113}}}}}});
  map.size_px = {64, 64};
  engine::Node root("root");
  auto* ground = root.make_child<engine::Sprite>("ground");
  ground->set_centered(engine::Centered::no);
  ground->set_texture(engine::Texture::from_image(engine::Image(1, 1, engine::Color::from_rgba8(160, 160, 160))));
  ground->set_scale({64, 64});
  root.add_child(Relief::terrain_quad(map));
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  g.set("g_sun", Relief::sun_dir(8.0f));
  g.set("g_relief", 0.0f);
  cr.build(&root, {64, 64}, batch);
  engine::Image flat = draw_to_target(batch, engine::Color::black());
  EXPECT_TRUE(engine::test::near_color(flat, 32, 32, engine::Color::from_rgba8(160, 160, 160)));
  g.set("g_relief", 0.85f);
  engine::Image lit = draw_to_target(batch, engine::Color::black());
  keep(lit, "relief_terrain");
  float lo = 1, hi = 0;
  for (int x = 0; x < 64; x += 2) {
    // Dividing by the ground's own 160 / 255 leaves the factor the quad multiplied by. At 1.18 the
    // product is about 0.74, so saturation cannot hide a factor that is too high.
    float v = lit.get_pixel(x, 32).r / (160.0f / 255);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // The 0.02 of slack absorbs the rounding of the 8-bit target, where one step is 1 / 160 of the
  // ground colour.
  EXPECT_GE(lo, 0.8f - 0.02f);
  EXPECT_LE(hi, 1.18f + 0.02f);
  EXPECT_GT(hi - lo, 0.02f);  // the slope between water and rock is lit differently from the flats
  g.set("g_relief", 0.0f);
}

}  // namespace
}  // namespace nadrel::test
