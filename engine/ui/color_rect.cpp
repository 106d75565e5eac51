/*
 * Paints its whole area in one colour and asks for a redraw when that colour is set.
 */
#include "engine/ui/color_rect.h"

namespace engine {

ColorRect::ColorRect(Color color, std::string name) : Control(std::move(name)), _color(color) {
  set_mouse_filter(MouseFilter::ignore);
}

void ColorRect::set_color(Color c) {
  _color = c;
  queue_redraw();
}

void ColorRect::_draw(DrawList& list) {
  if (_color.a > 0) list.add_rect({{0, 0}, get_size()}, _color);
}

}  // namespace engine
