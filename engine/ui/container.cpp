#include "engine/ui/container.h"

namespace engine {

Container::Container(std::string name) : Control(std::move(name)) {
  set_places_children(true);
  set_mouse_filter(MouseFilter::pass);
}

std::vector<Control*> Container::layout_children() const {
  std::vector<Control*> out;
  out.reserve(child_count());
  for (std::size_t i = 0; i < child_count(); ++i) {
    Node* n = child_at(i);
    if (lays_out(n)) out.push_back(static_cast<Control*>(n));
  }
  return out;
}

void Container::_layout_children() {
  // A child whose minimum size depends on its width (wrapped text) may ask for another pass
  // while we place it; a few passes settle it, and a bad child cannot loop us forever.
  if (_in_sort) {
    _sort_pending = true;
    return;
  }
  _in_sort = true;
  _placing = true;
  LayoutScope busy;
  for (int pass = 0; pass < 4; ++pass) {
    _sort_pending = false;
    _layout_dirty = false;
    _sort_children();
    if (!_sort_pending && !_layout_dirty) break;
  }
  _placing = false;
  _in_sort = false;
}

}  // namespace engine
