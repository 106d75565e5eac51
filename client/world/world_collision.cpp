#include "client/world/world_collision.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

WorldCollision::WorldCollision(const MapDocument& tiled,
                               const std::map<std::string, PropMeta, std::less<>>& props_meta,
                               const engine::Json& extra_props, const engine::Json& npcs,
                               const engine::Json& roam_kinds, const engine::Json& zones_in) {
  (void)props_meta, (void)extra_props, (void)npcs, (void)roam_kinds;
  w = tiled.width;
  h = tiled.height;
  if (const auto& c = tiled.property("collision"); c.is_string()) grid = c.get<std::string>();
  if (zones_in.is_array()) zones = zones_in;
  StandInLog::record("WorldCollision " + std::to_string(roam_kinds.is_array() ? roam_kinds.size() : 0));
}

bool WorldCollision::in_safe(double x, double y) const {
  for (const auto& z : zones) {
    if (engine::jstr(z, "k") != "safe") continue;
    double zx = engine::jnum(z, "x"), zy = engine::jnum(z, "y");
    if (x >= zx && y >= zy && x < zx + engine::jnum(z, "w") && y < zy + engine::jnum(z, "h")) return true;
  }
  return false;
}

}  // namespace nadrel
