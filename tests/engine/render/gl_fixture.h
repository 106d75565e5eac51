#pragma once
// One hidden offscreen window with a GL context and a renderer, shared by the render tests
// of a suite. Scenes stay small (64 x 64): the software rasteriser is fill-bound.

#include "engine/platform/app.h"
#include "engine/render/batcher.h"
#include "engine/render/image.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace engine::test {

class GlTest : public ::testing::Test {
 protected:
  static constexpr int SIZE_PX = 64;

  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (app_) return;
    app_ = new App();
    AppOptions o;
    o.window.width = SIZE_PX;
    o.window.height = SIZE_PX;
    o.window.visibility = WindowVisibility::hidden;
    o.window.vsync = VSync::off;
    std::string error;
    ASSERT_TRUE(app_->init(o, error)) << error;
    renderer_ = new Renderer();
    ASSERT_TRUE(renderer_->init(error)) << error;
  }
  // The window and renderer live until the process ends: shutting the GL driver down unloads
  // it, and the leak checker then reports its allocations without names.
  static void TearDownTestSuite() {}

  // Draws the batch into a fresh target cleared to `clear` and reads it back (straight alpha).
  Image draw_to_target(const Batcher& batch, Color clear = Color::transparent(), int size = SIZE_PX) {
    auto target = RenderTarget::create(size, size, TextureFilter::nearest);
    renderer_->begin_frame();
    renderer_->render(batch, target.get(), {}, clear);
    renderer_->end_frame();
    Image img = renderer_->capture(*target);
    img.unpremultiply_alpha();
    return img;
  }

  Image draw_to_screen(const Batcher& batch, Color clear = Color::black()) {
    renderer_->begin_frame();
    renderer_->render(batch, nullptr, {float(SIZE_PX), float(SIZE_PX)}, clear);
    renderer_->end_frame();
    return renderer_->capture_screen(SIZE_PX, SIZE_PX);
  }

  // Writes the picture under /tmp for a person to look at when a test fails.
  static void keep(const Image& img, const std::string& name) {
    img.save_png("/tmp/nadrel_render_" + name + ".png");
  }

  static inline App* app_ = nullptr;
  static inline Renderer* renderer_ = nullptr;
};

// Channels within `tol` (0..255 scale) of the expected colour.
inline ::testing::AssertionResult near_color(const Image& img, int x, int y, Color want, int tol = 3) {
  Color got = img.get_pixel(x, y);
  auto diff = [](float a, float b) { return std::abs(a - b) * 255.0f; };
  if (diff(got.r, want.r) <= tol && diff(got.g, want.g) <= tol && diff(got.b, want.b) <= tol &&
      diff(got.a, want.a) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is (" << got.r * 255 << ", " << got.g * 255 << ", "
         << got.b * 255 << ", " << got.a * 255 << "), expected (" << want.r * 255 << ", " << want.g * 255
         << ", " << want.b * 255 << ", " << want.a * 255 << ")";
}

}  // namespace engine::test
