#pragma once
// Fires will draw the flames of bonfires and braziers of a map. For now it is a placeholder layer with its
// final interface: its set-up is recorded.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

namespace nadrel {

class MapView;
class WorldScreen;

class Fires : public engine::CanvasItem {
 public:
  Fires();

  void setup(MapView* map, WorldScreen* world);
};

}  // namespace nadrel
