#include "client/world/hud/minimap.h"

#include "client/world/stand_in_log.h"

namespace nadrel {

Minimap::Minimap() : engine::Control("Minimap") {
  set_dock(engine::Dock::top_right, {12, 12});
  set_mouse_filter(engine::MouseFilter::ignore);
}

void Minimap::build(MapView* map, const std::string& title, const engine::Json& d) {
  (void)map, (void)d;
  StandInLog::record("hud.minimap.build " + title);
}

void Minimap::toggle() {
  big = !big;
  StandInLog::record(std::string("hud.minimap.toggle ") + (big ? "1" : "0"));
}

}  // namespace nadrel
