#pragma once
// A frame as the interface draws it: the render layer's FrameStyle (fill, per-side borders,
// corner radii, anti-aliasing, drop shadow) plus the inner margin on each side between the
// frame and the content it holds. An empty frame draws nothing and has no margins. A plain
// value; themes hold them by value and controls copy what they draw.
#include "engine/render/draw_list.h"
#include "engine/render/frame_style.h"
#include "engine/render/geometry.h"

#include <array>

namespace engine {

struct FrameBox {
  FrameStyle style;
  // Inner margins in pixels: left, top, right, bottom.
  std::array<float, 4> margin{0, 0, 0, 0};
  bool empty = false;

  // No drawing, no margins: for states that show nothing.
  static FrameBox none() {
    FrameBox f;
    f.empty = true;
    f.style.draw_center = false;
    return f;
  }
  // Fill, border of `border_px` on every side (0 when the border is transparent), corner
  // radius and one inner margin on every side.
  static FrameBox flat(Color bg, Color border = Color::transparent(), float radius_px = 0,
                       float border_px = 0, float margin_px = 0);

  void set_margin_all(float px) { margin = {px, px, px, px}; }
  FrameBox& with_margins(float left, float top, float right, float bottom) {
    margin = {left, top, right, bottom};
    return *this;
  }
  float margin_left() const { return margin[0]; }
  float margin_top() const { return margin[1]; }
  float margin_right() const { return margin[2]; }
  float margin_bottom() const { return margin[3]; }
  // Total margins per axis.
  Vec2 margin_size() const { return {margin[0] + margin[2], margin[1] + margin[3]}; }
  // The rectangle left for content inside `rect`.
  Rect2 content_rect(Rect2 rect) const {
    Vec2 s = rect.size - margin_size();
    return {rect.position + Vec2{margin[0], margin[1]}, {std::max(0.0f, s.x), std::max(0.0f, s.y)}};
  }
  bool draws_anything() const;
  void draw(DrawList& list, Rect2 rect) const;
};

}  // namespace engine
