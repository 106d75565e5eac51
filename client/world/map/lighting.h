#pragma once
// Lighting will darken the map by night and light it with torches, lamps, fires and spell
// lights. For now it is a placeholder that keeps the night level the other layers read and
// keeps the map's torches burning with it.
//
// Lifetime: one per map, a child of the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

#include <array>
#include <vector>

namespace nadrel {

class MapView;
class WorldScreen;

class Lighting : public engine::CanvasItem {
 public:
  Lighting();

  void setup(WorldScreen* world, MapView* map);
  // 1 on dark maps, 0 in interiors, else the night of the world's hour; refreshed every frame.
  double night = 0.0;
  // [x, y, radius, warm weight] of every warm light source.
  std::vector<std::array<float, 4>> warm_sources;
  // Works out the night level and passes it to the torches.
  void refresh();

 protected:
  void _process(double delta_s) override;

 private:
  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
};

}  // namespace nadrel
