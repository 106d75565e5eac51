// The shaders' shared noise kit and dither drawn offscreen against their CPU reference, and every
// liquid shader compiled on the GPU.
#include "client/world/map/noise_kit.h"
#include "client/world/map/portals.h"
#include "client/world/map/rifts.h"
#include "client/world/map/water.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/node.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

namespace nadrel::test {
namespace {

using engine::Color;
using engine::Rect2;

// The white fill gives a material's shader an area to run on and leaves the result untinted if the
// shader multiplies by its colour input.
class Box : public engine::CanvasItem {
 public:
  explicit Box(Rect2 r) : engine::CanvasItem("box"), _r(r) {}

 protected:
  void _draw(engine::DrawList& list) override { list.add_rect(_r, Color::white()); }

 private:
  Rect2 _r;
};

class NoiseKitRenderTest : public engine::test::GlTest {
 protected:
  engine::Image draw_with(const std::shared_ptr<engine::Material>& m);
};

// The box covers the whole 64 x 64 target, so a uv step of 1/64 is one captured pixel and tests
// can turn pixel coordinates straight into shader inputs. The clear colour is black, so a pixel
// the shader leaves alone reads as zero, which the brightness checks below rely on.
engine::Image NoiseKitRenderTest::draw_with(const std::shared_ptr<engine::Material>& m) {
  engine::Node root("root");
  auto* box = root.make_child<Box>(Rect2{0, 0, 64, 64});
  box->set_material(m);
  engine::CanvasRenderer cr;
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  return renderer_->capture_screen(64, 64);
}

TEST_F(NoiseKitRenderTest, HashNoiseFbmAndDitherMatchTheirReference) {
  // Each pixel p (its centre at whole + 0.5) shows hash(p / 8), noise(p / 8), fbm(p / 8) and,
  // in alpha-free blue, the dithered quantise of 0.4 at 4 levels; the reference runs on the CPU.
  const char* code = R"(
vec4 shade(vec2 uv, vec4 color) {
  vec2 px = floor(uv * 64.0);
  vec2 p = px / 8.0;
  return vec4(hash(p), noise(p + vec2(0.3, 0.7)), mix(fbm(p * 0.5), quantise(vec3(0.4), px, 4.0).x, step(32.0, px.x)), 1.0);
}
)";
  // The snippet defines only shade(); hash, noise, fbm and quantise come from the kit that
  // with_kit adds.
  auto shader = engine::Shader::create(noise_kit::with_kit(code));
  const engine::Image img = draw_with(engine::Material::create(shader));
  keep(img, "noise_kit");
  // Read after the draw, so an error that only shows up when the shader is first used is caught
  // too.
  ASSERT_TRUE(shader->error().empty()) << shader->error();
  int checked = 0;
  // Rows 1, 8 .. 57 and columns 1, 6 .. 61 give 9 x 13 = 117 samples. Steps of 7 and 5 share no
  // factor with 4, so the samples reach every cell of the 4 x 4 dither pattern.
  for (int y = 1; y < 64; y += 7)
    for (int x = 1; x < 64; x += 5) {
      const engine::Vec2 p{float(x) / 8.0f, float(y) / 8.0f};
      const Color got = img.get_pixel(x, y);
      // A tolerance of 0.02 is about five steps of an 8-bit channel: room for rounding, yet far
      // below the 0.25 between two dither levels.
      EXPECT_NEAR(got.r, noise_kit::hash(p), 0.02) << x << ", " << y;
      EXPECT_NEAR(got.g, noise_kit::noise({p.x + 0.3f, p.y + 0.7f}), 0.02) << x << ", " << y;
      // This split must match step(32.0, px.x) in the shader: columns 1 to 31 check fbm, 36 to 61
      // the dither.
      const float want_b = x < 32 ? noise_kit::fbm({p.x * 0.5f, p.y * 0.5f}) : noise_kit::quantise(0.4f, x, y, 4.0f);
      EXPECT_NEAR(got.b, want_b, 0.02) << x << ", " << y;
      ++checked;
    }
  EXPECT_GT(checked, 100);
  // The dither's threshold table and the first values of the kit.
  EXPECT_FLOAT_EQ(noise_kit::dither4(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(noise_kit::dither4(1, 0), 0.5f + 0.125f);
  EXPECT_FLOAT_EQ(noise_kit::dither4(0, 1), 0.75f + 0.125f);
  // The table repeats every 4 pixels, below zero too: 5 and -3 both land on 1, where a bare C++
  // remainder would leave -3.
  EXPECT_FLOAT_EQ(noise_kit::dither4(5, -3), noise_kit::dither4(1, 1));
  // 0.4 x 4 = 1.6 lies between levels 1 and 2: threshold 0 keeps the lower one, 0.25, and 0.875 on
  // the next row lifts it to 0.5.
  EXPECT_FLOAT_EQ(noise_kit::quantise(0.4f, 0, 0, 4.0f), 0.25f);
  EXPECT_FLOAT_EQ(noise_kit::quantise(0.4f, 0, 1, 4.0f), 0.5f);
}

TEST_F(NoiseKitRenderTest, EveryLiquidShaderCompiles) {
  auto mask = engine::Texture::from_image(*engine::Image::from_rgba(2, 2, {255, 40, 0, 255, 255, 200, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255}),
                                          engine::TextureFilter::nearest);
  for (const auto& shader : {Water::water_shader(), Water::lava_shader()}) {
    auto m = engine::Material::create(shader);
    m->set_param("mask", mask);
    m->set_param("res", engine::Vec2{64, 64});
    // One mask pixel spans 32 map pixels, so the 2 x 2 mask exactly fills the 64 x 64 target.
    m->set_param("uMaskK", 32.0f);
    m->set_param("uOrigin", engine::Vec2{0, 0});
    m->set_param("uT", 1.5f);
    Water::set_liquid(*m, "Water");
    const engine::Image img = draw_with(m);
    // Comparing pointers works only while water_shader() hands back the same shader object on each
    // call.
    keep(img, shader == Water::water_shader() ? "water_mask" : "lava_mask");
    ASSERT_TRUE(shader->error().empty()) << shader->error();
    // Liquid on the top half of the mask, nothing below it but the water's shore glints.
    EXPECT_GT(img.get_pixel(8, 8).r + img.get_pixel(8, 8).g + img.get_pixel(8, 8).b, 0.05f);
    // This samples the bottom right mask pixel, which is zero in red, green and blue; the bottom
    // left one has blue set, the shore band, and may glint.
    EXPECT_LT(img.get_pixel(40, 56).r + img.get_pixel(40, 56).g + img.get_pixel(40, 56).b, 0.01f);
  }
}

TEST_F(NoiseKitRenderTest, TheShoreRunsBetweenMaskPixelsNotRoundTheirSquares) {
  // One liquid mask pixel of four, 32 map pixels each way: the shore rounds the corner where the
  // three dry ones meet instead of drawing the liquid pixel's square.
  auto mask = engine::Texture::from_image(*engine::Image::from_rgba(2, 2, {255, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}),
                                          engine::TextureFilter::linear);
  for (const auto& shader : {Water::water_shader(), Water::lava_shader()}) {
    auto m = engine::Material::create(shader);
    m->set_param("mask", mask);
    m->set_param("res", engine::Vec2{64, 64});
    m->set_param("uMaskK", 32.0f);
    m->set_param("uOrigin", engine::Vec2{0, 0});
    m->set_param("uT", 1.5f);
    Water::set_liquid(*m, "Water");
    const engine::Image img = draw_with(m);
    keep(img, shader == Water::water_shader() ? "water_shore" : "lava_shore");
    ASSERT_TRUE(shader->error().empty()) << shader->error();
    auto lit = [&](int x, int y) {
      const Color c = img.get_pixel(x, y);
      return c.r + c.g + c.b > 0.05f;
    };
    struct Px {
      int x, y;
      bool liquid;
      const char* why;
    };
    // The expected values fit a bilinear red cut at one half, with mask pixel centres at 16 and
    // 48. At (29, 29) red is about 0.58 x 0.58 = 0.33, dry; at (22, 22) about 0.80 x 0.80 = 0.64,
    // liquid.
    const Px pixels[] = {
        {8, 8, true, "the liquid pixel's own corner"},
        {30, 8, true, "along its top edge, towards the dry pixel beside it"},
        {8, 30, true, "along its left edge"},
        {36, 8, false, "past the half-way line to the dry pixel beside it"},
        {29, 29, false, "the square's inner corner: rounded off"},
        {22, 22, true, "inside the rounded shore"},
    };
    for (const Px& p : pixels) EXPECT_EQ(lit(p.x, p.y), p.liquid) << p.x << ", " << p.y << ": " << p.why;
  }
}

TEST_F(NoiseKitRenderTest, ThePortalAndRiftShadersCompileAndDraw) {
  struct Case {
    const char* name;
    std::shared_ptr<engine::Shader> shader;
  } cases[] = {{"portal", Portals::shader()}, {"rift_crack", Rifts::crack_shader()}, {"rift_smoke", Rifts::smoke_shader()}};
  for (const Case& c : cases) {
    auto m = engine::Material::create(c.shader);
    m->set_param("res", engine::Vec2{64, 64});
    m->set_param("uT", 2.0f);
    m->set_param("uSeed", 3.0f);
    // The portal runs with 1 and both rift shaders with 2; the other parameters are the same for
    // all three.
    m->set_param("uPix", c.shader == Portals::shader() ? 1.0f : 2.0f);
    m->set_param("uShape", 1.0f);
    m->set_param("uK", 1.0f);
    m->set_param("uC", 1.0f / 2.6f);
    const engine::Image img = draw_with(m);
    keep(img, c.name);
    ASSERT_TRUE(c.shader->error().empty()) << c.name << ": " << c.shader->error();
    // Sums red and blue over 16 x 16 = 256 samples, so faint or sparse drawing still passes 0.5;
    // green is not counted.
    float lit = 0;
    for (int y = 0; y < 64; y += 4)
      for (int x = 0; x < 64; x += 4) lit += img.get_pixel(x, y).r + img.get_pixel(x, y).b;
    EXPECT_GT(lit, 0.5f) << c.name << " drew nothing";
  }
}

}  // namespace
}  // namespace nadrel::test
