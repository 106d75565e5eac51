/*
 * Gives every child the same inner rectangle, so children overlap instead of sharing the space.
 * Sizes asked for are therefore the largest child's plus the margins.
 */
#include "engine/ui/margin_container.h"

#include <algorithm>

namespace engine {

MarginContainer::MarginContainer(std::string name) : Container(std::move(name)) {}

MarginContainer::MarginContainer(float left, float top, float right, float bottom, std::string name)
    : Container(std::move(name)), _margins{left, top, right, bottom} {}

void MarginContainer::set_margins(float left, float top, float right, float bottom) {
  _margins = {left, top, right, bottom};
  update_minimum_size();
  _layout_children();
}

// Width and height may come from different children: 50 x 10 and 20 x 30 with margins of 4 all
// round give 58 x 38.
Vec2 MarginContainer::_get_minimum_size() const {
  Vec2 m;
  for (Control* c : layout_children()) {
    Vec2 s = c->get_minimum_size();
    m = {std::max(m.x, s.x), std::max(m.y, s.y)};
  }
  return m + Vec2{_margins[0] + _margins[2], _margins[1] + _margins[3]};
}

float MarginContainer::_get_preferred_width() const {
  float w = 0;
  for (Control* c : layout_children()) w = std::max(w, c->get_preferred_width());
  return w + _margins[0] + _margins[2];
}

void MarginContainer::_sort_children() {
  Vec2 s = get_size();
  // Margins wider than the container leave an inner size of 0, not a negative one: width 10 with 8
  // on each side would give -6.
  Rect2 inner{_margins[0], _margins[1], std::max(0.0f, s.x - _margins[0] - _margins[2]),
              std::max(0.0f, s.y - _margins[1] - _margins[3])};
  for (Control* c : layout_children()) fit_child_in_rect(c, inner);
}

}  // namespace engine
