#pragma once
// WorldCollision answers the walkability questions of one map: is a tile a wall, may a
// character's feet stand at a point, does a wall lie between two points, and is a point inside a
// safe zone. Walls come from the map's "collision" property (one character per tile in row
// order, "1" a wall, anything else or a missing character open); blocking rectangles come from
// the foot boxes of props (decorative ones only when flat) and of NPCs that stand still, kept in
// 128-pixel bucket cells so that a point test looks at the few rectangles under it.
//
// Lifetime: one per map, built at map entry and held by the world screen until the next entry or
// teardown. The homestead layer may replace `grid` and `buckets` between frames. Main thread only.
#include "client/world/map/map_view.h"
#include "engine/platform/json.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nadrel {

class WorldCollision {
 public:
  static constexpr int T = 32;
  static constexpr int TILE_PX = T;
  static constexpr double HALF_W = 10.0;
  static constexpr double HALF_H = 6.0;
  static constexpr int BUCKET = 128;

  // A rectangle in map pixels.
  struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
  };
  using Cell = std::pair<long long, long long>;

  // From the map document, its prop index, the entry's extra props, its NPCs, the NPC kinds that
  // roam and the entry's zones. Lists that are no arrays count as empty.
  WorldCollision(const MapDocument& tiled, const std::map<std::string, PropMeta, std::less<>>& props_meta,
                 const engine::Json& extra_props, const engine::Json& npcs, const engine::Json& roam_kinds,
                 const engine::Json& zones);

  // The tile is outside the map or a wall of the grid.
  bool wall(long long tx, long long ty) const;
  // The 20 × 12 foot box centred on the point may not stand there.
  bool blocked(double x, double y) const;
  // A wall tile lies on the segment between the points (the end points are not tested).
  bool wall_between(engine::Vec2 a, engine::Vec2 b) const;
  // The point lies in a safe rectangle (left and top edges inside, right and bottom outside).
  bool in_safe(double x, double y) const;

  // Enters the rectangle into every bucket cell it touches.
  void add_rect(const Rect& r);
  static void add_rect(std::map<Cell, std::vector<Rect>>& into, const Rect& r);

  int w = 0;
  int h = 0;
  std::string grid;
  std::map<Cell, std::vector<Rect>> buckets;
  std::vector<Rect> safe_zones;
};

}  // namespace nadrel
