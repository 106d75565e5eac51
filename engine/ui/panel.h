#pragma once
// A framed rectangle whose children are placed by their own anchors: the theme's "panel"
// "panel" frame unless overridden. Stops the mouse. Owned like any control.
#include "engine/ui/control.h"

namespace engine {

class Panel : public Control {
 public:
  explicit Panel(std::string name = {});

  std::string_view theme_kind() const override { return "panel"; }

 protected:
  void _draw(DrawList& list) override;
};

}  // namespace engine
