#pragma once
// Water will draw the water and lava of a map from its packaged masks. For now it is a placeholder layer with
// its final interface: its set-up is recorded.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

#include <string>

namespace nadrel {

class MapView;
class WorldScreen;

class Water : public engine::CanvasItem {
 public:
  Water();

  void setup(const std::string& area);
};

}  // namespace nadrel
