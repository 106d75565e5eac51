// A boss's ground art: a telegraph's life on a hand-stepped clock (fade-in, landing, cooling,
// freed) for short, zero and long wind-ups, the kind names, and, drawn offscreen, the ward plain
// and enraged in a fire and a cold colour, each telegraph kind winding up and cooling, and the
// interface ring animating on the engine's clock while the world's stands still.
#include "source_paths.h"
#include "client/world/fx/boss_fx.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/shader_globals.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace nadrel {
namespace {

using engine::Color;
using engine::Vec2;
using engine::Vec3;

// The parameter must already be set and must hold a float: the lookup is dereferenced unchecked,
// and std::get throws std::bad_variant_access for another type.
float param(const engine::Sprite* s, const char* name) { return std::get<float>(*s->material()->param(name)); }

TEST(BossFxTelegraph, WindsUpLandsCoolsAndFreesItself) {
  // The expected values are shares from 0 to 1. With a 0.3 s wind-up, t = 0.045 gives in = 0.045 /
  // 0.09 = 0.5 and k = 0.045 / 0.3 = 0.15; 0.65 s past the landing gives after = 0.65 / 1.3 = 0.5.
  struct Row {
    double windup, t;
    float in, k, after;  // after < 0: freed by then
  };
  const Row rows[] = {
      // No wind-up: no fade-in, lands after 0.05 s, cools 1.3 s.
      {0.0, 0.025, 1, 0.5f, 0},
      {0.0, 0.05 + 0.65, 1, 1, 0.5f},
      {0.0, 0.05 + 1.29, 1, 1, 0.992f},
      {0.0, 0.05 + 1.31, 0, 0, -1},
      // 0.3 s: fades in over 0.09 s.
      {0.3, 0.045, 0.5f, 0.15f, 0},
      {0.3, 0.15, 1, 0.5f, 0},
      {0.3, 0.3 + 0.013, 1, 1, 0.01f},
      {0.3, 0.3 + 1.31, 0, 0, -1},
      // 2 s: fades in over 0.15 s, lands at 2 s.
      {2.0, 0.075, 0.5f, 0.0375f, 0},
      {2.0, 1.0, 1, 0.5f, 0},
      {2.0, 1.99, 1, 0.995f, 0},
      {2.0, 2.0 + 0.65, 1, 1, 0.5f},
      {2.0, 2.0 + 1.31, 0, 0, -1},
  };
  // Every row gets its own clock and tree, so t counts from the moment that row's telegraph was
  // made.
  for (const Row& r : rows) {
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto* ground = tree.root()->make_child<engine::CanvasItem>("ground");
    engine::Sprite* s = BossFx::telegraph(ground, {40, 50}, 60, r.windup, "slam");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->position(), (Vec2{40, 50}));
    EXPECT_EQ(s->z_index(), 7);
    EXPECT_FLOAT_EQ(param(s, "uR"), 60);
    EXPECT_FLOAT_EQ(param(s, "uPad"), BossFx::TELE_PAD);
    // Scale times 4 is the drawn width, as the square texture is taken to be 4 units across; the
    // quad must span twice the padded radius.
    EXPECT_NEAR(s->scale().x * 4, 2 * BossFx::TELE_PAD * 60, 1e-3);
    // Frames of at most 40 ms, the last one ending on t.
    double now = 0;
    // The 1e-9 margin keeps a rounding remainder in now from adding one more, nearly empty frame.
    while (now < r.t - 1e-9) {
      const double step = std::min(0.04, r.t - now);
      // The clock takes whole milliseconds, so each step is the difference of two rounded totals.
      // Rounding errors cannot pile up this way: the steps add up to t in milliseconds, for
      // example seven of 40 and one of 33 for 0.313 s.
      clock.advance_ms(std::int64_t(std::llround((now + step) * 1000)) - std::int64_t(std::llround(now * 1000)));
      now += step;
      tree.step();
    }
    const std::string at = std::to_string(r.windup) + " s wind-up at " + std::to_string(r.t);
    if (r.after < 0) {
      // Once the telegraph has freed itself, s dangles, so this branch must go on to the next row
      // before the parameter checks below.
      EXPECT_TRUE(ground->children().empty()) << at;
      continue;
    }
    // This has to be an ASSERT: the checks after it read through s, which is valid only while the
    // node is still under ground.
    ASSERT_EQ(ground->children().size(), 1u) << at;
    EXPECT_NEAR(param(s, "uIn"), r.in, 2e-3) << at;
    EXPECT_NEAR(param(s, "uK"), r.k, 2e-3) << at;
    EXPECT_NEAR(param(s, "uAfter"), r.after, 2e-3) << at;
  }
}

TEST(BossFxTelegraph, KindNamesAndOddInput) {
  const struct {
    const char* name;
    // Names match by exact case, so "Mark" falls back to 0 just as the unknown "boom" does.
    int kind;
  } kinds[] = {{"slam", 0}, {"mark", 1}, {"leap", 2}, {"", 0}, {"Mark", 0}, {"boom", 0}};
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  auto* ground = tree.root()->make_child<engine::CanvasItem>("ground");
  for (const auto& k : kinds) {
    EXPECT_EQ(BossFx::kind_index(k.name), k.kind) << k.name;
    engine::Sprite* s = BossFx::telegraph(ground, {}, 30, 1.0, k.name);
    EXPECT_FLOAT_EQ(param(s, "uKind"), float(k.kind)) << k.name;
    const float seed = param(s, "uSeed");
    // The seed may differ from call to call, so only its range is checked.
    EXPECT_TRUE(seed >= 0 && seed <= 50) << seed;
  }
  // Without a parent there is nothing to hang the sprite on, and the call returns null instead of
  // an orphan.
  EXPECT_EQ(BossFx::telegraph(nullptr, {}, 30, 1.0, "slam"), nullptr);
  // A radius or wind-up that makes no sense still gives a marking that ends.
  BossFx::telegraph(ground, {}, std::nanf(""), std::nan(""), "slam");
  BossFx::telegraph(ground, {}, -5, -3, "leap");
  // 80 frames of 40 ms make 3.2 s. The telegraphs from the loop above need 1 s of wind-up and 1.3
  // s of cooling, 2.3 s in all, so they must be gone by then along with the two odd ones.
  for (int i = 0; i < 80; ++i) {
    clock.advance_ms(40);
    tree.step();
  }
  EXPECT_TRUE(ground->children().empty());
}

// Draws effects offscreen on a 128 pixel transparent square and judges them by the mean colour and
// alpha of rings around the centre. That leaves room for small differences between drivers, which
// a pixel by pixel comparison with a stored picture would not.
class BossFxRender : public engine::test::GlTest {
 protected:
  static constexpr int PX = 128;
  // The world time is pinned so that animated shaders give the same picture on each run.
  // ShaderGlobals is one shared instance, hence the reset in TearDown: other tests in the process
  // would inherit the values.
  void SetUp() override { engine::ShaderGlobals::instance().set("g_time", 1.5f); }
  void TearDown() override {
    engine::ShaderGlobals::instance().set("g_time", 0.0f);
    engine::ShaderGlobals::instance().set_time(0);
  }

  // Draws what `build` puts on a fresh tree; `shader` must have compiled.
  engine::Image draw(const std::function<void(engine::Node*)>& build, const std::shared_ptr<engine::Shader>& shader,
                     const std::string& name) {
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    build(tree.root());
    engine::CanvasRenderer cr;
    engine::Batcher batch;
    // The tree is built but not stepped, so a telegraph does not advance and the uK, uAfter and
    // uIn set by a test stay as they are.
    cr.build(tree.root(), {float(PX), float(PX)}, batch);
    engine::Image img = draw_to_target(batch, Color::transparent(), PX);
    EXPECT_EQ(shader->error(), "") << name;
    const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
    std::filesystem::create_directories(dir);
    // The pictures are saved for a person to look at; no check reads them back.
    img.save_png((dir / ("boss_" + name + ".png")).string());
    return img;
  }
  // One square centred on the picture.
  engine::Image draw(std::unique_ptr<engine::Sprite> s, const std::string& name) {
    s->set_position({PX / 2.0f, PX / 2.0f});
    // The shader has to be fetched before release(), which leaves s null.
    const auto shader = s->material()->shader();
    engine::Sprite* raw = s.release();
    // std::function needs a copyable callable, so the lambda cannot hold a unique_ptr. It carries
    // the raw pointer and wraps it again when run, which makes the tree the owner; build must
    // therefore run exactly once.
    return draw([raw](engine::Node* root) { root->add_child(std::unique_ptr<engine::Sprite>(raw)); }, shader, name);
  }

  // The alpha-weighted mean colour and the mean alpha between two distances from the centre.
  struct Mean {
    float r = 0, g = 0, b = 0, a = 0;
  };
  // Colour is weighted by alpha, while alpha is averaged over every pixel in the ring. One opaque
  // red pixel beside one clear pixel gives r = 1 and a = 0.5. A ring that holds no pixels gives
  // zeros.
  static Mean mean(const engine::Image& img, float from, float to) {
    Mean m;
    double wr = 0, wg = 0, wb = 0, wa = 0, n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        // Distances run from pixel centres. The corner pixel lies about 89.8 away, so passing PX
        // (128) as the outer limit takes in the whole picture.
        const double d = std::hypot(x + 0.5 - PX / 2.0, y + 0.5 - PX / 2.0);
        if (d < from || d >= to) continue;
        const Color c = img.get_pixel(x, y);
        wr += c.r * c.a, wg += c.g * c.a, wb += c.b * c.a, wa += c.a, n += 1;
      }
    if (wa > 0) m.r = float(wr / wa), m.g = float(wg / wa), m.b = float(wb / wa);
    if (n > 0) m.a = float(wa / n);
    return m;
  }

  static std::unique_ptr<engine::Sprite> ward(Vec3 mid, float enraged) {
    auto s = BossFx::ward(WARD_R);
    s->material()->set_param("uMid", mid);
    s->material()->set_param("uEnr", enraged);
    return s;
  }
  // With the centre at 64, a radius of 52 leaves 12 pixels to the edge, enough for the glow ring
  // measured up to WARD_R + 10.
  static constexpr float WARD_R = 52;
  static constexpr float TELE_R = 36;
};

TEST_F(BossFxRender, TheWardBurnsInItsBossColour) {
  const Vec3 cold{0.3f, 0.5f, 0.9f};
  const struct {
    const char* name;
    Vec3 mid;
    float enraged;
    // Rage overrides the boss's colour: the cold ward is expected to glow red once enraged, so its
    // last row is not blue.
    bool blue;
  } wards[] = {
      {"ward_fire", BossFx::FIRE_COL, 0, false},
      {"ward_blue", cold, 0, true},
      {"ward_fire_enraged", BossFx::FIRE_COL, 1, false},
      {"ward_blue_enraged", cold, 1, false},
  };
  // Filled by the calm fire row and read by the enraged one, so the calm row must stay first in
  // the table.
  float calm_alpha = 0;
  for (const auto& w : wards) {
    const engine::Image img = draw(ward(w.mid, w.enraged), w.name);
    // Nothing in the middle; the fire line opaque; glow and flames outside in the ring's colour.
    EXPECT_LT(mean(img, 0, 0.5f * WARD_R).a, 0.02f) << w.name;
    EXPECT_GT(mean(img, WARD_R - 0.6f, WARD_R + 0.6f).a, 0.85f) << w.name;
    const Mean glow = mean(img, WARD_R + 2, WARD_R + 10);
    EXPECT_GT(glow.a, 0.2f) << w.name;
    if (w.blue)
      EXPECT_GT(glow.b, glow.r + 0.1f) << w.name;
    else
      EXPECT_GT(glow.r, glow.b + 0.3f) << w.name;
    // The rune band shows dark with lit glyphs.
    const Mean band = mean(img, 0.87f * WARD_R, 0.94f * WARD_R);
    EXPECT_GT(band.a, 0.3f) << w.name;
    if (w.enraged == 0 && !w.blue) calm_alpha = glow.a;
    if (w.enraged == 1 && !w.blue) EXPECT_GT(glow.a, calm_alpha) << "rage burns brighter";
  }
  // Its opacity fades the whole ring.
  auto faint = ward(BossFx::FIRE_COL, 0);
  faint->material()->set_param("uA", 0.0f);
  EXPECT_LT(mean(draw(std::move(faint), "ward_gone"), 0, PX).a, 0.002f);
}

TEST_F(BossFxRender, EachTelegraphWindsUpAndCools) {
  struct Look {
    const char* name;
    const char* kind;
    float k, after, in;
  };
  const Look looks[] = {
      {"slam_winding", "slam", 0.6f, 0, 1},  {"slam_cooling", "slam", 1, 0.3f, 1},
      {"mark_winding", "mark", 0.6f, 0, 1},  {"mark_cooling", "mark", 1, 0.3f, 1},
      {"leap_winding", "leap", 0.6f, 0, 1},  {"leap_cooling", "leap", 1, 0.3f, 1},
      {"slam_fading_in", "slam", 0.1f, 0, 0}, {"slam_cold", "slam", 1, 1, 1},
  };
  for (const Look& l : looks) {
    const engine::Image img = draw(
        [&](engine::Node* root) {
          engine::Sprite* s = BossFx::telegraph(root, {PX / 2.0f, PX / 2.0f}, TELE_R, 1.0, l.kind);
          s->material()->set_param("uK", l.k);
          s->material()->set_param("uAfter", l.after);
          s->material()->set_param("uIn", l.in);
          // A fixed seed keeps the picture independent of the one telegraph() picks. All of these
          // parameters are set after the call, as it fills in its own.
          s->material()->set_param("uSeed", 17.0f);
        },
        BossFx::telegraph_shader(), std::string("tele_") + l.name);
    const Mean all = mean(img, 0, PX);
    // The quad's corners lie 1.41 times as far out as its sides, so starting at 1.36 catches the
    // corners. Any alpha there would show the square's outline on the ground.
    const Mean corner = mean(img, BossFx::TELE_PAD * TELE_R * 1.36f, PX);
    EXPECT_LT(corner.a, 0.01f) << l.name;
    // Not yet faded in, or fully cooled: the picture must be empty, and the rim and core checks
    // below would have nothing to measure.
    if (l.in == 0 || l.after == 1) {
      EXPECT_LT(all.a, 0.002f) << l.name;
      continue;
    }
    const Mean core = mean(img, 0, 0.12f * TELE_R);
    const Mean rim = mean(img, TELE_R - 3, TELE_R + 3);
    if (l.after == 0) {
      // The rim burns, pink for the mark and fire for the others.
      EXPECT_GT(rim.a, 0.4f) << l.name;
      // The conversion to std::string matters, since == on two char pointers would compare
      // addresses.
      if (std::string(l.kind) == "mark")
        EXPECT_GT(rim.b, rim.g + 0.1f) << l.name;
      else
        EXPECT_GT(rim.g, rim.b) << l.name;
    } else {
      // Cooling: the rim is gone, the centre still glows or smoulders.
      EXPECT_LT(rim.a, core.a) << l.name;
      EXPECT_GT(core.a, 0.3f) << l.name;
    }
    if (std::string(l.kind) == "leap" && l.after == 0) {
      // The shadow: dark and covering.
      EXPECT_GT(core.a, 0.3f) << l.name;
      EXPECT_LT(core.r + core.g + core.b, 1.0f) << l.name;
    }
    if (std::string(l.kind) == "slam" && l.after == 0) EXPECT_GT(core.r, 0.8f) << l.name;
  }
}

TEST_F(BossFxRender, TheCardRingRunsOnTheEngineClock) {
  // Both clocks are set when the card is made, not when it is drawn, so each card has to be drawn
  // before the next one is made.
  auto card = [](double engine_time, float world_time) {
    auto& g = engine::ShaderGlobals::instance();
    g.set_time(engine_time);
    g.set("g_time", world_time);
    auto s = std::make_unique<engine::Sprite>();
    s->set_texture(BossFx::square());
    s->set_scale({120.0f / 4, 120.0f / 4});
    auto m = engine::Material::create(BossFx::ward_ui_shader());
    // Radius times padding must equal half the 120 unit square, so the radius is 60 divided by the
    // padding.
    m->set_param("uR", 60 / BossFx::WARD_PAD);
    m->set_param("uPad", BossFx::WARD_PAD);
    m->set_param("uA", 1.0f);
    m->set_param("uEnr", 0.0f);
    m->set_param("uMid", Vec3{0.3f, 0.8f, 0.9f});
    s->set_material(std::move(m));
    return s;
  };
  // Colours count times their alpha, so whatever colour a fully clear pixel holds adds nothing to
  // the difference.
  auto diff = [](const engine::Image& a, const engine::Image& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
        sum += std::abs(p.r * p.a - q.r * q.a) + std::abs(p.g * p.a - q.g * q.a) + std::abs(p.a - q.a);
      }
    return sum;
  };
  const engine::Image a = draw(card(1.0, 2.0f), "card_a");
  const engine::Image b = draw(card(2.5, 2.0f), "card_b");
  const engine::Image c = draw(card(1.0, 9.0f), "card_c");
  EXPECT_GT(diff(a, b), 20.0) << "the ring moves with the engine's time";
  // An exact zero is fair here: with the engine time and all parameters equal, any difference
  // would mean that g_time reached the shader.
  EXPECT_EQ(diff(a, c), 0.0) << "the world's time does not move it";
  // The world's ward is the other way round.
  auto world = [&](double engine_time, float world_time) {
    engine::ShaderGlobals::instance().set_time(engine_time);
    engine::ShaderGlobals::instance().set("g_time", world_time);
    return draw(ward(BossFx::FIRE_COL, 0), "ward_clock");
  };
  // The three pictures are made from left to right, each setting both clocks first. They share one
  // file name, so the last one is what stays on disk.
  const engine::Image w1 = world(1.0, 2.0f), w2 = world(2.5, 2.0f), w3 = world(1.0, 3.0f);
  EXPECT_EQ(diff(w1, w2), 0.0);
  EXPECT_GT(diff(w1, w3), 20.0);
}

}  // namespace
}  // namespace nadrel
