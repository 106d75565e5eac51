#pragma once
// Pages on top of each other, one shown at a time (tab bodies, wizard steps): every child fills
// the container, only the current one is visible, and the minimum size is the largest page's so
// that switching pages does not make the container jump. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class StackContainer : public Container {
 public:
  explicit StackContainer(std::string name = {});

  // Shows page `index` (among the control children, hidden ones included) and hides the others;
  // an index out of range hides all.
  void set_current(int index);
  int current() const { return _current; }
  Control* current_page() const;
  int page_count() const;

  std::string_view theme_kind() const override { return "stack"; }

  Signal<int> page_changed;

 protected:
  Vec2 _get_minimum_size() const override;
  void _sort_children() override;

 private:
  std::vector<Control*> _pages() const;
  int _current = 0;
};

}  // namespace engine
