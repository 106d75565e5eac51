// The shrine of the shards: which door it stands at, the story it reads (a repeated or endless
// restored list drawn once and capped), where the floating parts hang (orbit, lean, the mark's
// bob), the mean colour and the glow, a crystal's faces and colours, the restore ceremony's
// reveal and beam, region 9, the final ceremony from start to end (also on a stone already
// whole), the orbiting crystals fading as the whole stone shows, and the set piece drawn.
#include "source_paths.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/fx/sway.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/map_view.h"
#include "client/world/sound/sfx.h"
#include "tests/client/world_screen_fixture.h"
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace nadrel {
namespace {

using engine::Color;
using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

Json shrine_door(double x, double y, double w = 64) {
  return {{"k", "shrine"}, {"x", x}, {"y", y}, {"w", w}, {"h", 32}};
}

void expect_color(Color a, Color b, float tol = 1.5f / 255) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
  EXPECT_NEAR(a.a, b.a, tol);
}

class ShrineTest : public WorldFixture {
 protected:
  void TearDown() override {
    Sway::tick(0, 0, {0, 0}, true);
    WorldFixture::TearDown();
  }
  ShrineFx* go(const Json& story = Json::object()) {
    Json doors = Json::array({shrine_door(400, 300)});
    enter("town", {{"doors", doors}, {"story", story}});
    EXPECT_TRUE(world->shrine);
    return world->shrine;
  }
  // Steps the frames of `s` seconds.
  void run(double s) { frames(int(std::lround(s / 0.016))); }
  std::vector<std::shared_ptr<VfxSprite>> of(VfxTex t) const {
    std::vector<std::shared_ptr<VfxSprite>> out;
    if (world->vfx)
      for (const auto& s : world->vfx->sprites())
        if (s->tex == t && !s->removed) out.push_back(s);
    return out;
  }
};

TEST_F(ShrineTest, StandsAtTheLastShrineDoorOrNowhere) {
  const struct {
    const char* what;
    Json doors;
    bool made;
    Vec2 at;
  } cases[] = {
      {"no doors", Json::array(), false, {}},
      {"other doors only", Json::array({{{"k", "exit"}, {"x", 10}, {"y", 10}, {"w", 32}}}), false, {}},
      {"one shrine", Json::array({shrine_door(400, 300)}), true, {432, 305}},
      {"several: the last counts",
       Json::array({shrine_door(100, 100), {{"k", "exit"}, {"x", 0}, {"y", 0}}, shrine_door(200, 60, 20)}), true,
       {210, 65}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShrineFx fx;
    EXPECT_EQ(fx.setup(nullptr, nullptr, Json{{"doors", c.doors}}), c.made);
    if (c.made) EXPECT_EQ(fx.position(), c.at);
  }
}

TEST_F(ShrineTest, TheStoryKeepsEachRegionOnceAndNoMoreThanACap) {
  Json endless = Json::array();
  for (int i = 0; i < 100000; ++i) endless.push_back(i);
  const struct {
    const char* what;
    Json story;
    std::vector<int> restored;
    bool carrying, whole;
  } cases[] = {
      {"not a dictionary", Json::array({1, 2}), {}, false, false},
      {"empty", Json::object(), {}, false, false},
      {"plain", {{"restored", {0, 3}}, {"carrying", {"shard"}}, {"whole", false}}, {0, 3}, true, false},
      {"repeats, fractions and junk",
       {{"restored", {3, 3.0, 0, 3.7, "2", nullptr, Json::array(), -1, 9, 1e300, 0}}, {"carrying", Json::array()}},
       {3, 0, -1, 9},
       false,
       false},
      {"an endless list", {{"restored", endless}, {"whole", true}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       false, true},
      {"carrying that is no list", {{"carrying", "yes"}}, {}, false, false},
  };
  ShrineFx* fx = go();
  ASSERT_TRUE(fx);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fx->set_story(c.story);
    EXPECT_EQ(fx->restored, c.restored);
    EXPECT_EQ(fx->carrying, c.carrying);
    EXPECT_EQ(fx->whole, c.whole);
  }
  // set_story reveals nothing by itself.
  EXPECT_TRUE(fx->_show.empty());
  // A duplicate on entry draws one crystal.
  ShrineFx* again = go({{"restored", {2, 2, 2}}});
  ASSERT_TRUE(again);
  frames(1);
  EXPECT_EQ(again->shown_crystals().size(), 1u);
}

TEST_F(ShrineTest, ShardsOrbitTheCradleWhichLeansWithTheProp) {
  EXPECT_NEAR(ShrineFx::cradle_elev(), 117.9f, 0.05f);
  EXPECT_NEAR(ShrineFx::bowl_elev(), 87.5f, 0.05f);
  const Vec2 cr{10, -100};
  const struct {
    int r;
    double clock, gather;
    Vec2 p;
    float depth;
  } cases[] = {
      {0, 0, 0, {36, -82}, 0},  // a = 0: to the right, on the orbit's middle line
      {0, 0, 1, {10, -100}, 0},  // gathered onto the cradle
      {7, 0, 0, {36, -82 + 3 * float(std::sin(6.3))}, 0},  // a whole turn on, bobbing its own way
  };
  for (const auto& c : cases) {
    const auto o = ShrineFx::orbit(cr, c.r, c.clock, c.gather);
    EXPECT_NEAR(o.p.x, c.p.x, 1e-3) << c.r;
    EXPECT_NEAR(o.p.y, c.p.y, 1e-3) << c.r;
    EXPECT_NEAR(o.depth, c.depth, 1e-4);
  }
  // Region 2 at a time when its angle is a quarter turn: in front, at the orbit's bottom, bobbing.
  const double a2 = 2 * (360.0 / 7.0) * 3.14159265358979 / 180.0;
  const double t = (3.14159265358979 / 2 - a2 + 2 * 3.14159265358979) / 0.45;
  const auto o = ShrineFx::orbit(cr, 2, t, 0);
  EXPECT_NEAR(o.depth, 1.0f, 1e-4);
  EXPECT_NEAR(o.p.x, 10, 1e-2);
  EXPECT_NEAR(o.p.y, -100 + 8 + 18 + 3 * std::sin(1.25 * t + 1.8), 1e-2);

  ShrineFx* fx = go({{"carrying", {1}}});
  ASSERT_TRUE(fx);
  // With the view 200 px right of the shrine the floating parts lean left, the cradle more.
  const Vec2 ground = fx->position() - Vec2{0, 3};
  Sway::tick(0, 0, ground + Vec2{200, -100}, true);
  fx->step(0.0);
  const Vec2 cradle = ShrineFx::CRADLE + Sway::lean_at(ground, 117.93f);
  const Vec2 bowl = ShrineFx::BOWL + Sway::lean_at(ground, 87.47f);
  EXPECT_NEAR(fx->cradle.x, cradle.x, 0.01f);
  EXPECT_NEAR(fx->cradle.y, cradle.y, 0.01f);
  EXPECT_NEAR(fx->bowl.x, bowl.x, 0.01f);
  EXPECT_NEAR(fx->bowl.y, bowl.y, 0.01f);
  EXPECT_LT(fx->cradle.x, fx->bowl.x);
  EXPECT_LT(fx->bowl.x, 0.0f);
  // The mark hangs 34 px over the cradle and bobs 5 px every 1.4 s.
  const struct {
    double clock;
    float rise;
  } bob[] = {{0, 0}, {0.35, 2.5f}, {0.7, 5}, {1.05, 2.5f}, {1.4, 0}, {2.1, 5}};
  for (const auto& b : bob) EXPECT_NEAR(ShrineFx::mark_rise(b.clock), b.rise, 1e-3) << b.clock;
  ASSERT_TRUE(fx->mark_holder()->visible());
  EXPECT_NEAR(fx->mark_holder()->position().x, fx->cradle.x, 1e-4);
  EXPECT_NEAR(fx->mark_holder()->position().y, fx->cradle.y - 34 - ShrineFx::mark_rise(fx->clock), 1e-4);
  EXPECT_EQ(fx->mark()->text(), "?");
  EXPECT_EQ(fx->mark()->effective_z(), ShrineFx::MARK_Z);
  fx->set_story({{"carrying", Json::array()}});
  fx->step(0.016);
  EXPECT_FALSE(fx->mark_holder()->visible());
}

TEST_F(ShrineTest, MeanColourAndGlow) {
  const Color whole = Color::hex(ShrineFx::WHOLE_COL);
  const Color g = Color::hex("#9be86a"), t = Color::hex("#5fe8d4");
  const Color mix{(g.r + t.r) / 2, (g.g + t.g) / 2, (g.b + t.b) / 2, 1};
  expect_color(ShrineFx::mean_color({}, false, 0), whole);
  expect_color(ShrineFx::mean_color({0, 3}, false, 0), mix);
  expect_color(ShrineFx::mean_color({0, 3}, true, 0.1), mix);
  expect_color(ShrineFx::mean_color({0, 3}, true, 0.3), whole);
  expect_color(ShrineFx::mean_color({9}, false, 0), Color::hex("#fff6e0"));

  // At clock 0 the pulse is 0.5.
  const struct {
    const char* what;
    double whole_show, lit;
    bool carrying;
    Color col;
    float scale;
  } glows[] = {
      {"the whole stone", 0.5, 1, true, whole.with_alpha(0.725f * 0.5f), 3.2f * 0.975f * 0.5f},
      {"a faint whole stone", 0.05, 0, false, whole.with_alpha(0.725f * 0.05f), 3.2f * 0.975f * 0.3f},
      {"shards", 0, 0.8, true, mix.with_alpha(0.45f * 0.8f), 2.0f},
      {"carrying only", 0, 0, true, whole.with_alpha(0.4f), 1.2f},
      {"nothing", 0, 0, false, whole.with_alpha(0), 1.2f},
  };
  for (const auto& c : glows) {
    SCOPED_TRACE(c.what);
    const auto r = ShrineFx::glow_for(0, c.whole_show, c.lit, c.carrying, mix);
    expect_color(r.col, c.col, 1e-4f);
    EXPECT_NEAR(r.scale, c.scale, 1e-4);
  }

  // Entering with regions 0 and 3 shows both crystals at once and the bowl in their colour.
  ShrineFx* fx = go({{"restored", {0, 3}}});
  ASSERT_TRUE(fx);
  frames(1);
  EXPECT_EQ(fx->shown_crystals().size(), 2u);
  expect_color(fx->colour, mix);
  ASSERT_TRUE(fx->glow_sprite());
  EXPECT_EQ(fx->glow_sprite()->region().texture, Vfx::tex().at("soft"));
  EXPECT_EQ(fx->glow_sprite()->material()->blend_mode(), engine::BlendMode::add);
  EXPECT_GT(fx->glow_sprite()->modulate().a, 0.3f);
  EXPECT_FALSE(fx->mark_holder()->visible());
}

TEST(ShrineCrystal, FacesTowardTheViewAreLitFromTheUpperLeft) {
  const Color col = Color::hex("#9fdcff");
  // Six sides round the crystal; those facing away are left out, the rest come back to front.
  for (float rot : {0.0f, 0.3f, 1.0f, 2.5f}) {
    const auto faces = ShrineFx::crystal_faces({0, 0}, 1, rot, col, 1, false);
    int sides = 0;
    for (int i = 0; i < 6; ++i) sides += std::sin(rot + (i * 60 + 30) * 3.14159265 / 180) >= -0.05 ? 1 : 0;
    EXPECT_EQ(faces.size(), std::size_t(3 * sides)) << rot;
    for (std::size_t i = 1; i < faces.size(); ++i) EXPECT_LE(faces[i - 1].z, faces[i].z);
  }
  // A side just past the edge still shows; one further round does not (its opposite, just
  // over the other edge, shows in both).
  const double edge = -30 * 3.14159265 / 180;  // side 0's mid-angle at 0
  EXPECT_EQ(ShrineFx::crystal_faces({0, 0}, 1, float(edge - 0.04), col, 1, false).size(), 12u);
  EXPECT_EQ(ShrineFx::crystal_faces({0, 0}, 1, float(edge - 0.06), col, 1, false).size(), 9u);

  const auto faces = ShrineFx::crystal_faces({50, 50}, 2, 0.0f, col, 0.5f, false);
  const Color deep{col.r * 0.45f, col.g * 0.45f, col.b * 0.45f, 1};
  const Color high = col.lerp(Color::white(), 0.75f);
  float best = -1, worst = 2;
  for (const auto& f : faces) {
    EXPECT_NEAR(f.fill.a, 0.93f * 0.5f, 1e-5);
    EXPECT_NEAR(f.edge.a, (0.35f + 0.5f * f.d) * 0.5f, 1e-5);
    Color expect = deep.lerp(col, std::clamp(0.25f + 1.1f * f.d, 0.0f, 1.0f)).lerp(high, 0.9f * std::pow(f.d, 6.0f));
    expect.a = f.fill.a;
    expect_color(f.fill, expect, 1e-5f);
    best = std::max(best, f.d), worst = std::min(worst, f.d);
    // Every corner within the crystal's bounds: radius 15, from 38 above to 32 below.
    for (Vec2 p : f.pts) {
      EXPECT_LE(std::abs(p.x - 50), 15.001f);
      EXPECT_GE(p.y, 50 - 38.001f);
      EXPECT_LE(p.y, 50 + 32.001f);
    }
  }
  EXPECT_GT(best, 0.6f);  // an upper face turned toward the light
  EXPECT_LT(worst, 0.1f);  // a lower one turned away
  // The radiant stone's shadows are lighter.
  const auto radiant = ShrineFx::crystal_faces({0, 0}, 1, 0.0f, col, 1, true);
  const auto plain = ShrineFx::crystal_faces({0, 0}, 1, 0.0f, col, 1, false);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i].d > 0.05f) continue;
    EXPECT_GT(radiant[i].fill.r + radiant[i].fill.g + radiant[i].fill.b, plain[i].fill.r + plain[i].fill.g + plain[i].fill.b);
  }
}

TEST_F(ShrineTest, TheRestoreCeremonyBeamsThenRevealsTheShard) {
  ShrineFx* fx = go({{"restored", {0}}, {"carrying", {1}}});
  ASSERT_TRUE(fx && world->vfx);
  const double before = world->sfx->played().size();
  fx->ceremony(2);
  EXPECT_EQ(fx->restored, (std::vector<int>{0, 2}));
  // The beam shoots up at once in the shard's colour mixed toward white.
  auto beams = of(VfxTex::tpbeam);
  ASSERT_EQ(beams.size(), 1u);
  expect_color(beams[0]->tint, Color::hex("#9fdcff").lerp(Color::white(), 0.35f), 1e-5f);
  EXPECT_EQ(beams[0]->pos, fx->position());
  EXPECT_EQ(beams[0]->origin, Vec2(0.5f, 1.0f));
  EXPECT_FLOAT_EQ(beams[0]->s1.y, 2.6f);
  ASSERT_GE(world->sfx->played().size(), before + 2);
  EXPECT_EQ(world->sfx->played()[world->sfx->played().size() - 2], "teleport in");
  EXPECT_EQ(world->sfx->played().back(), "level_up");

  const struct {
    double at;  // seconds after the ceremony began
    double lo, hi;
  } reveal[] = {{0.3, 0, 0}, {0.5, 0, 0}, {1.32, 1.03, 1.12}, {1.8, 1, 1}};
  double t = 0;
  for (const auto& r : reveal) {
    run(r.at - t);
    t = r.at;
    EXPECT_GE(fx->_show[2], r.lo - 1e-9) << r.at;
    EXPECT_LE(fx->_show[2], r.hi + 1e-9) << r.at;
    if (r.at == 0.3) {  // the beam narrows; a white dot at the cradle
      ASSERT_EQ(of(VfxTex::tpbeam).size(), 1u);
      EXPECT_FLOAT_EQ(of(VfxTex::tpbeam)[0]->s1.x, 0.2f);
      ASSERT_EQ(of(VfxTex::tpdot).size(), 1u);
      const Vec2 dot = of(VfxTex::tpdot)[0]->pos, cradle = fx->position() + fx->cradle;
      EXPECT_NEAR(dot.x, cradle.x, 2.0f);  // where the cradle stood as the beam began
      EXPECT_NEAR(dot.y, cradle.y, 2.0f);
    }
    if (r.at == 0.5) EXPECT_EQ(of(VfxTex::tpring).size(), 2u);
    if (r.at == 1.32) EXPECT_EQ(of(VfxTex::tpring).size(), 3u);  // the three wide rings after 700 ms
  }
  EXPECT_EQ(fx->shown_crystals().size(), 2u);

  // Region 9 plays in region 6's colour and is kept as 9.
  fx->ceremony(9);
  EXPECT_EQ(fx->restored.back(), 9);
  expect_color(of(VfxTex::tpbeam).back()->tint, Color::hex("#fff6e0").lerp(Color::white(), 0.35f), 1e-5f);
  run(2);
  const auto shown = fx->shown_crystals();
  ASSERT_EQ(shown.size(), 3u);
}

TEST_F(ShrineTest, TheFinalCeremonyGathersTheShardsIntoTheWholeStone) {
  ShrineFx* fx = go({{"restored", {0, 1}}, {"carrying", {1}}});
  ASSERT_TRUE(fx);
  Dust::shake = 0;
  fx->whole_ceremony();
  EXPECT_TRUE(fx->whole);
  EXPECT_FALSE(fx->carrying);
  EXPECT_EQ(fx->restored, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  for (int r = 0; r < 7; ++r) EXPECT_GE(fx->_show[r], 1.0);
  EXPECT_TRUE(of(VfxTex::tpbeam).empty());
  run(1.3);
  EXPECT_NEAR(fx->_gather, 0.25, 0.03);  // quadratic: a quarter at half time
  EXPECT_TRUE(of(VfxTex::tpbeam).empty());
  run(1.4);  // 2.7 s
  EXPECT_DOUBLE_EQ(fx->_gather, 1.0);
  EXPECT_FALSE(of(VfxTex::tpbeam).empty());
  EXPECT_GT(Dust::shake, 0.6);
  EXPECT_NEAR(Dust::shake_k, 0.008, 1e-9);
  int wide = 0;
  for (const auto& r : of(VfxTex::tpring)) wide += std::abs(r->s1.x - 12.0f) < 1e-4f ? 1 : 0;
  EXPECT_EQ(wide, 1);
  run(1.5);  // 4.2 s: the stone is whole
  EXPECT_DOUBLE_EQ(fx->_whole_show, 1.0);
  EXPECT_TRUE(fx->shown_crystals().empty());
  expect_color(fx->colour, Color::hex(ShrineFx::WHOLE_COL));

  // Again on a whole stone: it waits 2.6 s and plays the beam again.
  run(3);
  const std::size_t beams = of(VfxTex::tpbeam).size();
  EXPECT_EQ(beams, 0u);
  fx->whole_ceremony();
  run(2.5);
  EXPECT_EQ(of(VfxTex::tpbeam).size(), 0u);
  run(0.2);
  EXPECT_EQ(of(VfxTex::tpbeam).size(), 1u);
}

TEST_F(ShrineTest, OrbitingCrystalsFadeAsTheWholeStoneShows) {
  ShrineFx* fx = go({{"restored", {0, 1, 2, 3, 4, 5, 6}}});
  ASSERT_TRUE(fx);
  fx->_gather = 0.5;
  const struct {
    double whole_show;
    float fade;  // of each crystal's alpha; none drawn at 0
  } cases[] = {{0, 1}, {0.3, 0.5f}, {0.59, 1 - 0.59f / 0.6f}, {0.6, 0}, {1, 0}};
  for (const auto& c : cases) {
    fx->_whole_show = c.whole_show;
    const auto shown = fx->shown_crystals();
    if (c.fade == 0) {
      EXPECT_TRUE(shown.empty()) << c.whole_show;
      continue;
    }
    ASSERT_EQ(shown.size(), 7u);
    for (const auto& s : shown) {
      const auto o = ShrineFx::orbit(fx->cradle, s.region, fx->clock, 0.5);
      EXPECT_NEAR(s.alpha, c.fade * (0.8f + 0.2f * o.depth), 1e-5) << c.whole_show;
      EXPECT_NEAR(s.size, 0.62f + 0.14f * o.depth, 1e-5);
    }
  }
}

TEST_F(ShrineTest, SnapshotShrineEventsWaitAfterTheServersCeremonies) {
  ASSERT_TRUE(go());
  const struct {
    const char* event;
    double after_s;
    bool beam, whole;  // whether a snapshot "shrine" beams, a "shrine_whole" plays
  } cases[] = {
      {"shard_restore", 3, false, false}, {"shard_restore", 5, true, true},
      {"shard_whole", 5, false, false},   {"shard_whole", 8.1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + std::to_string(c.after_s));
    event(c.event, {{"region", 1}, {"story", {{"restored", {1}}}}});
    clock.advance_ms(int64_t(c.after_s * 1000) - 16);
    StandInLog::clear();
    world->_event({{"t", "shrine"}, {"r", 5}});
    world->_event({{"t", "shrine_whole"}});
    EXPECT_EQ(StandInLog::count("ShrineFx.beam #b98cff"), c.beam ? 1u : 0u);
    EXPECT_EQ(StandInLog::with_prefix("ShrineFx.whole_ceremony").size(), c.whole ? 1u : 0u);
    clock.advance_ms(10000);  // the next case starts with nothing held back
  }
}

class ShrineRender : public engine::test::GlTest {};

TEST_F(ShrineRender, ShardsMarkAndWholeStone) {
  const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "client";
  std::filesystem::create_directories(dir);
  const struct {
    const char* name;
    Json story;
    double whole_show;
  } scenes[] = {
      {"shrine_regions_0_3", {{"restored", {0, 3}}}, 0},
      {"shrine_carrying", {{"carrying", {1}}}, 0},
      {"shrine_whole", {{"restored", {0, 1, 2, 3, 4, 5, 6}}, {"whole", true}}, 1},
  };
  for (const auto& s : scenes) {
    SCOPED_TRACE(s.name);
    engine::ManualClock clock;
    engine::SceneTree tree(clock);
    auto* map = tree.root()->make_child<MapView>();
    map->ground = map->make_child<engine::CanvasItem>("ground");
    map->actors = map->make_child<engine::CanvasItem>("actors");
    auto* vfx = map->make_child<Vfx>();
    vfx->setup(nullptr, map);
    auto* fx = map->actors->make_child<ShrineFx>();
    Sway::tick(0, 0, {80, 170}, true);
    ASSERT_TRUE(fx->setup(nullptr, map, Json{{"doors", Json::array({shrine_door(48, 155)})}, {"story", s.story}}));
    fx->rng.set_seed(2);
    for (int i = 0; i < 30; ++i) fx->step(0.05);

    engine::CanvasRenderer cr;
    engine::Batcher batch;
    cr.build(tree.root(), {160, 160}, batch);
    const engine::Image img = draw_to_target(batch, Color::hex("#3c4a38"), 160);
    img.save_png((dir / (std::string(s.name) + ".png")).string());
    // Something bright floats over the shrine's bowl.
    const Vec2 c = fx->position() + fx->cradle;
    float brightest = 0;
    for (int y = int(c.y) - 30; y < int(c.y) + 30; ++y)
      for (int x = int(c.x) - 20; x < int(c.x) + 20; ++x) {
        const Color p = img.get_pixel(std::clamp(x, 0, 159), std::clamp(y, 0, 159));
        brightest = std::max(brightest, p.r + p.g + p.b);
      }
    EXPECT_GT(brightest, 1.6f);
  }
  Sway::tick(0, 0, {0, 0}, true);
}

}  // namespace
}  // namespace nadrel
