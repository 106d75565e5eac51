// The monster rig's mesh, motion rules, clocks and deformation, on fixed random draws.
#include "client/world/entities/mob_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nadrel {
namespace {

using engine::Json;

const std::vector<std::string> NONE;

MobRig::Random fixed(double v) {
  return [v] { return v; };
}

// A 64 × 64 picture whose body fills (16, 8) to (48, 56): feet at 0.875, top at 0.125, centre 0.5.
MobRig make(const Json& spec = Json::object(), bool lite = false, double px = 1.0) {
  return MobRig(spec, engine::Rect2i{16, 8, 32, 48}, 64, 64, px, fixed(0.5), lite);
}

// Steps the rig standing at one place.
void idle(MobRig& r, double seconds, const std::string* state = nullptr, const char* facing = "south") {
  for (double t = 0; t < seconds - 1e-9; t += 0.05) r.update(0.05, 0, 0, facing, state, NONE);
}

TEST(MobRig, MarginsAndMeshSizes) {
  struct Case {
    int width;
    int margin;
  };
  for (const Case c : {Case{192, 3}, Case{40, 1}, Case{64, 1}, Case{96, 2}, Case{10, 1}}) {
    MobRig r(Json::object(), {0, 0, c.width, 32}, c.width, 32, 1.0, fixed(0.5), false);
    EXPECT_EQ(r.margin_px(), c.margin) << c.width;
  }
  struct Mesh {
    bool lite;
    bool boss;
    std::size_t vertices, triangles;
  };
  for (const Mesh m : {Mesh{false, false, 169, 288}, Mesh{true, false, 81, 128}, Mesh{true, true, 169, 288}}) {
    MobRig r = make(m.boss ? Json{{"boss", 1}} : Json::object(), m.lite);
    EXPECT_EQ(r.vertex_count(), m.vertices);
    EXPECT_EQ(r.triangle_count(), m.triangles);
    EXPECT_EQ(r.pts.size(), m.vertices);
    EXPECT_EQ(r.cast_pts.size(), m.vertices);
    for (auto i : r.indices) EXPECT_LT(i, m.vertices);
  }
  // The first cell's two triangles.
  MobRig r = make();
  EXPECT_EQ(std::vector<std::uint32_t>(r.indices.begin(), r.indices.begin() + 6),
            (std::vector<std::uint32_t>{0, 13, 1, 1, 13, 14}));
}

TEST(MobRig, WeightsAndRestPositionsAtKnownVertices) {
  MobRig r = make();
  EXPECT_DOUBLE_EQ(r.body_height(), 48.0);
  EXPECT_DOUBLE_EQ(r.unit(), 48.0 / 45.0);
  EXPECT_DOUBLE_EQ(r.label_top(), 52.0);
  struct Case {
    std::size_t k;
    float x, y, hgt, wl, sr, wt;
  };
  // The grid spans u 15/64..49/64 and v 7/64..57/64 (the body plus a 1 px margin).
  const Case cases[] = {
      {0, -17.0f, -49.0f, 1.0f, 0.0f, 0.0f, 0.0f},               // top left corner
      {6 * 13 + 6, 0.0f, -24.0f, 0.5f, 0.0f, 0.5f, 1.0f},        // the trunk's centre
      {12 * 13 + 6, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.0f},         // between the feet, below the body
      {12 * 13 + 12, 17.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f},       // bottom right corner
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(r.rest(c.k).x, c.x) << c.k;
    EXPECT_FLOAT_EQ(r.rest(c.k).y, c.y) << c.k;
    const auto w = r.weights(c.k);
    EXPECT_NEAR(w.hgt, c.hgt, 1e-6) << c.k;
    EXPECT_NEAR(w.wl, c.wl, 1e-6) << c.k;
    EXPECT_NEAR(w.sr, c.sr, 1e-6) << c.k;
    EXPECT_NEAR(w.wt, c.wt, 1e-6) << c.k;
    EXPECT_EQ(w.edge, 0.0f);
  }
  // Legs reach up to v = 0.8: 2/3 of the way from there to the feet weighs (1/3)^1.2 below it.
  const std::size_t k = 11 * 13 + 6;  // v = 52.8333/64
  const double v = (7.0 + 50.0 * 11.0 / 12.0) / 64.0;
  EXPECT_NEAR(r.weights(k).wl, std::pow((v - 0.8) / 0.075, 1.2), 1e-5);
  // A crawler has a fringe instead of leg weights; a bone weighs 1 at its centre, 0 past its radius.
  MobRig c = make({{"body", "crawler"}, {"bones", Json::array({Json::array({"head", 0.5, 0.5, 0.2, 0.5, 0.7})})}});
  EXPECT_EQ(c.weights(12 * 13 + 6).wl, 0.0f);
  EXPECT_NEAR(c.weights(12 * 13 + 12).edge, 1.0, 1e-6);
  EXPECT_NEAR(c.weights(6 * 13 + 6).edge, 0.0, 1e-6);
  ASSERT_EQ(c.bones().size(), 1u);
  EXPECT_FLOAT_EQ(c.bones()[0].weight[6 * 13 + 6], 1.0f);
  EXPECT_FLOAT_EQ(c.bones()[0].weight[0], 0.0f);
  EXPECT_EQ(c.bones()[0].swing, 1.0);  // its centre lies above its pivot
  EXPECT_EQ(c.bones()[0].side, 1.0);
  EXPECT_FLOAT_EQ(c.bones()[0].pivot.y, float((0.7 - 0.875) * 64));
}

TEST(MobRig, AnEmptySpecIsABipedWithLegsFromEightTenths) {
  for (const Json& spec : {Json::object(), Json(), Json{{"body", "dragonish"}}}) {
    MobRig r(spec, {16, 8, 32, 48}, 64, 64, 1.0, fixed(0.5), false);
    EXPECT_EQ(r.body(), MobRig::Body::biped);
    EXPECT_DOUBLE_EQ(r.legs_v(), 0.8);
    EXPECT_DOUBLE_EQ(r.split_u(), 0.5);
    EXPECT_TRUE(r.bones().empty());
    EXPECT_FALSE(r.boss());
  }
  // A body without legs gets no leg line; one picture with no visible pixel spans the whole picture.
  EXPECT_LT(make({{"body", "ghost"}}).legs_v(), 0.0);
  MobRig blank(Json::object(), {}, 30, 60, 0.5, fixed(0.5), false);
  EXPECT_DOUBLE_EQ(blank.body_height(), 30.0);
}

TEST(MobRig, ALongJumpIsATeleport) {
  MobRig r = make();
  r.update(0.05, 0, 0, "south", nullptr, NONE);
  r.update(0.05, 61, 0, "south", nullptr, NONE);
  EXPECT_DOUBLE_EQ(r.vx(), 0.0);
  EXPECT_FALSE(r.turning());
  EXPECT_DOUBLE_EQ(r.gait(), 0.0);
  // 5 px in 0.05 s is walking: the velocity moves 1 − e^−0.5 of the way to 100 px/s.
  r.update(0.05, 66, 0, "south", nullptr, NONE);
  EXPECT_NEAR(r.vx(), 100.0 * (1.0 - std::exp(-0.5)), 1e-9);
  // Forgetting the position takes no motion from the next jump.
  MobRig q = make();
  q.update(0.05, 0, 0, "south", nullptr, NONE);
  q.forget_position();
  q.update(0.05, 40, 0, "south", nullptr, NONE);
  EXPECT_DOUBLE_EQ(q.vx(), 0.0);
}

TEST(MobRig, FacingAndTurning) {
  struct Case {
    double start;
    const char* facing;
    double step_x;  // px per 0.05 s
    double dir;
  };
  const Case cases[] = {
      {-1, "west", 2.0, 1},    // moving right faces right whatever the text says
      {1, "east", -2.0, -1},   // and left
      {1, "west", 0.0, -1},    // standing it follows east and west
      {-1, "east", 0.0, 1},
      {-1, "north", 0.0, -1},  // and keeps its side for north and south
      {1, "south", 0.0, 1},
  };
  for (const Case& c : cases) {
    MobRig r = make();
    r.set_dir(c.start);
    for (int i = 0; i < 20; ++i) r.update(0.05, c.step_x * i, 0, c.facing, nullptr, NONE);
    EXPECT_EQ(r.dir(), c.dir) << c.facing << " " << c.step_x;
    EXPECT_FALSE(r.turning());
    EXPECT_EQ(r.flip(), c.dir);
  }
  // A turn takes 0.16 s: halfway the picture is narrow, and the body hops.
  MobRig r = make();
  r.set_dir(1);
  r.update(0.01, 0, 0, "west", nullptr, NONE);  // starts the turn
  EXPECT_TRUE(r.turning());
  r.update(0.05, 0, 0, "west", nullptr, NONE);
  r.update(0.03, 0, 0, "west", nullptr, NONE);
  EXPECT_EQ(r.dir(), 1);
  EXPECT_NEAR(r.flip(), std::cos(M_PI * 0.5), 1e-9);
  EXPECT_GT(r.lift, 0.06 * 48 * 0.99);
  r.update(0.05, 0, 0, "west", nullptr, NONE);
  r.update(0.05, 0, 0, "west", nullptr, NONE);
  EXPECT_FALSE(r.turning());
  EXPECT_EQ(r.dir(), -1);
  EXPECT_EQ(r.flip(), -1);
}

TEST(MobRig, TheNoticeRule) {
  struct Case {
    std::vector<std::string> states;
    bool boss;
    bool noticed;
  };
  const std::vector<Case> cases = {
      {{"idle", "chase"}, false, true},
      {{"attack", "chase"}, false, false},
      {{"chase"}, false, false},
      {{"", "chase"}, false, false},
      {{"idle", "chase"}, true, false},
      {{"idle", "wander", "chase"}, false, true},
      {{"idle", "idle"}, false, false},
  };
  for (const Case& c : cases) {
    MobRig r = make(c.boss ? Json{{"boss", 1}} : Json::object());
    r.update(0.016, 0, 0, "south", nullptr, NONE);  // the first pose has no state
    bool seen = false;
    for (const auto& s : c.states) {
      r.update(0.016, 0, 0, "south", &s, NONE);
      seen = seen || r.noticed;
    }
    EXPECT_EQ(seen, c.noticed) << c.states.back() << " after " << c.states.size();
    if (c.boss) {
      EXPECT_TRUE(r.alerting());  // a boss still crouches, it only does not report
    }
  }
}

TEST(MobRig, FidgetsOnlyWhileCalmAndAHitEndsThem) {
  MobRig r = make();  // countdown 1.5 + 5 × 0.5 = 4 s
  EXPECT_DOUBLE_EQ(r.fidget_countdown(), 4.0);
  // Walking, fighting or stunned the countdown stands still.
  const std::string chase = "chase";
  for (int i = 0; i < 100; ++i) r.update(0.05, 3.0 * i, 0, "south", nullptr, NONE);
  EXPECT_DOUBLE_EQ(r.fidget_countdown(), 3.95);  // only the first step, before it moved
  idle(r, 1.0);  // slowing down
  idle(r, 2.0, &chase);
  const std::vector<std::string> stun{"stun"};
  for (int i = 0; i < 20; ++i) r.update(0.05, 297, 0, "south", nullptr, stun);
  EXPECT_FALSE(r.fidget());
  const double left = r.fidget_countdown();
  EXPECT_GT(left, 0.0);
  // Calm, it runs down and a fidget of the biped's list starts.
  const std::string calm = "idle";
  idle(r, left + 0.1, &calm);
  ASSERT_TRUE(r.fidget());
  EXPECT_EQ(*r.fidget(), MobRig::Fidget::flex);  // index 2 of look, glance, flex, shift
  EXPECT_DOUBLE_EQ(r.fidget_countdown(), 5.0);
  r.hit(false, false);
  EXPECT_FALSE(r.fidget());
  r.update(0.05, 297, 0, "south", &calm, NONE);
  EXPECT_FALSE(r.fidget());  // the next one waits for its countdown
  // A fidget ends at its length.
  MobRig q = make({{"body", "blob"}});
  idle(q, 4.05);
  ASSERT_TRUE(q.fidget());
  EXPECT_EQ(*q.fidget(), MobRig::Fidget::squish);
  idle(q, 0.95);
  EXPECT_FALSE(q.fidget());
}

TEST(MobRig, StrikeCurveSamples) {
  struct Case {
    double s, c;
  };
  const Case cases[] = {{0.0, 0.0},
                        {0.045, -0.45 * std::sin(M_PI / 4)},
                        {0.09, -0.45},
                        {0.13, -0.45 + 1.45 * 0.5},
                        {0.17, 1.0},
                        {0.285, 0.5},
                        {0.4, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(MobRig::strike_curve(c.s), c.c, 1e-9) << c.s;
  MobRig r = make();
  r.strike();
  idle(r, 0.35);
  EXPECT_TRUE(r.striking());
  idle(r, 0.1);
  EXPECT_FALSE(r.striking());
}

TEST(MobRig, HitsKickFlashAndSquash) {
  struct Case {
    bool boss, crit, dot;
    double kick, squash, head, flash;
  };
  const Case cases[] = {
      {false, false, false, -150, 7, -3, 0.12}, {false, true, false, -240, 7, -3, 0.12},
      {false, false, true, -40, 2, -1, 0.05},   {true, true, false, -80, 7, -3, 0.12},
      {true, false, false, -50, 7, -3, 0.12},   {true, false, true, -40.0 / 3, 2, -1, 0.05},
  };
  for (const Case& c : cases) {
    MobRig r = make(c.boss ? Json{{"boss", 1}, {"heavy", 1}} : Json::object());
    r.hit(c.crit, c.dot);
    EXPECT_NEAR(r.kick_velocity(), c.kick, 1e-9);
    EXPECT_DOUBLE_EQ(r.squash_velocity(), c.squash);
    EXPECT_DOUBLE_EQ(r.head_lag_velocity(), c.head);
    EXPECT_DOUBLE_EQ(r.flash, c.flash);
  }
}

TEST(MobRig, DeathsEndOnTimeAndABossThuds) {
  struct Case {
    Json spec;
    double end_s;
    std::size_t puffs;
    bool shake;
  };
  const std::vector<Case> cases = {
      {Json::object(), 1.25, 6, false},
      {Json{{"boss", 1}, {"heavy", 1}}, 2.25, 14, true},
      {Json{{"body", "ghost"}}, 1.25, 0, false},
  };
  for (const Case& c : cases) {
    MobRig r = make(c.spec);
    r.die();
    EXPECT_DOUBLE_EQ(r.flash, 0.1);
    double t = 0;
    bool alive = true;
    double thud_at = -1;
    while (alive && t < 5) {
      alive = r.update(0.01, 0, 0, "south", nullptr, NONE);
      t += 0.01;
      if (thud_at < 0 && !r.dust.empty()) thud_at = t;
    }
    EXPECT_NEAR(t, c.end_s + 0.01, 0.011) << c.spec;
    EXPECT_EQ(r.dust.size(), c.puffs);
    if (c.puffs) {
      EXPECT_NEAR(thud_at, 0.35 * r.death_scale(), 0.011);  // the boss's at 0.63 s
    }
    EXPECT_EQ(r.shake, c.shake);
    for (const auto& d : r.dust) EXPECT_GE(d.size, 2.5 * (c.shake ? 2.2 : 1.0) - 1e-9);
  }
  // A dying boss fades from 1.26 s to 2.16 s.
  MobRig b = make({{"boss", 1}});
  b.die();
  for (int i = 0; i < 126; ++i) b.update(0.01, 0, 0, "south", nullptr, NONE);
  EXPECT_NEAR(b.alpha, 1.0, 1e-3);
  for (int i = 0; i < 45; ++i) b.update(0.01, 0, 0, "south", nullptr, NONE);
  EXPECT_NEAR(b.alpha, 0.5, 0.02);
  for (int i = 0; i < 45; ++i) b.update(0.01, 0, 0, "south", nullptr, NONE);
  EXPECT_LT(b.alpha, 1e-3);
  // Death is final: state changes notice nothing.
  const std::string idle_s = "idle", chase = "chase";
  MobRig q = make();
  q.update(0.01, 0, 0, "south", &idle_s, NONE);
  q.die();
  q.update(0.01, 0, 0, "south", &chase, NONE);
  EXPECT_FALSE(q.noticed);
}

TEST(MobRig, TheDeformedPositionOfAKnownVertex) {
  // Standing still with an outer pose: twice as wide, raised 10 px. The top-left corner has no
  // trunk, leg or bone weight, so only the scale, the lift and the flip move it.
  MobRig r = make();
  r.set_dir(-1);
  r.ext = MobRig::ExtPose{2.0, 1.0, 10.0, 0.0, 0x336699};
  r.update(0.016, 0, 0, "north", nullptr, NONE);
  EXPECT_FLOAT_EQ(r.pts[0].x, 34.0f);
  EXPECT_FLOAT_EQ(r.pts[0].y, -59.0f);
  EXPECT_DOUBLE_EQ(r.lift, 10.0);
  EXPECT_EQ(r.tint, 0x336699u);
  // Its shadow lies on the ground, slanted with the sun, not lifted.
  const double k = 0.42 / std::hypot(0.5, 0.42);
  EXPECT_NEAR(r.cast_pts[0].x, 34.0 + 0.5 * k * 49.0, 1e-4);
  EXPECT_NEAR(r.cast_pts[0].y, 0.42 * k * 49.0, 1e-4);
  // A stun tints blue before any outer tint; other statuses green.
  r.update(0.016, 0, 0, "north", nullptr, {"stun"});
  EXPECT_EQ(r.tint, 0x9cc4f2u);
  r.ext.reset();
  r.update(0.016, 0, 0, "north", nullptr, {"slow"});
  EXPECT_EQ(r.tint, 0xb8f0a0u);
  // Out of view nothing is deformed.
  r.in_view = false;
  const engine::Vec2 before = r.pts[0];
  r.ext = MobRig::ExtPose{3.0, 1.0, 0.0, 0.0, std::nullopt};
  r.update(0.016, 0, 0, "north", nullptr, NONE);
  EXPECT_EQ(r.pts[0], before);
}

TEST(MobRig, WalkersLeaveFootfallsAndTheSpawnPops) {
  MobRig r = make({{"body", "quad"}});
  for (int i = 0; i < 60; ++i) r.update(0.05, 4.0 * i, 0, "south", nullptr, NONE);
  EXPECT_GT(r.gait(), 0.4);
  EXPECT_FALSE(r.dust.empty());
  for (const auto& d : r.dust) {
    EXPECT_NEAR(std::fabs(d.x), 0.18 * 48, 2.0 + 1e-9);
    EXPECT_EQ(d.y, -1.0);
  }
  // Out of view: no dust.
  MobRig q = make({{"body", "quad"}});
  q.in_view = false;
  for (int i = 0; i < 60; ++i) q.update(0.05, 4.0 * i, 0, "south", nullptr, NONE);
  EXPECT_TRUE(q.dust.empty());
  // The spawn: a ring of five puffs, and the body grows in from nothing.
  MobRig s = make();
  s.pop_in();
  EXPECT_EQ(s.dust.size(), 5u);
  s.update(0.016, 0, 0, "south", nullptr, NONE);
  EXPECT_LT(s.alpha, 0.2);
  idle(s, 0.5);
  EXPECT_FALSE(s.spawning());
  EXPECT_DOUBLE_EQ(s.alpha, 1.0);
}

}  // namespace
}  // namespace nadrel
