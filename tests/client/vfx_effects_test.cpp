// The effect layer's skill effects and projectiles: what each look record composes, the
// projectile set a snapshot keeps, their trails, hits and impacts, and the packaged tables.
#include "source_paths.h"
#include "client/world/fx/vfx.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace nadrel {
namespace {

using engine::Color;
using engine::Json;
using engine::Vec2;

// Feeds skill, area, heal, buff and projectile events to a bare effect layer and counts what it
// composes: sprites, particles, arcs, cracks, bolts and movers. The fixture builds a scene tree on
// a manual clock with a fixed random seed, and tests write look records straight into the layer's
// tables before they send an event. Time moves either by tree steps, which also let delayed parts
// run, or by calling update directly. Colours are compared with same_rgb, which leaves alpha out.
// The last test needs no layer and checks the packaged tables instead.
bool same_rgb(Color a, Color b) {
  return std::fabs(a.r - b.r) < 1e-3f && std::fabs(a.g - b.g) < 1e-3f && std::fabs(a.b - b.b) < 1e-3f;
}

class VfxEffects : public ::testing::Test {
 protected:
  // Also called again by table tests: each case gets a fresh tree and layer.
  void SetUp() override {
    // Destroys the old tree before the next one is built. Plain assignment would build the new
    // tree first, and two trees would share the clock for a moment. The clock itself is not
    // rewound between cases.
    tree.reset();
    tree = std::make_unique<engine::SceneTree>(clock);
    vfx = tree->root()->make_child<Vfx>();
    vfx->setup(nullptr, nullptr);
    // A fixed seed makes the random parts repeat, so counts and tolerances hold from run to run.
    vfx->rng.set_seed(3);
  }
  // Lets every delayed part run and every record age: `s` seconds in 60 frames a second.
  void run(double s) {
    // The loop counts sixtieths of a second while the clock moves in whole 16 ms steps: run(0.5)
    // makes 30 steps and advances 480 ms. The 1e-9 keeps rounding from adding one more frame.
    for (double t = 0; t < s - 1e-9; t += 1.0 / 60.0) {
      clock.advance_ms(16);
      tree->step();
    }
  }
  // Call it after SetUp, not before: the record goes into the current layer, and SetUp replaces
  // that layer with a new one.
  void table(const std::string& name, const Json& rec) { vfx->skill_fx[name] = rec; }
  size_t count(VfxTex t, bool ground) const {
    size_t n = 0;
    for (const auto& s : vfx->sprites()) n += s->tex == t && s->ground == ground;
    return n;
  }
  size_t kind_count(VfxTex t) const {
    size_t n = 0;
    for (const auto& p : vfx->particles()) n += p.tex == t;
    return n;
  }
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  // Owned by the tree and replaced by each SetUp, so references into its sprites or particles must
  // not be kept across that call.
  Vfx* vfx = nullptr;
};

// The lookup tries the skill's own row, then the fallback for the effect name, and passes over a
// row that has no el. "Broken" has only a shape, so it ends up with the arcane fallback.
TEST_F(VfxEffects, SpecLooksUpTheSkillThenItsEffectAndNeedsAnElement) {
  table("Fire Bolt", {{"el", "fire"}, {"p", "bolt"}});
  table("Broken", {{"p", "orb"}});
  vfx->effect_fallback["damage"] = {{"el", "arcane"}};
  EXPECT_EQ(engine::jstr(vfx->spec("Fire Bolt", "damage"), "el"), "fire");
  EXPECT_EQ(engine::jstr(vfx->spec("Unknown", "damage"), "el"), "arcane");
  EXPECT_EQ(engine::jstr(vfx->spec("Broken", "damage"), "el"), "arcane") << "a row without el counts as absent";
  EXPECT_TRUE(vfx->spec("Unknown", "nothing").is_null());
  // Neither the skill nor the effect has a row here, so cast reports false. Below, the row exists
  // but the caster's position is missing, which gives false as well.
  EXPECT_FALSE(vfx->cast({{"n", "Unknown"}, {"e", "nothing"}}, Vec2{0, 0}));
  EXPECT_FALSE(vfx->cast({{"n", "Fire Bolt"}}, std::nullopt)) << "no caster position, nothing drawn";
  EXPECT_TRUE(vfx->sprites().empty());
  EXPECT_TRUE(vfx->particles().empty());
}

TEST_F(VfxEffects, MeleeStylesAtBothSizes) {
  struct Case {
    const char* melee;
    double big;
    size_t arcs, cracks;
    bool shakes_near;  // only checked through the arc and particle counts here
    size_t min_particles;
  };
  // Each particle floor is the cast's own sparks, 11 at big 1 or 16 at big 2, plus those of the
  // style: a big slash needs 16 + 26 = 42.
  const Case cases[] = {
      {"slash", 1, 1, 0, false, 11 + 18}, {"slash", 2, 1, 0, true, 16 + 26}, {"bash", 1, 0, 0, true, 11 + 17},
      {"quake", 1, 1, 1, true, 11 + 56},   {"quake", 2, 1, 1, true, 16 + 56}, {"blink", 1, 2, 0, false, 11 + 50},
      {"mark", 2, 2, 0, true, 16 + 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.melee) + " big " + std::to_string(c.big));
    SetUp();
    table("S", {{"el", "steel"}, {"melee", c.melee}, {"big", c.big}});
    ASSERT_TRUE(vfx->cast({{"n", "S"}, {"x", 200}, {"y", 100}}, Vec2{100, 100}));
    // Read before the first step because some arcs exist as soon as cast returns, while others
    // come with a delay. The loop below keeps the highest count seen, and its 12 frames of 16 ms
    // make 192 ms, enough for parts due within 150 ms.
    size_t arcs = vfx->arcs().size(), cracks = 0;
    const uint64_t before = vfx->spawned;
    // Delayed parts come within 150 ms.
    for (int i = 0; i < 12; ++i) {
      clock.advance_ms(16);
      tree->step();
      arcs = std::max(arcs, vfx->arcs().size());
      cracks = std::max(cracks, vfx->cracks().size());
    }
    (void)before;
    EXPECT_EQ(arcs, c.arcs);
    EXPECT_EQ(cracks, c.cracks);
    // The counter is a running total, so particles that died during the loop still count; the live
    // list would come up short.
    EXPECT_GE(vfx->spawned, c.min_particles);
  }
}

TEST_F(VfxEffects, ASlashAimsAtItsPointAndGrowsWithBig) {
  table("Heavy", {{"el", "rage"}, {"melee", "slash"}, {"big", 2}});
  ASSERT_TRUE(vfx->cast({{"n", "Heavy"}}, Vec2{50, 60}));  // no aim: east
  ASSERT_EQ(vfx->arcs().size(), 1u);
  const auto& a = vfx->arcs()[0];
  EXPECT_FLOAT_EQ(a.ang, 0.0f);
  EXPECT_FLOAT_EQ(a.r, 48.0f);
  EXPECT_FLOAT_EQ(a.w, 9.0f);
  EXPECT_FLOAT_EQ(a.dur, 0.26f);
  // The arc is centred 20 px above the caster's position, at body height rather than at the feet:
  // 60 becomes 40.
  EXPECT_EQ(a.c, (Vec2{50, 40}));
  EXPECT_EQ(vfx->particles().size(), 16u + 26u);  // the cast's sparks and the slash's
  table("Up", {{"el", "steel"}, {"melee", "slash"}});
  vfx->cast({{"n", "Up"}, {"x", 50}, {"y", 0}}, Vec2{50, 60});
  // The aim point lies straight above the caster, and y grows downwards, so the angle is minus a
  // quarter turn.
  EXPECT_NEAR(vfx->arcs().back().ang, -3.14159265f / 2, 1e-5f);
  EXPECT_FLOAT_EQ(vfx->arcs().back().r, 42.0f);
}

TEST_F(VfxEffects, HealingCastsGetTheRuneAndRisingStars) {
  vfx->effect_fallback["heal_all"] = {{"el", "heal"}};
  vfx->effect_fallback["damage"] = {{"el", "fire"}};
  ASSERT_TRUE(vfx->cast({{"n", "Mass Mend"}, {"e", "heal_all"}}, Vec2{0, 0}));
  EXPECT_EQ(count(VfxTex::rune, true), 1u);
  EXPECT_EQ(kind_count(VfxTex::star), 12u);
  ASSERT_TRUE(vfx->cast({{"n", "Zap"}, {"e", "damage"}}, Vec2{0, 0}));
  // Still the one rune from the healing cast. No frame ran in between, so the old sprite is there
  // and a second rune would make two.
  EXPECT_EQ(count(VfxTex::rune, true), 1u) << "a plain damage cast has no rune";
}

TEST_F(VfxEffects, AreaStyles) {
  struct Case {
    const char* style;
    const char* el;
    double run_s;
    size_t min_spawned;
    size_t cracks;
  };
  // Each run time is long enough for the delayed parts that the floor counts. The meteor's sum
  // uses whole-number division: 380 / 16 is 23, times 4 is 92, plus 133 makes 225.
  const Case cases[] = {
      {"meteor", "fire", 0.45, 133 + 380 / 16 * 4, 1},
      {"blizzard", "ice", 1.0, 26 * 5, 0},
      {"wave", "shadow", 0.3, 56 + 12, 0},
      {"nova", "ice", 0.1, 58, 0},
      {"arrows", "earth", 0.8, 22 * 6, 0},
      {"spin", "wind", 0.3, 56, 0},
      {"knives", "steel", 0.3, 14 * 4 + 14 * 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    SetUp();
    table("A", {{"el", c.el}, {"aoe", c.style}});
    ASSERT_TRUE(vfx->aoe({{"n", "A"}, {"x", 300}, {"y", 200}, {"r", 80}}));
    size_t cracks = 0, arcs = 0;
    for (double t = 0; t < c.run_s; t += 1.0 / 60.0) {
      clock.advance_ms(16);
      tree->step();
      // Peaks are kept instead of final counts, because an arc or crack may start late or be gone
      // by the last frame.
      cracks = std::max(cracks, vfx->cracks().size());
      arcs = std::max(arcs, vfx->arcs().size());
    }
    EXPECT_GE(vfx->spawned, c.min_spawned);
    EXPECT_EQ(cracks, c.cracks);
    if (std::string(c.style) == "spin") EXPECT_GE(arcs, 2u);
  }
}

TEST_F(VfxEffects, AreaEdgeCases) {
  table("Spin", {{"el", "wind"}, {"aoe", "spin"}});
  table("Fire Spin", {{"el", "fire"}, {"aoe", "spin"}});
  table("Nova", {{"el", "ice"}, {"aoe", "nova"}});
  table("None", {{"el", "ice"}});
  table("Odd", {{"el", "ice"}, {"aoe", "tornado"}});
  EXPECT_FALSE(vfx->aoe({{"n", "None"}, {"x", 1}, {"y", 1}}));
  // An unknown style gives false just like a missing one, so the caller can tell that nothing was
  // handled.
  EXPECT_FALSE(vfx->aoe({{"n", "Odd"}, {"x", 1}, {"y", 1}}));
  EXPECT_FALSE(vfx->aoe({{"n", "Nothing"}, {"x", 1}, {"y", 1}}));
  EXPECT_TRUE(vfx->aoe({{"n", "Nova"}, {"x", 1}})) << "no centre: nothing to draw, and no fallback either";
  EXPECT_TRUE(vfx->sprites().empty());
  EXPECT_TRUE(vfx->particles().empty());

  vfx->aoe({{"n", "Spin"}, {"x", 0}, {"y", 0}});
  EXPECT_EQ(kind_count(VfxTex::soft), 16u) << "wind spins burst glow";
  // Six one-second updates age the wind spin's particles out. The soft count after the fire spin
  // would otherwise include the 16 left from the first spin.
  vfx->update(1.0);
  vfx->update(1.0);
  vfx->update(1.0);
  vfx->update(1.0);
  vfx->update(1.0);
  vfx->update(1.0);
  ASSERT_TRUE(vfx->particles().empty());
  vfx->aoe({{"n", "Fire Spin"}, {"x", 0}, {"y", 0}});
  EXPECT_EQ(kind_count(VfxTex::soft), 0u) << "other elements burst embers";

  vfx->aoe({{"n", "Nova"}, {"x", 0}, {"y", 0}});  // no r: 96
  bool found = false;
  for (const auto& s : vfx->sprites()) {
    // Finds the nova's ground ring by its end scale, which follows the radius: without r it is 1.3
    // * 96 / 56, about 2.23.
    if (s->tex == VfxTex::ring && s->ground) found = found || std::fabs(s->s1.x - 1.3f * 96.0f / 56.0f) < 1e-4f;
  }
  EXPECT_TRUE(found);
  // An absurd radius is clamped before it sizes anything.
  table("Meteor", {{"el", "fire"}, {"aoe", "meteor"}});
  vfx->aoe({{"n", "Meteor"}, {"x", 0}, {"y", 0}, {"r", 1e15}});
  // The meteor's crack comes with a delay, so the layer must run before there are lines to
  // measure. The bound of 200 points a line keeps a huge radius from turning into a huge amount of
  // geometry.
  run(0.5);
  ASSERT_FALSE(vfx->cracks().empty());
  for (const auto& l : vfx->cracks().back().lines) EXPECT_LE(l.size(), 200u);
}

TEST_F(VfxEffects, HealBuffLevelUpAndDamageOverTime) {
  vfx->heal({{"rev", 1}}, Vec2{0, 0});
  EXPECT_EQ(kind_count(VfxTex::star), 26u);
  EXPECT_EQ(count(VfxTex::pillar, false), 2u) << "a revive raises a pillar";
  SetUp();
  vfx->heal(Json::object(), Vec2{0, 0});
  EXPECT_EQ(kind_count(VfxTex::star), 12u);
  EXPECT_EQ(count(VfxTex::pillar, false), 0u);
  EXPECT_EQ(count(VfxTex::soft, true), 1u);
  vfx->heal(Json::object(), std::nullopt);
  // The count is still the 12 stars of the heal before: without a position, heal adds nothing.
  EXPECT_EQ(kind_count(VfxTex::star), 12u);

  SetUp();
  vfx->buff({{"n", "Unknown"}}, Vec2{0, 0});  // neither a row nor a fallback: the blue shield
  ASSERT_EQ(count(VfxTex::ring, false), 1u);
  // Order matters here: the shield ring is the first sprite the buff adds, and the rune is the
  // last.
  EXPECT_EQ(vfx->sprites()[0]->ease, "back_out");
  EXPECT_TRUE(same_rgb(vfx->sprites()[0]->tint, Color::hex("#9cd2ff")));
  ASSERT_EQ(count(VfxTex::rune, true), 1u);
  EXPECT_TRUE(same_rgb(vfx->sprites().back()->tint, Vfx::pal("holy").glow));
  EXPECT_EQ(kind_count(VfxTex::star), 8u);
  table("Roar", {{"el", "rage"}, {"buff", "roar"}});
  vfx->buff({{"n", "Roar"}}, Vec2{0, 0});
  // The total covers both buffs, since no frame ran between them to age the first one's particles.
  EXPECT_EQ(vfx->particles().size(), 8u + 12u);

  SetUp();
  vfx->level_up(Vec2{0, 0});
  EXPECT_EQ(count(VfxTex::pillar, false), 2u);
  EXPECT_EQ(count(VfxTex::rune, true), 1u);
  EXPECT_EQ(vfx->particles().size(), 54u);

  struct Dot {
    const char* kind;
    const char* el;
    size_t n;
    VfxTex tex;
  };
  // A kind without an element, such as "bleed", must draw nothing, so its row expects no particles
  // and skips the colour check. The others start 22 px above the given point: 50 becomes 28.
  for (const Dot& d : {Dot{"burn", "fire", 9, VfxTex::spark}, Dot{"poison", "poison", 5, VfxTex::star},
                       Dot{"freeze", "ice", 5, VfxTex::spark}, Dot{"stun", "storm", 5, VfxTex::spark},
                       Dot{"bleed", "", 0, VfxTex::spark}}) {
    SetUp();
    vfx->dot(d.kind, Vec2{10, 50});
    ASSERT_EQ(vfx->particles().size(), d.n) << d.kind;
    if (d.n) {
      EXPECT_EQ(vfx->particles()[0].tex, d.tex) << d.kind;
      EXPECT_TRUE(same_rgb(vfx->particles()[0].ramp[2], Vfx::pal(d.el).c[2])) << d.kind;
      EXPECT_EQ(vfx->particles()[0].pos, (Vec2{10, 28}));
    }
  }
}

TEST_F(VfxEffects, ProjectilesFollowTheSnapshots) {
  table("Lance", {{"el", "storm"}, {"p", "lance"}});
  vfx->projectiles(Json::array({{{"id", 7}, {"k", "spell"}, {"n", "Lance"}, {"x", 0}, {"y", 0}, {"vx", 300}},
                                {{"k", "arrow"}, {"x", 5}, {"y", 5}},  // no id: skipped
                                {{"id", "new"}, {"k", "arrow"}, {"x", 5}}}));  // new without y: skipped
  ASSERT_EQ(vfx->projs.size(), 1u);
  // Ids are kept as text, so the number 7 here and the string "7" in the later listing name the
  // same projectile.
  ASSERT_TRUE(vfx->projs.count("7"));
  EXPECT_FALSE(vfx->projs["7"].spec.is_null());
  vfx->update(0.25);
  vfx->update(0.25);
  // Two updates of 0.25 s at 300 px a second give 150 px, with no new snapshot in between.
  EXPECT_NEAR(vfx->projs["7"].x, 150.0f, 1e-3f) << "dead reckoning between snapshots";
  // A later listing keeps the first kind and name, snaps the position, keeps it when absent.
  vfx->projectiles(Json::array({{{"id", "7"}, {"k", "arrow"}, {"n", "Other"}, {"y", 40}, {"vx", 0}}}));
  EXPECT_EQ(vfx->projs["7"].k, "spell");
  EXPECT_EQ(vfx->projs["7"].n, "Lance");
  EXPECT_NEAR(vfx->projs["7"].x, 150.0f, 1e-3f);
  EXPECT_FLOAT_EQ(vfx->projs["7"].y, 40.0f);
  // Vanishing ends it with its impact where it is.
  const size_t before = vfx->sprites().size();
  // Each snapshot is the full list: a projectile that is not in it has ended, and an empty array
  // ends them all.
  vfx->projectiles(Json::array());
  EXPECT_TRUE(vfx->projs.empty());
  EXPECT_GT(vfx->sprites().size(), before);

  struct Vanish {
    const char* k;
    size_t sparks;
    const char* el;
  };
  // No skill row exists after SetUp, so the impact's element comes from the kind alone: "spell"
  // and "bolt" burn, "holy" is holy, and a plain arrow ends without sparks.
  for (const Vanish& v : {Vanish{"spell", 5, "fire"}, Vanish{"bolt", 5, "fire"}, Vanish{"holy", 5, "holy"},
                          Vanish{"arrow", 0, ""}}) {
    SetUp();
    vfx->projectiles(Json::array({{{"id", 1}, {"k", v.k}, {"x", 0}, {"y", 0}}}));
    vfx->projectiles(Json());  // a snapshot without pr ends every projectile
    EXPECT_TRUE(vfx->projs.empty());
    ASSERT_EQ(vfx->particles().size(), v.sparks) << v.k;
    if (v.sparks) EXPECT_TRUE(same_rgb(vfx->particles()[0].ramp[2], Vfx::pal(v.el).c[2])) << v.k;
  }
}

TEST_F(VfxEffects, HitsTakeTheNearestProjectileWithin140) {
  vfx->projectiles(Json::array({{{"id", "far"}, {"k", "arrow"}, {"x", 139}, {"y", -24}},
                                {{"id", "near"}, {"k", "arrow"}, {"x", 100}, {"y", -24}},
                                {{"id", "out"}, {"k", "arrow"}, {"x", 0}, {"y", 116}}}));
  // Distance is measured from the point 24 px above the monster's position, here (0, -24). That
  // puts "near" at 100, "far" at 139 and "out" at 116 + 24 = 140.
  vfx->proj_hit({0, 0}, 24);
  EXPECT_FALSE(vfx->projs.count("near"));
  EXPECT_TRUE(vfx->projs.count("far")) << "the other flies on";
  EXPECT_EQ(vfx->particles().size(), 7u) << "a plain arrow's steel sparks";
  EXPECT_TRUE(same_rgb(vfx->particles()[0].ramp[2], Vfx::pal("steel").c[2]));
  EXPECT_EQ(vfx->particles()[0].pos, (Vec2{0, -24}));
  vfx->proj_hit({0, 0}, 24);
  EXPECT_FALSE(vfx->projs.count("far"));
  // The limit is exclusive, so a projectile at exactly 140 px stays.
  vfx->proj_hit({0, 0}, 24);  // "out" is exactly 140 away: not taken
  EXPECT_TRUE(vfx->projs.count("out"));
  // A tie goes to the one seen first.
  SetUp();
  vfx->projectiles(Json::array({{{"id", "b"}, {"k", "arrow"}, {"x", 10}, {"y", 0}}}));
  vfx->projectiles(Json::array({{{"id", "b"}, {"k", "arrow"}, {"x", 10}, {"y", 0}},
                                {{"id", "a"}, {"k", "arrow"}, {"x", -10}, {"y", 0}}}));
  // Both arrows are 10 px from (0, 0). "b" came in the earlier snapshot and must win, although "a"
  // sorts first by id; picking by key order would fail here.
  vfx->proj_hit({0, 24}, 24);
  EXPECT_TRUE(vfx->projs.count("a"));
  EXPECT_FALSE(vfx->projs.count("b"));
  // A skill projectile ends with its impact at the monster.
  table("Orb", {{"el", "void"}, {"p", "orb"}, {"hit", "implode"}});
  vfx->projectiles(Json::array({{{"id", "o"}, {"n", "Orb"}, {"x", 0}, {"y", 0}}}));
  // The height of 60 lifts the hit point to (0, 0), right on the orb, so only the choice of impact
  // is in question.
  vfx->proj_hit({0, 60}, 60);
  EXPECT_FALSE(vfx->projs.count("o"));
  EXPECT_EQ(vfx->movers().size(), 16u) << "the implosion's sparks move in";
}

TEST_F(VfxEffects, TrailsAreSixtyStepsASecondAtAnyFrameRate) {
  for (double fps : {30.0, 144.0}) {
    for (const char* skill : {"Bolt", "Heavy"}) {
      SetUp();
      table("Bolt", {{"el", "fire"}, {"p", "bolt"}});
      table("Heavy", {{"el", "fire"}, {"p", "bolt"}, {"big", 2}});
      vfx->projectiles(Json::array({{{"id", 1}, {"n", skill}, {"x", 0}, {"y", 0}, {"vx", 10}}}));
      const int frames = int(fps);
      // One simulated second. At 30 fps a frame owes two trail steps; at 144 fps a frame is
      // shorter than a step, so the leftover time has to carry over or no step would ever come
      // due.
      for (int i = 0; i < frames; ++i) vfx->update(1.0 / fps);
      size_t trails = 0;
      for (const auto& p : vfx->particles()) trails += p.tex == VfxTex::soft;
      // Trail particles live 0.16-0.36 s, so count every one born: 60 steps in a second.
      const double per_step = std::string(skill) == "Heavy" ? 2.0 : 1.0;
      const double sparks = std::string(skill) == "Heavy" ? 30.0 : 0.0;  // about half the steps
      // A bolt expects 60 particles, give or take one for rounding. A heavy one expects 60 * 2 +
      // 30 = 150, and its wider tolerance of 20 covers the randomly added sparks.
      EXPECT_NEAR(double(vfx->spawned), 60.0 * per_step + sparks, std::string(skill) == "Heavy" ? 20.0 : 1.0)
          << skill << " at " << fps << " fps";
      (void)trails;
    }
  }
}

TEST_F(VfxEffects, ImpactStyles) {
  struct Case {
    const char* hit;
    double big;
    size_t bolts, shocks, pillars, sparks_min;
  };
  const Case cases[] = {
      {"bolt", 1, 2, 0, 0, 26}, {"nova", 1, 0, 2, 0, 54}, {"implode", 1, 0, 1, 0, 62},
      {"pillar", 1, 0, 0, 2, 48}, {"", 1, 0, 0, 0, 20 + 4}, {"", 2, 0, 0, 0, 28 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hit) + " " + std::to_string(c.big));
    SetUp();
    table("P", {{"el", "ice"}, {"p", "orb"}, {"hit", c.hit}, {"big", c.big}});
    vfx->projectiles(Json::array({{{"id", 1}, {"n", "P"}, {"x", 0}, {"y", 0}}}));
    // Taken before the projectile ends, so that the difference below holds only what was born from
    // the impact on.
    const uint64_t trail = vfx->spawned;
    vfx->projectiles(Json::array());
    size_t bolts = 0, shocks = 0, pillars = 0;
    // Watches 24 frames of 16 ms, 384 ms in all, and keeps the peaks, because bolts and rings may
    // come one after another and fade meanwhile.
    for (int i = 0; i < 24; ++i) {
      bolts = std::max(bolts, vfx->bolts().size());
      size_t s = 0, p = 0;
      for (const auto& sp : vfx->sprites()) s += sp->tex == VfxTex::ring, p += sp->tex == VfxTex::pillar;
      shocks = std::max(shocks, s), pillars = std::max(pillars, p);
      clock.advance_ms(16);
      tree->step();
    }
    EXPECT_EQ(bolts, c.bolts);
    EXPECT_EQ(shocks, c.shocks);
    EXPECT_EQ(pillars, c.pillars);
    EXPECT_GE(vfx->spawned - trail, c.sparks_min);
  }
}

TEST_F(VfxEffects, ALanceIsDrawnAtItsOwnScale) {
  auto streak_len = [&](const char* skill) {
    SetUp();
    table("Lance", {{"el", "storm"}, {"p", "lance"}});
    table("Arrow", {{"el", "steel"}, {"p", "arrow"}});
    vfx->projectiles(Json::array({{{"id", 1}, {"n", skill}, {"x", 500}, {"y", 500}, {"vx", 1}}}));
    // A zero-length update fills the draw list without moving the projectile or leaving a trail,
    // so the head is still at x = 500.
    vfx->update(0);
    const auto& v = vfx->drawer(0)->draw_list().vertices();
    // The streak is the projectile's first quad: its length runs along x (flying east).
    float lo = 1e9f, hi = -1e9f;
    // The first four vertices form the streak's quad, and their spread along x is its drawn
    // length.
    for (size_t i = 0; i < 4 && i < v.size(); ++i) lo = std::min(lo, v[i].x), hi = std::max(hi, v[i].x);
    EXPECT_FLOAT_EQ(hi, 500.0f) << "its bright head lies on the position";
    return hi - lo;
  };
  // Trails come first on the drawer: start with none, so the streak is the list's first quad.
  const float lance = streak_len("Lance");
  const float arrow = streak_len("Arrow");
  // The 64 px base length is scaled by shape: 102.4 px for a lance and 57.6 px for an arrow.
  EXPECT_NEAR(lance, 64.0f * 1.6f, 1e-3f);
  EXPECT_NEAR(arrow, 64.0f * 0.9f, 1e-3f);
}

TEST(VfxTables, ThePackagedTablesCoverEveryLook) {
  const auto text = engine::files::read_file(std::string(NADREL_SOURCE_DIR) + "/data/world_tables.json");
  ASSERT_TRUE(text);
  const auto tables = engine::json_parse(*text);
  ASSERT_TRUE(tables && tables->is_object());
  const Json& fx = (*tables)["SKILL_FX"];
  const Json& fb = (*tables)["EFFECT_FALLBACK"];
  std::map<std::string, std::set<std::string>> seen;
  std::set<double> bigs;
  // Looks from both tables are pooled, so a style may appear in either one, but each row on its
  // own must name an element.
  for (const Json* t : {&fx, &fb}) {
    for (const auto& [name, row] : t->items()) {
      EXPECT_FALSE(engine::jstr(row, "el").empty()) << name;
      for (const char* k : {"el", "p", "melee", "aoe", "hit", "buff"}) {
        if (row.contains(k)) seen[k].insert(row[k].get<std::string>());
      }
      // A row without big counts as size 1, the same default the check for both sizes relies on.
      bigs.insert(engine::jnum(row, "big", 1.0));
    }
  }
  const std::map<std::string, std::set<std::string>> want{
      {"el", {"fire", "ice", "storm", "arcane", "shadow", "void", "holy", "heal", "poison", "steel", "rage", "earth",
              "wind", "gold", "tp"}},
      {"melee", {"slash", "bash", "quake", "blink", "mark"}},
      {"aoe", {"meteor", "blizzard", "wave", "nova", "arrows", "spin", "knives"}},
      {"hit", {"bolt", "nova", "implode", "pillar"}},
      {"buff", {"roar", "shield"}},
  };
  // The check runs one way: each wanted look must occur, while extra ones in the tables pass. A
  // look key that no row uses yields an empty set here, so it fails the test instead of crashing
  // it.
  for (const auto& [k, values] : want) {
    for (const auto& v : values) EXPECT_TRUE(seen[k].count(v)) << k << " " << v;
  }
  for (const char* p : {"orb", "arrow", "lance"}) EXPECT_TRUE(seen["p"].count(p)) << p;
  // Three shapes are named above, so a fourth distinct value has to exist beside them.
  EXPECT_GE(seen["p"].size(), 4u) << "and a plain bolt";
  EXPECT_TRUE(bigs.count(1.0) && bigs.count(2.0));
  for (const char* f : {"damage", "damage_all", "buff"}) EXPECT_TRUE(fb.contains(f)) << f;
  bool heal = false;
  for (const auto& [name, row] : fb.items()) heal = heal || name.starts_with("heal");
  EXPECT_TRUE(heal);
}

}  // namespace
}  // namespace nadrel
