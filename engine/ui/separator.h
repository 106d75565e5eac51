#pragma once
// A thin line across a row (horizontal) or a column (vertical): "separator" "color", "thickness"
// and "margin" (room on both sides of the line). Ignores the mouse. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class Separator : public Control {
 public:
  explicit Separator(Orientation orientation = Orientation::horizontal, std::string name = {});

  std::string_view theme_kind() const override { return "separator"; }

 protected:
  Vec2 _get_minimum_size() const override;
  void _draw(DrawList& list) override;

 private:
  Orientation _orientation;
};

}  // namespace engine
