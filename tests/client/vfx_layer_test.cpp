// The effect layer on its own: its generated textures, particles, sprites, easings, the clamped
// clock, the primitives' records and the caps on every list.
#include "client/world/fx/vfx.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace nadrel {
namespace {

using engine::Color;
using engine::Json;
using engine::Vec2;

// Builds a bare effect layer in a scene tree on a hand-driven clock, with null for both setup
// arguments, so no world or map takes part. Tests either call update() with seconds directly or
// use run(), which moves the clock and steps the tree as a game loop would.
class VfxLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    tree = std::make_unique<engine::SceneTree>(clock);
    vfx = tree->root()->make_child<Vfx>();
    vfx->setup(nullptr, nullptr);
    // A fixed seed makes the random spreads, angles and speeds repeat from run to run.
    vfx->rng.set_seed(11);
  }
  // Runs the tree for `s` seconds in frames of `dt`.
  void run(double s, double dt = 1.0 / 60.0) {
    // The 1e-9 absorbs rounding in the summed dt, which could otherwise add a frame when t lands a
    // hair below s.
    for (double t = 0; t < s - 1e-9; t += dt) {
      // The clock counts whole milliseconds, so a frame of 1/60 s advances it by 17 ms: run(0.2)
      // makes 12 frames and moves the clock 204 ms. A dt under half a millisecond would not move
      // it at all.
      clock.advance_ms(std::int64_t(std::lround(dt * 1000.0)));
      tree->step();
    }
  }
  // Compares red, green and blue only; alpha is ignored. The tolerance is finer than one 8-bit
  // step (1/255, about 0.004).
  static bool same(Color a, Color b) {
    return std::fabs(a.r - b.r) < 1e-3f && std::fabs(a.g - b.g) < 1e-3f && std::fabs(a.b - b.b) < 1e-3f;
  }
  // Declared before the tree built on it, so it is destroyed after the tree; keep this order.
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  Vfx* vfx = nullptr;
};

TEST(VfxTextures, AlphaAtChosenPoints) {
  // One expected reading: the size the whole image must have, the pixel to look at and its alpha.
  struct Probe {
    VfxTex tex;
    int w, h, x, y;
    float alpha;
  };
  // Expected values worked out from each shape's stops at the pixel's centre.
  const Probe probes[] = {
      {VfxTex::soft, 64, 64, 31, 31, 0.975f},    // centre: just inside the first stop
      {VfxTex::soft, 64, 64, 39, 32, 0.725f},    // d = 7.5 / 32, between the 0.22 and 0.55 stops
      {VfxTex::soft, 64, 64, 0, 0, 0.0f},        // the corner lies outside the radius
      {VfxTex::spark, 16, 16, 8, 8, 0.987f},
      {VfxTex::ring, 128, 128, 119, 64, 1.0f},   // on the core line (d 55.5)
      {VfxTex::ring, 128, 128, 112, 64, 0.6f},   // on the inner line (d 48.5)
      {VfxTex::ring, 128, 128, 64, 64, 0.0f},
      {VfxTex::star, 32, 32, 15, 8, 1.0f},       // inside the upper point of the star
      {VfxTex::star, 32, 32, 4, 4, 0.0f},
      {VfxTex::shard, 12, 32, 6, 16, 0.95f},
      {VfxTex::shard, 12, 32, 0, 0, 0.0f},
      {VfxTex::streak, 64, 12, 63, 5, 0.9935f},  // the bright head
      {VfxTex::streak, 64, 12, 63, 2, 0.347f},   // the outer rows, only past x 8
      {VfxTex::streak, 64, 12, 4, 2, 0.0f},
      {VfxTex::streak, 64, 12, 4, 5, 0.0656f},
      {VfxTex::knife, 22, 8, 15, 4, 1.0f},       // the blade
      {VfxTex::knife, 22, 8, 3, 3, 0.55f},       // the grip
      {VfxTex::knife, 22, 8, 7, 0, 0.55f},       // the guard
      {VfxTex::knife, 22, 8, 3, 0, 0.0f},
      {VfxTex::pillar, 48, 192, 24, 180, 0.705f},
      {VfxTex::tpbeam, 64, 256, 32, 200, 0.975f},
      {VfxTex::tpbeam, 64, 256, 0, 200, 0.009f},
      {VfxTex::tpdot, 32, 32, 16, 16, 0.941f},
      {VfxTex::tpring, 128, 128, 114, 64, 0.996f},  // both bars of a cross over the annulus
      {VfxTex::tpring, 128, 128, 64, 64, 0.0f},
      {VfxTex::rune, 128, 128, 123, 64, 0.95f},      // the outer circle
      {VfxTex::rune, 128, 128, 64, 64, 0.0f},
      {VfxTex::gearflame, 16, 24, 8, 15, 0.946f},
      {VfxTex::gearflame, 16, 24, 8, 23, 0.333f},    // cut off by the bottom edge
      {VfxTex::gearflame, 16, 24, 8, 0, 0.0f},
  };
  for (const Probe& p : probes) {
    const engine::Image img = Vfx::make_image(p.tex);
    SCOPED_TRACE(std::string(Vfx::tex_name(p.tex)) + " at " + std::to_string(p.x) + "," + std::to_string(p.y));
    // The size is asserted before any pixel is read, so a wrongly sized image ends the test here
    // instead of being probed at coordinates it may not have.
    ASSERT_EQ(img.width(), p.w);
    ASSERT_EQ(img.height(), p.h);
    // A pixel is judged at its centre, half a unit in: x 119 of the 128 px ring lies 119.5 - 64 =
    // 55.5 from the middle.
    const Color c = img.get_pixel(p.x, p.y);
    EXPECT_NEAR(c.a, p.alpha, 0.006f);
    // Colour is checked only where something shows; a fully transparent pixel may hold any colour.
    if (c.a > 0) EXPECT_TRUE(c.r == 1.0f && c.g == 1.0f && c.b == 1.0f) << "every texture is white";
  }
  // The smoke's blobs add to its base gradient somewhere, and it stays within its radius.
  const engine::Image smoke = Vfx::make_image(VfxTex::smoke);
  EXPECT_EQ(smoke.get_pixel(0, 0).a, 0.0f);
  // Only a floor, because blobs may raise the alpha here above the base gradient.
  EXPECT_GE(smoke.get_pixel(32, 32).a, 0.69f);
}

TEST_F(VfxLayer, TexturesAreMadeOnceAndSharedByLaterLayers) {
  ASSERT_EQ(Vfx::tex().size(), 14u);
  const auto flame = Vfx::tex().at("gearflame");
  ASSERT_TRUE(flame);
  EXPECT_EQ(flame->filter(), engine::TextureFilter::linear);
  auto* second = tree->root()->make_child<Vfx>();
  second->setup(nullptr, nullptr);
  // Compares the handles themselves, not the pixels: the second setup() must keep the existing
  // table entry rather than make an equal texture again.
  EXPECT_EQ(Vfx::tex().at("gearflame"), flame);
  EXPECT_EQ(Vfx::inst(), second);
  second->queue_free();
  // The step carries out the queued free. The fixture's first layer is still alive at this point,
  // yet inst() does not fall back to it: the newest layer took the place over, and its end leaves
  // the place empty.
  tree->step();
  EXPECT_EQ(Vfx::inst(), nullptr) << "a freed layer counts as absent";
}

TEST_F(VfxLayer, BurstCountsCapAndTints) {
  // Counts below one are raised to one, so 0 and then -4 leave two particles. An unknown kind adds
  // none, and ten more make twelve.
  vfx->burst("fire", "spark", 0, 0, 0);
  EXPECT_EQ(vfx->particles().size(), 1u);
  vfx->burst("fire", "spark", -4, 0, 0);
  EXPECT_EQ(vfx->particles().size(), 2u);
  vfx->burst("fire", "nonsense", 9, 0, 0);
  EXPECT_EQ(vfx->particles().size(), 2u) << "only the ten kinds exist";
  vfx->burst("fire", "spark", 10, 5, 6);
  EXPECT_EQ(vfx->particles().size(), 12u);

  struct Tint {
    const char* el;
    const char* kind;
    const char* hex;
  };
  for (const Tint& t : {Tint{"fire", "debris", "#8a1c06"}, Tint{"fire", "smoke", "#3c3a44"},
                        Tint{"earth", "debris", "#5a4632"}, Tint{"earth", "smoke", "#5a4632"},
                        Tint{"void", "smoke", "#0a0014"}}) {
    // A count of one makes back() the particle under test. These pairs use a single flat tint and
    // normal blending in place of the additive colour ramp.
    vfx->burst(t.el, t.kind, 1, 0, 0);
    const VfxParticle& q = vfx->particles().back();
    EXPECT_FALSE(q.ramped) << t.el << " " << t.kind;
    EXPECT_FALSE(q.add);
    EXPECT_TRUE(same(q.tint, Color::hex(t.hex))) << t.el << " " << t.kind;
  }
  vfx->burst("no-such-element", "spark", 1, 0, 0);
  const VfxParticle& q = vfx->particles().back();
  EXPECT_TRUE(q.ramped && q.add);
  EXPECT_TRUE(same(q.ramp[2], Color::hex("#bb70ff"))) << "an unknown element draws in arcane";

  // Debris flies upward within its angles and falls; rising stars climb.
  vfx->burst("earth", "debris", 40, 0, 0);
  vfx->burst("gold", "rise", 40, 0, 0);
  for (const auto& p : vfx->particles()) {
    if (p.tex == VfxTex::star) EXPECT_LE(p.vel.y, -30.0f);
    // Normal blending with a gravity of 650 picks the debris out of the mixed list, including
    // pieces left from the tint checks above. Y grows downward, so a negative speed is upward.
    if (!p.add && p.grav == 650.0f) EXPECT_LT(p.vel.y, 0.0f);
  }

  // The cap is on all particles together: a burst that meets it is cut short.
  while (vfx->particles().size() < Vfx::MAX_PARTICLES - 3) vfx->burst("ice", "glow", 1, 0, 0);
  vfx->burst("ice", "glow", 10, 0, 0);
  EXPECT_EQ(vfx->particles().size(), Vfx::MAX_PARTICLES);
  vfx->burst("ice", "glow", 1, 0, 0);
  EXPECT_EQ(vfx->particles().size(), Vfx::MAX_PARTICLES);
  // Six separate steps, because a single frame counts for a quarter second at most; one call with
  // 1.5 would not be a sure way to age everything by that much.
  vfx->update(0.25);
  vfx->update(0.25);
  vfx->update(0.25);
  vfx->update(0.25);
  vfx->update(0.25);
  vfx->update(0.25);  // every kind used above is dead after 1.5 s
  EXPECT_TRUE(vfx->particles().empty());
  // Expired particles give their places back, so a burst after the cap was met is whole again.
  vfx->burst("ice", "glow", 3, 0, 0);
  EXPECT_EQ(vfx->particles().size(), 3u);
}

TEST_F(VfxLayer, SpriteDefaultsAndEndScales) {
  auto a = vfx->spr("soft", 1, 2);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->add);
  EXPECT_FALSE(a->ground);
  EXPECT_FLOAT_EQ(a->a0, 1.0f);
  EXPECT_FLOAT_EQ(a->a1, 0.0f);
  EXPECT_FLOAT_EQ(a->dur, 0.4f);
  EXPECT_EQ(a->ease, "cubic_out");
  EXPECT_EQ(a->origin, (Vec2{0.5f, 0.5f}));
  EXPECT_TRUE(same(a->tint, Color::white()));

  struct Case {
    SprOpts o;
    Vec2 s0, s1;
  };
  // Builds a filled-in SprOpts inside an expression, which lets the table below be const and name
  // just the fields each case sets.
  auto opts = [](auto f) {
    SprOpts o;
    f(o);
    return o;
  };
  // Scales resolve per axis. A start without sx or sy comes from s0, which is 1 if unset; an end
  // without sx1 or sy1 comes from s1, and without that stays at the start. So s0 = 2 with sy1 = 3
  // goes from (2, 2) to (2, 3).
  const Case cases[] = {
      {opts([](SprOpts& o) { o.s0 = 2; }), {2, 2}, {2, 2}},
      {opts([](SprOpts& o) { o.s0 = 2, o.s1 = 0.5; }), {2, 2}, {0.5f, 0.5f}},
      {opts([](SprOpts& o) { o.s0 = 2, o.sy1 = 3; }), {2, 2}, {2, 3}},
      {opts([](SprOpts& o) { o.sx = 0.3, o.sy = 0.2, o.s1 = 1; }), {0.3f, 0.2f}, {1, 1}},
      {opts([](SprOpts& o) { o.sx = 0.3, o.sx1 = 0.9; }), {0.3f, 1}, {0.9f, 1}},
  };
  for (const Case& c : cases) {
    auto s = vfx->spr(VfxTex::ring, 0, 0, c.o);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->s0, c.s0);
    EXPECT_EQ(s->s1, c.s1);
  }
  EXPECT_FALSE(vfx->spr("no-such-texture", 0, 0));
  // A sprite lives its delay plus its duration.
  SprOpts late;
  // Options are in milliseconds while update() and the stored dur are in seconds. 100 + 200 ms is
  // 0.3 s: the sprite is still listed at 0.25 s and gone at 0.31 s.
  late.delay = 100, late.dur = 200;
  auto l = vfx->spr(VfxTex::soft, 0, 0, late);
  vfx->update(0.25);
  // Looks for this one handle, since sprites from the cases above share the list.
  EXPECT_EQ(std::count(vfx->sprites().begin(), vfx->sprites().end(), l), 1);
  vfx->update(0.06);
  EXPECT_EQ(std::count(vfx->sprites().begin(), vfx->sprites().end(), l), 0);
}

TEST(VfxMath, EasingsAndRampEnds) {
  struct E {
    const char* name;
    double k, v;
  };
  // An unknown name eases as cubic_out: 1 - 0.5³ = 0.875. For back_out at 0.7 the offset from the
  // end is -0.3, with cube -0.027 and square 0.09, which gives about 1.080, past the target.
  for (const E& e : {E{"quad_out", 0.5, 0.75}, E{"quad_in", 0.5, 0.25}, E{"cubic_out", 0.5, 0.875},
                     E{"anything", 0.5, 0.875}, E{"back_out", 0.0, 0.0}, E{"back_out", 1.0, 1.0},
                     E{"back_out", 0.7, 1.0 + 2.70158 * -0.027 + 1.70158 * 0.09}, E{"quad_in", 1.0, 1.0},
                     E{"cubic_out", 0.0, 0.0}}) {
    EXPECT_NEAR(Vfx::ease(e.name, e.k), e.v, 1e-9) << e.name << " at " << e.k;
  }
  EXPECT_GT(Vfx::ease("back_out", 0.7), 1.0) << "back-out overshoots";
  const auto& fire = Vfx::pal("fire").c;
  auto eq = [](Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 1e-4f; };
  EXPECT_TRUE(eq(Vfx::ramp_at(fire, 0.0f), fire[0])) << "at birth the first colour";
  EXPECT_TRUE(eq(Vfx::ramp_at(fire, 1.0f), fire[3])) << "at the end the last";
  // Four colours make three spans, and 0.5 falls in the middle of the second one, so it is an even
  // mix of colours 1 and 2.
  EXPECT_TRUE(eq(Vfx::ramp_at(fire, 0.5f), fire[1].lerp(fire[2], 0.5f)));
}

TEST_F(VfxLayer, AStallAdvancesAQuarterSecondAndABackwardClockFreezesNothing) {
  // The first tick has no earlier time to measure from, so it must come before the effects whose
  // ages are checked.
  vfx->tick(10.0);  // starts the clock
  vfx->burst("ice", "ember", 1, 0, 0);
  vfx->light(0, 0, 10, 5.0);
  vfx->tick(12.0);  // a two-second stall
  ASSERT_EQ(vfx->particles().size(), 1u);
  EXPECT_FLOAT_EQ(vfx->particles()[0].age, 0.25f);
  EXPECT_FLOAT_EQ(vfx->lights[0].t, 0.25f);
  // Ages stay put, but 11.0 becomes the new reference, so the next tick counts 11.1 - 11.0 = 0.1 s
  // and the age reaches 0.35. Were 12.0 kept, effects would stand still until the clock passed it
  // again.
  vfx->tick(11.0);  // the clock steps back: nothing moves backwards
  EXPECT_FLOAT_EQ(vfx->particles()[0].age, 0.25f);
  vfx->tick(11.1);
  EXPECT_NEAR(vfx->particles()[0].age, 0.35f, 1e-5f) << "and effects go on from there";
  // A step that is not a number must count as no time; added to an age it would make that age NaN
  // for good.
  vfx->update(std::nan(""));
  EXPECT_NEAR(vfx->particles()[0].age, 0.35f, 1e-5f);
}

TEST_F(VfxLayer, FlashShockRunePillarMakeTheirSprites) {
  vfx->flash("fire", 10, 20, 40, 260);
  ASSERT_EQ(vfx->sprites().size(), 2u);
  EXPECT_FLOAT_EQ(vfx->sprites()[0]->s0.x, 1.0f);
  EXPECT_FLOAT_EQ(vfx->sprites()[0]->s1.x, 40.0f / 22.0f);
  EXPECT_TRUE(same(vfx->sprites()[0]->tint, Vfx::pal("fire").glow));
  // The second sprite is shorter than the first: 0.7 of 260 ms is 182 ms. The light outlasts both,
  // at 260 + 250 ms, and reaches 2.2 times the radius, 88 for 40.
  EXPECT_FLOAT_EQ(vfx->sprites()[1]->dur, 0.182f);
  ASSERT_EQ(vfx->lights.size(), 1u);
  EXPECT_FLOAT_EQ(vfx->lights[0].r, 88.0f);
  EXPECT_FLOAT_EQ(vfx->lights[0].dur, 0.51f);

  vfx->shock("ice", 0, 0, 112);
  const auto shock = vfx->sprites().back();
  EXPECT_EQ(shock->tex, VfxTex::ring);
  // The ring texture's core line lies about 56 px from its middle, so scale 2 brings the visible
  // line to the requested 112.
  EXPECT_FLOAT_EQ(shock->s1.x * 128.0f, 256.0f) << "ends at twice the texture's size";
  EXPECT_FALSE(shock->ground);
  vfx->shock("ice", 0, 0, 112, 420, true);
  EXPECT_TRUE(vfx->sprites().back()->ground);

  vfx->rune("holy", 0, 0, 64, 700, 2.4);
  const auto rune = vfx->sprites().back();
  EXPECT_TRUE(rune->ground);
  EXPECT_FLOAT_EQ(rune->s0.x, 0.4f);
  // The rune texture is 128 px wide, so a radius of 64 is its natural size, scale 1; it grows
  // there from 0.4.
  EXPECT_FLOAT_EQ(rune->s1.x, 1.0f);
  EXPECT_FLOAT_EQ(rune->spin, 2.4f);
  EXPECT_EQ(rune->ease, "quad_out");

  vfx->pillar("holy", 5, 50, 2);
  const auto& all = vfx->sprites();
  const auto p1 = all[all.size() - 2], p2 = all.back();
  // The origin at the bottom middle makes the pillar stand on its point and grow upward. At scale
  // 2 its light sits 60 px above that point, 50 - 60 = -10.
  EXPECT_EQ(p1->origin, (Vec2{0.5f, 1.0f}));
  EXPECT_EQ(p1->s1, (Vec2{2.2f, 2.8f}));
  EXPECT_EQ(p2->s1, (Vec2{0.7f, 3.0f}));
  EXPECT_FLOAT_EQ(vfx->lights.back().y, -10.0f);
  EXPECT_FLOAT_EQ(vfx->lights.back().r, 440.0f);
}

TEST_F(VfxLayer, GroundSpritesDrawOnlyOnTheirGroundDrawer) {
  SprOpts g;
  g.ground = true;
  vfx->spr(VfxTex::soft, 0, 0, g);
  // A zero step rebuilds the draw lists without ageing anything.
  vfx->update(0);
  EXPECT_TRUE(vfx->drawer(0)->draw_list().empty());
  EXPECT_TRUE(vfx->drawer(1)->draw_list().empty());
  EXPECT_TRUE(vfx->drawer(2)->draw_list().empty());
  EXPECT_FALSE(vfx->drawer(3)->draw_list().empty()) << "additive ground";
  // The ground flag stays set, so this second sprite belongs to drawer 2. Drawers 0 and 1 hold the
  // additive and normal effects above ground and must stay empty throughout.
  g.normal = true;
  vfx->spr(VfxTex::soft, 0, 0, g);
  vfx->update(0);
  EXPECT_FALSE(vfx->drawer(2)->draw_list().empty());
  EXPECT_TRUE(vfx->drawer(0)->draw_list().empty());
  EXPECT_TRUE(vfx->drawer(1)->draw_list().empty());
  EXPECT_EQ(vfx->drawer(0)->z_index(), Vfx::Z_FX);
  EXPECT_EQ(vfx->drawer(1)->z_index(), Vfx::Z_FX_NORMAL);
  EXPECT_EQ(vfx->drawer(0)->z_mode(), engine::ZMode::absolute);
  EXPECT_EQ(vfx->drawer(2)->z_index(), Vfx::Z_GROUND);
  EXPECT_EQ(vfx->drawer(0)->material()->blend_mode(), engine::BlendMode::add);
  EXPECT_EQ(vfx->drawer(2)->material()->blend_mode(), engine::BlendMode::mix);
}

TEST_F(VfxLayer, CracksJaggedPathsAndBolts) {
  vfx->crack(100, 100, 40);
  ASSERT_EQ(vfx->cracks().size(), 1u);
  const auto& lines = vfx->cracks()[0].lines;
  ASSERT_EQ(lines.size(), 7u);
  for (const auto& l : lines) {
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l.front(), (Vec2{100, 100}));
    const size_t steps = l.size() - 1;
    // The line grows in 12 px steps until it covers its length, 0.6 to 1.1 times the radius.
    EXPECT_GE(12.0 * double(steps), 0.6 * 40);
    EXPECT_LT(12.0 * double(steps - 1), 1.1 * 40);
    for (size_t i = 1; i < l.size(); ++i) EXPECT_NEAR((l[i] - l[i - 1]).length(), 12.0f, 1e-3f);
  }
  // An absurd radius is clamped before it sizes the lines.
  vfx->crack(0, 0, 1e12);
  // The + 2 covers the starting point and the last, rounded-up step. Unclamped, this radius would
  // ask for tens of billions of points per line.
  for (const auto& l : vfx->cracks().back().lines) EXPECT_LE(l.size(), size_t(1.1 * Vfx::MAX_RADIUS / 12) + 2);
  for (int i = 0; i < 6; ++i) vfx->update(0.2);
  // Brings the total to 1.39 s, just short of the end; the next step passes it. Each step stays
  // under the quarter-second limit so that it counts in full.
  vfx->update(0.19);
  EXPECT_FALSE(vfx->cracks().empty());
  vfx->update(0.02);
  EXPECT_TRUE(vfx->cracks().empty()) << "cracks last 1.4 s";

  const auto path = vfx->jagged({0, 0}, {100, 0}, 10, 20);
  ASSERT_EQ(path.size(), 11u);
  EXPECT_EQ(path.front(), (Vec2{0, 0}));
  EXPECT_EQ(path.back(), (Vec2{100, 0}));
  for (size_t i = 1; i < 10; ++i) {
    EXPECT_NEAR(path[i].x, float(i) * 10.0f, 1e-3f);
    // The sideways sway is bounded by a sine arch: up to 20 px at the middle point, about 6.2 px
    // at the first one and none at the ends, which are hit exactly.
    EXPECT_LE(std::fabs(path[i].y), 20.0f * std::sin(3.14159265f * float(i) / 10.0f) + 1e-3f);
  }
  const auto tiny = vfx->jagged({5, 5}, {5.5f, 5}, 4, 10);
  for (const auto& p : tiny) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

  vfx->bolt("storm", 0, -300, 0, 0);
  ASSERT_EQ(vfx->bolts().size(), 1u);
  EXPECT_FLOAT_EQ(vfx->lights.back().r, 260.0f);
  int shapes = 0;
  // Steps much finer than the 0.04 s shape change show that shapes follow time, not frames. The
  // limit of 60 frames, about 0.42 s, ends the loop even if the bolt never expires.
  for (int i = 0; i < 60 && !vfx->bolts().empty(); ++i) {
    vfx->update(1.0 / 144.0);
    if (!vfx->bolts().empty()) {
      shapes = vfx->bolts()[0].shapes;
      EXPECT_EQ(vfx->bolts()[0].pts.size(), 13u);
      EXPECT_EQ(vfx->bolts()[0].branches.size(), 2u);
    }
  }
  EXPECT_TRUE(vfx->bolts().empty()) << "a bolt lasts 0.26 s";
  // A new shape every 0.04 s: about seven while it shows.
  EXPECT_GE(shapes, 6);
  EXPECT_LE(shapes, 7);
}

TEST_F(VfxLayer, MoverQuarterPathAndOneDoneCall) {
  // The sprite lasts 1000 ms, well beyond the 400 ms move, so its own expiry cannot interfere with
  // the checks.
  auto s = vfx->spr(VfxTex::spark, 0, 0, [] {
    SprOpts o;
    o.dur = 1000;
    return o;
  }());
  int done = 0;
  std::vector<Vec2> steps;
  // Progress is squared: at 200 of 400 ms it is 0.5² = 0.25, or 25 of 100 px. The step callback
  // runs once per update, including the arriving one, and stops after that, hence three calls for
  // four updates.
  vfx->move({s}, 0, 0, 100, 0, 400, [&](float x, float y) { steps.push_back({x, y}); }, [&] { ++done; });
  vfx->update(0.2);
  EXPECT_NEAR(s->pos.x, 25.0f, 1e-3f) << "a quarter of the path at half time";
  EXPECT_EQ(done, 0);
  vfx->update(0.1);
  vfx->update(0.1);
  EXPECT_EQ(done, 1) << "in the frame it arrives";
  EXPECT_EQ(s->pos, (Vec2{100, 0}));
  vfx->update(0.1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(steps.size(), 3u);
  EXPECT_TRUE(vfx->movers().empty());
  EXPECT_FALSE(s->removed) << "the mover leaves its sprites to the effect";
}

TEST_F(VfxLayer, SlashFacingsAndRingRadii) {
  auto drawn = [&](const std::string& facing) {
    vfx->slash(0, 0, facing, "#ffffff");
    vfx->update(0);
    std::vector<engine::Vertex> v = vfx->drawer(1)->draw_list().vertices();
    // Ages the slash out of the list, so the next facing's vertices are not mixed with this one's.
    vfx->update(0.2);
    return v;
  };
  const auto east = drawn("east");
  const auto up = drawn("up");
  const auto south = drawn("south");
  // Equal sizes are asserted first, as the loop indexes both lists by the same i.
  ASSERT_EQ(east.size(), up.size());
  for (size_t i = 0; i < east.size(); ++i) EXPECT_FLOAT_EQ(east[i].x, up[i].x) << "an unknown facing draws east";
  // The south slash reaches below the point, the east one to its right.
  float max_y = -1e9f, max_x = -1e9f;
  for (const auto& v : south) max_y = std::max(max_y, v.y);
  for (const auto& v : east) max_x = std::max(max_x, v.x);
  EXPECT_GT(max_y, 28.0f);
  EXPECT_GT(max_x, 28.0f);

  vfx->ring(0, 0, "#e0673a", 26, 0.7);
  vfx->update(0);
  const float start = vfx->drawer(1)->draw_list().bounds().size.x * 0.5f;
  EXPECT_NEAR(start, 10.4f + 1.5f, 1.2f) << "a ring starts at 0.4 of its radius (plus half its line)";
  vfx->update(0.2);
  // The two steps make 0.449 s, just inside the ring's life, where it has all but reached its full
  // 26 px; the 0.01 s further down ends it.
  vfx->update(0.249);
  const float end = vfx->drawer(1)->draw_list().bounds().size.x * 0.5f;
  EXPECT_NEAR(end, 26.0f + 1.5f, 1.2f);
  vfx->update(0.01);
  EXPECT_TRUE(vfx->rings().empty());
}

TEST_F(VfxLayer, LaterRunsOnlyWhileTheLayerLives) {
  int ran = 0;
  vfx->later(100, [&] { ++ran; });
  run(0.2);
  EXPECT_EQ(ran, 1);
  vfx->later(100, [&] { ++ran; });
  vfx->queue_free();  // the map changed
  tree->step();
  // A successor is in place while the old delay runs out, so the test also fails if the callback
  // were tied to whichever layer is current instead of the one that scheduled it.
  auto* next = tree->root()->make_child<Vfx>();
  next->setup(nullptr, nullptr);
  run(0.3);
  EXPECT_EQ(ran, 1) << "a part scheduled before the change never runs on the new map";
}

TEST_F(VfxLayer, EveryRecordListIsCapped) {
  // No update runs between the calls, so nothing expires and only the cap can hold the size down.
  // Once full, spr() returns an empty handle, which callers have to expect.
  for (int i = 0; i < 3000; ++i) vfx->spr(VfxTex::soft, 0, 0);
  EXPECT_EQ(vfx->sprites().size(), Vfx::MAX_SPRITES);
  EXPECT_FALSE(vfx->spr(VfxTex::soft, 0, 0));
  for (int i = 0; i < 1000; ++i) {
    vfx->light(0, 0, 10, 1);
    vfx->ring(0, 0, "#fff", 10);
    vfx->slash(0, 0, "east", "#fff");
    vfx->arc("fire", 0, 0, 10, 0, 1, 1, 2);
    vfx->crack(0, 0, 10);
    vfx->bolt("storm", 0, 0, 1, 1);
    // A mover without sprites is still recorded and takes a place under the cap.
    vfx->move({}, 0, 0, 1, 1, 100);
  }
  EXPECT_EQ(vfx->lights.size(), Vfx::MAX_LIGHTS);
  EXPECT_EQ(vfx->rings().size(), Vfx::MAX_RECORDS);
  EXPECT_EQ(vfx->slashes().size(), Vfx::MAX_RECORDS);
  EXPECT_EQ(vfx->arcs().size(), Vfx::MAX_RECORDS);
  EXPECT_EQ(vfx->cracks().size(), Vfx::MAX_RECORDS);
  EXPECT_EQ(vfx->bolts().size(), Vfx::MAX_RECORDS);
  EXPECT_EQ(vfx->movers().size(), Vfx::MAX_RECORDS);
  Json many = Json::array();
  for (int i = 0; i < 2000; ++i) many.push_back({{"id", i}, {"x", i}, {"y", 0}});
  vfx->projectiles(many);
  EXPECT_EQ(vfx->projs.size(), Vfx::MAX_PROJS);
  // A ring's radius from the server is clamped too.
  vfx->update(0.25);
  vfx->update(0.25);
  vfx->ring(0, 0, "#fff", 1e30);
  EXPECT_FLOAT_EQ(vfx->rings().back().r, float(Vfx::MAX_RADIUS));
}

}  // namespace
}  // namespace nadrel
