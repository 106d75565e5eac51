/*
 * Shows one child at a time by toggling visibility. The pages are gathered afresh from the child
 * list on each call, so an index always refers to the present order. Switching applies visibility
 * at once, and the sort pass applies the same rule again while giving the pages the full size.
 */
#include "engine/ui/stack_container.h"

#include <algorithm>

namespace engine {

StackContainer::StackContainer(std::string name) : Container(std::move(name)) {}

std::vector<Control*> StackContainer::_pages() const {
  std::vector<Control*> out;
  // Children that are not controls take no index: with control, other node, control, the second
  // control is page 1.
  for (std::size_t i = 0; i < child_count(); ++i)
    if (auto* c = dynamic_cast<Control*>(child_at(i))) out.push_back(c);
  return out;
}

int StackContainer::page_count() const { return int(_pages().size()); }

Control* StackContainer::current_page() const {
  auto pages = _pages();
  return _current >= 0 && std::size_t(_current) < pages.size() ? pages[std::size_t(_current)] : nullptr;
}

void StackContainer::set_current(int index) {
  _current = index;
  auto pages = _pages();
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i]->set_visible(int(i) == index);
  page_changed.emit(index);
}

Vec2 StackContainer::_get_minimum_size() const {
  Vec2 m;
  for (Control* c : _pages()) {
    Vec2 s = c->get_minimum_size();
    m = {std::max(m.x, s.x), std::max(m.y, s.y)};
  }
  return m;
}

void StackContainer::_sort_children() {
  auto pages = _pages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page added later than the last switch starts hidden unless it is the current one.
    if (pages[i]->visible() != (int(i) == _current)) pages[i]->set_visible(int(i) == _current);
    fit_child_in_rect(pages[i], {{0, 0}, get_size()});
  }
}

}  // namespace engine
