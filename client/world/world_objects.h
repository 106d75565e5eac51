#pragma once
// WorldObjects will draw the map's gathering nodes and chests and keep their ready times. For now
// it is a placeholder layer whose build is recorded.
//
// Lifetime: one per map, a child of the map view, freed with it. Main thread only.
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"

#include <string>

namespace nadrel {

class MapView;

class WorldObjects : public engine::CanvasItem {
 public:
  WorldObjects();

  void build(MapView* map, const engine::Json& entry);
  // A node is ready again in r seconds; a chest is open or closed.
  void set_node(const std::string& id, double r);
  void set_chest(const std::string& name, bool open);
  engine::Json nodes = engine::Json::object();
};

}  // namespace nadrel
