// Procedural ground detail on built map views, and the fading of tall props on a world screen.
#include "client/world/map/ground.h"
#include "client/world/map/map_view.h"
#include "client/world/map/occlusion.h"
#include "client/world/map/shadows.h"
#include "client/world/world_collision.h"
#include "tests/client/world_map_fixture.h"
#include "tests/client/world_screen_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/render/canvas_group.h"
#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace nadrel::test {
namespace {

using engine::Json;

TEST(GroundRandTest, ParkMillerFromTheSeed) {
  Ground::Rand r;
  EXPECT_NEAR(r.next(), 0.010464, 1e-6);
  EXPECT_NEAR(r.next(), 0.866023, 1e-6);
  EXPECT_NEAR(r.next(), 0.244316, 1e-6);
  EXPECT_EQ(r.draws(), 3);
  // The seed stays below the modulus and never reaches zero.
  for (int i = 0; i < 10000; ++i) {
    const double v = r.next();
    ASSERT_GT(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

TEST(GroundRandTest, DotsBlendAndStayInside) {
  engine::Image img(4, 4, engine::Color::transparent());
  Ground::dot(img, 1, 1, {255, 0, 0, 128});
  Ground::dot(img, 1, 1, {0, 0, 255, 128});
  Ground::dot(img, -1, 2, {255, 255, 255, 255});
  Ground::dot(img, 4, 0, {255, 255, 255, 255});
  const engine::Color c = img.get_pixel(1, 1);
  EXPECT_NEAR(c.a, 1 - (1 - 128 / 255.0) * (1 - 128 / 255.0), 0.01);
  EXPECT_GT(c.b, c.r);  // the later dot lies on top
  EXPECT_EQ(img.get_pixel(0, 2).a, 0.0f);
  EXPECT_EQ(img.get_pixel(3, 0).a, 0.0f);
  const engine::Image m = Ground::mirrored(img);
  EXPECT_EQ(m.get_rgba8(2, 1), img.get_rgba8(1, 1));
}

class GroundTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Json index = prop_index();
    index["grass_tuft"] = {{"x", 32}, {"y", 64}, {"w", 16}, {"h", 18}};
    files["/props.json"] = engine::json_dump(index);
  }

  // w x h tiles: grass everywhere; dirt fill and a dirt edge, sand and rock in the first row.
  static Json ground_doc(int w, int h, bool all_walls = false) {
    std::vector<uint32_t> grass(std::size_t(w * h), 1), dirt(std::size_t(w * h), 0), sand(std::size_t(w * h), 0),
        rock(std::size_t(w * h), 0);
    dirt[0] = 101;  // its fill: dirt
    dirt[1] = 5;    // another tile of the layer: an edge
    sand[2] = 337;
    rock[3] = 113;
    Json d = document(w, h,
                      {tile_layer("Grass", grass), tile_layer("Dirt_Brown", dirt), tile_layer("Sand", sand),
                       tile_layer("Rock_Dark", rock)});
    if (all_walls) d["properties"] = Json::array({{{"name", "collision"}, {"value", std::string(std::size_t(w * h), '1')}}});
    return d;
  }

  MapView* built(const Json& doc, Json extra = Json::object()) {
    MapView* v = make_view();
    EXPECT_EQ(build(v, entry(doc, std::move(extra))), std::optional<bool>(true));
    return v;
  }

  static std::unique_ptr<WorldCollision> collision_of(MapView* v) {
    static const Json none = Json::array();
    return std::make_unique<WorldCollision>(v->doc, v->props_meta, none, none, none, none);
  }

  // Draws the tuft loop would make after `before` draws, with every spot blocked or none.
  static int tuft_draws(MapView* v, int before, bool blocked) {
    Ground::Rand r;
    for (int i = 0; i < before; ++i) r.next();
    for (TerrainKind k : v->terrain_grid()) {
      if (k != TerrainKind::grass) continue;
      if (r.next() > 0.035) continue;
      r.next();
      r.next();
      if (blocked) continue;
      r.next();
    }
    return r.draws();
  }
};

TEST_F(GroundTest, TintStampsAndTuftsAreTheSameOnEveryBuild) {
  MapView* a = built(ground_doc(40, 30));
  MapView* b = built(ground_doc(40, 30));
  Ground ga, gb;
  ga.build(a, nullptr);
  gb.build(b, nullptr);
  ASSERT_FALSE(ga.tint.empty());
  ASSERT_FALSE(ga.detail.empty());
  EXPECT_EQ(ga.tint.pixels(), gb.tint.pixels());
  EXPECT_EQ(ga.detail.pixels(), gb.detail.pixels());
  EXPECT_EQ(ga.tufts, gb.tufts);
  EXPECT_EQ(ga.draws, gb.draws);
  EXPECT_FALSE(ga.tufts.empty());
  // About 3.5 % of the grass tiles.
  EXPECT_NEAR(double(ga.tufts.size()) / (40 * 30), 0.035, 0.02);
  for (const auto& s : ga.stamps) EXPECT_EQ(s.size(), 12u);

  // Rock gets no tint and no stamp; the dirt edge a tint but no stamp; dirt and sand both.
  EXPECT_EQ(ga.tint.get_pixel(3, 0).a, 0.0f);
  auto tile_empty = [&](int tx) {
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (ga.detail.get_pixel(tx * 32 + x, y).a > 0) return false;
    return true;
  };
  EXPECT_TRUE(tile_empty(3));
  EXPECT_TRUE(tile_empty(1));
  EXPECT_FALSE(tile_empty(0));
  EXPECT_FALSE(tile_empty(2));
  EXPECT_FALSE(tile_empty(4));  // grass
  // The sprites: tint then detail at z 1 in the ground layer, tufts sorted in the actors layer.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < a->ground->child_count(); ++i) names.push_back(a->ground->child_at(i)->name());
  auto tint_at = std::find(names.begin(), names.end(), "ground_tint");
  auto detail_at = std::find(names.begin(), names.end(), "ground_detail");
  ASSERT_NE(tint_at, names.end());
  ASSERT_NE(detail_at, names.end());
  EXPECT_LT(tint_at, detail_at);
  int tufts = 0;
  for (std::size_t i = 0; i < a->actors->child_count(); ++i) {
    auto* s = dynamic_cast<engine::Sprite*>(a->actors->child_at(i));
    if (!s || s->name() != "grass_tuft") continue;
    ++tufts;
    EXPECT_EQ(s->offset(), (engine::Vec2{0, -15}));
    EXPECT_EQ(s->position().x, std::round(s->position().x));
  }
  EXPECT_EQ(tufts, int(ga.tufts.size()));
}

TEST_F(GroundTest, AMapWiderThan4096PixelsHasNoStampsAndOtherTufts) {
  MapView* narrow = built(ground_doc(128, 6));
  MapView* wide = built(ground_doc(129, 6));
  Ground gn, gw;
  gn.build(narrow, nullptr);
  gw.build(wide, nullptr);
  EXPECT_FALSE(gn.detail.empty());
  EXPECT_TRUE(gw.detail.empty());
  EXPECT_FALSE(gw.tint.empty());
  ASSERT_FALSE(gw.tufts.empty());
  // Without the placement numbers the tufts fall elsewhere, even on the tiles both maps share.
  std::vector<engine::Vec2> shared;
  for (const auto& t : gw.tufts)
    if (t.x < 128 * 32) shared.push_back(t);
  EXPECT_NE(shared, gn.tufts);
  for (std::size_t i = 0; i < wide->ground->child_count(); ++i) EXPECT_NE(wide->ground->child_at(i)->name(), "ground_detail");
}

TEST_F(GroundTest, ABlockedSpotUsesItsChanceAndPlaceButNotItsMirror) {
  MapView* home = built(ground_doc(40, 30), {{"meta", {{"plot", true}}}});
  Ground gh;
  gh.build(home, nullptr);
  EXPECT_TRUE(gh.tufts.empty());  // a homestead has no tufts
  const int before = gh.draws;

  MapView* walled = built(ground_doc(40, 30, true));
  auto col = collision_of(walled);
  Ground gb;
  gb.build(walled, col.get());
  EXPECT_TRUE(gb.tufts.empty());
  EXPECT_EQ(gb.draws, tuft_draws(walled, before, true));

  MapView* open = built(ground_doc(40, 30));
  Ground go;
  go.build(open, nullptr);
  EXPECT_EQ(go.draws, tuft_draws(open, before, false));
  EXPECT_GT(go.draws, gb.draws);
}

// --- prop shadows ----------------------------------------------------------------------------

TEST_F(GroundTest, OnlyStandingPropsWithAFootCastAndCastHeightsAreCutToThePicture) {
  Json index = prop_index();
  index["cast_40"] = {{"x", 32}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {10, 56, 12, 6}}, {"cast", 40}};
  index["cast_high"] = {{"x", 32}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {10, 50, 12, 10}}, {"cast", 500}};
  index["cast_none"] = {{"x", 32}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {10, 50, 12, 10}}, {"cast", 0}};
  files["/props.json"] = engine::json_dump(index);
  Json deco = Json::array({{{"name", "deco"}, {"value", true}}});
  Json doc = document(8, 8, {tile_layer("Grass", std::vector<uint32_t>(64, 1)),
                             object_group("props", {map_object("tree_round", 10, 10), map_object("cast_40", 60, 10),
                                                    map_object("cast_high", 110, 10), map_object("cast_none", 150, 10),
                                                    map_object("tree_round", 10, 100, deco), map_object("rug", 60, 100),
                                                    map_object("crate", 110, 100), map_object("house", 150, 100)})});
  MapView* v = built(doc);
  auto* shadows = v->make_child<Shadows>();
  shadows->setup(nullptr, v);
  // The plain tree, the two with cast heights and the house; not the deco tree, the flat rug,
  // the crate without a foot, nor the empty cast.
  ASSERT_EQ(shadows->casts().size(), 4u);
  const auto& c = shadows->casts();
  EXPECT_EQ(c[0].gy, 10 + 60.0f);   // its ground line: the foot's bottom
  EXPECT_FLOAT_EQ(c[0].k, float(Shadows::PROP_CAST_LEN));
  EXPECT_EQ(c[1].gy, 10 + 40.0f);   // cast 40 although the foot ends at 62
  EXPECT_EQ(c[2].gy, 10 + 64.0f);   // cut to the picture's height
  EXPECT_EQ(c[3].gy, 100 + 58.0f);  // the house: min(h, fy + fh)
  EXPECT_FLOAT_EQ(c[3].k, 1.0f);
  // A blob per shadow, after its silhouette; the cast prop's is larger and opaque.
  auto* content = shadows->group()->content();
  ASSERT_EQ(content->child_count(), 8u);
  auto* plain_blob = dynamic_cast<engine::Sprite*>(content->child_at(1));
  auto* cast_blob = dynamic_cast<engine::Sprite*>(content->child_at(3));
  ASSERT_TRUE(plain_blob && cast_blob);
  EXPECT_FLOAT_EQ(plain_blob->modulate().a, 0.8f);
  EXPECT_FLOAT_EQ(cast_blob->modulate().a, 1.0f);
  EXPECT_NEAR(cast_blob->scale().x * Shadows::BLOB_PX, 12 + 22, 1e-3);
  EXPECT_NEAR(plain_blob->scale().x * Shadows::BLOB_PX, 1.3 * 12 + 8, 1e-3);
  EXPECT_EQ(cast_blob->position(), (engine::Vec2{60 + 10 + 6 + 1, 10 + 56 + 6 - 3}));
  // Without a world the sun stays the default, and the silhouettes lie under it.
  EXPECT_EQ(shadows->current_step(), std::nullopt);
  auto* sil = dynamic_cast<engine::CanvasItem*>(content->child_at(0));
  const engine::Vec2 tip = sil->transform().xform({0, -60});
  EXPECT_NEAR(tip.x, 10 + 0.5 * 0.55 * 60, 1e-3);
  EXPECT_NEAR(tip.y, 70 + 0.42 * 0.55 * 60, 1e-3);
}

// --- occlusion --------------------------------------------------------------------------------

// A 32 x 64 picture whose only opaque pixels are a trunk 6 px wide in the middle, from `top` down.
engine::Image trunk_atlas(int top) {
  engine::Image img(64, 64, engine::Color::transparent());
  img.fill_rect({13, top, 6, 64 - top}, engine::Color::from_rgba8(90, 60, 30));
  return img;
}

TEST(OcclusionMaskTest, TwoTrunkSamplesStayThreeFade) {
  // The hero's feet at (16, 60) behind the picture at (0, 0): the body box is 3..29 x 8..60 and
  // the middle column of samples lies at x 16, rows at y 14.5, 27.5, 40.5 and 53.5.
  Occlusion::Occluder o;
  o.x = 0, o.y = 0, o.w = 32, o.h = 64;
  struct Case {
    int top;
    int hits;
  };
  for (const Case c : {Case{36, 2}, Case{22, 3}, Case{0, 4}, Case{58, 0}}) {
    const Occlusion::Mask m = Occlusion::make_mask(trunk_atlas(c.top), 0, 0, 32, 64);
    EXPECT_EQ(m.w, 8);
    EXPECT_EQ(m.h, 16);
    EXPECT_EQ(Occlusion::hits(m, o, {16, 60}), c.hits) << "trunk from " << c.top;
  }
  EXPECT_LT(2.0 / 12.0, Occlusion::OCC_COVER);
  EXPECT_GE(3.0 / 12.0, Occlusion::OCC_COVER);
  // A rectangle partly outside the atlas is cut to it: the outside cells stay clear.
  const Occlusion::Mask cut = Occlusion::make_mask(trunk_atlas(0), 40, 0, 32, 64);
  EXPECT_EQ(cut.w, 8);
  for (int y = 0; y < cut.h; ++y)
    for (int x = 6; x < 8; ++x) EXPECT_EQ(cut.a[std::size_t(y * cut.w + x)], 0) << x << "," << y;
  const Occlusion::Mask empty = Occlusion::make_mask(trunk_atlas(0), 0, 0, 0, 0);
  EXPECT_EQ(empty.a.size(), 1u);
  EXPECT_EQ(empty.a[0], 0);
}

}  // namespace
}  // namespace nadrel::test

namespace nadrel::testing_world {
namespace {

// The world screen with a prop atlas: a tall tree, a 39 px post, a house with signs.
class OcclusionWorldTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    engine::Image atlas(128, 128, engine::Color::transparent());
    atlas.fill_rect({0, 0, 32, 64}, engine::Color::from_rgba8(40, 120, 40));    // tree
    atlas.fill_rect({32, 0, 16, 39}, engine::Color::from_rgba8(120, 120, 120)); // post
    atlas.fill_rect({48, 0, 64, 80}, engine::Color::from_rgba8(150, 90, 60));   // house
    const Json index = {
        {"tree_round", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {10, 54, 12, 6}}}},
        {"milestone", {{"x", 32}, {"y", 0}, {"w", 16}, {"h", 39}, {"foot", {2, 33, 12, 6}}}},
        {"house", {{"x", 48}, {"y", 0}, {"w", 64}, {"h", 80}, {"foot", {0, 60, 64, 14}}, {"door", {24, 50, 16, 24}}}},
    };
    serve_props(index, nadrel::test::png_bytes(atlas, dir.path()));
    // The tree at (200, 100), its sort line at 164; the post at (300, 100); the house at
    // (400, 100) with its ground line at 174 and signs 59 and 60 px from it.
    Json doc = map_doc(30, 20);
    Json objects = Json::array({
        {{"name", "tree_round"}, {"x", 200}, {"y", 100}, {"width", 32}, {"height", 64}},
        {{"name", "milestone"}, {"x", 300}, {"y", 100}, {"width", 16}, {"height", 39}},
        {{"name", "house"}, {"x", 400}, {"y", 100}, {"width", 64}, {"height", 80}},
    });
    doc["layers"][1]["objects"] = objects;
    auto sign = [](const std::string& label, double x, double y) {
      return Json{{"name", label}, {"x", x}, {"y", y}, {"properties", Json::array({{{"name", "label"}, {"value", label}}})}};
    };
    // A sign's ground is its y + 100: 174 - 59 = 115 and 174 + 60 = 234.
    doc["layers"].push_back({{"name", "signs"},
                             {"type", "objectgroup"},
                             {"objects", Json::array({sign("Near", 420, 15), sign("Far", 440, 134)})}});
    docs["field"] = doc;
  }

  // Enters and waits for the build (the atlas is decoded on the worker pool).
  void enter_built(const std::string& area) {
    enter(area);
    for (int i = 0; i < 200 && !(world->active() && engine::jstr(world->data, "area") == area); ++i) {
      engine::WorkerPool::shared().wait_idle();
      frames(1);
    }
    ASSERT_TRUE(world->active());
    frames(2);
  }

  Occlusion* occlusion() {
    for (std::size_t i = 0; world->map && i < world->map->child_count(); ++i)
      if (auto* o = dynamic_cast<Occlusion*>(world->map->child_at(i))) return o;
    return nullptr;
  }
  const Occlusion::Occluder* occ(const std::string& name) {
    for (const auto& o : occlusion()->occluders())
      if (o.name == name) return &o;
    return nullptr;
  }
  void put_hero(float x, float y) {
    world->me->x = x;
    world->me->y = y;
  }
};

TEST_F(OcclusionWorldTest, ATreeFadesBehindTheHeroAndComesBack) {
  enter_built("field");
  ASSERT_TRUE(occlusion());
  ASSERT_TRUE(occ("tree_round"));
  EXPECT_EQ(occ("milestone"), nullptr);  // 39 px never fades
  ASSERT_TRUE(occ("house"));

  // In front of the tree's sort line: however much overlaps, nothing fades.
  put_hero(216, 170);
  frames(20);
  EXPECT_DOUBLE_EQ(occ("tree_round")->a, 1.0);
  EXPECT_TRUE(occlusion()->fading().empty());

  // Behind it.
  put_hero(216, 150);
  frames(40);
  EXPECT_NEAR(occ("tree_round")->a, Occlusion::OCC_ALPHA, 0.01);
  auto* spr = occ("tree_round")->spr.get();
  ASSERT_TRUE(spr);
  EXPECT_NEAR(spr->self_modulate().a, 0.4f, 0.01f);
  EXPECT_FLOAT_EQ(spr->modulate().a, 1.0f);  // its children keep their own opacity

  // Gone: back to full opacity in about half a second, and off the fading list.
  put_hero(600, 400);
  frames(12);  // 0.19 s
  EXPECT_LT(occ("tree_round")->a, 0.99);
  frames(30);  // 0.67 s in all
  EXPECT_DOUBLE_EQ(occ("tree_round")->a, 1.0);
  EXPECT_TRUE(occlusion()->fading().empty());
  EXPECT_FLOAT_EQ(spr->self_modulate().a, 1.0f);
}

TEST_F(OcclusionWorldTest, ASignWithin60PixelsAndTaggedNodesFadeWithTheHouse) {
  enter_built("field");
  ASSERT_TRUE(occlusion());
  ASSERT_TRUE(occ("house"));
  ASSERT_EQ(world->map->sign_nodes.size(), 2u);
  ASSERT_EQ(occ("house")->extra.size(), 1u);
  SignNode* near = world->map->sign_nodes[0].get();
  SignNode* far = world->map->sign_nodes[1].get();
  EXPECT_EQ(occ("house")->extra[0].get(), near);
  // Another layer hangs a node on the house.
  auto* house = occ("house")->spr.get();
  auto* extra = world->map->actors->make_child<engine::CanvasItem>("gate_glow");
  world->map->occ_extra[house].push_back(extra);

  put_hero(432, 160);
  frames(40);
  EXPECT_NEAR(occ("house")->a, 0.4, 0.01);
  EXPECT_NEAR(near->modulate().a, 0.4f, 0.01f);
  EXPECT_NEAR(extra->modulate().a, 0.4f, 0.01f);
  EXPECT_FLOAT_EQ(far->modulate().a, 1.0f);
  // A layer that fades the prop itself (a felled tree) takes it out of the test.
  house->set_modulate(house->modulate().with_alpha(0.3f));
  frames(40);
  EXPECT_DOUBLE_EQ(occ("house")->a, 1.0);
}

}  // namespace
}  // namespace nadrel::testing_world
