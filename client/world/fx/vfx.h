#pragma once
// Vfx will draw the combat and spell effects of a map: projectiles, bursts, rings, flashes. For now it is a
// placeholder layer with its final interface: its set-up is recorded; `inst` is the layer of the current map.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

namespace nadrel {

class MapView;
class WorldScreen;

class Vfx : public engine::CanvasItem {
 public:
  Vfx();

  void setup(WorldScreen* world, MapView* map);
  ~Vfx() override;

  // The effects layer of the current map, or none.
  static Vfx* inst() { return _inst; }

 private:
  static inline Vfx* _inst = nullptr;
};

}  // namespace nadrel
