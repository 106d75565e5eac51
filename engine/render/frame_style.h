#pragma once
// How a frame is drawn: a rectangle with a fill, per-side border widths, per-corner radii,
// anti-aliased edges and an optional drop shadow. A plain value.

#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <array>

namespace engine {

struct FrameStyle {
  Color bg = Color::transparent();
  Color border = Color::transparent();
  // Widths in pixels: left, top, right, bottom.
  std::array<float, 4> border_width{0, 0, 0, 0};
  // Radii in pixels: top-left, top-right, bottom-right, bottom-left.
  std::array<float, 4> corner_radius{0, 0, 0, 0};
  bool anti_aliased = true;
  float aa_size_px = 1.0f;
  Color shadow = Color::transparent();
  float shadow_size_px = 0.0f;
  Vec2 shadow_offset;
  bool draw_center = true;

  void set_border_width_all(float w) { border_width = {w, w, w, w}; }
  void set_corner_radius_all(float r) { corner_radius = {r, r, r, r}; }
};

}  // namespace engine
