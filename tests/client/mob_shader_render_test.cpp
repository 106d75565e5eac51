// The monsters' body shader drawn offscreen: a white flash, and a stepped picture enlarged against
// a reference computed on the CPU the same way (Scale2x, then a smooth sample of the doubled
// picture in premultiplied alpha).
#include "client/world/entities/mob_ent.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace nadrel {
namespace {

using engine::Color;
using engine::Image;

// A texel of the picture, transparent outside it and where its alpha is 0.
std::array<float, 4> src(const Image& img, int x, int y) {
  if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return {0, 0, 0, 0};
  const Color c = img.get_pixel(x, y);
  if (c.a <= 0.0f) return {0, 0, 0, 0};
  return {c.r, c.g, c.b, c.a};
}

bool same(const std::array<float, 4>& a, const std::array<float, 4>& b) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a[std::size_t(i)] - b[std::size_t(i)]) >= 0.002f) return false;
  return true;
}

// One texel of the doubled picture by the Scale2x rule.
std::array<float, 4> doubled(const Image& img, int qx, int qy) {
  const int px = int(std::floor(qx * 0.5)), py = int(std::floor(qy * 0.5));
  const int sx = qx - px * 2, sy = qy - py * 2;
  const auto e = src(img, px, py), b = src(img, px, py - 1), d = src(img, px - 1, py), f = src(img, px + 1, py),
             h = src(img, px, py + 1);
  if (sy == 0) {
    if (sx == 0) return same(d, b) && !same(b, f) && !same(d, h) ? d : e;
    return same(b, f) && !same(b, d) && !same(f, h) ? f : e;
  }
  if (sx == 0) return same(d, h) && !same(d, b) && !same(h, f) ? d : e;
  return same(h, f) && !same(d, h) && !same(b, f) ? f : e;
}

// The shader's colour at a texture coordinate, straight alpha.
Color reference(const Image& img, float u, float v) {
  const float cx = u * float(img.width()) * 2.0f - 0.5f, cy = v * float(img.height()) * 2.0f - 0.5f;
  const float x0 = std::floor(cx), y0 = std::floor(cy), fx = cx - x0, fy = cy - y0;
  std::array<float, 4> acc{};
  const struct {
    int dx, dy;
    float w;
  } taps[4] = {{0, 0, (1 - fx) * (1 - fy)}, {1, 0, fx * (1 - fy)}, {0, 1, (1 - fx) * fy}, {1, 1, fx * fy}};
  for (const auto& t : taps) {
    const auto c = doubled(img, int(x0) + t.dx, int(y0) + t.dy);
    for (int i = 0; i < 3; ++i) acc[std::size_t(i)] += c[std::size_t(i)] * c[3] * t.w;
    acc[3] += c[3] * t.w;
  }
  if (acc[3] <= 0.0f) return Color::transparent();
  return {acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], acc[3]};
}

class MobShaderRender : public engine::test::GlTest {
 protected:
  Image draw(const Image& picture, float fill, Color vertex = Color::white()) {
    auto tex = engine::Texture::from_image(picture, engine::TextureFilter::nearest);
    auto mat = engine::Material::create(MobEnt::mob_shader());
    mat->set_param("fill", fill);
    const engine::Vec2 pts[4] = {{0, 0}, {64, 0}, {0, 64}, {64, 64}};
    const engine::Vec2 uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const uint32_t idx[6] = {0, 2, 1, 1, 2, 3};
    engine::DrawList list;
    list.add_triangles(pts, uvs, vertex, idx, tex);
    engine::Batcher b;
    b.begin();
    b.add(list, {}, Color::white(), mat.get());
    Image out = draw_to_target(b);
    EXPECT_TRUE(MobEnt::mob_shader()->error().empty()) << MobEnt::mob_shader()->error();
    return out;
  }
};

// An 8 × 8 staircase: red steps on a blue block, clear above the diagonal.
Image staircase() {
  Image img(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x <= y; ++x) img.set_pixel(x, y, x == y ? Color(1, 0, 0) : Color(0, 0, 1));
  return img;
}

TEST_F(MobShaderRender, FillOneIsSolidWhite) {
  const Image got = draw(staircase(), 1.0f, Color(0.2f, 0.9f, 0.3f, 1.0f));
  keep(got, "mob_fill");
  EXPECT_TRUE(engine::test::near_color(got, 12, 56, Color(1, 1, 1, 1)));
  EXPECT_TRUE(engine::test::near_color(got, 30, 50, Color(1, 1, 1, 1)));
  EXPECT_LT(got.get_pixel(60, 4).a, 0.02f);  // outside the picture stays clear
}

TEST_F(MobShaderRender, AStaircaseMatchesTheCpuReference) {
  const Image pic = staircase();
  const Image got = draw(pic, 0.0f);
  keep(got, "mob_staircase");
  int checked = 0, edge = 0;
  for (int y = 0; y < SIZE_PX; ++y) {
    for (int x = 0; x < SIZE_PX; ++x) {
      const Color want = reference(pic, (float(x) + 0.5f) / SIZE_PX, (float(y) + 0.5f) / SIZE_PX);
      const Color have = got.get_pixel(x, y);
      ASSERT_NEAR(have.a, want.a, 3.0f / 255) << x << "," << y;
      if (want.a > 0.1f) {
        ASSERT_NEAR(have.r, want.r, 4.0f / 255) << x << "," << y;
        ASSERT_NEAR(have.g, want.g, 4.0f / 255) << x << "," << y;
        ASSERT_NEAR(have.b, want.b, 4.0f / 255) << x << "," << y;
        ++checked;
      }
      if (want.a > 0.05f && want.a < 0.95f) ++edge;
    }
  }
  EXPECT_GT(checked, 1500);
  EXPECT_GT(edge, 40);  // the diagonal is smoothed, not a hard staircase
  // The doubling fills the corner of each step: above the diagonal, pixel (1, 0) is clear, yet the
  // lower-left quarter of it takes the red of the step beside and below it.
  EXPECT_TRUE(same(doubled(pic, 2, 1), {1, 0, 0, 1}));
  EXPECT_GT(got.get_pixel(10, 6).a, 0.5f);
  EXPECT_LT(got.get_pixel(13, 2).a, 0.1f);
}

}  // namespace
}  // namespace nadrel
