/*
 * Measures column widths and row heights from the children's minimum sizes, then places each child
 * in its cell. _measure_tracks serves both the minimum size and the placement; only the placement
 * goes on to hand out spare room.
 */
#include "engine/ui/grid_container.h"

#include <algorithm>
#include <cmath>

namespace engine {

GridContainer::GridContainer(int columns, std::string name)
    : Container(std::move(name)), _columns(std::max(1, columns)) {}

void GridContainer::set_columns(int columns) {
  _columns = std::max(1, columns);
  update_minimum_size();
  _layout_children();
}

void GridContainer::set_separation(float h_px, float v_px) {
  _h_sep = h_px;
  _v_sep = v_px;
  update_minimum_size();
  _layout_children();
}

float GridContainer::_hsep() const { return _h_sep >= 0 ? _h_sep : theme_constant("h_separation"); }
float GridContainer::_vsep() const { return _v_sep >= 0 ? _v_sep : theme_constant("v_separation"); }

// Columns that no child reaches are dropped, so they add no gaps: 2 children in a 4-column grid
// use 2 columns. Rows round up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
GridContainer::Tracks GridContainer::_measure_tracks(const std::vector<Control*>& kids) const {
  Tracks t;
  const std::size_t cols =
      std::min<std::size_t>(std::size_t(_columns), std::max<std::size_t>(kids.size(), 1));
  const std::size_t rows = (kids.size() + cols - 1) / cols;
  t.col_w.assign(cols, 0);
  t.col_expand.assign(cols, false);
  t.row_h.assign(rows, 0);
  t.row_expand.assign(rows, false);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    std::size_t c = i % cols, r = i / cols;
    Vec2 m = kids[i]->get_minimum_size();
    t.col_w[c] = std::max(t.col_w[c], m.x);
    t.row_h[r] = std::max(t.row_h[r], m.y);
    if (kids[i]->h_size_flags() & SIZE_EXPAND) t.col_expand[c] = true;
    if (kids[i]->v_size_flags() & SIZE_EXPAND) t.row_expand[r] = true;
  }
  return t;
}

Vec2 GridContainer::_get_minimum_size() const {
  std::vector<Control*> kids = layout_children();
  // Without children there are no rows, and the unsigned size() - 1 below would wrap to a huge gap
  // count.
  if (kids.empty()) return {};
  Tracks t = _measure_tracks(kids);
  float w = _hsep() * float(t.col_w.size() - 1), h = _vsep() * float(t.row_h.size() - 1);
  for (float x : t.col_w) w += x;
  for (float y : t.row_h) h += y;
  return {w, h};
}

void GridContainer::_sort_children() {
  std::vector<Control*> kids = layout_children();
  if (kids.empty()) return;
  Tracks t = _measure_tracks(kids);
  // Spare room is added on top of the measured size: 60 spare pixels over two expanding columns of
  // 20 and 50 give 50 and 80. With no room to spare the sizes stay at their minimum.
  auto share = [](std::vector<float>& sizes, const std::vector<bool>& expand, float room) {
    int n = int(std::count(expand.begin(), expand.end(), true));
    if (n == 0 || room <= 0) return;
    for (std::size_t i = 0; i < sizes.size(); ++i)
      if (expand[i]) sizes[i] += room / float(n);
  };
  float used_w = _hsep() * float(t.col_w.size() - 1), used_h = _vsep() * float(t.row_h.size() - 1);
  for (float x : t.col_w) used_w += x;
  for (float y : t.row_h) used_h += y;
  share(t.col_w, t.col_expand, get_size().x - used_w);
  share(t.row_h, t.row_expand, get_size().y - used_h);
  const std::size_t cols = t.col_w.size();
  float y = 0;
  for (std::size_t r = 0; r < t.row_h.size(); ++r) {
    float x = 0;
    for (std::size_t c = 0; c < cols; ++c) {
      std::size_t i = r * cols + c;
      // The last row may be only partly filled.
      if (i >= kids.size()) break;
      // Only the values handed out are rounded; x and y keep their fractions, so rounding errors
      // do not add up across the grid.
      fit_child_in_rect(kids[i],
                        {std::round(x), std::round(y), std::round(t.col_w[c]), std::round(t.row_h[r])});
      x += t.col_w[c] + _hsep();
    }
    y += t.row_h[r] + _vsep();
  }
}

}  // namespace engine
