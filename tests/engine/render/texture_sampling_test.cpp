#include "tests/engine/render/gl_fixture.h"

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/shader_globals.h"
#include "engine/render/texture_window.h"

#include "engine/core/node.h"

#include <limits>
#include <string>
#include <vector>

namespace engine::test {
namespace {

using TextureSamplingTest = GlTest;

const Color RED(1, 0, 0), GREEN(0, 1, 0);

// A 2 x 1 texture, red then green, drawn over 6 pixels with texture coordinates from -1 to 2:
// the pixel centres read u = -0.75, -0.25, 0.25, 0.75, 1.25, 1.75.
std::shared_ptr<Texture> red_green() {
  Image img(2, 1);
  img.set_pixel(0, 0, RED);
  img.set_pixel(1, 0, GREEN);
  return Texture::from_image(img, TextureFilter::nearest);
}

void add_wide(Batcher& batch, const std::shared_ptr<Texture>& tex) {
  DrawList list;
  list.add_texture_rect(tex, {0, 0, 6, 2}, Color::white(), {-2, 0, 6, 1});
  batch.begin();
  batch.add(list, {});
}

TEST_F(TextureSamplingTest, WrapModesDecideWhatLiesBeyondTheEdges) {
  struct Case {
    TextureWrap wrap;
    std::string name;
    std::vector<Color> want;
  };
  const std::vector<Case> cases = {
      {TextureWrap::clamp, "clamp", {RED, RED, RED, GREEN, GREEN, GREEN}},
      {TextureWrap::repeat, "repeat", {RED, GREEN, RED, GREEN, RED, GREEN}},
      {TextureWrap::mirrored_repeat, "mirrored", {GREEN, RED, RED, GREEN, GREEN, RED}},
  };
  Batcher batch;
  for (const Case& c : cases) {
    auto tex = red_green();
    tex->set_wrap(c.wrap);
    add_wide(batch, tex);
    Image img = draw_to_target(batch, Color::black());
    keep(img, "wrap_" + c.name);
    for (int x = 0; x < 6; ++x)
      EXPECT_TRUE(near_color(img, x, 0, c.want[size_t(x)])) << c.name << " at x " << x;
  }
}

TEST_F(TextureSamplingTest, AWrapModeChangedAfterUploadAppliesOnTheNextDraw) {
  auto tex = red_green();
  Batcher batch;
  add_wide(batch, tex);
  Image clamped = draw_to_target(batch, Color::black());
  EXPECT_TRUE(near_color(clamped, 4, 0, GREEN));
  tex->set_wrap(TextureWrap::repeat);
  EXPECT_EQ(tex->wrap(), TextureWrap::repeat);
  Image repeated = draw_to_target(batch, Color::black());
  EXPECT_TRUE(near_color(repeated, 4, 0, RED));
  EXPECT_EQ(tex->upload_count(), 1u);  // sampling changes upload nothing
}

// 64 x 64, white only in columns 6..9 of every 16: a sample at the middle of each 16-column
// block sees white, while the block's average is a quarter.
Image stripes() {
  Image img(64, 64, Color::black());
  for (int x = 0; x < 64; ++x)
    if (x % 16 >= 6 && x % 16 <= 9) img.fill_rect({x, 0, 1, 64}, Color::white());
  return img;
}

TEST_F(TextureSamplingTest, MipmapsAverageAPictureDrawnSmallerAndFollowItsUpdates) {
  auto plain = Texture::from_image(stripes(), TextureFilter::linear);
  auto mipped = Texture::from_image(stripes(), TextureFilter::linear);
  mipped->set_mipmaps(Mipmaps::on);
  DrawList list;
  list.add_texture_rect(plain, {0, 0, 4, 4});     // 16 times smaller
  list.add_texture_rect(mipped, {8, 0, 4, 4});    // the same with mipmaps
  list.add_texture_rect(mipped, {0, 8, 64, 64});  // full size: the sharp level
  Batcher batch;
  batch.begin();
  batch.add(list, {});
  Image img = draw_to_target(batch, Color::black());
  keep(img, "mipmaps");
  for (int x = 0; x < 4; ++x) {
    EXPECT_GT(img.get_pixel(x, 1).r, 0.9f) << "without mipmaps, x " << x;
    EXPECT_NEAR(img.get_pixel(8 + x, 1).r, 0.25f, 0.04f) << "with mipmaps, x " << 8 + x;
  }
  EXPECT_TRUE(near_color(img, 7, 30, Color::white()));
  EXPECT_TRUE(near_color(img, 12, 30, Color::black()));

  // New pixels make the smaller levels again.
  mipped->update(Image(64, 64, Color::white()));
  img = draw_to_target(batch, Color::black());
  EXPECT_GT(img.get_pixel(9, 1).r, 0.95f);
  EXPECT_TRUE(mipped->premultiplied());  // stored premultiplied for the averaging
}

TEST_F(TextureSamplingTest, TimeGlobalReachesShadersAndWrapsAtAnHour) {
  auto& globals = ShaderGlobals::instance();
  auto shader = Shader::create(
      "uniform float time;\nvec4 shade(vec2 uv, vec4 color) { return vec4(time / 10.0, 0.0, 0.0, 1.0); }");
  auto material = Material::create(shader);
  DrawList list;
  list.set_material(material);
  list.add_rect({0, 0, 8, 8}, Color::white());
  Batcher batch;
  batch.begin();
  batch.add(list, {});
  auto red_after = [&](auto step) {
    step();
    Image img = draw_to_target(batch, Color::black());
    return img.get_pixel(4, 4).r;
  };
  EXPECT_NEAR(red_after([&] { globals.set_time(5.0); }), 0.5f, 0.01f);
  EXPECT_NEAR(red_after([&] { globals.advance_time(1.0); }), 0.6f, 0.01f);
  // 3,600 s after 6 s is 6 s again; a step past the hour wraps.
  EXPECT_NEAR(red_after([&] { globals.advance_time(3600.0); }), 0.6f, 0.01f);
  EXPECT_NEAR(red_after([&] { globals.advance_time(3600.0 - 6.0 + 2.0); }), 0.2f, 0.01f);
  EXPECT_NEAR(globals.time(), 2.0, 1e-6);
  // Steps that no frame makes are ignored.
  globals.advance_time(-1.0);
  globals.advance_time(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NEAR(globals.time(), 2.0, 1e-6);
  globals.set_time(-1.0);
  EXPECT_NEAR(globals.time(), 3599.0, 1e-6);
  // A material's own value wins over the global.
  material->set_param("time", 3.0f);
  EXPECT_NEAR(red_after([] {}), 0.3f, 0.01f);
  EXPECT_TRUE(shader->error().empty()) << shader->error();
  globals.set_time(0.0);
}

TEST_F(TextureSamplingTest, ATextureWindowTilesARepeatingTextureAndMovesWithIt) {
  // Six pixels across show the window [-2, 4) of the red-green texture: red, green three times;
  // moving the window one texture pixel swaps them, and an empty window shows the texture once.
  auto tex = red_green();
  tex->set_wrap(TextureWrap::repeat);
  Node root("root");
  auto* rect = root.make_child<TextureWindow>("clouds", Vec2{6, 2}, tex);
  rect->set_window({-2, 0, 6, 1});
  CanvasRenderer cr;
  for (float shift : {0.0f, 1.0f}) {
    rect->set_window({-2 + shift, 0, 6, 1});
    cr.draw(&root, *renderer_, {64, 64}, Color::black());
    const Image img = renderer_->capture_screen(64, 64);
    for (int x = 0; x < 6; ++x)
      EXPECT_TRUE(near_color(img, x, 0, ((x + int(shift)) % 2 == 0) ? RED : GREEN)) << "shift " << shift << " x " << x;
    EXPECT_TRUE(near_color(img, 7, 0, Color::black())) << "the rectangle keeps its size";
  }
  rect->set_window({});
  cr.draw(&root, *renderer_, {64, 64}, Color::black());
  const Image whole = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(whole, 1, 0, RED));
  EXPECT_TRUE(near_color(whole, 4, 0, GREEN));
}

}  // namespace
}  // namespace engine::test
