#include "client/world/fx/footprints.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Footprints::Footprints() : engine::CanvasItem("Footprints") {}

void Footprints::setup(MapView* map) {
  (void)map;
  StandInLog::record("Footprints.setup");
}

void Footprints::step(const std::string& key, float x, float y, bool moving, bool sprinting) {
  (void)key, (void)x, (void)y, (void)moving, (void)sprinting;
}

}  // namespace nadrel
