// The collision grid on a 10 × 10 tile map: walls, the foot box, prop and NPC rectangles, line of
// sight and safe zones.
#include "client/world/world_collision.h"

#include <gtest/gtest.h>

#include <string>

namespace nadrel {
namespace {

using engine::Json;

// A 10 × 10 map whose grid is open but for the given wall tiles.
MapDocument doc_with_walls(std::initializer_list<std::pair<int, int>> walls, std::string open = "0") {
  MapDocument d;
  d.width = 10;
  d.height = 10;
  // Just the first character of open is used, repeated for the 100 tiles.
  std::string grid(100, open[0]);
  // The grid is one string, row after row: tile (2, 7) is character 7 * 10 + 2 = 72. The 10 is the
  // width set above and must change with it.
  for (auto [x, y] : walls) grid[std::size_t(y * 10 + x)] = '1';
  d.properties = Json::array({{{"name", "collision"}, {"value", grid}}});
  return d;
}

// The object carries just a name and a position; the size of its blocking rectangle comes from the
// PropMeta of the same name. Without deco the property is absent rather than false.
MapObject prop(const std::string& name, float x, float y, bool deco = false) {
  MapObject o;
  o.name = name;
  o.x = x;
  o.y = y;
  if (deco) o.properties = Json::array({{{"name", "deco"}, {"value", true}}});
  return o;
}

std::map<std::string, PropMeta, std::less<>> metas() {
  std::map<std::string, PropMeta, std::less<>> m;
  PropMeta box;
  // The foot is x, y, width and height from the prop's own position: a crate at (200, 0) covers x
  // 200 to 240 and y 0 to 20.
  box.foot = std::array<float, 4>{0, 0, 40, 20};
  m["crate"] = box;
  // The rug copies the crate's foot and differs in being flat, so the two decorative props below
  // show that flatness alone decides whether such a prop blocks.
  PropMeta rug = box;
  rug.flat = true;
  m["rug"] = rug;
  m["bush"] = PropMeta{};  // no foot
  return m;
}

TEST(WorldCollision, EdgeCasesOnATenByTenMap) {
  MapDocument walled = doc_with_walls({{2, 7}, {2, 8}, {5, 5}});
  MapLayer props;
  props.name = "props";
  props.type = "objectgroup";
  // A crate with its left edge at x = 200 (rows 0..20), a decorative crate, a flat rug.
  props.objects = {prop("crate", 200, 0), prop("crate", 200, 200, true), prop("rug", 120, 260, true),
                   prop("bush", 40, 260), prop("ghost", 40, 200)};
  walled.layers.push_back(props);
  // The guard's kind is not in the roaming list passed below, so it stands and blocks. The
  // walker's kind is, so it leaves no rectangle. The third has no kind to look up and counts as
  // standing.
  const Json npcs = Json::array({{{"k", "guard"}, {"x", 100}, {"y", 100}},
                                 {{"k", "walker"}, {"x", 250}, {"y", 250}},
                                 {{"x", 250}, {"y", 60}}});
  // The pvp zone covers the whole 320 px map, so a check that ignored the kind would call every
  // point on it safe.
  const Json zones = Json::array({{{"k", "safe"}, {"x", 160}, {"y", 160}, {"w", 32}, {"h", 32}},
                                  {{"k", "pvp"}, {"x", 0}, {"y", 0}, {"w", 320}, {"h", 320}}});
  WorldCollision col(walled, metas(), Json::array(), npcs, Json::array({"walker"}), zones);

  // This map has no collision property, so its grid is empty and its borders can come from width
  // and height alone.
  MapDocument open_doc;
  open_doc.width = 10;
  open_doc.height = 10;
  WorldCollision open(open_doc, {}, Json::array(), Json::array(), Json::array(), Json::array());

  struct Case {
    const char* what;
    const WorldCollision* c;
    double x, y;
    bool blocked;
  };
  // The box reaches 10 px to each side of x, and edges that merely touch do not collide. At x 54
  // the right edge is 64, where wall column 2 begins; at 54.5 it lies inside. The crate at x 200
  // gives the same pair: 190 is free, 190.5 is blocked.
  const Case cases[] = {
      {"box flush with the left border", &open, 10, 6, false},
      {"box past the left border", &open, 9.99, 6, true},
      {"box past the right border", &open, 310.01, 100, true},
      {"box flush with the bottom-right corner", &open, 310, 314, false},
      {"right edge on a tile border stops short of the wall column", &col, 54, 240, false},
      {"right edge into the wall column", &col, 54.5, 240, true},
      {"rectangle whose left edge is the box's right edge", &col, 190, 10, false},
      {"rectangle entered by a hair", &col, 190.5, 10, true},
      {"decorative prop that is not flat", &col, 220, 210, false},
      {"decorative flat prop", &col, 130, 270, true},
      {"prop without a foot", &col, 50, 270, false},
      {"prop without meta", &col, 50, 210, false},
      {"fixed NPC, feet just above its rectangle's bottom", &col, 100, 109, true},
      {"fixed NPC, feet on its rectangle's bottom", &col, 100, 110, false},
      {"fixed NPC, right edge inside", &col, 80, 100, true},
      {"fixed NPC, right edge on its left", &col, 79, 100, false},
      {"roaming NPC", &col, 250, 250, false},
      {"NPC without a kind stands", &col, 250, 60, true},
      {"wall tile in the middle", &col, 176, 176, true},
      {"open tile beside it", &col, 176, 220, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.c->blocked(c.x, c.y), c.blocked) << c.what;

  // Tiles run from 0 to 9, and the first index past each side counts as wall although the grid is
  // empty.
  EXPECT_TRUE(open.wall(-1, 0));
  EXPECT_TRUE(open.wall(10, 0));
  EXPECT_TRUE(open.wall(0, 10));
  EXPECT_TRUE(open.wall(0, -1));
  EXPECT_FALSE(open.wall(9, 9)) << "an empty grid is open inside the map";
  EXPECT_TRUE(col.wall(2, 8));
  EXPECT_FALSE(col.wall(2, 6));

  MapDocument short_doc = doc_with_walls({});
  // Four characters for 100 tiles: '1' is a wall, '2' is not, and tile (9, 9) would be character
  // 99.
  short_doc.properties = Json::array({{{"name", "collision"}, {"value", "0121"}}});
  WorldCollision shorty(short_doc, {}, Json::array(), Json::array(), Json::array(), Json::array());
  EXPECT_FALSE(shorty.wall(0, 0)) << "\"0\" is open";
  EXPECT_TRUE(shorty.wall(1, 0));
  EXPECT_FALSE(shorty.wall(2, 0)) << "\"2\" is open";
  EXPECT_FALSE(shorty.wall(9, 9)) << "past the end of the grid is open";

  // Line of sight: a wall at tile (5, 5) spans 160..192 on both axes.
  EXPECT_FALSE(col.wall_between({168, 176}, {184, 176})) << "16 px apart: nothing is sampled";
  // Both ends lie outside the wall, so a sample between them has to find it. The ends themselves
  // are not tested: the pair above has both inside and still sees through.
  EXPECT_TRUE(col.wall_between({150, 176}, {200, 176}));
  // 40 px apart: samples at one and two thirds, 13.3 and 26.7 px from a.
  EXPECT_FALSE(col.wall_between({120, 176}, {160, 176})) << "samples at 133 and 147 miss the wall";
  EXPECT_TRUE(col.wall_between({140, 176}, {180, 176})) << "the sample at 166.7 lies in the wall";
  EXPECT_FALSE(col.wall_between({100, 250}, {300, 250})) << "props never block line of sight";

  // A zone includes its left edge and excludes its right one: 160 is in, 160 + 32 = 192 is out.
  EXPECT_TRUE(col.in_safe(160, 170)) << "left edge inside";
  EXPECT_FALSE(col.in_safe(192, 170)) << "right edge outside";
  EXPECT_FALSE(col.in_safe(10, 10)) << "other zone kinds are ignored";
  EXPECT_FALSE(open.in_safe(10, 10));
}

TEST(WorldCollision, ExtraPropsBlockAndTheLastGridWins) {
  MapDocument d = doc_with_walls({});
  d.properties = Json::array({{{"name", "collision"}, {"value", std::string(100, '1')}},
                              {{"name", "collision"}, {"value", std::string(100, '0')}}});
  const Json extra = Json::array({{{"name", "crate"}, {"x", 100}, {"y", 100}}});
  WorldCollision col(d, metas(), extra, Json::array(), Json::array(), Json::array());
  EXPECT_FALSE(col.wall(3, 3));
  // The extra crate covers x 100 to 140. At x 170 the box's left edge is 160, well clear of it.
  EXPECT_TRUE(col.blocked(110, 110));
  EXPECT_FALSE(col.blocked(170, 110));
  // A rectangle across a bucket border blocks on both sides of it.
  const Json wide = Json::array({{{"name", "crate"}, {"x", 110}, {"y", 240}}});
  WorldCollision across(d, metas(), wide, Json::array(), Json::array(), Json::array());
  EXPECT_TRUE(across.blocked(120, 250));
  EXPECT_TRUE(across.blocked(140, 250));
  EXPECT_FALSE(across.blocked(170, 250));
}

TEST(WorldCollision, AFencedGridWallsEverythingOutside) {
  MapDocument d = doc_with_walls({});
  WorldCollision col(d, {}, Json::array(), Json::array(), Json::array(), Json::array());
  // The homestead layer rewrites the grid: only the 4 × 4 tiles from (3, 3) stay open.
  std::string fenced(100, '1');
  for (int y = 3; y < 7; ++y)
    for (int x = 3; x < 7; ++x) fenced[std::size_t(y * 10 + x)] = '0';
  // The grid is replaced after construction and the checks below follow it, so wall and blocked
  // must read it at call time rather than keep a copy.
  col.grid = fenced;
  EXPECT_TRUE(col.wall(1, 1));
  EXPECT_FALSE(col.wall(4, 4));
  EXPECT_TRUE(col.blocked(50, 50));
  EXPECT_FALSE(col.blocked(150, 150));
  // The spot that was open a line earlier is now blocked by the added rectangle, though its tiles
  // have not changed.
  WorldCollision::add_rect(col.buckets, {140, 140, 20, 20});
  EXPECT_TRUE(col.blocked(150, 150));
}

}  // namespace
}  // namespace nadrel
