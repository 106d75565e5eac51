#pragma once
// PlotLayer will draw and edit the player's homestead: crops, trees, furniture and the house. For now it is a
// placeholder layer with its final interface: its set-up is recorded, and so is each homestead update.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/platform/json.h"
#include "engine/platform/input_event.h"

#include <string>

namespace nadrel {

class MapView;
class WorldScreen;

class PlotLayer : public engine::CanvasItem {
 public:
  PlotLayer();

  void setup(WorldScreen* world, MapView* map, const engine::Json& plot);

  // A homestead update from the server.
  void apply(const engine::Json& msg);
  // Switches build mode, or sets it (nothing is built yet; the switch is kept and recorded).
  void toggle_build();
  void toggle_build(bool on);
  // Build mode's own input: a click it takes (true), flipping the carried piece, throwing away the
  // piece under the pointer. Each is recorded.
  bool build_click(const engine::InputEvent& e);
  void flip_carry();
  void discard_hovered();
  // The farming action for the tile in front of the player, or "".
  std::string action_text() const { return ""; }
  bool building = false;
};

}  // namespace nadrel
