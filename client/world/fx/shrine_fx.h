#pragma once
// ShrineFx will be the shrine set piece: the shard stone with its restored shards, ceremonies
// and light beams. For now it is a placeholder that knows where the shrine stands and keeps the
// story it is given.
//
// Lifetime: one per map that has a shrine door, on the map's actors layer, freed with the map.
// Main thread only.
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"

#include <string>
#include <vector>

namespace nadrel {

class MapView;
class WorldScreen;

class ShrineFx : public engine::CanvasItem {
 public:
  static constexpr const char* WHOLE_COL = "#ffe9a8";
  static const std::vector<std::string> SHARD_COLS;

  ShrineFx();

  // False when the entry's doors hold no door of kind "shrine"; otherwise stands at that door
  // (its middle, 5 px below its top) and takes the entry's story.
  bool setup(WorldScreen* world, MapView* map, const engine::Json& entry);
  void set_story(const engine::Json& story);
  void ceremony(int region);
  void whole_ceremony();
  void beam(const std::string& col = WHOLE_COL);

  bool carrying = false;
  std::vector<int> restored;
  bool whole = false;
};

}  // namespace nadrel
