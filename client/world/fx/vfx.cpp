#include "client/world/fx/vfx.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Vfx::Vfx() : engine::CanvasItem("Vfx") {}

Vfx::~Vfx() {
  if (_inst == this) _inst = nullptr;
}

void Vfx::setup(WorldScreen* world, MapView* map) {
  (void)world, (void)map;
  _inst = this;
  StandInLog::record("Vfx.setup");
}

}  // namespace nadrel
