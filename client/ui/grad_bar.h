#pragma once
// GradBar is a progress bar drawn as a rounded shape filled with a left-to-right colour gradient
// that spans the whole bar, so a part-filled bar ends in a colour between its two ends; behind the
// fill an optional lag band shows what was lost recently, and a caption sits in the middle (hit
// points, mana, experience, boss and stat bars).
//
// Lifetime: a control owned by its parent. Made with no arguments, configured with setup; callers
// set the public fields and call queue_redraw when they change one other than through set_values.
#include "engine/render/color.h"
#include "engine/ui/control.h"

#include <string>

namespace nadrel {

class GradBar : public engine::Control {
 public:
  // Corner points per quarter circle of the fill, both ends included.
  static constexpr int CORNER_POINTS = 7;
  // The colour of the lag band.
  static constexpr engine::Color LAG_COLOR{1.0f, 0.85f, 0.6f, 0.35f};

  GradBar();

  // Sets the gradient ends, the minimum height and the caption size; the bar ignores the mouse.
  GradBar* setup(engine::Color a, engine::Color b, float h, float fs = 9);
  // Changes value, maximum (never below 1) and caption, and redraws; nothing when all three are
  // as they were.
  void set_values(double v, double mx, std::string t = "");

  // The filled fraction, 0 to 1.
  double fraction() const;

  double value = 0.0;
  double max_value = 1.0;
  engine::Color c0 = engine::Color::hex("#2d7a45");
  engine::Color c1 = engine::Color::hex("#5cc37a");
  engine::Color track{0, 0, 0, 0.5f};
  engine::Color border = engine::Color::transparent();
  std::string text;
  float font_size = 9;
  engine::Color text_color = engine::Color::white();
  float radius = -1;  // below 0: half the bar's height
  double lag = -1;    // fraction of the full width; below 0: no band

 protected:
  void _draw(engine::DrawList& list) override;
  void _ui_event(engine::UiEvent what) override;
};

}  // namespace nadrel
