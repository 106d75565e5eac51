#include "client/world/fx/fires.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Fires::Fires() : engine::CanvasItem("Fires") {}

void Fires::setup(MapView* map, WorldScreen* world) {
  (void)map, (void)world;
  StandInLog::record("Fires.setup");
}

}  // namespace nadrel
