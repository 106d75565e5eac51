#include "client/world/map/rifts.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Rifts::Rifts() : engine::CanvasItem("Rifts") {}

void Rifts::setup(WorldScreen* world, MapView* map, const engine::Json& entry) {
  (void)world, (void)map, (void)entry;
  StandInLog::record("Rifts.setup");
}

void Rifts::heal() {
  if (_region < 0) return;
  StandInLog::record("Rifts.heal");
}

}  // namespace nadrel
