#pragma once
// Weather will bring rain, snow, wind and the ice shimmer. For now it is a placeholder that does
// the per-frame work the map's shaders already depend on: it moves the relief sun with the hour
// and keeps the wind and view globals of the swaying props current.
//
// Lifetime: one per map, a child of the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"

namespace nadrel {

class MapView;
class WorldScreen;

class Weather : public engine::CanvasItem {
 public:
  static constexpr double CLOCK_WRAP_S = 3600.0;

  Weather();

  void setup(WorldScreen* world, MapView* map);
  // The wind strength: 0.6 at first, 0.12 on dark maps, a slow swell on lit outdoor maps.
  double strength = 0.6;
  // The layer's clock in seconds (wrapping at an hour).
  double clock() const { return _t; }
  // One frame of the work (also run by _process).
  void step(double delta_s);

 protected:
  void _process(double delta_s) override;

 private:
  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  double _t = 0.0;
};

}  // namespace nadrel
