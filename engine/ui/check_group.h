#pragma once
// A group of check boxes that exclude each other (radio buttons): ticking one, by a click or by
// select(), unticks the others, and clicking the ticked one keeps it ticked. The group may start
// with none ticked. It holds weak handles, so boxes freed before it are skipped.
//
// Lifetime: owned by the caller (typically a member of the control that holds the boxes); the
// boxes stay owned by their parents. Main thread only.
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/check_box.h"

#include <vector>

namespace engine {

class CheckGroup {
 public:
  CheckGroup() = default;
  CheckGroup(const CheckGroup&) = delete;
  CheckGroup& operator=(const CheckGroup&) = delete;

  // Adds a box; it joins ticked or not as it is now (a ticked box unticks the others).
  void add(CheckBox* box);
  // Ticks the box at that index and unticks the rest; -1 unticks all.
  void select(int index);
  // The index of the ticked box, or -1.
  int selected() const;
  int size() const { return int(_boxes.size()); }
  CheckBox* at(int index) const;

  // After a click changed the ticked box, with its index.
  Signal<int> changed;

 private:
  std::vector<Weak<CheckBox>> _boxes;
  std::vector<ScopedConnection> _conns;
  int _current = -1;
};

}  // namespace engine
