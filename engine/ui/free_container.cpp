/*
 * Leaves children where they are and changes only their order, their position on request, and a
 * size below the minimum. A press reaches raise() through _child_pressed, unless raising is turned
 * off.
 */
#include "engine/ui/free_container.h"

#include <algorithm>

namespace engine {

FreeContainer::FreeContainer(std::string name) : Container(std::move(name)) {
  set_mouse_filter(MouseFilter::ignore);
}

void FreeContainer::raise(Control* child) {
  if (!child || child->get_parent() != this) return;
  // A child already on top is left alone, so raised is emitted only for a real change of order.
  if (child->index_in_parent() == int(child_count()) - 1) return;
  move_child(child, child_count() - 1);
  raised.emit(child);
}

void FreeContainer::move_child_to(Control* child, Vec2 p) {
  if (!child || child->get_parent() != this) return;
  // A child larger than the container has negative room; the limit becomes 0 and it sits at the
  // top left.
  Vec2 room = get_size() - child->get_size();
  p.x = std::clamp(p.x, 0.0f, std::max(0.0f, room.x));
  p.y = std::clamp(p.y, 0.0f, std::max(0.0f, room.y));
  fit_child_in_rect(child, {p, child->get_size()});
}

void FreeContainer::_sort_children() {
  for (Control* c : layout_children()) {
    // Keep place and size; only make sure the minimum fits.
    Vec2 m = c->get_minimum_size(), s = c->get_size();
    fit_child_in_rect(c, {c->get_position(), {std::max(m.x, s.x), std::max(m.y, s.y)}});
  }
}

void FreeContainer::_child_pressed(Control* child) {
  if (_raise) raise(child);
}

}  // namespace engine
