/*
 * Measures and paints a toggle button as a mark followed by its text. The constructor switches the
 * button to toggle mode, and the look given there decides which mark is used. Measuring and
 * painting share _mark_size and the separation constant, so the room asked for matches what is
 * drawn. While drawing, the button's flags are reduced to one state name, which picks the frame
 * and the text colour.
 */
#include "engine/ui/check_box.h"

#include <algorithm>
#include <cmath>

namespace engine {

CheckBox::CheckBox(std::string text, CheckLook look, std::string name)
    : Button(std::move(text), std::move(name)), _look(look) {
  set_toggle_mode(ToggleMode::yes);
  set_text_align(TextAlign::left);
  update_minimum_size();
}

// The first match wins, so focus shows up only on a box that is neither disabled, held nor
// hovered.
std::string_view CheckBox::check_state() const {
  if (is_disabled()) return "disabled";
  if (is_held() && is_hovered()) return "hover_pressed";
  if (is_held()) return "pressed";
  if (is_hovered()) return "hover";
  if (has_focus()) return "focus";
  return "normal";
}

Vec2 CheckBox::_mark_size() const {
  if (_look == CheckLook::box) {
    float s = theme_constant("box_size");
    return {s, s};
  }
  return {theme_constant("track_width"), theme_constant("track_height")};
}

Vec2 CheckBox::_content_size() const {
  Vec2 m = _mark_size();
  // Without text the separation is left out too, so a bare mark takes no extra width.
  if (text().empty()) return m;
  Vec2 t = _text_block().size();
  return {m.x + theme_constant("separation") + t.x, std::max(m.y, t.y)};
}

void CheckBox::_draw(DrawList& list) {
  Rect2 all{{0, 0}, get_size()};
  theme_frame(check_state()).draw(list, all);
  // The content rectangle comes from the "normal" frame in every state, so frames with other
  // margins do not shift the mark and text on hover or press.
  _draw_content(list, theme_frame("normal").content_rect(all));
}

void CheckBox::_draw_content(DrawList& list, Rect2 content) {
  Vec2 m = _mark_size();
  Vec2 at{content.position.x, content.position.y + std::floor((content.size.y - m.y) * 0.5f)};
  const bool on = is_checked();
  const float dim = is_disabled() ? 0.45f : 1.0f;
  auto faded = [dim](Color c) { return c.with_alpha(c.a * dim); };
  if (_look == CheckLook::box) {
    FrameBox box =
        FrameBox::flat(faded(theme_color("box_color")), faded(theme_color("box_border_color")), 4, 1);
    if (has_focus()) box.style.border = theme_color("focus_color");
    box.draw(list, {at, m});
    if (on) {
      // A tick from two strokes.
      Color c = faded(theme_color("check_color"));
      Vec2 pts[3] = {at + Vec2{m.x * 0.22f, m.y * 0.52f}, at + Vec2{m.x * 0.42f, m.y * 0.72f},
                     at + Vec2{m.x * 0.78f, m.y * 0.30f}};
      list.add_polyline(pts, std::span<const Color>(&c, 1), std::max(2.0f, m.x * 0.13f), Antialias::on);
    }
  } else {
    Color track = faded(theme_color(on ? "track_on_color" : "track_off_color"));
    FrameBox t =
        FrameBox::flat(track, has_focus() ? theme_color("focus_color") : Color::transparent(), m.y * 0.5f, 1);
    t.draw(list, {at, m});
    float r = m.y * 0.5f - 3.0f;
    // The knob's centre stays half a track height from the end it rests at: on a 40 by 20 track, x
    // is 30 when on and 10 when off, with a radius of 7.
    float cx = on ? at.x + m.x - m.y * 0.5f : at.x + m.y * 0.5f;
    list.add_circle({cx, at.y + m.y * 0.5f}, r, faded(theme_color("knob_color")));
  }
  if (text().empty()) return;
  TextBlock& b = _text_block();
  float x = at.x + m.x + theme_constant("separation");
  float y = content.position.y + std::floor((content.size.y - b.size().y) * 0.5f);
  std::string_view st = check_state();
  const char* name = st == "disabled"                           ? "font_disabled_color"
                     : st == "pressed" || st == "hover_pressed" ? "font_pressed_color"
                     : st == "hover"                            ? "font_hover_color"
                                                                : "font_color";
  b.draw(list, {x, y}, plain_text_style(theme_color(name)));
}

}  // namespace engine
