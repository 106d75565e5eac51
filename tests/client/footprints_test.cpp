// Footprints on a beach of sand, snow and mud beside grass: where prints fall along a walk (left
// and right in turn, a longer stride when sprinting, none after a teleport, the stride counted on
// grass too), the ring that overwrites its oldest print, how a print fades, and the world
// screen's walkers (players yes, NPCs no).
#include "tests/client/world_screen_fixture.h"

#include "client/world/entities/char_ent.h"
#include "client/world/fx/footprints.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using engine::Vec2;
using testing_world::WorldFixture;

// 30 x 10 tiles: grass in columns 0 to 9, sand above row 5 from column 10, snow below it in
// columns 10 to 19 and mud in columns 20 to 29.
Json beach() {
  Json doc = testing_world::map_doc(30, 10);
  Json grass = Json::array(), sand = Json::array(), snow = Json::array(), mud = Json::array();
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 30; ++x) {
      grass.push_back(x < 10 ? 1 : 0);
      sand.push_back(x >= 10 && y < 5 ? 337 : 0);
      snow.push_back(x >= 10 && x < 20 && y >= 5 ? 340 : 0);
      mud.push_back(x >= 20 && y >= 5 ? 125 : 0);
    }
  }
  auto layer = [](const char* name, Json data) {
    return Json{{"name", name}, {"type", "tilelayer"}, {"visible", true}, {"width", 30}, {"height", 10},
                {"data", std::move(data)}};
  };
  Json props = doc["layers"][1];
  doc["layers"] = Json::array({layer("Grass", grass), layer("Sand", sand), layer("Snow_1", snow),
                               layer("Mud_Brown", mud), props});
  return doc;
}

class FootprintsTest : public WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    docs["beach"] = beach();
    enter("beach");
    fp = world->footprints;
    ASSERT_TRUE(fp);
  }
  // Walks a fresh walker from `from` by `n` steps of `by`, all in one frame's clock.
  void walk(const std::string& key, Vec2 from, Vec2 by, int n, bool sprint = false) {
    fp->step(key, from.x, from.y, true, sprint);
    for (int i = 1; i <= n; ++i) fp->step(key, from.x + by.x * float(i), from.y + by.y * float(i), true, sprint);
  }
  Footprints* fp = nullptr;
};

TEST_F(FootprintsTest, PrintsFallAtStrideBoundariesOnSoftGround) {
  struct Case {
    const char* what;
    Vec2 from, by;
    int steps;
    bool sprint;
    std::vector<float> along;  // x (or y for a walk south) of each print's walker point
  };
  const Case cases[] = {
      {"walking 100 px on sand", {352, 60}, {2.5f, 0}, 40, false, {372, 392, 412, 432, 452}},
      {"sprinting the same stretch", {352, 60}, {4, 0}, 25, true, {380, 408, 436}},
      {"from grass onto sand", {290, 60}, {2.5f, 0}, 16, false, {330}},
      {"walking south over snow", {400, 170}, {0, 2.5f}, 16, false, {190, 210}},
      {"on grass only", {40, 60}, {2.5f, 0}, 40, false, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = "w" + std::to_string(n++);
    const std::size_t before = fp->prints().size();
    walk(key, c.from, c.by, c.steps, c.sprint);
    ASSERT_EQ(fp->prints().size() - before, c.along.size());
    const Vec2 u = c.by * (1.0f / std::sqrt(c.by.x * c.by.x + c.by.y * c.by.y));
    for (std::size_t i = 0; i < c.along.size(); ++i) {
      const Footprints::Print& p = fp->prints()[before + i];
      // The first print is on the walker's left, then they alternate.
      const float side = i % 2 == 0 ? -1.0f : 1.0f;
      const Vec2 at = u.x != 0 ? Vec2{c.along[i], c.from.y} : Vec2{c.from.x, c.along[i]};
      EXPECT_NEAR(p.p.x, at.x - u.y * 3.2f * side, 1e-3);
      EXPECT_NEAR(p.p.y, at.y - 2.0f + u.x * 3.2f * side, 1e-3);
      EXPECT_NEAR(p.rot, std::atan2(u.y, u.x) + 1.5707963f, 1e-4);
      EXPECT_FLOAT_EQ(p.sx, c.sprint ? 0.95f : 1.0f);
      EXPECT_FLOAT_EQ(p.sy, c.sprint ? 1.1f : 1.0f);
    }
  }
  // Moving east, "left" is up the screen.
  EXPECT_LT(fp->prints().front().p.y, 60.0f - 2.0f);
}

TEST_F(FootprintsTest, EachTerrainHasItsLookAndOthersTakeNone) {
  walk("sand", {352, 60}, {2.5f, 0}, 8);
  walk("snow", {352, 250}, {2.5f, 0}, 8);
  walk("mud", {700, 250}, {2.5f, 0}, 8);
  ASSERT_EQ(fp->prints().size(), 3u);
  const struct {
    engine::Color col;
    float a, life;
  } rows[] = {{engine::Color::from_rgba8(74, 52, 32), 0.45f, 7.0f},
              {engine::Color::from_rgba8(86, 105, 138), 0.5f, 11.0f},
              {engine::Color::from_rgba8(26, 18, 10), 0.45f, 9.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fp->prints()[i].col, rows[i].col);
    EXPECT_FLOAT_EQ(fp->prints()[i].a, rows[i].a);
    EXPECT_FLOAT_EQ(fp->prints()[i].life, rows[i].life);
  }
  for (TerrainKind k : {TerrainKind::grass, TerrainKind::dirt, TerrainKind::rock, TerrainKind::ice,
                        TerrainKind::water, TerrainKind::edge, TerrainKind::none})
    EXPECT_FALSE(Footprints::FOOT_LOOK(k)) << int(k);
  // Off the map's grid: no print and no crash, at either side.
  walk("off", {-200, 60}, {2.5f, 0}, 30);
  walk("off east", {30 * 32 + 10, 60}, {2.5f, 0}, 30);
  walk("off south", {400, 10 * 32 + 10}, {0, 2.5f}, 30);
  EXPECT_EQ(fp->prints().size(), 3u);
}

TEST_F(FootprintsTest, TeleportsAndStandingStillLeaveNoPrintAndRestartTheStride) {
  fp->step("t", 352, 60, true, false);
  fp->step("t", 367, 60, true, false);  // 15 walked
  fp->step("t", 467, 60, true, false);  // a 100 px jump: no print, the count starts again
  EXPECT_TRUE(fp->prints().empty());
  EXPECT_FLOAT_EQ(fp->walkers().at("t").d, 0.0f);
  fp->step("t", 482, 60, true, false);  // 15
  EXPECT_TRUE(fp->prints().empty());
  fp->step("t", 487, 60, false, false);  // not moving: the distance is not counted
  EXPECT_TRUE(fp->prints().empty());
  fp->step("t", 492, 60, true, false);  // 20 walked
  ASSERT_EQ(fp->prints().size(), 1u);
  EXPECT_NEAR(fp->prints()[0].p.x, 492, 1e-3);
}

TEST_F(FootprintsTest, TheRingKeepsTheNewest220AndPrintsFadeOverTheirLife) {
  // 221 prints, each 20 px further, back and forth on the sand.
  fp->step("r", 352, 60, true, false);
  for (int i = 1; i <= 221; ++i) {
    fp->advance(0.01);
    fp->step("r", i % 2 ? 372.0f : 352.0f, 60, true, false);
  }
  ASSERT_EQ(fp->prints().size(), Footprints::FOOT_MAX);
  EXPECT_EQ(fp->next_slot(), 1u);
  // Slot 0 holds the 221st print: the newest of all.
  double newest = 0;
  for (const auto& p : fp->prints()) newest = std::max(newest, p.born);
  EXPECT_DOUBLE_EQ(fp->prints()[0].born, newest);
  EXPECT_LT(fp->prints()[1].born, fp->prints()[2].born);

  const struct {
    double age;
    float shown;
  } snow[] = {{0, 1}, {6.6, 1}, {8.8, 0.5f}, {10.45, 0.125f}, {11.0, 0}, {30, 0}};
  for (const auto& s : snow) EXPECT_NEAR(Footprints::fade(s.age, 11.0f), s.shown, 1e-4) << s.age;
}

TEST_F(FootprintsTest, FadedPrintsAreNoLongerDrawn) {
  walk("s", {352, 250}, {2.5f, 0}, 8);  // one snow print
  fp->advance(0.0);
  EXPECT_FALSE(fp->draw_list().empty());
  fp->advance(6.6);
  EXPECT_FALSE(fp->draw_list().empty());
  fp->advance(4.5);  // 11.1 s
  EXPECT_TRUE(fp->draw_list().empty());
  EXPECT_EQ(fp->prints().size(), 1u);  // faded prints stay in the ring until overwritten
}

TEST_F(FootprintsTest, TheWorldStepsPlayersButNotNpcs) {
  Json npcs = Json::array({{{"id", "npc1"}, {"x", 400}, {"y", 60}, {"n", "Sal"}, {"k", "merchant"}}});
  event("world_enter", testing_world::entry("beach", {{"npcs", npcs}}));
  frames(12);
  fp = world->footprints;
  ASSERT_TRUE(fp);
  world->_on_snap({{"t", world->server_now()}, {"p", Json::array({{{"id", "q"}, {"x", 400}, {"y", 80}}})}});
  frames(3);
  EXPECT_TRUE(fp->walkers().count(world->me_id));
  EXPECT_TRUE(fp->walkers().count("q"));
  for (const auto& [key, w] : fp->walkers()) EXPECT_NE(key.rfind("npc", 0), 0u) << key;
  EXPECT_EQ(fp->get_parent(), world->map->ground);
}

}  // namespace
}  // namespace nadrel
