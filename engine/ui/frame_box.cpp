/*
 * Builds a plain one-colour frame and decides whether a frame is worth sending to the draw list.
 */
#include "engine/ui/frame_box.h"

namespace engine {

FrameBox FrameBox::flat(Color bg, Color border, float radius_px, float border_px, float margin_px) {
  FrameBox f;
  f.style.bg = bg;
  f.style.border = border;
  // A transparent border gets width 0, so the style holds no border width that nobody would see.
  f.style.set_border_width_all(border.a > 0.0f ? border_px : 0.0f);
  f.style.set_corner_radius_all(radius_px);
  f.style.anti_aliased = true;
  f.set_margin_all(margin_px);
  return f;
}

// One visible part is enough: a shadow alone, with no fill or border, still draws.
bool FrameBox::draws_anything() const {
  if (empty) return false;
  const FrameStyle& s = style;
  bool border = s.border.a > 0.0f && (s.border_width[0] > 0 || s.border_width[1] > 0 ||
                                      s.border_width[2] > 0 || s.border_width[3] > 0);
  bool fill = s.draw_center && s.bg.a > 0.0f;
  bool shadow = s.shadow.a > 0.0f && s.shadow_size_px > 0.0f;
  return border || fill || shadow;
}

void FrameBox::draw(DrawList& list, Rect2 rect) const {
  if (!draws_anything() || rect.size.x <= 0 || rect.size.y <= 0) return;
  list.add_frame(rect, style);
}

}  // namespace engine
