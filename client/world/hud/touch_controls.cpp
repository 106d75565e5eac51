#include "client/world/hud/touch_controls.h"

#include "client/settings.h"

#include "engine/core/env.h"

namespace nadrel {

TouchControls::TouchControls() : engine::Control("TouchControls") {
  set_full_rect();
  set_mouse_filter(engine::MouseFilter::ignore);
}

bool TouchControls::wanted() { return engine::env_has("NADREL_TOUCH") || Settings::is_mobile(); }

}  // namespace nadrel
