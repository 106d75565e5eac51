#pragma once
// WorldCollision will be the collision grid of a map: wall tiles, the foot boxes of props and
// standing NPCs, and the safe zones. For now it keeps the map size and the safe zones, which the
// world screen already asks about; walls and boxes come with the grid itself.
//
// Lifetime: one per map, held by the world screen until the next entry. Main thread only.
#include "client/world/map/map_view.h"
#include "engine/platform/json.h"

#include <string>

namespace nadrel {

class WorldCollision {
 public:
  static constexpr int TILE_PX = 32;

  // From the map document, its prop index, the entry's extra props, its NPCs, the NPC kinds that
  // roam and the entry's zones.
  WorldCollision(const MapDocument& tiled, const std::map<std::string, PropMeta, std::less<>>& props_meta,
                 const engine::Json& extra_props, const engine::Json& npcs, const engine::Json& roam_kinds,
                 const engine::Json& zones);

  // Whether the point lies in a zone of kind "safe".
  bool in_safe(double x, double y) const;

  int w = 0;
  int h = 0;
  std::string grid;
  engine::Json zones = engine::Json::array();
};

}  // namespace nadrel
