/*
 * Draws a themed line centred across the control, whose minimum size covers the line and its
 * margins but asks for no length.
 */
#include "engine/ui/separator.h"

#include <cmath>

namespace engine {

Separator::Separator(Orientation orientation, std::string name)
    : Control(std::move(name)), _orientation(orientation) {
  set_mouse_filter(MouseFilter::ignore);
  update_minimum_size();
}

Vec2 Separator::_get_minimum_size() const {
  float t = theme_constant("thickness") + 2 * theme_constant("margin");
  return _orientation == Orientation::horizontal ? Vec2{0, t} : Vec2{t, 0};
}

void Separator::_draw(DrawList& list) {
  float t = theme_constant("thickness");
  Vec2 s = get_size();
  // Floored so the line starts on a whole pixel: height 10 and thickness 1 give 4, not 4.5.
  Rect2 r = _orientation == Orientation::horizontal ? Rect2{0, std::floor((s.y - t) * 0.5f), s.x, t}
                                                    : Rect2{std::floor((s.x - t) * 0.5f), 0, t, s.y};
  list.add_rect(r, theme_color("color"));
}

}  // namespace engine
