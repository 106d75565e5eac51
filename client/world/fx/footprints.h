#pragma once
// Footprints will leave the trails of walking entities on the ground. For now it is a placeholder layer with
// its final interface: its set-up is recorded.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

#include <string>

namespace nadrel {

class MapView;
class WorldScreen;

class Footprints : public engine::CanvasItem {
 public:
  Footprints();

  void setup(MapView* map);

  void step(const std::string& key, float x, float y, bool moving, bool sprinting);
};

}  // namespace nadrel
