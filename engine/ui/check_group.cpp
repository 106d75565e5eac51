/*
 * Stores the choice as an index and pushes it to the live boxes on every selection.
 */
#include "engine/ui/check_group.h"

namespace engine {

void CheckGroup::add(CheckBox* box) {
  if (!box) return;
  const int index = int(_boxes.size());
  _boxes.emplace_back(box);
  _conns.emplace_back(box->pressed.connect([this, index] {
    // Read before select() overwrites _current; a click on the chosen box must tick it again
    // without emitting changed.
    const bool was = _current == index;
    select(index);
    if (!was) changed.emit(index);
  }));
  if (box->is_checked()) select(index);
}

// A chosen box that has been freed counts as none.
int CheckGroup::selected() const { return at(_current) ? _current : -1; }

CheckBox* CheckGroup::at(int index) const {
  return index >= 0 && index < int(_boxes.size()) ? _boxes[index].get() : nullptr;
}

void CheckGroup::select(int index) {
  _current = index >= 0 && index < int(_boxes.size()) ? index : -1;
  for (int i = 0; i < int(_boxes.size()); ++i)
    if (CheckBox* b = _boxes[i].get()) b->set_checked(i == index);
}

}  // namespace engine
