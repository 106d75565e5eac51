#include "client/world/map/water.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Water::Water() : engine::CanvasItem("Water") {}

void Water::setup(const std::string& area) { StandInLog::record("Water.setup " + area); }

}  // namespace nadrel
