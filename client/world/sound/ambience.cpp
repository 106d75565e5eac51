#include "client/world/sound/ambience.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Ambience::Ambience() : engine::Node("Ambience") {}

void Ambience::start(WorldScreen* world, const std::string& map_id, MapView* map) {
  (void)world, (void)map;
  _running = true;
  StandInLog::record("Ambience.start " + map_id);
}

void Ambience::stop() {
  _running = false;
  StandInLog::record("Ambience.stop");
}

void Ambience::tick(double delta_s, bool muffled, double night) { (void)delta_s, (void)muffled, (void)night; }

}  // namespace nadrel
