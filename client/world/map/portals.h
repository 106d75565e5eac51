#pragma once
// Portals will draw the door portals of dungeons, the homestead and the way out, with their seals. For now it
// is a placeholder layer with its final interface: its set-up is recorded.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/platform/json.h"

#include <vector>

namespace nadrel {

class MapView;
class WorldScreen;

class Portals : public engine::CanvasItem {
 public:
  Portals();

  void setup(WorldScreen* world, MapView* map, const engine::Json& doors);

  // Burns away the seal of every sealed portal of that dungeon.
  void unseal(int dg);
  // The light of each portal: its point and radius, map pixels (none yet).
  struct Light {
    float lx = 0, ly = 0, lr = 0;
  };
  std::vector<Light> portals;
};

}  // namespace nadrel
