#pragma once
// Keeps each child at its minimum size in the middle of the container (dialog panels on a
// full-screen shade). Owned like any control.
#include "engine/ui/container.h"

namespace engine {

class CenterContainer : public Container {
 public:
  explicit CenterContainer(std::string name = {});

  std::string_view theme_kind() const override { return "center"; }

 protected:
  Vec2 _get_minimum_size() const override;
  float _get_preferred_width() const override;
  void _sort_children() override;
};

}  // namespace engine
