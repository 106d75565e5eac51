/*
 * Draws a background frame, a fill frame as wide as the value's share of the range, and a centred
 * text on top. The value is kept clamped, so ratio() stays within 0 to 1 and both the fill and the
 * percentage come from it.
 */
#include "engine/ui/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace engine {

ProgressBar::ProgressBar(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::ignore);
  update_minimum_size();
}

void ProgressBar::set_range(double min, double max) {
  _min = std::min(min, max);
  _max = std::max(min, max);
  set_value(_value);
}

void ProgressBar::set_value(double v) {
  v = std::clamp(v, _min, _max);
  if (v == _value) return;
  _value = v;
  queue_redraw();
}

// A range of no width counts as empty instead of dividing by zero.
double ProgressBar::ratio() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0; }

void ProgressBar::set_show_percent(ShowPercent show) {
  _percent = show == ShowPercent::yes;
  update_minimum_size();
  queue_redraw();
}

void ProgressBar::set_caption(std::string text) {
  _caption = std::move(text);
  update_minimum_size();
  queue_redraw();
}

std::string ProgressBar::percent_text() const {
  // The small nudge makes up for rounding in doubles: 0.29 * 100 comes out just under 29 and would
  // show as 28%.
  return std::to_string(int(std::floor(ratio() * 100.0 + 1e-9))) + "%";
}

Vec2 ProgressBar::_get_minimum_size() const {
  if (!_percent && _caption.empty()) return {8, 8};
  // Measures the longest percentage, not the current one, so the minimum size does not change as
  // the bar fills.
  _block.update(_caption.empty() ? "100%" : _caption, theme_font(), theme_font_size(), {});
  return {_block.size().x + 8, _block.size().y + 2};
}

void ProgressBar::_draw(DrawList& list) {
  Vec2 s = get_size();
  theme_frame("background").draw(list, {{0, 0}, s});
  float w = std::round(s.x * float(ratio()));
  // A fill that rounds to no pixels is not drawn at all.
  if (w >= 1) theme_frame("fill").draw(list, {0, 0, w, s.y});
  if (!_percent && _caption.empty()) return;
  _block.update(_caption.empty() ? percent_text() : _caption, theme_font(), theme_font_size(), {});
  Vec2 t = _block.size();
  _block.draw(list, {std::floor((s.x - t.x) * 0.5f), std::floor((s.y - t.y) * 0.5f)},
              plain_text_style(theme_color("font_color")));
}

}  // namespace engine
