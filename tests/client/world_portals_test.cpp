// Door portals with their storms and seals, and ground rifts: placement, hosts, holes, the random
// shapes with an injected generator, the burn and the healing.
#include "client/world/fx/sway.h"
#include "client/world/map/map_view.h"
#include "client/world/map/portals.h"
#include "client/world/map/rifts.h"

#include "engine/render/sprite.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel::test {
namespace {

using engine::Json;
using engine::Rect2;
using engine::Vec2;

PropMeta meta_with_door(float w, float h, std::array<float, 4> door) {
  PropMeta m;
  m.w = w, m.h = h;
  m.door = door;
  return m;
}

// A map view with door props in its actors layer, without a build.
struct BareMap {
  MapView map;
  BareMap(int tw = 40, int th = 30) {
    map.actors = map.make_child<engine::CanvasItem>("actors");
    map.ground = map.make_child<engine::CanvasItem>("ground");
    map.doc.width = tw, map.doc.height = th;
    map.size_px = {float(tw * 32), float(th * 32)};
  }
  void prop(const std::string& name, float x, float y, PropMeta m) {
    auto* spr = map.actors->make_child<engine::Sprite>(name);
    const float ground = m.ground_line();
    spr->set_position({x, y + ground});
    map.door_props.push_back({spr, name, x, y, m, ground});
  }
};

// A generator that hands out a fixed sequence, then 0.5.
std::function<double()> seq(std::vector<double> v) {
  auto at = std::make_shared<std::size_t>(0);
  return [v, at] { return *at < v.size() ? v[(*at)++] : 0.5; };
}

Json door(const char* k, float x, float y, float w = 40, float h = 20) {
  return {{"k", k}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

TEST(PortalsTest, EveryOpeningRow) {
  const PropMeta house = meta_with_door(128, 200, {44, 150, 40, 41});
  struct Case {
    const char* name;
    std::vector<float> want;
  } cases[] = {
      {"house_a", {45, 144, 38, 47, 0}},     {"hall_big", {45, 144, 38, 47, 0}},
      {"delve_gate_1", {38, 40, 52, 60, 0}}, {"homestead_gate", {32, 36, 48, 64, 24}},
      {"temple_ruin", {164, 78, 32, 128, 0}}, {"mausoleum", {90, 120, 52, 88, 26}},
      {"citadel", {216, 440, 88, 156, 44}},  {"barn", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Portals::opening(c.name, house), c.want) << c.name;
  EXPECT_TRUE(Portals::opening("house_a", PropMeta{}).empty());  // no door rectangle, no opening
}

TEST(PortalsTest, HostsMatchWithin8PxAndUnder80AndTakeOneDoorEach) {
  BareMap b;
  // The house's doorway spans x 144..184 and ends at y 100 + 191 = 291.
  b.prop("house_a", 100, 100, meta_with_door(128, 200, {44, 150, 40, 41}));
  b.prop("barn", 600, 100, meta_with_door(100, 100, {30, 60, 40, 40}));
  b.prop("homestead_gate", 900, 100, meta_with_door(112, 110, {32, 36, 48, 64}));
  Portals p;
  p.rand = seq({});
  // cx = 192 (8 px right of the doorway): hosted; 193 would not be.
  const Json doors = {door("dungeon", 172, 290), door("dungeon", 170, 290),  // the second finds the host taken
                      door("deep", 173, 290),                                 // 9 px outside: free
                      door("homestead", 150, 211),                            // door bottom exactly 80 px away
                      door("leave", 144, 290),                                // no gate: skipped
                      door("leave", 916, 200),                                // the gate: green
                      door("deep", 630, 170),                                 // a prop without a row: free
                      door("deep", 630, 170),                                 // and it stays free for the next
                      door("exit", 10, 10), door("dungeon", 1, 1, 0, 0),
                      Json{{"k", "dungeon"}, {"x", "1"}, {"y", 0}, {"w", 1}, {"h", 1}}};
  p.setup(nullptr, &b.map, doors);
  ASSERT_EQ(p.portals.size(), 8u);
  EXPECT_TRUE(p.portals[0].hosted);
  EXPECT_EQ((Rect2{p.portals[0].x, p.portals[0].y, p.portals[0].w, p.portals[0].h}), (Rect2{145, 244, 38, 47}));
  EXPECT_FALSE(p.portals[1].hosted);
  EXPECT_FALSE(p.portals[2].hosted);
  EXPECT_FALSE(p.portals[3].hosted);
  EXPECT_TRUE(p.portals[4].hosted && p.portals[4].green);
  EXPECT_EQ(p.portals[4].kind, "leave");
  EXPECT_FALSE(p.portals[5].hosted || p.portals[6].hosted);
  EXPECT_FALSE(p.portals[1].green);
  // A free portal: 60 x 84 on the door's lower edge, an oval in its own holder.
  const auto& f = p.portals[2];
  EXPECT_EQ((Rect2{f.x, f.y, f.w, f.h}), (Rect2{193 - 30, 310 - 84, 60, 84}));
  EXPECT_EQ(f.origin, (Vec2{0, 310}));
  // The light: centre (x + w / 2, y + 0.6 h), radius 90 + 0.8 max(w, h).
  EXPECT_FLOAT_EQ(f.lr, 90 + 0.8f * 84);
  EXPECT_FLOAT_EQ(f.ly, f.y + 0.6f * 84);
  // The hosted one leans with the house: heights at its top and bottom rows, from the centre line.
  const auto& h = p.portals[0];
  // (No foot box: the ground line is the picture's bottom, 200 px down.)
  EXPECT_FLOAT_EQ(h.elev_top, 200.0f * (200 - 144) / 200);
  EXPECT_FLOAT_EQ(h.elev_bottom, 200.0f * (200 - 144 - 47) / 200);
  EXPECT_FLOAT_EQ(h.anchor_dx, 100 + 64 - 145);
  // It fades with the house: its drawings hang on the house's sprite under one node.
  ASSERT_EQ(b.map.occ_extra[b.map.door_props[0].spr.get()].size(), 1u);
  // Only dungeon doors storm.
  EXPECT_TRUE(p.portals[0].storm);
  EXPECT_FALSE(p.portals[2].storm || p.portals[4].storm);
}

TEST(PortalsTest, TheSwirlLeansFromItsAnchorLikeTheProps) {
  auto rec = [](float x, float y, float w, float h, float top, float bottom, float anchor) {
    Portals::Portal p;
    p.x = x, p.y = y, p.w = w, p.h = h;
    p.elev_top = top, p.elev_bottom = bottom, p.anchor_dx = anchor;
    return p;
  };
  struct Case {
    const char* what;
    Portals::Portal p;
    Vec2 view;
    bool outdoors;
    Vec2 top, bottom;
  } cases[] = {
      {"a free oval standing at the view's centre", rec(970, 916, 60, 84, 84, 0, 30), {1000, 1000}, true, {0, 0}, {0, 0}},
      {"300 px to the right", rec(1270, 916, 60, 84, 84, 0, 30), {1000, 1000}, true, {7, 0}, {0, 0}},
      {"300 px below: the upright part at 0.6", rec(970, 1216, 60, 84, 84, 0, 30), {1000, 1000}, true, {0, 4.2f}, {0, 0}},
      // In a house: rows 56 and 9 px above a ground line at y 300, leaning from the house's centre x 164.
      {"in a doorway, both edges off the ground", rec(145, 244, 38, 47, 56, 9, 19), {0, 0}, true,
       Vec2{164, 180} * (56.0f / 3600), Vec2{164, 180} * (9.0f / 3600)},
      {"indoors nothing leans", rec(1270, 916, 60, 84, 84, 0, 30), {1000, 1000}, false, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    Sway::tick(0.0f, 0.6f, c.view, c.outdoors);
    const Portals::Lean l = Portals::lean(c.p);
    EXPECT_NEAR(l.top.x, c.top.x, 1e-4) << c.what;
    EXPECT_NEAR(l.top.y, c.top.y, 1e-4) << c.what;
    EXPECT_NEAR(l.bottom.x, c.bottom.x, 1e-4) << c.what;
    EXPECT_NEAR(l.bottom.y, c.bottom.y, 1e-4) << c.what;
  }
  Sway::tick(0.0f, 0.6f, {0, 0}, true);
}

TEST(PortalsTest, AFrameLeansTheFreeSwirlAndTheDoorwayOneWithItsHost) {
  BareMap b;
  b.prop("house_a", 100, 100, meta_with_door(128, 200, {44, 150, 40, 41}));
  Portals p;
  p.rand = seq({});
  p.setup(nullptr, &b.map, Json::array({door("dungeon", 172, 290), door("deep", 600, 290)}));
  ASSERT_EQ(p.portals.size(), 2u);
  Sway::tick(0.0f, 0.6f, {0, 0}, true);
  p.tick(1.0 / 60, Rect2{0, 0, 1280, 960});
  auto first_corner = [](const Portals::Portal& q) {
    const engine::Vertex& v = q.quad.get()->draw_list().vertices().at(0);
    return Vec2{v.x, v.y};
  };
  const Portals::Lean free = Portals::lean(p.portals[1]);
  EXPECT_GT(free.top.x, 0.0f);
  EXPECT_EQ(first_corner(p.portals[1]), free.top);
  // The doorway swirl's top leans as the house's picture does at that height: from the house's
  // middle column, by the height above the house's ground line.
  const Portals::Portal& d = p.portals[0];
  ASSERT_TRUE(d.hosted);
  const Portals::Lean held = Portals::lean(d);
  EXPECT_GT(held.top.x, 0.0f);
  EXPECT_EQ(first_corner(d), held.top);
  // The house stands at (100, 300), its sort line; its picture spans local y -200 to 0.
  Sway::Bend house;
  house.top = -200, house.bottom = 0, house.elev_top = 200, house.anchor_dx = 64;
  const Vec2 at{100, 300};
  const Vec2 local = Vec2{d.x, d.y} - at;
  const Vec2 moved = Sway::displace(house, local, at, at + local, 0.0f, 0.6f, {0, 0}, 3600);
  EXPECT_NEAR(moved.x, held.top.x, 0.05f);
  EXPECT_NEAR(moved.y, held.top.y, 0.05f);
}

TEST(PortalsTest, CaveMouthHolesAndFitRounding) {
  EXPECT_EQ(Portals::fit(10, 10), (Vec2{51, 71}));      // k 0.85 at the least
  EXPECT_EQ(Portals::fit(1000, 1000), (Vec2{75, 105}));  // k 1.25 at the most
  EXPECT_EQ(Portals::fit(120, 140), (Vec2{60, 84}));     // k = min(1.1, 1.0)
  for (int wide : {12, 13}) {
    BareMap b;
    MapLayer hole{"Hole_Black", "tilelayer", std::vector<uint32_t>(std::size_t(40 * 30), 0), true, {}};
    for (int x = 2; x < 2 + wide; ++x)
      for (int y = 10; y < 13; ++y) hole.data[std::size_t(y * 40 + x)] = 5;
    b.map.doc.layers = {hole};
    Portals p;
    p.rand = seq({});
    p.setup(nullptr, &b.map, Json::array({door("dungeon", 200, 400, 200, 20)}));
    ASSERT_EQ(p.portals.size(), 1u);
    const auto& q = p.portals[0];
    if (wide == 12) {
      // A box of 384 x 96 px centred at (256, 368): k = min(3.52, 0.686) -> 0.85.
      EXPECT_EQ((Rect2{q.x, q.y, q.w, q.h}), (Rect2{256 - 25.5f, 368 - 35.5f, 51, 71}));
    } else {
      EXPECT_EQ((Rect2{q.x, q.y, q.w, q.h}), (Rect2{300 - 30, 420 - 84, 60, 84})) << "13 tiles is too wide";
    }
  }
}

TEST(PortalsTest, StormPathsAndVolleys) {
  auto r = seq({});
  for (auto [depth, n] : {std::pair{3, 9}, {4, 17}, {5, 33}})
    EXPECT_EQ(Portals::_storm_path({0, 0}, {100, 0}, 0.5f, depth, r).size(), std::size_t(n));
  // rand 0.5 leaves every midpoint on the line.
  const auto straight = Portals::_storm_path({0, 0}, {100, 0}, 0.5f, 3, r);
  for (const Vec2& v : straight) EXPECT_FLOAT_EQ(v.y, 0);

  BareMap b;
  Portals p;
  p.rand = seq({});
  p.setup(nullptr, &b.map, Json::array({door("dungeon", 500, 500)}));
  ASSERT_EQ(p.portals.size(), 1u);
  auto& s = p.portals[0];
  const Vec2 c{s.x + s.w / 2, s.y + s.h / 2};
  struct Case {
    std::vector<double> draws;
    std::size_t bolts, points;
  } cases[] = {
      // volley count draws, then per bolt: kind, start angle, ...
      {{0.9, 0.9, 0.1, 0.0, 0.0, 0.0, 0.0, 0.7}, 1, 17},       // an arc of two depth-3 paths
      {{0.9, 0.9, 0.6}, 1, 17},                                 // outward, depth 4
      {{0.9, 0.9, 0.9}, 1, 33},                                 // a ground strike, depth 5
      {{0.1, 0.1, 0.9}, 3, 33},                                 // three bolts
  };
  double t = 10;
  for (const Case& k : cases) {
    s.bolts.clear();
    s.next = 0;
    p.rand = seq(k.draws);
    p.hero = c + Vec2{519, 0};
    const int zaps = p.zaps;
    p._tick_storm(s, t);
    EXPECT_EQ(s.bolts.size(), k.bolts);
    EXPECT_EQ(s.bolts[0].pts.size(), k.points);
    EXPECT_EQ(p.zaps, zaps + 1);  // 519 px away: it crackles
    EXPECT_GE(s.next, t + 0.08);
    EXPECT_LE(s.next, t + 0.53);
    t += 10;
  }
  s.next = 0;
  p.hero = c + Vec2{520, 0};
  const int zaps = p.zaps;
  p._tick_storm(s, t);
  EXPECT_EQ(p.zaps, zaps);  // 520 px: silent
  // The next volley waits 0.08 + 0.45 rand.
  s.next = 0;
  p.rand = seq({0.9, 0.9, 0.6, 0, 0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.0});
  p._tick_storm(s, 100);
  EXPECT_NEAR(s.next, 100 + 0.08 + 0.45 * 0.5, 0.46);
}

TEST(PortalsTest, SealStrandsBurnFrontAndDrift) {
  auto r = seq({});
  struct Case {
    const char* style;
    std::size_t strands;
  } cases[] = {{"sand", 68}, {"ice", 42}, {"chains", 72}, {"ward", 36}, {"web", 143}, {"nonsense", 143}};
  for (const Case& c : cases) EXPECT_EQ(Portals::_seal_strands(c.style, 60, 84, r).size(), c.strands) << c.style;
  const auto coral = Portals::_seal_strands("coral", 60, 84, r);
  EXPECT_GE(coral.size(), 7u);
  EXPECT_LE(coral.size(), 7u * 31);
  // Drips run from near the top to the bottom.
  const auto magma = Portals::_seal_strands("magma", 60, 84, r);
  EXPECT_GE(magma.size(), 14u * 4);
  // The front: 0.15 h below the bottom at 0, 0.025 h below the top at 1.8.
  EXPECT_FLOAT_EQ(Portals::burn_front(0, 84), 1.15f * 84);
  EXPECT_NEAR(Portals::burn_front(1.8, 84), 0.025f * 84, 1e-4);
  // Magma falls in a 6 px sawtooth at 24 px/s; sand sways up to 7 px; web, ice and ward stand still.
  const auto& mg = Portals::SEALS.at("magma");
  const float y0 = Portals::strand_drift(mg, 1, 0.0).y, y1 = Portals::strand_drift(mg, 1, 0.1).y;
  EXPECT_NEAR(y1 - y0, 2.4f, 1e-4);
  EXPECT_NEAR(Portals::strand_drift(mg, 1, 0.25).y, Portals::strand_drift(mg, 1, 0.0).y, 1e-4);  // one 6 px period
  float widest = 0;
  for (double t = 0; t < 3; t += 0.01) widest = std::max(widest, std::abs(Portals::strand_drift(Portals::SEALS.at("sand"), 1, t).x));
  EXPECT_NEAR(widest, 7.0f, 0.05f);
  for (const char* still : {"web", "ice", "ward"})
    EXPECT_EQ(Portals::strand_drift(Portals::SEALS.at(still), 3, 1.7), (Vec2{0, 0})) << still;
}

TEST(PortalsTest, UnsealingBurnsOnceThenTheSwirlFadesIn) {
  BareMap b;
  Portals p;
  p.rand = seq({});
  Json a = door("dungeon", 300, 300), c = door("deep", 600, 300);
  a["dg"] = 4, a["sealed"] = true, a["seal"] = "magma";
  c["dg"] = 4, c["sealed"] = true;  // no style: the web
  p.setup(nullptr, &b.map, Json::array({a, c}));
  ASSERT_EQ(p.portals.size(), 2u);
  EXPECT_EQ(p.portals[1].seal, "web");
  for (auto& s : p.portals) {
    EXPECT_TRUE(s.sealed);
    EXPECT_FALSE(s.quad->visible());
    EXPECT_FALSE(s.glow->visible());
  }
  // A sealed dungeon portal's storm stays hidden and still.
  p.tick(0.5, Rect2{0, 0, 2000, 2000});
  EXPECT_EQ(p.volleys, 0);
  p.unseal(3);
  EXPECT_TRUE(p.portals[0].sealed);
  p.unseal(4);
  EXPECT_EQ(p.booms, 2);
  p.unseal(4);  // a second call during the burn does nothing
  EXPECT_EQ(p.booms, 2);
  // The burn runs 1.8 s with bursts; the swirl stays hidden and the storm still until it ends.
  for (int i = 0; i < 107; ++i) p.tick(1.0 / 60, Rect2{0, 0, 2000, 2000});
  EXPECT_GT(p.bursts, 20);
  EXPECT_TRUE(p.portals[0].web);
  EXPECT_EQ(p.volleys, 0);
  EXPECT_FALSE(p.portals[0].quad->visible());
  p.tick(2.0 / 60, Rect2{0, 0, 2000, 2000});
  EXPECT_FALSE(p.portals[0].web);
  EXPECT_TRUE(p.portals[0].quad->visible());
  EXPECT_TRUE(p.portals[0].glow->visible());
  EXPECT_LT(p.portals[0].quad->modulate().a, 0.1f);
  for (int i = 0; i < 48; ++i) p.tick(1.0 / 60, Rect2{0, 0, 2000, 2000});
  EXPECT_FLOAT_EQ(p.portals[0].quad->modulate().a, 1.0f);
  EXPECT_GT(p.volleys, 0);
}

TEST(RiftsTest, TheGeneratorAndTheWantedCounts) {
  EXPECT_EQ(Rifts::seed_of("abc"), 440920331u);
  Rifts r;
  r._seed = Rifts::seed_of("abc");
  EXPECT_NEAR(r._rnd(), 0.516642, 1e-6);
  EXPECT_NEAR(r._rnd(), 0.659622, 1e-6);
  EXPECT_NEAR(r._rnd(), 0.001880, 1e-6);
  EXPECT_EQ(Rifts::_imul(0xffffffffull, 0xffffffffull), 1u);
  EXPECT_EQ(Rifts::wanted(3200, 3200, 0.5), 4);
  EXPECT_EQ(Rifts::wanted(3200, 3200, 1.8), 15);
  EXPECT_EQ(Rifts::wanted(6400, 6400, 1.8), 32);
  EXPECT_EQ(Rifts::wanted(1280, 960, 0.5), 2);
  for (auto [n, keep] : {std::pair{10, 3}, {3, 1}, {2, 1}, {1, 1}, {7, 3}}) EXPECT_EQ(Rifts::_keep(n), keep) << n;
  EXPECT_EQ(Rifts::map_id(Json(), "vadudadoz#2~b"), "vadudadoz");
  EXPECT_EQ(Rifts::map_id(Json("ashkar"), "vadudadoz"), "ashkar");
  struct Case {
    const char* id;
    double level;
  } cases[] = {{"vadudadoz", 0.5}, {"thornwood_cave", 0.5}, {"citadel_keep", 1.8}, {"deep_d3", 1.0},
               {"deep_d3_b", 1.0}, {"deep_d0", 0.5},        {"deep_d7", 0.0},    {"deep_d9", 0.0},
               {"deep_dx", 0.0},   {"deep_d", 0.0},         {"brightwater", 0.0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Rifts::level_of(c.id), c.level) << c.id;
}

TEST(RiftsTest, SpotsKeepTheirDistancesAndSafeZoneBorders) {
  Rifts::Inputs in;
  in.W = 3200, in.H = 3200;
  const std::vector<Rifts::Spot> got = {{1000, 1000, 150}};
  EXPECT_TRUE(Rifts::fits(1760, 1000, 150, got, in));   // exactly 760 px
  EXPECT_FALSE(Rifts::fits(1759, 1000, 150, got, in));  // 759
  // A safe zone grown by 260 + the rift's reach (150 x 2.6 / 2 = 195): its border is allowed.
  in.safe = {{2000, 2000, 100, 100}};
  EXPECT_TRUE(Rifts::fits(2000 - 455, 2050, 150, {}, in));
  EXPECT_FALSE(Rifts::fits(2000 - 454, 2050, 150, {}, in));
  in.safe.clear();
  in.doors = {{500, 2500}};
  EXPECT_FALSE(Rifts::fits(500, 2699, 150, {}, in));
  EXPECT_TRUE(Rifts::fits(500, 2700, 150, {}, in));
  in.wet = [](float x, float) { return x > 3000; };
  EXPECT_FALSE(Rifts::fits(2900, 500, 150, {}, in));  // its ellipse reaches the water
  in.blocked = [](float x, float y) { return std::abs(x - 1500) < 1 && std::abs(y - 1500) < 1; };
  EXPECT_FALSE(Rifts::fits(1500, 1500, 150, {}, in));
}

TEST(RiftsTest, TheSameRiftsOnEveryBuildAndHealingThinsThem) {
  auto build = [](const Json& story) {
    BareMap b(100, 100);
    b.map.meta.id = "vadudadoz";
    b.map.doc.layers = {MapLayer{"Grass", "tilelayer", std::vector<uint32_t>(100 * 100, 1), true, {}}};
    auto r = std::make_unique<Rifts>();
    Json entry = {{"area", "vadudadoz"}, {"zones", Json::array()}, {"story", story}};
    r->setup(nullptr, &b.map, entry);
    std::vector<std::array<float, 3>> out;
    for (const auto& x : r->rifts) out.push_back({x.x, x.y, float(x.seed)});
    return std::pair{out, r->region()};
  };
  const auto [a, region] = build(Json{{"restored", Json::array()}});
  const auto [b2, region2] = build(Json{{"restored", Json::array()}});
  EXPECT_EQ(region, 0);
  EXPECT_EQ(a, b2);
  EXPECT_FALSE(a.empty());
  // Restored: only the first _keep of them; a restored entry that is no integer counts for nothing.
  const auto [c, r3] = build(Json{{"restored", {0}}});
  ASSERT_EQ(c.size(), std::size_t(Rifts::_keep(int(a.size()))));
  EXPECT_EQ(c[0], a[0]);
  EXPECT_EQ(build(Json{{"restored", {"0", 0.5}}}).first.size(), a.size());
  EXPECT_EQ(build(Json("nothing")).first.size(), a.size());
}

TEST(RiftsTest, HealDelaysAndAnInteriorHasNone) {
  Rifts r;
  r._region = 0;
  for (int i = 0; i < 10; ++i) {
    Rifts::Rift one;
    one.x = float(i * 800);
    r.rifts.push_back(one);
  }
  r.heal();
  EXPECT_EQ(r.rifts.size(), 3u);
  ASSERT_EQ(r.leaving.size(), 7u);
  EXPECT_NEAR(r.leaving[6].wait, 1.9, 1e-9);  // the seventh leaves 1.9 s after the call
  r.heal();
  EXPECT_EQ(r.rifts.size(), 1u);
  Rifts none;
  none.heal();
  EXPECT_TRUE(none.rifts.empty());

  BareMap b;
  b.map.meta.id = "vadudadoz";
  b.map.meta.interior = true;
  Rifts in;
  in.setup(nullptr, &b.map, Json{{"area", "vadudadoz"}});
  EXPECT_TRUE(in.rifts.empty());
  EXPECT_EQ(in.region(), -1);
}

}  // namespace
}  // namespace nadrel::test
