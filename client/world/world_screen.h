#pragma once
// WorldScreen is the page's place for the map and everything on it. For now it is an empty
// stand-in: the main shell shows and hides it on the server's world events and asks whether it
// is active; the map, entities and HUD come here later.
//
// Lifetime: made by the main shell inside the page's frame at every build of the page, freed
// with the page. UI holds it by a weak handle.
#include "client/ui/ui.h"

#include "engine/ui/control.h"

namespace nadrel {

class WorldScreen : public engine::Control, public UI::World {
 public:
  WorldScreen();
  // Shown and in the world.
  bool active() const override { return is_inside_tree() && is_visible_in_tree(); }
};

}  // namespace nadrel
