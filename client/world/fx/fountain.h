#pragma once
// Fountain will draw the town fountain with its water and spray. For now it is a placeholder layer with its
// final interface: its set-up is recorded, and it places itself where the map object stands.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/platform/json.h"

namespace nadrel {

class MapView;
class WorldScreen;

class Fountain : public engine::CanvasItem {
 public:
  Fountain();

  void build(WorldScreen* world, MapView* map, const engine::Json& obj);
};

}  // namespace nadrel
