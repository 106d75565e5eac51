#include "client/world/world_objects.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

WorldObjects::WorldObjects() : engine::CanvasItem("WorldObjects") {}

void WorldObjects::build(MapView* map, const engine::Json& entry) {
  (void)map, (void)entry;
  StandInLog::record("WorldObjects.build");
}

void WorldObjects::set_node(const std::string& id, double r) {
  StandInLog::record("WorldObjects.set_node " + id + " " + std::to_string(int(r)));
}

void WorldObjects::set_chest(const std::string& name, bool open) {
  StandInLog::record("WorldObjects.set_chest " + name + (open ? " open" : " shut"));
}

}  // namespace nadrel
