/*
 * Draws the theme's panel frame over the control's whole rectangle.
 */
#include "engine/ui/panel.h"

namespace engine {

Panel::Panel(std::string name) : Control(std::move(name)) {}

void Panel::_draw(DrawList& list) { theme_frame("panel").draw(list, {{0, 0}, get_size()}); }

}  // namespace engine
