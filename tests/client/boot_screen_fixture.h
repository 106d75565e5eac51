#pragma once
// A boot screen over a Boot in a test tree: the boot fixture's scripted server and platform edge,
// plus the interface service (so the column is scaled as in the game) and a window-sized screen.
#include "client/settings.h"
#include "client/ui/boot_screen.h"
#include "client/ui/ui.h"
#include "tests/client/boot_fixture.h"

#include "engine/platform/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"

#include <string>
#include <vector>

namespace boot_test {

class BootScreenFixture : public BootFixture {
 public:
  static constexpr float WIDTH_PX = 800;
  static constexpr float HEIGHT_PX = 600;

  void SetUp() override {
    BootFixture::SetUp();
    engine::env_override("NADREL_MOBILE", std::nullopt);
    tree->root()->make_child<nadrel::Settings>();
    ui = tree->root()->make_child<nadrel::UI>();
    screen = nullptr;
  }

  // Boot first, then its screen beside it, as start-up does.
  nadrel::BootScreen* make_screen() {
    make_boot();
    screen = nadrel::show_boot(tree->root(), boot);
    screen->set_screen({WIDTH_PX, HEIGHT_PX});
    return screen;
  }

  std::vector<std::string> button_texts() const {
    std::vector<std::string> out;
    for (engine::Button* b : screen->buttons())
      if (b->is_visible_in_tree()) out.push_back(b->text());
    return out;
  }

  engine::Button* button(const std::string& text) const {
    for (engine::Button* b : screen->buttons())
      if (b->text() == text) return b;
    return nullptr;
  }

  // A left click in the middle of `c`, through the screen's own input routing, so that it only
  // lands when the control is really there and not covered.
  void click(engine::Control* c) {
    ASSERT_NE(c, nullptr);
    const engine::Rect2 r = c->get_root_rect();
    const engine::Vec2 at = r.position + r.size * 0.5f;
    screen->handle_input(engine::InputEvent::mouse_motion(at.x, at.y));
    engine::InputEvent down = engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, at.x, at.y);
    down.button_mask = 1;
    screen->handle_input(down);
    screen->handle_input(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, false, at.x, at.y));
  }

  // A few frames for the interface scale's end-of-frame fits.
  void settle(int frames = 3) {
    for (int i = 0; i < frames; ++i) {
      clock.advance_s(0.02);
      tree->step();
    }
  }

  static engine::Color status_color(const nadrel::BootScreen* s) {
    return s->status_label->theme_color("font_color");
  }

  nadrel::UI* ui = nullptr;
  nadrel::BootScreen* screen = nullptr;
};

}  // namespace boot_test
