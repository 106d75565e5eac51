#include "client/world/map/portals.h"

#include "client/world/stand_in_log.h"

#include <string>

namespace nadrel {

Portals::Portals() : engine::CanvasItem("Portals") {}

void Portals::setup(WorldScreen* world, MapView* map, const engine::Json& doors) {
  (void)world, (void)map;
  StandInLog::record("Portals.setup " + std::to_string(doors.is_array() ? doors.size() : 0));
}

void Portals::unseal(int dg) { StandInLog::record("Portals.unseal " + std::to_string(dg)); }

}  // namespace nadrel
