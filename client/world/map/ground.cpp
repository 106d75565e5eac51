#include "client/world/map/ground.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

void Ground::build(MapView* map, WorldCollision* col) {
  (void)map, (void)col;
  StandInLog::record("Ground.build");
}

}  // namespace nadrel
