#pragma once
// Ground will draw the procedural ground detail of a map (pebbles, tufts, cracks) from a fixed
// seed. For now it is a placeholder whose build is recorded.
//
// Lifetime: made for one call and not kept; what it draws belongs to the map view.
namespace nadrel {

class MapView;
class WorldCollision;

class Ground {
 public:
  void build(MapView* map, WorldCollision* col);
};

}  // namespace nadrel
