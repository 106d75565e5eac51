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

void CenterContainer::_sort_children() {
  for (Control* c : layout_children()) {
    Vec2 m = c->get_minimum_size();
    Vec2 p{std::floor((get_size().x - m.x) * 0.5f), std::floor((get_size().y - m.y) * 0.5f)};
    fit_child_in_rect(c, {p, m});
  }
}

}  // namespace engine
