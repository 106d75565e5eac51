#include "client/world/map/occlusion.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Occlusion::Occlusion() : engine::CanvasItem("Occlusion") {}

void Occlusion::setup(WorldScreen* world, MapView* map) {
  (void)world, (void)map;
  StandInLog::record("Occlusion.setup");
}

}  // namespace nadrel
