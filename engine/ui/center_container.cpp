/*
 * Measures itself by the largest child on each axis and places every laid-out child around the
 * same centre, so several children overlap.
 */
#include "engine/ui/center_container.h"

#include <algorithm>
#include <cmath>

namespace engine {

CenterContainer::CenterContainer(std::string name) : Container(std::move(name)) {}

Vec2 CenterContainer::_get_minimum_size() const {
  Vec2 m;
  for (Control* c : layout_children()) {
    Vec2 s = c->get_minimum_size();
    m = {std::max(m.x, s.x), std::max(m.y, s.y)};
  }
  return m;
}

float CenterContainer::_get_preferred_width() const {
  float w = 0;
  for (Control* c : layout_children()) w = std::max(w, c->get_preferred_width());
  return w;
}

void CenterContainer::_sort_children() {
  for (Control* c : layout_children()) {
    // As wide as the child would like within this container, never below its minimum.
    Vec2 m = c->get_minimum_size();
    // With a minimum of 100, a preferred width of 300 and a container 240 wide, the child gets
    // 240.
    m.x = std::max(m.x, std::min(c->get_preferred_width(), get_size().x));
    // A child larger than the container gets a negative offset and sticks out on both sides.
    Vec2 p{std::floor((get_size().x - m.x) * 0.5f), std::floor((get_size().y - m.y) * 0.5f)};
    fit_child_in_rect(c, {p, m});
  }
}

}  // namespace engine
