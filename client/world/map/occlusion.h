#pragma once
// Occlusion will fade the tall props that stand in front of the player. For now it is a placeholder layer
// with its final interface: its set-up is recorded.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

namespace nadrel {

class MapView;
class WorldScreen;

class Occlusion : public engine::CanvasItem {
 public:
  Occlusion();

  void setup(WorldScreen* world, MapView* map);
};

}  // namespace nadrel
