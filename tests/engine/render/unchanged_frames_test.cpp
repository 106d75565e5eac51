// Frames that would put the same picture on the window again are skipped, and every kind of
// change that alters the picture draws the next frame.
#include "tests/engine/render/gl_fixture.h"

#include "engine/core/manual_clock.h"
#include "engine/core/node.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/render/camera_2d.h"
#include "engine/render/canvas_item.h"
#include "engine/render/canvas_layer.h"
#include "engine/render/canvas_renderer.h"
#include "engine/render/material.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/shader.h"
#include "engine/render/shader_globals.h"
#include "engine/render/sprite.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::test {
namespace {

class Square : public CanvasItem {
 public:
  Square(Color color, float side) : _color(color), _side(side) {}
  void set_color(Color c) {
    _color = c;
    queue_redraw();
  }

 protected:
  void _draw(DrawList& list) override { list.add_rect({0, 0, _side, _side}, _color); }

 private:
  Color _color;
  float _side;
};

const Vec2 SCREEN{64, 64};  // the fixture's window

class UnchangedFramesTest : public GlTest {
 protected:
  UnchangedFramesTest() : tree(clock) {
    canvas.set_unchanged_frames(UnchangedFrames::skip);
    square = tree.root()->make_child<Square>(Color(1, 0, 0), 16);
    square->set_position({8, 8});
    texture = Texture::from_image(Image(4, 4, Color(0, 0, 1)), TextureFilter::nearest);
    sprite = tree.root()->make_child<Sprite>();
    sprite->set_texture(texture);
    sprite->set_centered(Centered::no);
    sprite->set_position({40, 40});
  }
  ~UnchangedFramesTest() override { ShaderGlobals::instance().remove("tint_shift"); }

  // One frame as the client loop runs it: the tree's step, then the drawing. Returns whether
  // the window was drawn into, with the frame's draw calls.
  bool frame(Color clear = Color::black(), Vec2 screen = SCREEN) {
    clock.advance_s(1.0 / 60.0);
    tree.step();
    renderer_->begin_frame();
    const bool drawn = canvas.draw(tree.root(), *renderer_, screen, clear);
    renderer_->end_frame();
    EXPECT_EQ(drawn, !canvas.last_frame_skipped());
    if (!drawn) EXPECT_EQ(renderer_->last_stats().draw_calls, 0u) << "a skipped frame drew";
    return drawn;
  }

  ManualClock clock;
  SceneTree tree;
  CanvasRenderer canvas;
  Square* square = nullptr;
  Sprite* sprite = nullptr;
  std::shared_ptr<Texture> texture;
};

TEST_F(UnchangedFramesTest, AFrameWithNoChangeDrawsNothingAndTheWindowStillShowsThePicture) {
  EXPECT_TRUE(frame());
  EXPECT_GT(renderer_->last_stats().draw_calls, 0u);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << "frame " << i;
  // A capture after a skipped frame reads the picture the window shows, not a stale buffer.
  Image shot = renderer_->capture_screen(SIZE_PX, SIZE_PX);
  EXPECT_TRUE(near_color(shot, 12, 12, Color(1, 0, 0)));
  EXPECT_TRUE(near_color(shot, 41, 41, Color(0, 0, 1)));
  EXPECT_TRUE(near_color(shot, 30, 4, Color(0, 0, 0)));
}

TEST_F(UnchangedFramesTest, EveryChangeOfThePictureDrawsTheNextFrame) {
  auto shader = Shader::create("uniform vec4 tint; vec4 shade(vec2 uv, vec4 color) { return tint * color; }\n");
  auto material = Material::create(shader);
  material->set_param("tint", Color(1, 1, 1, 1));
  auto global_shader = Shader::create(
      "uniform float tint_shift;\nvec4 shade(vec2 uv, vec4 color) { return color * (1.0 - tint_shift); }\n");
  auto global_material = Material::create(global_shader);
  ShaderGlobals::instance().set("tint_shift", 0.0f);
  auto* styled = tree.root()->make_child<Square>(Color(0, 1, 0), 4);
  styled->set_position({2, 50});
  styled->set_material(material);
  auto* global_reader = tree.root()->make_child<Square>(Color(0, 1, 0), 4);
  global_reader->set_position({10, 50});
  global_reader->set_material(global_material);
  // An item under a moving parent, one on a layer of its own, and a camera looking at the
  // middle of the window (so that it starts as no view change at all).
  auto* parent = tree.root()->make_child<CanvasItem>();
  parent->make_child<Square>(Color(1, 0, 1), 4)->set_position({20, 30});
  auto* layer = tree.root()->make_child<CanvasLayer>(1);
  layer->make_child<Square>(Color(0, 1, 1), 4)->set_position({50, 2});
  auto* camera = tree.root()->make_child<Camera2D>();
  camera->set_position({32, 32});

  struct Change {
    std::string what;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      {"an item moves", [&] { square->set_position({9, 8}); }},
      {"an item records a new drawing", [&] { square->set_color(Color(1, 1, 0)); }},
      {"an item fades", [&] { square->set_modulate(Color(1, 1, 1, 0.5f)); }},
      {"an item hides", [&] { sprite->hide(); }},
      {"an item shows again", [&] { sprite->show(); }},
      {"an item appears", [&] { tree.root()->make_child<Square>(Color(1, 1, 1), 2)->set_position({60, 2}); }},
      {"an item goes", [&] { tree.root()->children().back()->queue_free(); }},
      {"a texture's pixels change", [&] { texture->update(Image(4, 4, Color(0, 1, 1))); }},
      {"a texture's sampling changes", [&] { texture->set_filter(TextureFilter::linear); }},
      {"a material's parameter changes", [&] { material->set_param("tint", Color(0.5f, 1, 1, 1)); }},
      {"a global a shader reads changes", [&] { ShaderGlobals::instance().set("tint_shift", 0.25f); }},
      {"a global a shader reads goes", [&] { ShaderGlobals::instance().remove("tint_shift"); }},
      {"an item's parent moves", [&] { parent->set_position({1, 0}); }},
      {"an item turns", [&] { square->set_rotation(0.1f); }},
      {"an item grows", [&] { square->set_scale({1.5f, 1.5f}); }},
      {"an item alone fades", [&] { square->set_self_modulate(Color(1, 1, 1, 0.5f)); }},
      {"an item's z changes", [&] { square->set_z_index(3); }},
      {"an item is clipped", [&] { square->set_clip_rect(Rect2{0, 0, 6, 6}); }},
      {"an item's material goes", [&] { styled->set_material(nullptr); }},
      {"a layer moves", [&] { layer->set_offset({-2, 0}); }},
      {"a layer hides", [&] { layer->set_visible(false); }},
      {"the camera moves", [&] { camera->set_offset({1, 1}); }},
      {"the camera zooms", [&] { camera->set_zoom({2, 2}); }},
      {"the camera is let go", [&] { camera->set_current(false); }},
  };
  frame();
  for (const Change& c : changes) {
    ASSERT_FALSE(frame()) << "before: " << c.what;
    c.apply();
    EXPECT_TRUE(frame()) << c.what;
  }
  ASSERT_FALSE(frame());
  EXPECT_TRUE(frame(Color(0.2f, 0.2f, 0.2f))) << "another clear colour";
  EXPECT_TRUE(frame(Color(0.2f, 0.2f, 0.2f), {48, 48})) << "another window size";
  EXPECT_FALSE(frame(Color(0.2f, 0.2f, 0.2f), {48, 48}));
}

// What an item's own code changes while the frame is being built (here: hiding an item drawn
// before it) shows in the next frame.
TEST_F(UnchangedFramesTest, AChangeMadeWhileTheFrameIsBuiltDrawsTheNextFrame) {
  class Hider : public CanvasItem {
   public:
    CanvasItem* target = nullptr;

   protected:
    void _view_changed(const CanvasView&) override {
      if (target) target->hide(), target = nullptr;
    }
  };
  frame();
  ASSERT_FALSE(frame());
  auto* hider = tree.root()->make_child<Hider>();
  hider->set_view_tracking(ViewTracking::on);
  hider->target = square;
  EXPECT_FALSE(frame()) << "the hider draws nothing, and the square was drawn before it hid it";
  EXPECT_TRUE(frame()) << "the square it hid is still on the window";
  EXPECT_FALSE(frame());
  Image shot = renderer_->capture_screen(SIZE_PX, SIZE_PX);
  EXPECT_TRUE(near_color(shot, 12, 12, Color(0, 0, 0)));
}

TEST_F(UnchangedFramesTest, AnimationDrawsEveryFrameAndStopsWhenItEnds) {
  frame();
  ASSERT_FALSE(frame());
  auto tween = create_tween(square);
  tween->tween_method<float>([this](float v) { square->set_position({v, 8}); }, 8.0f, 20.0f, 0.1);
  int drawn = 0;
  for (int i = 0; i < 6; ++i) drawn += frame();
  EXPECT_EQ(drawn, 6) << "a running tween moves the item every frame";
  for (int i = 0; i < 4; ++i) frame();  // it ends on its target
  EXPECT_FALSE(frame());
  EXPECT_FLOAT_EQ(square->position().x, 20.0f);
}

TEST_F(UnchangedFramesTest, AShaderReadingTimeAnimatesEveryFrame) {
  auto shader = Shader::create("uniform float time;\nvec4 shade(vec2 uv, vec4 color) { return color * fract(time); }\n");
  square->set_material(Material::create(shader));
  frame();
  for (int i = 0; i < 3; ++i) {
    ShaderGlobals::instance().advance_time(1.0 / 60.0);
    EXPECT_TRUE(frame()) << i;
  }
  // A material that sets its own time no longer follows the global one.
  auto own = Material::create(shader);
  own->set_param("time", 0.5f);
  square->set_material(own);
  frame();
  ShaderGlobals::instance().advance_time(1.0 / 60.0);
  EXPECT_FALSE(frame());
}

TEST_F(UnchangedFramesTest, AnOffscreenCanvasDrawingEveryFrameKeepsTheWindowDrawn) {
  auto* off = tree.root()->make_child<OffscreenCanvas>(16, 16);
  off->make_child<Square>(Color(1, 1, 1), 4);
  auto* shown = tree.root()->make_child<Sprite>();
  shown->set_texture(off->texture());
  shown->set_position({32, 16});
  frame();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame()) << i;
  off->set_update(CanvasUpdate::once);
  frame();  // drawn once more
  EXPECT_FALSE(frame());
}

TEST_F(UnchangedFramesTest, ARepaintRequestAndTheSafetyRedrawDrawAnUnchangedFrame) {
  frame();
  ASSERT_FALSE(frame());
  canvas.redraw_next_frame();
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  int drawn = 0;
  for (int i = 0; i < CanvasRenderer::SAFETY_REDRAW_FRAMES * 3; ++i) drawn += frame();
  EXPECT_EQ(drawn, 3);
  // Without them (a window drawn in memory only) only a change or a request draws.
  canvas.set_safety_redraws(false);
  drawn = 0;
  for (int i = 0; i < CanvasRenderer::SAFETY_REDRAW_FRAMES * 3; ++i) drawn += frame();
  EXPECT_EQ(drawn, 0);
  canvas.redraw_next_frame();
  EXPECT_TRUE(frame());
  square->set_position({9, 9});
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
}

TEST_F(UnchangedFramesTest, WithUnchangedFramesDrawnEveryFrameDraws) {
  canvas.set_unchanged_frames(UnchangedFrames::draw);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame());
}

}  // namespace
}  // namespace engine::test
