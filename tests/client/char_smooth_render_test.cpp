// The character body shader drawn offscreen over a small pixel-art staircase, against a
// reference of the same smoothing worked out on the processor: each drawn point on a grid of
// twice the picture's resolution, four sub-pixels chosen by the EPX rule, mixed bilinearly with
// premultiplied alpha.
#include "client/world/entities/char_sheet.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/render/canvas_renderer.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace nadrel::test {
namespace {

using engine::Color;
using engine::Image;

struct Px {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Px&) const = default;
};

Px at(const Image& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return {};
  const Color c = img.get_pixel(x, y);
  if (c.a <= 0.0f) return {};
  return {c.r, c.g, c.b, c.a};
}

// The colour of sub-pixel cell (cx, cy) of the doubled grid.
Px epx(const Image& img, int cx, int cy) {
  const int px = int(std::floor(cx / 2.0)), py = int(std::floor(cy / 2.0));
  const int sx = cx - 2 * px, sy = cy - 2 * py;
  const Px P = at(img, px, py), A = at(img, px, py - 1), B = at(img, px + 1, py), C = at(img, px - 1, py),
           D = at(img, px, py + 1);
  if (sx == 0 && sy == 0 && C == A && !(C == D) && !(A == B)) return A;
  if (sx == 1 && sy == 0 && A == B && !(A == C) && !(B == D)) return B;
  if (sx == 0 && sy == 1 && D == C && !(D == B) && !(C == A)) return C;
  if (sx == 1 && sy == 1 && B == D && !(B == A) && !(D == C)) return D;
  return P;
}

// The smoothed colour at texture coordinate (u, v), straight alpha.
Px reference(const Image& img, float u, float v) {
  const float gx = u * img.width() * 2.0f - 0.5f, gy = v * img.height() * 2.0f - 0.5f;
  const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
  const float fx = gx - ix, fy = gy - iy;
  std::array<Px, 4> c{epx(img, ix, iy), epx(img, ix + 1, iy), epx(img, ix, iy + 1), epx(img, ix + 1, iy + 1)};
  const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  Px m;
  for (int i = 0; i < 4; ++i) {
    m.r += c[i].r * c[i].a * w[i];
    m.g += c[i].g * c[i].a * w[i];
    m.b += c[i].b * c[i].a * w[i];
    m.a += c[i].a * w[i];
  }
  if (m.a <= 0) return {};
  return {m.r / m.a, m.g / m.a, m.b / m.a, m.a};
}

class CharSmoothRenderTest : public engine::test::GlTest {};

TEST_F(CharSmoothRenderTest, TheBodyShaderSmoothsAStaircaseAsTheEpxRuleSays) {
  // An 8 x 8 picture: a two-colour staircase on a transparent ground, so that diagonals meet
  // transparent pixels, another colour and themselves.
  const Color red = Color::from_rgba8(220, 40, 30), blue = Color::from_rgba8(40, 60, 210);
  Image img(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x <= y && x < 8; ++x) img.set_pixel(x, y, x + 2 < y ? blue : red);
  }
  img.set_pixel(7, 0, red);  // a lone pixel in a corner
  auto tex = engine::Texture::from_image(img, engine::TextureFilter::nearest);

  engine::Node root("root");
  auto* spr = root.make_child<engine::Sprite>("body");
  spr->set_centered(engine::Centered::no);
  spr->set_texture(tex);
  spr->set_scale({8, 8});
  spr->set_material(CharSheet::smooth_material());
  engine::CanvasRenderer cr;
  engine::Batcher batch;
  cr.build(&root, {64, 64}, batch);
  const Image out = draw_to_target(batch);
  keep(out, "char_smooth");
  ASSERT_TRUE(CharSheet::smooth_shader()->error().empty()) << CharSheet::smooth_shader()->error();

  int smoothed = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const Px want = reference(img, (x + 0.5f) / 64.0f, (y + 0.5f) / 64.0f);
      const Color got = out.get_pixel(x, y);
      ASSERT_NEAR(got.a, want.a, 3.0f / 255) << x << "," << y;
      // Colours compared premultiplied, as the target holds them.
      ASSERT_NEAR(got.r * got.a, want.r * want.a, 3.0f / 255) << x << "," << y;
      ASSERT_NEAR(got.g * got.a, want.g * want.a, 3.0f / 255) << x << "," << y;
      ASSERT_NEAR(got.b * got.a, want.b * want.a, 3.0f / 255) << x << "," << y;
      // Where the plain picture would differ from the smoothed one, the diagonals were rounded.
      const Color plain = img.get_pixel(x / 8, y / 8);
      if (std::abs(plain.a - want.a) > 0.5f) ++smoothed;
    }
  }
  EXPECT_GT(smoothed, 20);

  // The flash mixes the tint toward three times white: a red pixel goes white-hot.
  auto flashing = engine::Material::create(CharSheet::smooth_shader());
  flashing->set_param("flash_k", 1.0f);
  spr->set_material(flashing);
  engine::Batcher hot;
  cr.build(&root, {64, 64}, hot);
  const Image lit = draw_to_target(hot);
  const Color c = lit.get_pixel(44, 60);  // inside the staircase's red
  EXPECT_NEAR(c.r, 1.0f, 1.0f / 255);
  EXPECT_NEAR(c.g, std::min(1.0f, 3.0f * 40 / 255), 2.0f / 255);
}

}  // namespace
}  // namespace nadrel
