#include "client/world/fx/atmo.h"

namespace nadrel {

Atmo::Atmo() : engine::Control("Atmo") { set_mouse_filter(engine::MouseFilter::ignore); }

}  // namespace nadrel
