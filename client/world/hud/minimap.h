#pragma once
// Minimap is the corner map of the HUD. For now it is an empty place that takes the calls the HUD
// and the windows make; the map, its zoom, the clock and the markers come with their own work.
//
// Lifetime: the HUD's child for the whole run; `world` is set before it joins the tree.
#include "engine/platform/json.h"
#include "engine/ui/control.h"

#include <string>

namespace nadrel {

class MapView;
class WorldScreen;

class Minimap : public engine::Control {
 public:
  Minimap();
  WorldScreen* world = nullptr;
  bool big = false;
  void build(MapView* map, const std::string& title, const engine::Json& d);
  void toggle();
  void reset_zoom() {}
};

}  // namespace nadrel
