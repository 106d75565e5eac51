// What the lighting layer takes of the effects layer each frame: projectiles in flight and
// short-lived effect lights. Kept apart from the rest of the layer, since it follows what the
// effects layer keeps.
#include "client/world/fx/vfx.h"
#include "client/world/map/lighting.h"
#include "client/world/world_screen.h"

namespace nadrel {

void Lighting::_effects() {
  projs.clear();
  fx_lights.clear();
  // Effect lights count only on a map with an effects layer.
  const Vfx* fx = _world ? _world->vfx : nullptr;
  if (!fx) return;
  projs.reserve(fx->projs.size());
  for (const auto& [id, p] : fx->projs) projs.push_back({p.x, p.y, p.k, p.n});
  fx_lights.reserve(fx->lights.size());
  for (const VfxLight& l : fx->lights) fx_lights.push_back({l.x, l.y, l.r, l.t, l.dur});
}

}  // namespace nadrel
