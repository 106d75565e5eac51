// What the lighting layer takes of the effects layer each frame: projectiles in flight and
// short-lived effect lights. Kept apart from the rest of the layer, since it follows what the
// effects layer keeps.
#include "client/world/fx/vfx.h"
#include "client/world/map/lighting.h"
#include "client/world/world_screen.h"

namespace nadrel {

void Lighting::_effects() {
  // Effect lights count only on a map with an effects layer. The layer does not list its
  // projectiles and lights yet: what was handed to `projs` and `fx_lights` stays.
  if (!_world || !_world->vfx) {
    projs.clear();
    fx_lights.clear();
  }
}

}  // namespace nadrel
