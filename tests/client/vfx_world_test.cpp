// The effects in a built map on the world screen: camera shakes near the hero, the teleport
// beams the HUD plays, the dust layer's puffs and rings, and the floating texts and labels.
#include "tests/client/world_screen_fixture.h"

#include "client/world/entities/char_ent.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/fx.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/map_view.h"

#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

class VfxWorld : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Dust::shake = 0.0;
    Dust::shake_k = 0.008;
  }
  void TearDown() override {
    Dust::shake = 0.0;
    Dust::shake_k = 0.008;
    WorldFixture::TearDown();
  }
  CharEnt* hero() {
    auto it = world->ents.find(world->me_id);
    return it == world->ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
  }
  size_t sprites_of(VfxTex t) const {
    size_t n = 0;
    for (const auto& s : world->vfx->sprites()) n += s->tex == t;
    return n;
  }
};

TEST_F(VfxWorld, ShakesReachOnlyAHeroWithin480) {
  Vfx lone;  // before any hero exists
  lone.shake(0, 0, 300, 0.01);
  EXPECT_EQ(Dust::shake, 0.0);
  lone.setup(world, nullptr);
  lone.shake(0, 0, 300, 0.01);
  EXPECT_EQ(Dust::shake, 0.0) << "no hero yet";

  enter("town");  // the hero stands at (100, 120)
  Vfx* vfx = world->vfx;
  ASSERT_TRUE(vfx);
  vfx->shake(100 + 480, 120, 300, 0.01);
  EXPECT_EQ(Dust::shake, 0.0);
  vfx->shake(100 + 479, 120, 300, 0.01);
  EXPECT_DOUBLE_EQ(Dust::shake, 0.3);
  EXPECT_DOUBLE_EQ(Dust::shake_k, 0.01);
  // The longest remaining time stays; the last amplitude counts.
  Dust::shake_cam(0.5, 0.01);
  Dust::shake_cam(0.1, 0.002);
  EXPECT_DOUBLE_EQ(Dust::shake, 0.5);
  EXPECT_DOUBLE_EQ(Dust::shake_k, 0.002);
}

TEST_F(VfxWorld, TeleportOutFadesTheHeroAndInRetriesUntilItExists) {
  enter("town");
  Vfx* vfx = world->vfx;
  CharEnt* me = hero();
  ASSERT_TRUE(vfx && me);
  // The HUD plays the beam out when the world pauses with a fade.
  event("world_pause", {{"fade", true}});
  EXPECT_EQ(sprites_of(VfxTex::tpring), 1u);
  EXPECT_EQ(sprites_of(VfxTex::tpbeam), 1u);
  EXPECT_EQ(vfx->particles().size(), 26u);
  frames(22);
  EXPECT_LT(me->modulate().a, 0.5f) << "the hero fades out";
  EXPECT_GE(vfx->spawned, 60u);
  EXPECT_EQ(sprites_of(VfxTex::tpbeam), 1u) << "the narrowing beam replaced the first";

  // And the beam in when the cover opens again.
  event("world_resume");
  EXPECT_FALSE(me->visible()) << "hidden until the beam lands";
  frames(12);
  EXPECT_TRUE(me->visible());
  EXPECT_FLOAT_EQ(me->modulate().a, 1.0f);
  EXPECT_EQ(sprites_of(VfxTex::tpdot), 1u);
  EXPECT_DOUBLE_EQ(Dust::shake_k, 0.0025) << "the landing shakes whatever the distance";

  // Without a hero entity the beam in asks again every 50 ms, twenty times at most.
  world->vfx->tp_in(nullptr);
  const std::string id = world->me_id;
  world->me_id = "not-yet";
  frames(40);  // about 0.64 s: still trying
  EXPECT_EQ(sprites_of(VfxTex::tpdot), 0u);
  world->me_id = id;
  frames(30);
  EXPECT_EQ(sprites_of(VfxTex::tpdot), 1u) << "the beam plays once the hero exists";
  // A hero that never appears is given up on.
  world->me_id = "never";
  world->vfx->tp_in(nullptr);
  frames(90);
  world->me_id = id;
  frames(30);
  EXPECT_EQ(sprites_of(VfxTex::tpdot), 0u);
}

TEST_F(VfxWorld, DustPuffsAndRingsGrowFadeAndGoBetweenMaps) {
  Dust::puff({0, 0}, 3);  // between maps: nothing, no error
  Dust::ring({0, 0}, engine::Color::white(), 60);
  enter("town");
  Dust* dust = Dust::inst();
  ASSERT_TRUE(dust);
  EXPECT_EQ(dust->get_parent(), world->map->actors);
  EXPECT_EQ(dust->z_index(), 2);
  const size_t had = dust->puffs().size();  // the hero may be puffing already
  dust->step(1.0);  // a stall counts a quarter second
  dust->step(0.25);
  ASSERT_TRUE(dust->puffs().empty());
  Dust::ring({500, 500}, engine::Color::hex("#ff5a2a"), 60, 0.9f);
  Dust::puff({800, 800}, 3);
  (void)had;
  auto box = [&] { return dust->draw_list().bounds(); };
  dust->step(0);
  engine::Rect2 b = box();
  // The ring starts at 24 px (plus half its 3 px line and the edge's fringe).
  EXPECT_NEAR(b.position.x, 500 - 24 - 1.5f, 1.5f);
  dust->step(0.2);
  dust->step(0.2499);
  b = box();
  EXPECT_NEAR(b.position.x, 500 - 60 - 1.5f, 1.5f);
  // The puff grew to 6.6 px and drifted 5 px up.
  EXPECT_NEAR(b.end().y, 800 - 5 + 6.6f, 1.0f);
  dust->step(0.001);
  EXPECT_TRUE(dust->rings().empty());
  EXPECT_TRUE(dust->puffs().empty());
  for (int i = 0; i < 2000; ++i) Dust::ring({0, 0}, engine::Color::white(), 1e30f);
  EXPECT_EQ(dust->rings().size(), Dust::MAX_RINGS);
  EXPECT_EQ(dust->rings().back().r, Dust::MAX_RADIUS);
}

TEST_F(VfxWorld, FloatingTextSizesPopAndFade) {
  enter("town");
  struct Case {
    bool big;
    float size;
    float px;
    bool pops;
  };
  for (const Case& c : {Case{false, 0, 10, false}, Case{true, 0, 13, false}, Case{true, 8, 8, false},
                        Case{false, 12, 12, false}, Case{false, 14, 14, true}, Case{true, 18, 18, true}}) {
    engine::Label* l = Fx::float_text(world->map, {100, 100}, "12", engine::Color::white(), c.big, -54, c.size);
    ASSERT_TRUE(l);
    SCOPED_TRACE(std::to_string(c.px));
    EXPECT_FLOAT_EQ(l->theme_font_size(), c.px);
    EXPECT_EQ(l->z_index(), Fx::FLOAT_Z);
    EXPECT_EQ(l->z_mode(), engine::ZMode::absolute);
    EXPECT_FLOAT_EQ(l->scale().x, c.pops ? Fx::POP_SCALE : 1.0f);
    engine::Weak<engine::Label> weak(l);
    frames(9);  // 0.144 s
    ASSERT_TRUE(weak.get());
    EXPECT_NEAR(l->scale().x, 1.0f, 0.02f) << "the pop settles within 0.14 s";
    // From then to half-way it climbs by its cubic ease-out (read at scale 1, as the position of
    // a scaled label includes its pivot) and fades by its own curve.
    const float y9 = l->position().y;
    frames(19);  // 0.448 s
    const float climbed = y9 - l->position().y;
    EXPECT_NEAR(climbed, 20.0f * float(Vfx::ease("cubic_out", 0.448 / 0.9) - Vfx::ease("cubic_out", 0.144 / 0.9)),
                0.6f);
    const float a = l->modulate().a;
    if (c.pops)
      EXPECT_NEAR(a, 1.0f - float(Vfx::ease("quad_in", 0.448 / 0.9)), 0.03f) << "it holds its colour longer";
    else
      EXPECT_NEAR(a, 1.0f - float(Vfx::ease("cubic_out", 0.448 / 0.9)), 0.03f);
    frames(30);
    EXPECT_FALSE(weak.get()) << "freed when its fade ends";
  }
  // Labels: the outline grows from size 10 on.
  EXPECT_FLOAT_EQ(Fx::world_label(9)->outline_px(), 3.0f);
  EXPECT_FLOAT_EQ(Fx::world_label(10)->outline_px(), 4.0f);
}

TEST_F(VfxWorld, TheWorldScreensCastsAndAreasReachThePackagedLooks) {
  MobEnt::tables = Json::object();
  ASSERT_TRUE(MobEnt::load_tables());
  world->_tables = MobEnt::tables;
  enter("town");
  Vfx* vfx = world->vfx;
  ASSERT_TRUE(vfx);
  ASSERT_FALSE(vfx->skill_fx.empty());
  world->_event({{"t", "cast"}, {"id", world->me_id}, {"n", "Earthquake"}, {"e", "damage"}, {"x", 200}, {"y", 120}});
  EXPECT_TRUE(vfx->rings().empty()) << "a known skill draws its own look, not the plain ring";
  EXPECT_EQ(vfx->arcs().size(), 1u);
  frames(8);
  EXPECT_EQ(vfx->cracks().size(), 1u);
  EXPECT_GT(Dust::shake, 0.0) << "the quake lands next to the hero";
  world->_event({{"t", "aoe"}, {"n", "Meteor"}, {"x", 150}, {"y", 150}, {"r", 90}});
  EXPECT_EQ(vfx->movers().size(), 1u);
  world->_event({{"t", "aoe"}, {"n", "Fog"}, {"e", "x"}, {"x", 150}});
  EXPECT_TRUE(vfx->rings().empty()) << "an area without a centre draws nothing";
}

}  // namespace
}  // namespace nadrel
