// The screen atmosphere: its settings by hour and by kind of map, and both variants drawn offscreen
// over a plain picture, where the light one must give what the full one gives (no edge to blur).
#include "client/world/fx/atmo.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/render/batcher.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Color;
using engine::Vec3;

TEST(AtmoSettings, ByHourAndByMap) {
  const Vec3 pale{1.0f, 214 / 255.0f, 150 / 255.0f}, golden{1.0f, 170 / 255.0f, 90 / 255.0f},
      inside{1.0f, 190 / 255.0f, 120 / 255.0f}, plain{1.0f, 210 / 255.0f, 140 / 255.0f};
  const struct {
    const char* what;
    double hour;
    bool dark, interior;
    double sun, sun_x, haze, vig, low;
    Vec3 col;
  } rows[] = {
      {"noon", 12, false, false, 0.14, 0.5625, 0.1, 0.42, 0.18, pale},
      {"18.8 h", 18.8, false, false, 0.2514, 0.0, 0.2095, 0.4691, 0.2046, golden},
      {"midnight", 0, false, false, 0.0, 1.0, 0.16, 0.70, 0.32, pale},
      {"cave", 12, true, false, 0.0, 0.12, 0.04, 0.72, 0.3, plain},
      {"cave that is an interior", 12, true, true, 0.0, 0.12, 0.04, 0.72, 0.3, plain},
      {"interior", 18.8, false, true, 0.1, 0.12, 0.04, 0.55, 0.22, inside},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Atmo::Params p = Atmo::settings(r.hour, r.dark, r.interior);
    EXPECT_NEAR(p.sun_a, r.sun, 1e-4);
    EXPECT_NEAR(p.sun_x, r.sun_x, 1e-9);
    EXPECT_NEAR(p.haze_a, r.haze, 1e-4);
    EXPECT_NEAR(p.vig_a, r.vig, 1e-4);
    EXPECT_NEAR(p.low_a, r.low, 1e-4);
    EXPECT_NEAR(p.sun_col[1], r.col[1], 1e-6);
    EXPECT_NEAR(p.sun_col[2], r.col[2], 1e-6);
  }
  // Before any map the shader's defaults stand.
  Atmo a;
  EXPECT_EQ(a.params(), Atmo::Params{});
  a.step(1.0);
  EXPECT_EQ(a.params(), Atmo::Params{}) << "no world, no update";
}

class AtmoRender : public engine::test::GlTest {
 protected:
  // A plain picture under the overlay drawn with one variant's shader and the given settings.
  engine::Image draw(const std::shared_ptr<engine::Shader>& shader, const Atmo::Params& p, Color under) {
    auto mat = engine::Material::create(shader);
    mat->set_param("sun_a", float(p.sun_a));
    mat->set_param("sun_x", float(p.sun_x));
    mat->set_param("sun_col", p.sun_col);
    mat->set_param("haze_a", float(p.haze_a));
    mat->set_param("vig_a", float(p.vig_a));
    mat->set_param("low_a", float(p.low_a));
    const float s = float(SIZE_PX);
    engine::DrawList bg, over;
    bg.add_rect({0, 0, s, s}, under);
    over.add_rect({0, 0, s, s}, Color::white());
    engine::Batcher b;
    b.begin();
    b.add(bg, {}, Color::white(), nullptr);
    b.add(over, {}, Color::white(), mat.get());
    engine::Image out = draw_to_target(b, Color::black());
    EXPECT_TRUE(shader->error().empty()) << shader->error();
    return out;
  }
};

TEST_F(AtmoRender, TheLightVariantMatchesTheFullOneWithoutBlur) {
  const Color under(0.45f, 0.6f, 0.3f);
  for (double hour : {12.0, 18.8, 0.0}) {
    SCOPED_TRACE(hour);
    const Atmo::Params p = Atmo::settings(hour, false, false);
    const engine::Image full = draw(Atmo::full_shader(), p, under);
    const engine::Image lite = draw(Atmo::light_shader(), p, under);
    int worst = 0;
    for (int y = 0; y < full.height(); y += 3)
      for (int x = 0; x < full.width(); x += 3) {
        const Color a = full.get_pixel(x, y), b = lite.get_pixel(x, y);
        worst = std::max({worst, int(std::lround(std::fabs(a.r - b.r) * 255)),
                          int(std::lround(std::fabs(a.g - b.g) * 255)), int(std::lround(std::fabs(a.b - b.b) * 255))});
      }
    EXPECT_LE(worst, 2);
    // The corners darken under the vignette; the top middle leans toward the haze and the sun.
    const Color corner = full.get_pixel(full.width() - 1, full.height() - 1), mid = full.get_pixel(full.width() / 2, full.height() / 2);
    EXPECT_LT(corner.g, mid.g);
  }
}

}  // namespace
}  // namespace nadrel
