/*
 * Sizes and draws a frame whose children all share one inner rectangle, so they overlap rather
 * than line up. The space asked for is the largest child plus the frame's margins.
 */
#include "engine/ui/panel_container.h"

#include <algorithm>

namespace engine {

PanelContainer::PanelContainer(std::string name) : Container(std::move(name)) {
  set_mouse_filter(MouseFilter::stop);
}

Vec2 PanelContainer::_get_minimum_size() const {
  Vec2 m;
  for (Control* c : layout_children()) {
    Vec2 s = c->get_minimum_size();
    // Width and height are taken separately: children of 40x10 and 20x30 need 40x30.
    m = {std::max(m.x, s.x), std::max(m.y, s.y)};
  }
  return m + theme_frame("panel").margin_size();
}

float PanelContainer::_get_preferred_width() const {
  float w = 0;
  for (Control* c : layout_children()) w = std::max(w, c->get_preferred_width());
  return w + theme_frame("panel").margin_size().x;
}

void PanelContainer::_sort_children() {
  Rect2 inner = theme_frame("panel").content_rect({{0, 0}, get_size()});
  for (Control* c : layout_children()) fit_child_in_rect(c, inner);
}

void PanelContainer::_draw(DrawList& list) { theme_frame("panel").draw(list, {{0, 0}, get_size()}); }

}  // namespace engine
