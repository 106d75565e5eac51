// The whole shell played with a virtual game pad and no other input: the pointer is steered with
// the left stick and A clicks, through the top bar's Menu, "Log out" and its confirmation, back
// to the login screen.
#include "client/ui/top_bar.h"
#include "tests/client/pad_input_fixture.h"

#include <gtest/gtest.h>

namespace nadrel::testing_pad {
namespace {

engine::Button* find_button(engine::Node* n, const std::string& text, const engine::Node* skip = nullptr) {
  if (n == skip) return nullptr;
  if (auto* b = dynamic_cast<engine::Button*>(n);
      b && b->text().find(text) != std::string::npos && !n->is_queued_for_deletion() && b->is_visible_in_tree())
    return b;
  for (const auto& c : n->children()) {
    if (auto* b = find_button(c.get(), text, skip)) return b;
  }
  return nullptr;
}

class PadLogoutTest : public PadShellFixture {
 protected:
  // Steers the pointer with the left stick onto the middle of a control, then lets go.
  void steer_to(const engine::Control* c) {
    const engine::Vec2 target = c->transform_to_root().xform(c->get_size() * 0.5f);
    for (int i = 0; i < 600; ++i) {
      const engine::Vec2 d = target - mouse();
      const float len = std::hypot(d.x, d.y);
      if (len < 3.0f) break;
      const float deflect = len > 60.0f ? 1.0f : 0.45f;
      stick(SDL_CONTROLLER_AXIS_LEFTX, d.x / len * deflect, d.y / len * deflect);
      run(1);
    }
    stick(SDL_CONTROLLER_AXIS_LEFTX, 0.0f, 0.0f);
    run(2);
    const engine::Vec2 d = target - mouse();
    ASSERT_LT(std::hypot(d.x, d.y), 8.0f) << "the pointer reached the control";
  }
  void press_a() {
    tap(SDL_CONTROLLER_BUTTON_A);
    run(4);
  }
};

TEST_F(PadLogoutTest, MenuLogOutAndConfirmWithThePadAlone) {
  plug();
  log_in();
  ASSERT_TRUE(shell->menu_shown());
  mouse_to(640, 400);

  engine::Button* menu = find_button(shell->top, "Menu");
  ASSERT_TRUE(menu);
  steer_to(menu);
  press_a();
  ASSERT_TRUE(shell->top->menu_popup()) << "the Menu opened";

  engine::Button* entry = find_button(shell->top->menu_popup(), "Log out");
  ASSERT_TRUE(entry);
  steer_to(entry);
  press_a();
  ASSERT_FALSE(shell->top->menu_popup());

  engine::Button* ok = find_button(ui, "Log out", shell);
  ASSERT_TRUE(ok) << "the confirmation shows";
  steer_to(ok);
  press_a();
  run(20);

  EXPECT_FALSE(shell->page_shown());
  EXPECT_TRUE(shell->login->visible()) << "the login screen shows";
  EXPECT_TRUE(shell->pad->held_buttons().empty());
}

}  // namespace
}  // namespace nadrel::testing_pad
