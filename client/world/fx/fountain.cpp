#include "client/world/fx/fountain.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Fountain::Fountain() : engine::CanvasItem("Fountain") {}

void Fountain::build(WorldScreen* world, MapView* map, const engine::Json& obj) {
  (void)world, (void)map;
  set_position({float(engine::jnum(obj, "x")), float(engine::jnum(obj, "y"))});
  StandInLog::record("Fountain.build");
}

}  // namespace nadrel
