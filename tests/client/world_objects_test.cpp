// Gathering nodes and chests on the real world screen with a small prop atlas: which object the
// player stands at, regrowth on the client clock, "world_node" and "world_chest", trees matched to
// the map's tree props (and their stumps), the outline glow picture, and the cap on tree motes.
#include "tests/client/world_map_fixture.h"
#include "tests/client/world_screen_fixture.h"

#include "client/world/world_objects.h"

#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel::testing_world {
namespace {

using engine::Color;
using engine::Vec2;

class WorldObjectsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The atlas: a tree, an ore vein (opaque in a transparent frame), a stump and two chests.
    engine::Image atlas(128, 64, Color::transparent());
    atlas.fill_rect({0, 0, 32, 64}, Color::from_rgba8(40, 120, 40));
    atlas.fill_rect({36, 4, 16, 12}, Color::from_rgba8(180, 110, 60));
    atlas.fill_rect({64, 0, 16, 8}, Color::from_rgba8(120, 80, 40));
    atlas.fill_rect({80, 0, 20, 16}, Color::from_rgba8(150, 100, 20));
    atlas.fill_rect({100, 0, 20, 16}, Color::from_rgba8(200, 160, 40));
    const Json index = {
        {"tree_round", {{"x", 0}, {"y", 0}, {"w", 32}, {"h", 64}, {"foot", {10, 50, 12, 10}}}},
        {"ore_copper", {{"x", 32}, {"y", 0}, {"w", 24}, {"h", 20}}},
        {"stump", {{"x", 64}, {"y", 0}, {"w", 16}, {"h", 8}}},
        {"loot_chest", {{"x", 80}, {"y", 0}, {"w", 20}, {"h", 16}}},
        {"loot_chest_open", {{"x", 100}, {"y", 0}, {"w", 20}, {"h", 16}}},
    };
    serve_props(index, nadrel::test::png_bytes(atlas, dir.path()));
    // Three trees whose foot points are (216, 168), (316, 168) and (416, 168).
    Json doc = map_doc(30, 20);
    doc["layers"][1]["objects"] = Json::array({
        {{"name", "tree_round"}, {"x", 200}, {"y", 100}, {"width", 32}, {"height", 64}},
        {{"name", "tree_round"}, {"x", 300}, {"y", 100}, {"width", 32}, {"height", 64}},
        {{"name", "tree_round"}, {"x", 400}, {"y", 100}, {"width", 32}, {"height", 64}},
    });
    docs["field"] = doc;
  }
  // Enters the map and waits for its objects (the atlas is decoded off the main thread).
  void enter(const std::string& area, const Json& more) {
    WorldFixture::enter(area, more);
    for (int i = 0; i < 600 && !(world->active() && world->objects); ++i) frames(1);
    ASSERT_TRUE(world->objects);
  }
  WorldObjects* objs() { return world->objects; }
  const WorldObjects::NodeState& st(const std::string& id) { return objs()->node_states().at(id); }
  double now_s() const { return double(clock.monotonic_ms()) / 1000.0; }
  static Json node(const std::string& id, const std::string& k, double x, double y, const Json& more = Json::object()) {
    Json n{{"id", id}, {"k", k}, {"x", x}, {"y", y}};
    for (auto it = more.begin(); it != more.end(); ++it) n[it.key()] = it.value();
    return n;
  }
  // Seconds of frames.
  void run_s(double s) { frames(int(std::ceil(s / 0.016))); }
};

TEST_F(WorldObjectsTest, TheNearestObjectPrefersAnUnopenedChestWithinReach) {
  enter("field", {{"nodes", Json::array({node("n1", "herb", 510, 500, {{"s", "ore_copper"}}),
                                          node("n2", "herb", 600, 600, {{"r", 30}})})},
                  {"chests", Json::array({{{"n", "c1"}, {"x", 550}, {"y", 500}},
                                          {{"n", "c2"}, {"x", 800}, {"y", 800}, {"open", 1}}})}});
  ASSERT_TRUE(objs());
  struct Case {
    Vec2 at;
    ObjectHit::Kind kind;
    const char* id;
    const char* why;
  };
  const Case cases[] = {
      {{500, 500}, ObjectHit::Kind::chest, "", "a chest 50 px away beats a node 10 px away"},
      {{460, 500}, ObjectHit::Kind::node, "n1", "the chest 90 px away is out of reach"},
      {{800, 800}, ObjectHit::Kind::none, "", "an open chest is never the answer"},
      {{600, 600}, ObjectHit::Kind::none, "", "a node that is not ready yet is skipped"},
      {{510, 558}, ObjectHit::Kind::none, "", "exactly at the reach: nothing"},
      {{510, 557.5f}, ObjectHit::Kind::node, "n1", "just inside it"},
  };
  for (const auto& c : cases) {
    const ObjectHit hit = objs()->nearest(c.at);
    EXPECT_EQ(hit.kind, c.kind) << c.why;
    if (c.kind == ObjectHit::Kind::node) EXPECT_EQ(engine::jstr(hit.n, "id"), c.id) << c.why;
  }
  // An opened chest comes with `open` 1 and shows open.
  EXPECT_EQ(objs()->chests().at("c2").spr.get()->region().region.position.x, 100.0f);
  EXPECT_EQ(objs()->chests().at("c1").spr.get()->region().region.position.x, 80.0f);
  // Opening the chest by the server's word hands the place to the node; the picture changes.
  event("world_chest", {{"n", "c1"}, {"open", true}});
  EXPECT_EQ(objs()->nearest({500, 500}).kind, ObjectHit::Kind::node);
  EXPECT_EQ(objs()->chests().at("c1").spr.get()->region().region.position.x, 100.0f);
  // Unknown ids change nothing.
  event("world_chest", {{"n", "c9"}, {"open", true}});
  event("world_node", {{"id", "n9"}, {"r", 30}});
  EXPECT_EQ(objs()->nodes.size(), 2u);
}

TEST_F(WorldObjectsTest, AGatheredNodeFadesOutAndGrowsBackOnTheClientClock) {
  enter("field", {{"nodes", Json::array({node("n1", "ore", 520, 500, {{"s", "ore_copper"}}),
                                          node("n2", "ore", 700, 500, {{"s", "ore_copper"}, {"r", 5}})})}});
  engine::Sprite* own = st("n1").own.get();
  ASSERT_TRUE(own);
  EXPECT_FALSE(st("n2").own.get()->visible()) << "a node not ready at entry is hidden at once";

  event("world_node", {{"id", "n1"}, {"r", 30}});
  EXPECT_EQ(objs()->nearest({520, 500}).kind, ObjectHit::Kind::none);
  run_s(0.6);
  EXPECT_FALSE(own->visible()) << "faded out in 0.5 s";
  run_s(28.0);
  EXPECT_EQ(objs()->nearest({520, 500}).kind, ObjectHit::Kind::none) << "still growing at 28.6 s";
  EXPECT_FALSE(own->visible());
  run_s(2.0);
  EXPECT_EQ(objs()->nearest({520, 500}).kind, ObjectHit::Kind::node) << "ready by itself after 30 s";
  EXPECT_TRUE(own->visible());
  EXPECT_LT(own->modulate().a, 1.0f) << "fading in over 0.9 s";
  run_s(1.0);
  EXPECT_FLOAT_EQ(own->modulate().a, 1.0f);

  // "world_node" with r 0 fades a hidden node in at once; for a node already up nothing changes.
  engine::Sprite* second = st("n2").own.get();
  event("world_node", {{"id", "n2"}, {"r", 0}});
  EXPECT_TRUE(second->visible());
  EXPECT_TRUE(objs()->ready("n2"));
  run_s(1.0);
  EXPECT_FLOAT_EQ(second->modulate().a, 1.0f);
  event("world_node", {{"id", "n1"}, {"r", 0}});
  EXPECT_TRUE(own->visible());
  EXPECT_FLOAT_EQ(own->modulate().a, 1.0f) << "no fade from 0 for a node already up";
}

TEST_F(WorldObjectsTest, TreesAreMatchedToTheirPropWithinAPixelAndLeaveAStump) {
  enter("field", {{"nodes", Json::array({node("t1", "tree", 216, 168), node("t2", "tree", 317, 169),
                                          node("t3", "tree", 418, 168)})}});
  EXPECT_TRUE(st("t1").tree.get()) << "on the foot point";
  EXPECT_TRUE(st("t2").tree.get()) << "1 px off on both axes";
  EXPECT_FALSE(st("t3").tree.get()) << "2 px off";

  engine::Sprite* tree = st("t1").tree.get();
  event("world_node", {{"id", "t1"}, {"r", 30}});
  run_s(1.0);
  engine::Sprite* stump = st("t1").stump.get();
  ASSERT_TRUE(stump);
  EXPECT_FALSE(tree->visible());
  EXPECT_TRUE(stump->visible());
  EXPECT_FLOAT_EQ(stump->modulate().a, 1.0f);
  EXPECT_EQ(stump->position(), Vec2(216, 164)) << "its foot 4 px above the node's point";

  // The unmatched tree only changes its state.
  event("world_node", {{"id", "t3"}, {"r", 30}});
  EXPECT_FALSE(st("t3").up);
  EXPECT_FALSE(st("t3").stump.get());

  event("world_node", {{"id", "t1"}, {"r", 0}});
  run_s(1.0);
  EXPECT_TRUE(tree->visible());
  EXPECT_FALSE(stump->visible());
}

TEST_F(WorldObjectsTest, TheGlowOfATinyPictureIsARimAndASoftHalo) {
  // One opaque pixel in the middle of a 3 x 3 picture.
  engine::Image src(3, 3, Color::transparent());
  src.set_pixel(1, 1, Color(1, 1, 1, 1));
  const engine::Image g = WorldObjects::glow_image(src, {1, 1, 1, 1});
  ASSERT_EQ(g.width(), 21);
  ASSERT_EQ(g.height(), 21);
  const Color glow = Color::hex(WorldObjects::NODE_GLOW);
  // Two box passes of 7 along each axis spread one pixel into a triangle: 1/7 at its centre,
  // (7 - |d|) / 49 at distance d, nothing from 7 on.
  auto tri = [](int d) { return std::max(0, 7 - std::abs(d)) / 49.0; };
  struct Case {
    int x, y;
    double a;
    const char* why;
  };
  const Case cases[] = {
      {10, 10, 1.6 * tri(0) * tri(0), "the pixel itself: no neighbour is opaque, only the halo"},
      {11, 10, 1.0, "next to it: the rim"},
      {11, 11, 1.0, "diagonally next to it: the rim"},
      {16, 10, 1.6 * tri(6) * tri(0), "six away: the last of the halo"},
      {17, 10, 0.0, "seven away: nothing"},
      {0, 0, 0.0, "the corner"},
  };
  for (const auto& c : cases) {
    const Color p = g.get_pixel(c.x, c.y);
    EXPECT_NEAR(p.a, c.a, 0.004) << c.why;
    EXPECT_NEAR(p.r, glow.r, 0.004);
    EXPECT_NEAR(p.g, glow.g, 0.004);
  }
  // An empty region gives a picture of its own rather than a crash.
  EXPECT_EQ(WorldObjects::glow_image(src, {0, 0, 0, 0}).width(), 1);
}

TEST_F(WorldObjectsTest, ReadyOreInViewGlowsBehindItsSpriteSharedPerPicture) {
  enter("field", {{"nodes", Json::array({node("n1", "ore", 140, 140, {{"s", "ore_copper"}}),
                                          node("n2", "ore", 180, 140, {{"s", "ore_copper"}}),
                                          node("far", "ore", 5000, 5000, {{"s", "ore_copper"}})})}});
  frames(3);
  engine::Sprite* g1 = st("n1").glow.get();
  engine::Sprite* g2 = st("n2").glow.get();
  ASSERT_TRUE(g1 && g2);
  EXPECT_FALSE(st("far").glow.get()) << "made only for nodes near the view";
  EXPECT_EQ(g1->region().texture.get(), g2->region().texture.get()) << "one picture per prop picture";
  EXPECT_EQ(g1->region().texture->width(), 24 + 20);
  EXPECT_EQ(g1->offset(), st("n1").own.get()->offset() - Vec2(10, 10));
  auto index_of = [](engine::Node* n) {
    const auto& kids = n->get_parent()->children();
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (kids[i].get() == n) return i;
    return kids.size();
  };
  EXPECT_LT(index_of(g1), index_of(st("n1").own.get())) << "drawn behind the node";
  // The pulse stays between 0.4 and 1.
  float lo = 1, hi = 0;
  for (int i = 0; i < 220; ++i) {
    frames(1);
    ASSERT_TRUE(g1->visible());
    lo = std::min(lo, g1->modulate().a);
    hi = std::max(hi, g1->modulate().a);
  }
  EXPECT_NEAR(lo, 0.4f, 0.02f);
  EXPECT_NEAR(hi, 1.0f, 0.02f);
  // A gathered node's glow goes with it.
  event("world_node", {{"id", "n1"}, {"r", 30}});
  run_s(0.6);
  EXPECT_FALSE(g1->visible());
}

TEST_F(WorldObjectsTest, TreeMotesNeverPassTheCap) {
  Json nodes = Json::array();
  for (int i = 0; i < 60; ++i) nodes.push_back(node("t" + std::to_string(i), "tree", 60 + (i % 10) * 30, 80 + (i / 10) * 30));
  enter("field", {{"nodes", nodes}});
  std::size_t most = 0;
  for (int i = 0; i < 300; ++i) {
    frames(1);
    most = std::max(most, objs()->mote_count());
    ASSERT_LE(objs()->mote_count(), WorldObjects::MOTE_MAX);
  }
  EXPECT_EQ(most, WorldObjects::MOTE_MAX) << "60 trees would keep more alive than the cap";
  // A felled tree stops; once every tree is down, every mote dies out within its 1.6 s.
  for (int i = 0; i < 60; ++i) event("world_node", {{"id", "t" + std::to_string(i)}, {"r", 60}});
  run_s(1.7);
  EXPECT_EQ(objs()->mote_count(), 0u);
}

}  // namespace
}  // namespace nadrel::testing_world
