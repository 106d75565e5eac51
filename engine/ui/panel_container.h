#pragma once
// A framed box that holds its children inside the frame's inner margins: the theme's
// "panel_container" "panel" frame unless overridden. Stops the mouse, so clicks on the frame do
// not fall through. Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class PanelContainer : public Container {
 public:
  explicit PanelContainer(std::string name = {});

  std::string_view theme_kind() const override { return "panel_container"; }

 protected:
  Vec2 _get_minimum_size() const override;
  float _get_preferred_width() const override;
  void _sort_children() override;
  void _draw(DrawList& list) override;
};

}  // namespace engine
