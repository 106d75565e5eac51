/*
 * Paints a bar in layers, back to front: track, lag band, gradient fill, border and caption.
 * Values arrive through set_values() or the public fields, fraction() turns them into a share of
 * the width, and _draw() reads the current state on each repaint. The fill is a polygon with a
 * colour per corner point, since its gradient is measured against the whole bar and not against
 * the filled part.
 */
#include "client/ui/grad_bar.h"

#include "engine/text/text_layout.h"
#include "engine/text/text_style.h"
#include "engine/ui/text_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace nadrel {

using engine::Color;
using engine::Vec2;

namespace {

engine::FrameStyle rounded(Color fill, float r) {
  engine::FrameStyle s;
  s.bg = fill;
  s.set_corner_radius_all(r);
  s.anti_aliased = true;
  return s;
}

engine::TextStyle text_style(Color c) {
  engine::TextStyle s;
  s.color = {c.r, c.g, c.b, c.a};
  return s;
}

}  // namespace

GradBar::GradBar() : engine::Control("grad_bar") { set_mouse_filter(engine::MouseFilter::ignore); }

GradBar* GradBar::setup(Color a, Color b, float h, float fs) {
  c0 = a;
  c1 = b;
  font_size = fs;
  // Changes the minimum height and keeps whatever minimum width the caller has set.
  set_custom_minimum_size({custom_minimum_size().x, h});
  set_mouse_filter(engine::MouseFilter::ignore);
  queue_redraw();
  return this;
}

void GradBar::set_values(double v, double mx, std::string t) {
  if (v == value && mx == max_value && t == text) return;
  value = v;
  max_value = std::max(1.0, mx);
  text = std::move(t);
  queue_redraw();
}

double GradBar::fraction() const {
  // The maximum is a public field that can be set past set_values(), so the lower bound of 1 is
  // applied again before dividing.
  const double mx = std::max(1.0, max_value);
  const double f = value / mx;
  // 30 of 120 gives 0.25, 150 of 100 is held at 1 and a negative value at 0. A NaN would pass
  // through clamp unchanged, so non-finite results become 0, an infinite value included.
  return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

void GradBar::_ui_event(engine::UiEvent what) {
  if (what == engine::UiEvent::resized || what == engine::UiEvent::theme_changed) queue_redraw();
}

void GradBar::_draw(engine::DrawList& list) {
  const Vec2 size = get_size();
  const float W = size.x, H = size.y;
  // Written as negated comparisons so that a NaN size is turned away as well.
  if (!(W > 0.0f) || !(H > 0.0f)) return;
  const float r = radius < 0.0f ? H / 2.0f : radius;

  list.add_frame({{0, 0}, size}, rounded(track, r));

  const double f = fraction();
  // The band starts at the left edge and the fill is painted over it. On a 200 px bar with
  // fraction 0.4 and lag 0.7, the band is 140 px wide and shows from 80 to 140. A lag at or below
  // the fraction would be hidden, so it is skipped.
  if (lag >= 0.0 && lag > f) {
    // A band past the full width would spill out of the bar.
    const float lw = float(std::min(lag, 1.0)) * W;
    list.add_frame({{0, 0}, {lw, H}}, rounded(LAG_COLOR, std::min(r, std::min(lw, H) / 2.0f)));
  }

  const float w = W * float(f);
  if (w >= 1.0f) {
    // The radius may not exceed half the shorter side, or the corner arcs would cross: a 12 px
    // wide fill in a 20 px high bar gets 6 instead of 10.
    const float rr = std::max(0.0f, std::min(r, std::min(w, H) / 2.0f));
    // Centres run clockwise from the top right, matching the start angles of -90, 0, 90 and 180
    // degrees with y pointing down. For a 100 by 20 fill with radius 10, the first arc goes from
    // (90, 0) to (100, 10).
    const std::array<Vec2, 4> centres{Vec2{w - rr, rr}, Vec2{w - rr, H - rr}, Vec2{rr, H - rr}, Vec2{rr, rr}};
    std::array<Vec2, 4 * CORNER_POINTS> points;
    std::array<Color, 4 * CORNER_POINTS> colors;
    const float span = std::max(1.0f, W);
    for (int corner = 0; corner < 4; ++corner) {
      const float start = float(-90 + 90 * corner) * std::numbers::pi_v<float> / 180.0f;
      for (int i = 0; i < CORNER_POINTS; ++i) {
        const float a = start + float(i) / float(CORNER_POINTS - 1) * std::numbers::pi_v<float> / 2.0f;
        const Vec2 p{centres[corner].x + rr * std::cos(a), centres[corner].y + rr * std::sin(a)};
        const int k = corner * CORNER_POINTS + i;
        points[k] = p;
        // Divides by the full width: a half-filled 200 px bar ends at x = 100, halfway between the
        // two colours.
        colors[k] = c0.lerp(c1, std::clamp(p.x / span, 0.0f, 1.0f));
      }
    }
    // Square corners collapse each quarter circle onto one point; repeated points would leave
    // the outline degenerate.
    const std::size_t step = rr > 0.0f ? 1 : CORNER_POINTS;
    std::vector<Vec2> outline;
    std::vector<Color> shades;
    for (std::size_t k = 0; k < points.size(); k += step)
      outline.push_back(points[k]), shades.push_back(colors[k]);
    // A sliver narrower than the fringe would be pushed out of shape by it.
    const auto aa = std::min(w, H) >= 2.0f ? engine::Antialias::on : engine::Antialias::off;
    list.add_polygon(outline, shades, {}, nullptr, aa);
  }

  // Drawn after the fill so the outline stays visible on top of it, with its centre left open.
  if (border.a > 0.0f) {
    engine::FrameStyle s = rounded(Color::transparent(), r);
    s.draw_center = false;
    s.border = border;
    s.set_border_width_all(1);
    list.add_frame({{0, 0}, size}, s);
  }

  if (!text.empty() && font_size > 0.0f) {
    const engine::TextLayout layout = engine::TextLayout::build(text, theme_font(), font_size);
    if (layout.lines().empty()) return;
    const float x = (W - layout.width()) / 2.0f;
    // Places the baseline below the middle: a height of 20 and a font size of 10 give (20 + 7.2) /
    // 2 = 13.6. Subtracting the first line's own baseline then gives the layout's top.
    const float baseline = (H + 0.72f * font_size) / 2.0f;
    const Vec2 origin{x, baseline - layout.lines().front().baseline};
    auto& painter = engine::TextPainter::shared();
    // The dark copy, one pixel lower, must come first so that the caption covers it.
    painter.draw(list, layout, origin + Vec2{0, 1}, text_style(Color(0, 0, 0, 0.8f)));
    painter.draw(list, layout, origin, text_style(text_color));
  }
}

}  // namespace nadrel
