#include "client/world/fx/weather.h"

#include "client/world/fx/sway.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/map/relief.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/render/camera_2d.h"
#include "engine/render/shader_globals.h"

#include <cmath>

namespace nadrel {

Weather::Weather() : engine::CanvasItem("Weather") {}

void Weather::setup(WorldScreen* world, MapView* map) {
  _world = world;
  _map = map;
  Sway::ensure_globals();
  set_process(true);
  StandInLog::record("Weather.setup");
}

void Weather::step(double delta_s) {
  if (!_world || !_map) return;
  _t = std::fmod(_t + delta_s, CLOCK_WRAP_S);
  const bool dark = _map->meta.dark;
  const bool interior = _map->meta.interior;
  if (dark) {
    strength = 0.12;
  } else if (!interior) {
    strength = 0.55 + 0.25 * std::sin(0.13 * _t) + 0.15 * std::sin(0.37 * _t + 1.3);
  }
  const double night = _world->lighting ? _world->lighting->night : 0.0;
  Relief::tick(float(_world->world_hour()), float(night), dark, interior);

  Sway::ensure_globals();
  auto& g = engine::ShaderGlobals::instance();
  g.set("g_time", float(_t));
  g.set("g_wind", float(strength));
  if (_world->cam) g.set("g_view", _world->cam->view_center());
  g.set("g_lean_h", interior ? 0.0f : Sway::LEAN_H);
}

void Weather::_process(double delta_s) { step(delta_s); }

}  // namespace nadrel
