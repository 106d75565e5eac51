/*
 * Packs children greedily into rows and places the rows from top to bottom. _rows_for does the
 * breaking for both the minimum size and the placement, so the height asked for matches the rows
 * placed whenever the width holds the widest child.
 */
#include "engine/ui/flow_container.h"

#include <algorithm>
#include <cmath>

namespace engine {

FlowContainer::FlowContainer(std::string name) : Container(std::move(name)) {}

void FlowContainer::set_alignment(Alignment a) {
  _alignment = a;
  _layout_children();
}

void FlowContainer::set_separation(float h_px, float v_px) {
  _h_sep = h_px;
  _v_sep = v_px;
  update_minimum_size();
  _layout_children();
}

float FlowContainer::_hsep() const { return _h_sep >= 0 ? _h_sep : theme_constant("h_separation"); }
float FlowContainer::_vsep() const { return _v_sep >= 0 ? _v_sep : theme_constant("v_separation"); }

// With width 100 and a gap of 4, children 40, 50 and 30 wide give 40 + 4 + 50 = 94 on the first
// row; 94 + 4 + 30 = 128 passes 100, so the third starts a new row.
std::vector<FlowContainer::Row> FlowContainer::_rows_for(const std::vector<Control*>& kids,
                                                         float width) const {
  std::vector<Row> rows;
  const float sep = _hsep();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    Vec2 m = kids[i]->get_minimum_size();
    if (rows.empty() || (rows.back().count > 0 && rows.back().width + sep + m.x > width)) {
      rows.push_back({i, 0, 0, 0});
    }
    Row& r = rows.back();
    r.width += (r.count > 0 ? sep : 0) + m.x;
    r.height = std::max(r.height, m.y);
    ++r.count;
  }
  return rows;
}

Vec2 FlowContainer::_get_minimum_size() const {
  std::vector<Control*> kids = layout_children();
  float w = 0;
  for (Control* k : kids) w = std::max(w, k->get_minimum_size().x);
  // A width below the widest child, such as 0, is raised to it, so the height is not reckoned for
  // a box narrower than the minimum.
  std::vector<Row> rows = _rows_for(kids, std::max(w, get_size().x));
  float h = rows.empty() ? 0 : _vsep() * float(rows.size() - 1);
  for (const Row& r : rows) h += r.height;
  return {w, h};
}

void FlowContainer::_ui_event(UiEvent what) {
  // The rows' height depends on the width.
  if (what == UiEvent::resized) update_minimum_size();
}

void FlowContainer::_sort_children() {
  std::vector<Control*> kids = layout_children();
  std::vector<Row> rows = _rows_for(kids, get_size().x);
  _rows = int(rows.size());
  float y = 0;
  for (const Row& r : rows) {
    float x = 0;
    if (_alignment == Alignment::center) x = std::floor((get_size().x - r.width) * 0.5f);
    if (_alignment == Alignment::end) x = get_size().x - r.width;
    // A row wider than the container starts at the left edge and runs over on the right.
    x = std::max(0.0f, x);
    for (std::size_t i = r.first; i < r.first + r.count; ++i) {
      Vec2 m = kids[i]->get_minimum_size();
      fit_child_in_rect(kids[i], {x, y, m.x, r.height});
      x += m.x + _hsep();
    }
    y += r.height + _vsep();
  }
}

}  // namespace engine
