#pragma once
// A row (horizontal) or column (vertical) of children with a gap between them. Each child gets
// its minimum size along the axis; children that EXPAND share what is left in proportion to their
// stretch ratios (a child whose minimum is larger than its share keeps its minimum); when none
// expands, the group sits at the begin, centre or end. Across the axis each child takes the
// whole height (or width) as its size flags allow. The gap is the theme's "box" "separation"
// unless set here. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class BoxContainer : public Container {
 public:
  explicit BoxContainer(Orientation orientation = Orientation::vertical, std::string name = {});

  Orientation orientation() const { return _orientation; }
  // Pixels between children; negative: the theme's.
  void set_separation(float px);
  float separation() const;
  void set_alignment(Alignment a);
  Alignment alignment() const { return _alignment; }

  std::string_view theme_kind() const override { return "box"; }

 protected:
  Vec2 _get_minimum_size() const override;
  float _get_preferred_width() const override;
  void _sort_children() override;

 private:
  Orientation _orientation;
  Alignment _alignment = Alignment::begin;
  float _separation = -1.0f;
};

}  // namespace engine
