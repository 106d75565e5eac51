/*
 * Runs one action slot from a single clock reading: set_cooldown stores an absolute end time,
 * frame_step clears it once the clock passes it and may start the flash, and _draw works out the
 * shade and the seconds from the same two fields. Nothing counts down per frame, so a slow frame
 * cannot make a cool-down drift. Input and hover handlers only emit the press or flip a flag and
 * ask for a redraw.
 */
#include "client/world/hud/hot_slot.h"

#include "client/ui/items.h"
#include "client/ui/style.h"

#include "engine/core/scene_tree.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_style.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_style.h"
#include "engine/ui/text_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace nadrel {

using engine::Color;
using engine::Rect2;
using engine::Vec2;

namespace {

engine::TextStyle ink(Color c, float outline = 0) {
  engine::TextStyle s;
  s.color = {c.r, c.g, c.b, c.a};
  if (outline > 0) {
    s.outline_px = outline;
    s.outline_color = {0, 0, 0, 1};
  }
  return s;
}

Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

// Draws text with its baseline at `baseline_at` (x is the left end).
void text_at(engine::DrawList& list, const engine::Font& font, const std::string& text, float size, Vec2 baseline_at,
             const engine::TextStyle& style) {
  // An empty layout has no first line to take a baseline from, so it must return before front() is
  // read. The painter is handed the top of the text, hence the subtraction of that line's
  // baseline.
  const engine::TextLayout layout = engine::TextLayout::build(text, font, size);
  if (layout.lines().empty()) return;
  engine::TextPainter::shared().draw(list, layout, {baseline_at.x, baseline_at.y - layout.lines().front().baseline},
                                     style);
}

float text_width(const engine::Font& font, const std::string& text, float size) {
  return engine::TextLayout::build(text, font, size).width();
}

}  // namespace

HotSlot::HotSlot() : engine::Control("HotSlot") {
  set_custom_minimum_size({SIDE_PX, SIDE_PX});
  set_mouse_filter(engine::MouseFilter::stop);
}

void HotSlot::_enter_tree() {
  engine::Control::_enter_tree();
  set_process(true);
}

// The replacement clock wins over the tree's. With neither, time stands at 0, so end times
// computed outside a tree are not comparable with those computed inside one.
double HotSlot::_now() const {
  if (now_source) return now_source();
  if (auto* tree = get_tree()) return double(tree->clock().monotonic_ms()) / 1000.0;
  return 0.0;
}

// The end time only moves later: with 5 s left, a call with 2 s leaves the end where it was.
// Remainders of MIN_REMAINING_S or less are ignored.
void HotSlot::set_cooldown(double remaining, double total) {
  if (!(remaining > MIN_REMAINING_S)) return;  // also refuses NaN
  const double now = _now();
  cd_until = std::max(cd_until, now + remaining);
  // The total is never below the remainder just given, and a NaN or infinite total falls back to
  // it, so the share drawn in _draw has a usable divisor.
  cd_total = std::max(std::isfinite(total) ? total : 0.0, remaining);
  queue_redraw();
}

// Clamped at 0 because cd_until stays set until the next frame_step; in that gap cooling() is
// still true while this already returns 0.
double HotSlot::remaining() const {
  if (cd_until <= 0) return 0;
  return std::max(0.0, cd_until - _now());
}

// Below 3 s tenths are shown, above that whole seconds rounded up: 7.2 gives "8", 3.0 gives "3"
// and 2.46 gives "2.5". Rounding up keeps the number from reading lower than the time left.
std::string HotSlot::cooldown_text(double left_s) {
  char b[32];
  if (left_s < 3.0) std::snprintf(b, sizeof b, "%.1f", left_s);
  else std::snprintf(b, sizeof b, "%d", int(std::ceil(left_s)));
  return b;
}

void HotSlot::_process(double delta_s) {
  (void)delta_s;
  frame_step();
}

void HotSlot::frame_step() {
  const double now = _now();
  // The first frame has no predecessor and counts as 0 s; a clock that steps back also counts as
  // 0, so the flash can never grow brighter.
  const double dt = _last_frame < 0 ? 0.0 : std::max(0.0, now - _last_frame);
  _last_frame = now;
  bool redraw = false;
  if (cd_until > 0) {
    redraw = true;
    if (now >= cd_until) {
      // Must run before a new total is set, as it judges the cool-down that just ended. The fade
      // starts on the next frame and, at 2.5 per second, takes 0.4 s.
      if (cd_total >= FLASH_FROM_S) _shine = 1.0;
      cd_until = 0;
    }
  } else if (_shine > 0) {
    _shine = std::max(0.0, _shine - FLASH_FADE_PER_S * dt);
    redraw = true;
  }
  if (redraw) queue_redraw();
}

void HotSlot::_gui_input(const engine::InputEvent& event) {
  if (event.type != engine::InputEventType::mouse_button || !event.pressed) return;
  if (event.button != engine::MOUSE_LEFT) return;
  accept_event();
  pressed.emit();
}

void HotSlot::_ui_event(engine::UiEvent what) {
  if (what == engine::UiEvent::mouse_entered) _hover = true;
  else if (what == engine::UiEvent::mouse_exited) _hover = false;
  else return;
  queue_redraw();
}

std::string HotSlot::tooltip_text_at(Vec2 local) const {
  (void)local;
  // The blank only reports that there is a tooltip; its content comes from make_tooltip, which
  // tests the same field.
  return tip.empty() ? std::string() : std::string(" ");
}

std::unique_ptr<engine::Control> HotSlot::make_tooltip(Vec2 local) const {
  (void)local;
  if (tip.empty()) return nullptr;
  return Items::tip_panel(tip);
}

// Paints back to front: frame, icon, top gloss, cool-down shade, flash, highlight, rim, then the
// two texts, which therefore stay readable over every tint.
void HotSlot::_draw(engine::DrawList& list) {
  const Vec2 size = get_size();
  const Rect2 full{{0, 0}, size};
  const Rect2 inset{{2, 2}, {size.x - 4, size.y - 4}};
  const double now = _now();

  engine::FrameStyle bg;
  bg.bg = Style::PANEL_2;
  bg.border = _hover ? Style::ACCENT : Style::BTN_BORDER;
  bg.set_border_width_all(1);
  bg.set_corner_radius_all(10);
  list.add_frame(full, bg);

  if (icon) list.add_texture_rect(icon, inset, disabled ? Color{0.45f, 0.45f, 0.45f, 1} : Color::white());

  // The strip starts 2 px down and is 2 px shorter than 35% of the height, so it ends exactly at
  // 35%.
  list.add_rect({inset.position, {inset.size.x, size.y * 0.35f - 2}}, Color{1, 1, 1, 0.05f});

  if (cd_until > now && cd_total > 0) {
    const double k = std::clamp((cd_until - now) / cd_total, 0.0, 1.0);
    const Vec2 c = size * 0.5f;
    // A radius of the full side reaches past the corners of a square slot, so the shade leaves no
    // bright corners; the clip below cuts off the rest.
    const float r = size.x;
    // The shade covers the last k of the turn that ends at 12 o'clock.
    const double top = -std::numbers::pi / 2;
    // With 2.5 s left of 10, k is 0.25 and the shade starts three quarters of a turn past 12
    // o'clock, at 9 o'clock, and runs back up to 12.
    const double a0 = top + (1.0 - k) * 2 * std::numbers::pi;
    const double a1 = top + 2 * std::numbers::pi;
    std::vector<Vec2> pts{c};
    for (int i = 0; i <= PIE_SEGMENTS; ++i) {
      const double a = a0 + (a1 - a0) * double(i) / PIE_SEGMENTS;
      pts.push_back({c.x + r * float(std::cos(a)), c.y + r * float(std::sin(a))});
    }
    std::vector<Color> cols(pts.size(), Color{0, 0, 0, 0.6f});
    list.push_clip(full);
    list.add_polygon(pts, cols);
    list.pop_clip();
    const std::string t = cooldown_text(cd_until - now);
    const engine::Font& font = theme_font();
    const float w = text_width(font, t, 15);
    text_at(list, font, t, 15, {(size.x - w) / 2, size.y / 2 + 6}, ink(Color::white(), 4));
  }

  if (_shine > 0) list.add_rect(inset, Color{1, 0.95f, 0.75f, float(0.35 * _shine)});
  if (on) list.add_rect(inset, with_alpha(Style::ACCENT, 0.22f));

  engine::FrameStyle rim;
  rim.draw_center = false;
  rim.border = with_alpha(Style::ACCENT, on ? 1.0f : (disabled ? 0.25f : 0.55f));
  rim.set_border_width_all(on ? 2.0f : 1.0f);
  rim.set_corner_radius_all(9);
  list.add_frame({{1, 1}, {size.x - 2, size.y - 2}}, rim);

  const engine::Font& font = theme_font();
  if (!key_text.empty()) {
    const float w = text_width(font, key_text, 9) + 8;
    engine::FrameStyle badge;
    badge.bg = Color{0, 0, 0, 0.75f};
    badge.border = with_alpha(Style::ACCENT, 0.6f);
    badge.set_border_width_all(1);
    badge.set_corner_radius_all(4);
    list.add_frame({{3, 3}, {w, 13}}, badge);
    text_at(list, font, key_text, 9, {7, 13}, ink(Style::ACCENT_LIGHT));
  }
  if (!sub_text.empty()) {
    // A text ending in "MP" is drawn in blue as a mana cost; any other text, such as a count, uses
    // the bright text colour.
    const bool mana = sub_text.size() >= 2 && sub_text.ends_with("MP");
    const Color col = mana ? Color::hex("#9fd3ff") : Style::TEXT_BRIGHT;
    const float w = text_width(font, sub_text, 10);
    text_at(list, font, sub_text, 10, {size.x - 4 - w, size.y - 4}, ink(col, 4));
  }
}

}  // namespace nadrel
