// An interface at rest is not drawn again; the pointer, the keyboard and new text from outside
// (what the server sends) draw the next frame.
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <SDL_keycode.h>

namespace engine::test {
namespace {

class UiUnchangedFramesTest : public GlTest {
 protected:
  UiUnchangedFramesTest() : tree(clock) {
    canvas.set_unchanged_frames(UnchangedFrames::skip);
    root = tree.root()->make_child<UiRoot>();
    root->set_viewport_size({64, 64});
    button = root->make_child<Button>("Go");
    button->set_frame_override("normal", FrameBox::flat(Color(0, 0, 1), Color(0, 0, 1), 0, 0));
    button->set_frame_override("hover", FrameBox::flat(Color(0, 1, 0), Color(0, 1, 0), 0, 0));
    button->set_rect({0, 0, 64, 20});
    label = root->make_child<Label>("hello");
    label->set_rect({0, 22, 64, 20});
    field = root->make_child<TextField>();
    field->set_rect({0, 44, 64, 20});
  }

  bool frame() {
    clock.advance_s(1.0 / 60.0);
    tree.step();
    renderer_->begin_frame();
    const bool drawn = canvas.draw(tree.root(), *renderer_, {64, 64});
    renderer_->end_frame();
    return drawn;
  }
  void settle() {
    frame();
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(frame()) << "an interface at rest was drawn again";
  }

  ManualClock clock;
  SceneTree tree;
  CanvasRenderer canvas;
  UiRoot* root = nullptr;
  Button* button = nullptr;
  Label* label = nullptr;
  TextField* field = nullptr;
};

TEST_F(UiUnchangedFramesTest, PointerKeyboardAndNewTextDrawTheNextFrame) {
  settle();
  // The pointer over the button: its hover frame.
  root->handle_input(InputEvent::mouse_motion(10, 10, 10, 10));
  EXPECT_TRUE(frame()) << "hover";
  Image shot = renderer_->capture_screen(64, 64);
  EXPECT_TRUE(near_color(shot, 2, 2, Color(0, 1, 0), 8));
  settle();
  // Motion that changes nothing on screen draws nothing.
  root->handle_input(InputEvent::mouse_motion(12, 10, 2, 0));
  EXPECT_FALSE(frame()) << "a move within the hovered button";
  // Text from outside.
  label->set_text("world");
  EXPECT_TRUE(frame()) << "a label's new text";
  settle();
  // Typing into the focused field.
  field->grab_focus();
  EXPECT_TRUE(frame()) << "focus";
  settle();
  root->handle_input(InputEvent::text_input("a"));
  EXPECT_TRUE(frame()) << "a typed letter";
  settle();
}

}  // namespace
}  // namespace engine::test
