#include "client/world/map/lighting.h"

#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

namespace nadrel {

Lighting::Lighting() : engine::CanvasItem("Lighting") {}

void Lighting::setup(WorldScreen* world, MapView* map) {
  _world = world;
  _map = map;
  set_process(true);
  refresh();
  StandInLog::record("Lighting.setup");
}

void Lighting::refresh() {
  if (!_map) return;
  if (_map->meta.dark) {
    night = 1.0;
  } else if (_map->meta.interior) {
    night = 0.0;
  } else if (_world) {
    night = WorldScreen::day_light(_world->world_hour()).night;
  }
  _map->set_torches(true, float(night));
}

void Lighting::_process(double delta_s) {
  (void)delta_s;
  refresh();
}

}  // namespace nadrel
