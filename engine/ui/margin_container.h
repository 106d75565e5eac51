#pragma once
// Holds its children inside margins (every child fills the inner rectangle as its size flags
// allow): the gap around a window's body, a strip's padding. Owned like any control.
#include "engine/ui/container.h"

#include <array>

namespace engine {

class MarginContainer : public Container {
 public:
  explicit MarginContainer(std::string name = {});
  MarginContainer(float left, float top, float right, float bottom, std::string name = {});

  void set_margins(float left, float top, float right, float bottom);
  void set_margin_all(float px) { set_margins(px, px, px, px); }
  const std::array<float, 4>& margins() const { return _margins; }

  std::string_view theme_kind() const override { return "margin"; }

 protected:
  Vec2 _get_minimum_size() const override;
  float _get_preferred_width() const override;
  void _sort_children() override;

 private:
  std::array<float, 4> _margins{0, 0, 0, 0};
};

}  // namespace engine
