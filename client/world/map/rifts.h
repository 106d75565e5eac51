#pragma once
// Rifts will draw the ground rifts of a region and heal them when its shard returns. For now it is a
// placeholder layer with its final interface: its set-up is recorded, and it has no rifts (`_region` -1).
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/platform/json.h"

#include <vector>

namespace nadrel {

class MapView;
class WorldScreen;

class Rifts : public engine::CanvasItem {
 public:
  Rifts();

  void setup(WorldScreen* world, MapView* map, const engine::Json& entry);

  // Fades out all but the kept share of the rifts; nothing without rifts.
  void heal();
  // The region whose rifts the map shows, -1 for none.
  int region() const { return _region; }
  int _region = -1;
  // Each rift's place, strength and pulse (0 to 1), as the lighting reads them (none yet).
  struct Rift {
    float x = 0, y = 0, k = 1, pulse = 1;
  };
  std::vector<Rift> rifts;
};

}  // namespace nadrel
