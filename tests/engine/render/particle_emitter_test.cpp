// The processor-side particle emitter: its birth rate and cap, where particles are born and how
// they fly, their life, scale curve and colour ramp.
#include "engine/render/particle_emitter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

ParticleParams motes() {
  ParticleParams p;
  p.amount = 26;
  p.lifetime_s = 0.9;
  p.box_center = {0, -24};
  p.box_half = {12, 20};
  p.direction = {0, -1};
  p.spread_deg = 12.0f;
  p.gravity = {0, -40};
  p.speed_min = 18.0f, p.speed_max = 42.0f;
  p.spin_min = -180.0f, p.spin_max = 180.0f;
  p.scale_min = 2.0f, p.scale_max = 3.6f;
  p.scale_end = 0.2f;
  return p;
}

TEST(ParticleEmitter, BornAtASteadyRateInsideTheBoxFlyingUpWithinTheSpread) {
  ParticleEmitter e(motes());
  e.set_auto_process(false);
  Rng rng(5);
  // 26 per 0.9 s: 1/60 s steps give one about every 2 frames.
  for (int i = 0; i < 18; ++i) e.step(1.0 / 60, rng);
  EXPECT_NEAR(double(e.particles().size()), 26.0 * 0.3 / 0.9, 1.0);
  Rng fresh(9);
  ParticleEmitter one(motes());
  one.step(0.9 / 26 + 1e-6, fresh);
  ASSERT_EQ(one.particles().size(), 1u);
  const Particle& p = one.particles()[0];
  // Born this step, then moved by it once.
  const float dt = float(0.9 / 26 + 1e-6);
  const Vec2 born = p.pos - p.vel * dt;
  EXPECT_LE(std::abs(born.x), 12.0f + 0.5f);
  EXPECT_LE(std::abs(born.y + 24.0f), 20.0f + 1.5f);
  const float speed = std::hypot(p.vel.x, p.vel.y);
  EXPECT_GE(speed, 18.0f - 2.0f);
  EXPECT_LE(speed, 42.0f + 2.0f);
  const float off_deg = std::atan2(std::abs(p.vel.x), -p.vel.y) * 180.0f / 3.14159265f;
  EXPECT_LE(off_deg, 12.5f);
  EXPECT_GE(p.scale, 2.0f);
  EXPECT_LE(p.scale, 3.6f);
}

TEST(ParticleEmitter, NeverMoreThanItsAmountAndEachLivesItsLifetime) {
  ParticleEmitter e(motes());
  Rng rng(1);
  for (int i = 0; i < 600; ++i) {
    e.step(1.0 / 60, rng);
    ASSERT_LE(e.particles().size(), 26u);
    for (const Particle& p : e.particles()) ASSERT_LT(p.age_s, 0.9);
  }
  EXPECT_GE(e.particles().size(), 24u);
  // One long step: everyone ages out, and the cap holds the new ones.
  e.step(5.0, rng);
  EXPECT_EQ(e.particles().size(), 26u);
  e.set_emitting(false);
  e.step(1.0, rng);
  EXPECT_TRUE(e.particles().empty());
}

TEST(ParticleEmitter, GravityBendsTheFlightAndTheRampAndScaleFollowTheLife) {
  ParticleParams p = motes();
  p.spread_deg = 0;
  p.speed_min = p.speed_max = 20.0f;
  p.amount = 1;
  p.lifetime_s = 10.0;
  ParticleEmitter e(p);
  Rng rng(3);
  e.step(10.0, rng);
  e.set_emitting(false);
  const float vy0 = e.particles()[0].vel.y;
  e.step(0.5, rng);
  EXPECT_NEAR(e.particles()[0].vel.y - vy0, -20.0f, 1e-3);

  const std::array<std::pair<float, Color>, 4> ramp{{{0.0f, Color(1, 1, 1, 0)},
                                                     {0.12f, Color(1, 1, 1, 1)},
                                                     {0.5f, Color(1, 0, 0, 0.85f)},
                                                     {1.0f, Color(0.5f, 0, 0, 0)}}};
  EXPECT_EQ(ParticleEmitter::ramp_at(ramp, 0.0f), Color(1, 1, 1, 0));
  EXPECT_NEAR(ParticleEmitter::ramp_at(ramp, 0.06f).a, 0.5f, 1e-5);
  EXPECT_NEAR(ParticleEmitter::ramp_at(ramp, 0.31f).g, 0.5f, 1e-5);
  EXPECT_NEAR(ParticleEmitter::ramp_at(ramp, 0.75f).r, 0.75f, 1e-5);
  EXPECT_EQ(ParticleEmitter::ramp_at(ramp, 2.0f), Color(0.5f, 0, 0, 0));

  // The drawn quad shrinks linearly to scale_end of its start: at half its life, 0.6 of it.
  ParticleParams q = p;
  q.scale_min = q.scale_max = 10.0f;
  q.gravity = {};
  q.speed_min = q.speed_max = 0.0f;
  q.spin_min = q.spin_max = 0.0f;
  q.lifetime_s = 2.0;
  q.ramp = {{{0.0f, Color::white()}, {0.3f, Color::white()}, {0.6f, Color::white()}, {1.0f, Color::white()}}};
  ParticleEmitter s(q);
  s.step(2.0 + 1e-6, rng);  // born at the very end of the step
  s.set_emitting(false);
  s.step(1.0, rng);
  const Rect2 b = s.draw_list().bounds();
  const float side = 10.0f * (1.0f + (0.2f - 1.0f) * 0.5f);
  EXPECT_NEAR(std::max(b.size.x, b.size.y), side * std::sqrt(2.0f), side * 0.45f);
  EXPECT_GE(std::max(b.size.x, b.size.y), side - 1e-3f);
}

}  // namespace
}  // namespace engine
