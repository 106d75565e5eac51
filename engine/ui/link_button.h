#pragma once
// Text that acts as a link: no frame, the theme's "link_button" colours per state, underlined
// while hovered. Fires like a Button; focus by click only. Owned like any control.
#include "engine/ui/button.h"

namespace engine {

class LinkButton : public Button {
 public:
  explicit LinkButton(std::string text = {}, std::string name = {});

  std::string_view theme_kind() const override { return "link_button"; }

 protected:
  void _draw(DrawList& list) override;
};

}  // namespace engine
