/*
 * Lays children out one after another along one axis, with the same code serving rows and columns.
 * along and across read a vector relative to the orientation, and make turns such a pair back into
 * x and y. _get_minimum_size and _get_preferred_width report what the children need, while
 * _sort_children settles their sizes from the room available and then places them.
 */
#include "engine/ui/box_container.h"

#include <cmath>

namespace engine {

namespace {
float along(Vec2 v, Orientation o) { return o == Orientation::horizontal ? v.x : v.y; }
float across(Vec2 v, Orientation o) { return o == Orientation::horizontal ? v.y : v.x; }
Vec2 make(float a, float c, Orientation o) { return o == Orientation::horizontal ? Vec2{a, c} : Vec2{c, a}; }
}  // namespace

BoxContainer::BoxContainer(Orientation orientation, std::string name)
    : Container(std::move(name)), _orientation(orientation) {}

void BoxContainer::set_separation(float px) {
  _separation = px;
  update_minimum_size();
  _layout_children();
}

float BoxContainer::separation() const {
  return _separation >= 0 ? _separation : theme_constant("separation");
}

void BoxContainer::set_alignment(Alignment a) {
  _alignment = a;
  _layout_children();
}

Vec2 BoxContainer::_get_minimum_size() const {
  float a = 0, c = 0;
  int n = 0;
  for (std::size_t i = 0; i < child_count(); ++i) {
    Node* ch = child_at(i);
    if (!lays_out(ch)) continue;
    Vec2 m = static_cast<Control*>(ch)->get_minimum_size();
    a += along(m, _orientation);
    c = std::max(c, across(m, _orientation));
    ++n;
  }
  // Three children 10, 20 and 30 long with a gap of 4 need 60 + 8 = 68; a lone child adds no gap.
  if (n > 1) a += separation() * float(n - 1);
  return make(a, c, _orientation);
}

float BoxContainer::_get_preferred_width() const {
  float w = 0;
  int n = 0;
  for (Control* c : layout_children()) {
    const float p = c->get_preferred_width();
    w = _orientation == Orientation::horizontal ? w + p : std::max(w, p);
    ++n;
  }
  if (_orientation == Orientation::horizontal && n > 1) w += separation() * float(n - 1);
  return w;
}

void BoxContainer::_sort_children() {
  std::vector<Control*> kids = layout_children();
  if (kids.empty()) return;
  const Orientation o = _orientation;
  const float sep = separation();
  const float total = along(get_size(), o);
  const float cross = across(get_size(), o);
  const bool horizontal = o == Orientation::horizontal;

  std::vector<float> sizes(kids.size());
  std::vector<bool> expands(kids.size());
  // Starts with the gaps and collects the lengths that are not up for sharing. kids is not empty
  // here, so the subtraction cannot wrap.
  float fixed = sep * float(kids.size() - 1);
  for (std::size_t i = 0; i < kids.size(); ++i) {
    sizes[i] = along(kids[i]->get_minimum_size(), o);
    uint8_t flags = horizontal ? kids[i]->h_size_flags() : kids[i]->v_size_flags();
    expands[i] = (flags & SIZE_EXPAND) != 0;
    if (!expands[i]) fixed += sizes[i];
  }
  // Share the room among the expanding children; one whose minimum beats its share keeps its
  // minimum and leaves the sharing.
  bool any_expand = false;
  for (bool e : expands) any_expand = any_expand || e;
  if (any_expand) {
    std::vector<bool> sharing = expands;
    // A child that leaves changes both the room and the ratio sum, so the shares are worked out
    // afresh; each repeat removes one child, which ends the loop. With 300 pixels, no gaps, equal
    // ratios and minimums 200, 50 and 50, the first share is 100, the 200 child leaves, and the
    // other two get 50 each.
    for (bool again = true; again;) {
      again = false;
      float room = total - fixed, ratio = 0;
      for (std::size_t i = 0; i < kids.size(); ++i)
        if (sharing[i]) ratio += kids[i]->stretch_ratio();
      for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!sharing[i]) continue;
        float share = ratio > 0 ? room * kids[i]->stretch_ratio() / ratio : 0;
        if (share < sizes[i]) {
          sharing[i] = false;
          fixed += sizes[i];
          again = true;
          break;
        }
      }
      if (!again) {
        for (std::size_t i = 0; i < kids.size(); ++i) {
          if (sharing[i]) sizes[i] = ratio > 0 ? room * kids[i]->stretch_ratio() / ratio : sizes[i];
        }
      }
    }
  }
  // Room left in a row: children that would like more width (wrapping text) take it, in order, up
  // to what they would like.
  if (horizontal && !any_expand) {
    // Negative when the minimums already overflow the row, and then the loop does not run.
    float spare = total - fixed;
    for (std::size_t i = 0; i < kids.size() && spare > 0; ++i) {
      const float more = std::min(spare, kids[i]->get_preferred_width() - sizes[i]);
      if (more > 0) {
        sizes[i] += more;
        spare -= more;
      }
    }
  }
  float used = sep * float(kids.size() - 1);
  for (float s : sizes) used += s;
  float pos = 0;
  // When the children fill or overflow the box, they start at 0 whatever the alignment, and the
  // excess runs past the end.
  if (!any_expand && used < total) {
    if (_alignment == Alignment::center) pos = std::floor((total - used) * 0.5f);
    if (_alignment == Alignment::end) pos = total - used;
  }
  for (std::size_t i = 0; i < kids.size(); ++i) {
    // Whole pixels, with the rounding carried so the row still ends where it should.
    float begin = std::round(pos), end = std::round(pos + sizes[i]);
    // Three children of 33.33 with no gap end at 33, 67 and 100, so the cells are 33, 34 and 33
    // wide and leave no seams.
    Rect2 cell{make(begin, 0, o), make(end - begin, cross, o)};
    fit_child_in_rect(kids[i], cell);
    pos += sizes[i] + sep;
  }
}

}  // namespace engine
