// The map's fires: what each kind of light builds and where it sorts (a hearth inside a fireplace
// at the fireplace's bottom edge), the glows by day and night, the ember bed and spark colours,
// the spark and smoke caps, the smoke's drift in the wind, snow caps on a snowy map's stones, and
// the flame shader drawing a flame.
#include "tests/client/world_screen_fixture.h"
#include "tests/engine/render/gl_fixture.h"

#include "client/world/fx/fires.h"
#include "client/world/map/map_view.h"

#include "engine/core/node.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;
using Kind = Fires::Kind;

class FiresWorld : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Json doc = testing_world::map_doc(30, 20);
    doc["layers"][1]["objects"] = Json::array({
        {{"name", "fireplace_stone"}, {"x", 200}, {"y", 100}, {"width", 64}, {"height", 48}},
        {{"name", "crate"}, {"x", 390}, {"y", 190}, {"width", 40}, {"height", 40}},
    });
    docs["camp"] = doc;
  }
  Fires* go(Json meta = Json::object()) {
    meta["id"] = "camp";
    meta["lights"] = Json::array({
        Json::array({220, 120, 60, 0xffaa55, "fire"}),  // inside the fireplace
        Json::array({400, 200, 60}),                     // no kind: a hearth; the crate is no fireplace
        Json::array({300, 300, 96, 0xff8844, "bonfire"}),
        Json::array({600, 200, 120, 0x88ccff, "beacon"}),
        Json::array({700, 200, 48, 0xffe0a0, "lamp"}),
        Json::array({800, 200, 48, 0xffffff, "wisp_of_light"}),
    });
    enter("camp", {{"meta", meta}});
    Fires* f = world->map ? world->map->find_child_of_type<Fires>() : nullptr;
    EXPECT_TRUE(f);
    return f;
  }
};

TEST_F(FiresWorld, EachKindBuildsItsPartsAndSortsAtItsLine) {
  Fires* fires = go();
  ASSERT_TRUE(fires);
  const auto& list = fires->fires();
  ASSERT_EQ(list.size(), 6u);
  const struct {
    Kind kind;
    bool flame, ring, smoke;
    float holder_y;  // 0: no holder, the glow lies over the actors
    Vec2 flame_at, flame_size;
  } rows[] = {
      {Kind::hearth, true, false, false, 149, {203, 112}, {34, 30}},
      {Kind::hearth, true, false, false, 237, {383, 192}, {34, 30}},
      {Kind::bonfire, true, true, true, 317, {270, 217}, {60, 84}},
      {Kind::beacon, false, false, false, 0, {}, {}},
      {Kind::lamp, false, false, false, 0, {}, {}},
      {Kind::other, false, false, false, 0, {}, {}},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    const Fires::Fire& f = list[i];
    const auto& r = rows[i];
    EXPECT_EQ(f.kind, r.kind);
    ASSERT_TRUE(f.glow.get());
    EXPECT_FLOAT_EQ(f.base_scale, f.light.r / 48.0f);
    EXPECT_FLOAT_EQ(f.base_alpha, r.kind == Kind::lamp ? 0.4f : 0.55f);
    EXPECT_EQ(bool(f.flame.get()), r.flame);
    EXPECT_EQ(bool(f.ring.get()), r.ring);
    EXPECT_EQ(bool(f.smoke.get()), r.smoke);
    if (r.holder_y == 0) {
      EXPECT_EQ(f.glow.get()->get_parent(), fires);
      EXPECT_EQ(f.glow.get()->z_index(), Fires::Z_GLOW);
      continue;
    }
    ASSERT_TRUE(f.holder.get());
    EXPECT_EQ(f.holder.get()->get_parent(), world->map->actors) << "sorts with the characters";
    EXPECT_EQ(f.holder.get()->position().y, r.holder_y);
    // The flame, in map coordinates: centred on the light, its bottom edge on its line.
    engine::CanvasItem* flame = f.flame.get();
    const Vec2 at = flame->global_position() - world->map->global_position();
    EXPECT_EQ(at, r.flame_at);
    EXPECT_EQ(std::get<Vec2>(*f.flame_material->param("res")), r.flame_size);
    EXPECT_EQ(flame->material(), f.flame_material);
    EXPECT_EQ(f.flame_material->shader(), Fires::FIRE_SHADER);
    const Vec2 glow = f.glow.get()->global_position() - world->map->global_position();
    EXPECT_EQ(glow, (Vec2{f.light.x, f.light.y}));
  }
  EXPECT_EQ(static_cast<engine::CanvasItem*>(list[2].ring.get()->get_parent())->position().y, 316.0f) << "the stones lie just behind the flame";
  EXPECT_EQ(list[2].smoke.get()->z_index(), Fires::Z_SMOKE);
  EXPECT_EQ(list[2].smoke.get()->z_mode(), engine::ZMode::absolute);
  EXPECT_FALSE(fires->snowy());
  // The map's frames drive it.
  frames(3);
  EXPECT_GT(fires->clock(), 0.0);
}

TEST_F(FiresWorld, GlowsFlickerAndTheBeaconGrowsAtNight) {
  Fires* fires = go();
  ASSERT_TRUE(fires);
  for (double night : {0.0, 1.0}) {
    SCOPED_TRACE(night);
    fires->step(1.0 / 60, night, 0.6);
    const double t = fires->clock();
    for (const Fires::Fire& f : fires->fires()) {
      const double k = Fires::flicker(f.kind, t, f.light.seed);
      const engine::Sprite* g = f.glow.get();
      if (f.kind == Kind::beacon) {
        // 0.7 times its base at noon, 1.2 times at full night; alpha 0.12 and 0.72 times f.
        EXPECT_NEAR(g->scale().x, f.base_scale * k * (night > 0 ? 1.2 : 0.7), 1e-5);
        EXPECT_NEAR(g->modulate().a, (night > 0 ? 0.72 : 0.12) * k, 2e-3);
      } else {
        EXPECT_NEAR(g->scale().x, f.base_scale * k, 1e-5);
        EXPECT_NEAR(g->modulate().a, f.base_alpha * k, 2e-3);
      }
    }
  }
  // The flickers' ranges: fires 0.69 to 1.01, lamps 0.88 to 1.0, beacons 0.76 to 1.0.
  for (double t = 0; t < 20; t += 0.013) {
    EXPECT_GE(Fires::flicker(Kind::hearth, t, 3), 0.69 - 1e-9);
    EXPECT_LE(Fires::flicker(Kind::other, t, 3), 1.01 + 1e-9);
    EXPECT_GE(Fires::flicker(Kind::lamp, t, 3), 0.88 - 1e-9);
    EXPECT_LE(Fires::flicker(Kind::lamp, t, 3), 1.0 + 1e-9);
    EXPECT_GE(Fires::flicker(Kind::beacon, t, 3), 0.76 - 1e-9);
  }
}

TEST_F(FiresWorld, SparksAndSmokeKeepTheirCapsRiseAndDriftWithTheWind) {
  Fires* fires = go();
  ASSERT_TRUE(fires);
  fires->rng.set_seed(7);
  std::size_t most_sparks = 0, most_puffs = 0, most_hearth = 0;
  for (int i = 0; i < 60 * 40; ++i) {
    fires->step(1.0 / 60, 0.5, 0.6);
    const auto& b = fires->fires()[2];
    most_sparks = std::max(most_sparks, b.sparks.size());
    most_puffs = std::max(most_puffs, b.puffs.size());
    most_hearth = std::max(most_hearth, fires->fires()[0].sparks.size());
    for (const auto& s : b.sparks) EXPECT_LE(s.y, b.base().y - 14 + 0.01f) << "sparks only rise";
  }
  EXPECT_LE(most_sparks, Fires::BONFIRE_SPARKS);
  EXPECT_GE(most_sparks, 6u) << "a bonfire keeps a handful alive";
  EXPECT_LE(most_puffs, Fires::MAX_PUFFS);
  EXPECT_GE(most_puffs, 8u);
  EXPECT_LE(most_hearth, Fires::HEARTH_SPARKS);
  EXPECT_EQ(fires->fires()[3].sparks.size(), 0u) << "beacons only glow";
  // The gust: none up to 0.5, whole from 0.9.
  const struct {
    double strength, gust;
  } gusts[] = {{0.2, 0}, {0.5, 0}, {0.7, 0.5}, {0.9, 1}, {1.3, 1}};
  for (const auto& g : gusts) EXPECT_NEAR(Fires::gust_of(g.strength), g.gust, 1e-9) << g.strength;
  // Smoke drifts right at 6 px/s plus its wobble in still air, 18 px/s more in a full gust.
  for (double strength : {0.5, 0.9}) {
    SCOPED_TRACE(strength);
    const std::vector<Fires::Puff> before = fires->fires()[2].puffs;
    fires->step(0.05, 0.5, strength);
    EXPECT_FLOAT_EQ(std::get<float>(*fires->fires()[2].flame_material->param("uGust")), float(Fires::gust_of(strength)));
    int matched = 0;
    for (const auto& p : fires->fires()[2].puffs) {
      for (const auto& q : before) {
        if (q.ph != p.ph) continue;
        const double want = 6.0 + 18.0 * Fires::gust_of(strength) + 5.0 * std::sin(0.9 * fires->clock() + q.ph);
        EXPECT_NEAR((p.x - q.x) / 0.05, want, 0.05);
        EXPECT_LT(p.y, q.y) << "smoke rises";
        ++matched;
      }
    }
    EXPECT_GT(matched, 0);
  }
}

TEST(FiresDrawing, EmbersAndSparkColours) {
  EXPECT_EQ(Fires::ember_count(38), 17);
  EXPECT_EQ(Fires::ember_count(26), 12);
  const engine::Color hot = engine::Color::from_rgba8(255, 192, 74, 242), warm = engine::Color::from_rgba8(255, 106, 28, 242),
                      dull = engine::Color::from_rgba8(168, 38, 12, 242);
  int seen_hot = 0, seen_warm = 0, seen_dull = 0, tall = 0;
  for (double t = 0; t < 3; t += 0.25) {
    for (int i = 0; i < 17; ++i) {
      const Fires::Ember e = Fires::ember(i, 42.0, 38, 100, 200, t);
      const float r = float(std::sin(12.9898 * i + 42.0) * 43758.5453);
      const float frac = r - std::floor(r);
      EXPECT_EQ(e.p.x, std::round(100 + (frac - 0.5f) * 0.8f * 38));
      EXPECT_LE(std::fabs(e.p.y - 202), 2.0f) << "the bed lies 2 px below the base, 0.05 of its width deep";
      EXPECT_EQ(e.h, frac > 0.6f ? 2.0f : 1.0f);
      const double pulse = 0.5 + 0.5 * std::sin(t * (1.5 + 2.5 * frac) + 2.1 * i);
      const engine::Color want = pulse > 0.75 ? hot : pulse > 0.4 ? warm : dull;
      EXPECT_EQ(e.col.to_rgba8(), want.to_rgba8());
      seen_hot += e.col.to_rgba8() == hot.to_rgba8(), seen_warm += e.col.to_rgba8() == warm.to_rgba8();
      seen_dull += e.col.to_rgba8() == dull.to_rgba8(), tall += e.h == 2.0f;
    }
  }
  EXPECT_GT(seen_hot, 0);
  EXPECT_GT(seen_warm, 0);
  EXPECT_GT(seen_dull, 0);
  EXPECT_GT(tall, 0);
  // Sparks cool from pale gold through orange to red and wink.
  const struct {
    float k;
    int r, g, b;
  } sparks[] = {{0.1f, 255, 229, 154}, {0.5f, 255, 161, 58}, {0.8f, 224, 70, 26}};
  for (const auto& s : sparks) {
    const engine::Color c = Fires::spark_color(s.k, 0.0, 0.0f);  // sin 0 = 0: no wink
    EXPECT_EQ(c.to_rgba8() & 0x00ffffffu, engine::Color::from_rgba8(s.r, s.g, s.b).to_rgba8() & 0x00ffffffu);
    EXPECT_NEAR(c.a, 1.0f - s.k, 1e-5);
  }
  EXPECT_NEAR(Fires::spark_color(0.5f, 0.0, -1.5708f).a, 0.15f, 1e-4) << "a wink dims it to 0.3";
}

TEST_F(FiresWorld, ASnowyMapCapsTheStonesWithSnow) {
  const uint32_t snow = engine::Color::from_rgba8(238, 243, 250).to_rgba8();
  for (bool snowy : {false, true}) {
    SCOPED_TRACE(snowy);
    Fires* fires = go(snowy ? Json{{"weather", "snow"}} : Json::object());
    ASSERT_TRUE(fires);
    EXPECT_EQ(fires->snowy(), snowy);
    engine::CanvasItem* ring = fires->fires()[2].ring.get();
    ASSERT_TRUE(ring);
    int capped = 0;
    for (const engine::Vertex& v : ring->draw_list().vertices()) capped += v.color == snow;
    EXPECT_EQ(capped > 0, snowy);
  }
}

class FlameRender : public engine::test::GlTest {};

TEST_F(FlameRender, TheFlameBurnsFromItsBaseAndLeavesTheCornersClear) {
  // A bonfire's flame 60 x 84 at pixel size 2, drawn at several times: hot near the bottom
  // centre, nothing in the top corners, every lit pixel one of the six band colours.
  class Rect : public engine::CanvasItem {
   public:
    Rect() : engine::CanvasItem("flame") {}

   protected:
    void _draw(engine::DrawList& list) override { list.add_rect({0, 0, 60, 84}, engine::Color::white()); }
  };
  engine::Node root("root");
  auto* rect = root.make_child<Rect>();
  auto m = engine::Material::create(Fires::FIRE_SHADER);
  m->set_param("uSeed", 3.0f);
  m->set_param("uPix", 2.0f);
  m->set_param("uHot", 1.0f);
  m->set_param("uGust", 0.0f);
  m->set_param("res", Vec2{60, 84});
  rect->set_material(m);
  engine::CanvasRenderer cr;
  for (float t : {0.0f, 1.3f, 7.7f}) {
    m->set_param("uT", t);
    cr.draw(&root, *renderer_, {64, 64}, engine::Color::black());
    ASSERT_TRUE(Fires::FIRE_SHADER->error().empty()) << Fires::FIRE_SHADER->error();
    const engine::Image img = renderer_->capture_screen(64, 64);
    keep(img, "flame");
    // The window shows the flame's top 64 of 84 rows; its base centre is just below, at row 60.
    const engine::Color base = img.get_pixel(30, 60);
    EXPECT_GT(base.r, 0.9f) << t;
    EXPECT_GT(base.g, 0.5f) << "the base burns yellow to white";
    for (auto [x, y] : {std::pair{1, 1}, {58, 1}, {1, 30}, {58, 30}}) EXPECT_LT(img.get_pixel(x, y).r, 0.05f) << x << "," << y;
  }
}

}  // namespace
}  // namespace nadrel
