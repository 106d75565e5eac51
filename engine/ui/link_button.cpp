/*
 * Replaces the button's drawing with bare text at the left edge, centred vertically, in the colour
 * of the current state. The underline also stays while the link has focus.
 */
#include "engine/ui/link_button.h"

#include <cmath>

namespace engine {

LinkButton::LinkButton(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
  set_focus_mode(FocusMode::click);
  set_text_align(TextAlign::left);
}

void LinkButton::_draw(DrawList& list) {
  Rect2 all{{0, 0}, get_size()};
  Color c = _state_color("font_color");
  TextBlock& b = _text_block();
  float y = std::floor((all.size.y - b.size().y) * 0.5f);
  b.draw(list, {0, y}, plain_text_style(c));
  if (is_hovered() || has_focus()) {
    // The line sits 2 pixels under the first line's baseline, or under the block's height when
    // there are no lines.
    float base = y + (b.layout().lines().empty() ? b.size().y : b.layout().lines().front().baseline) + 2.0f;
    list.add_rect({0, std::round(base), b.size().x, 1}, c);
  }
}

}  // namespace engine
