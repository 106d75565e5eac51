/*
 * Sends batches to the GL backend, either to the screen or to a render target, and reads pictures
 * back. A frame runs from begin_frame() through render() calls to end_frame(), which publishes the
 * counts gathered in _current as _last. A screen picture may instead be handed to keep_screen()
 * undrawn; capture_screen() then draws it when somebody wants its pixels. Drawing and capturing do
 * nothing until init() has succeeded.
 */
#include "engine/render/renderer.h"

#include "engine/render/gl_backend.h"
#include "engine/render/render_target.h"

#include <SDL_video.h>

#include <cmath>
#include <string_view>

namespace engine {

Renderer::Renderer() : _backend(std::make_unique<GlBackend>()) {}

Renderer::~Renderer() = default;

bool Renderer::init(std::string& error) {
  _ready = _backend->init(error);
  // The offscreen driver's surface keeps the size the window was made at, while the window may
  // grow (full screen, a size set later): its pictures are drawn where they are read back whole.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (_ready && driver && std::string_view(driver) == "offscreen") {
    int w = 0, h = 0;
    if (SDL_Window* window = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(window, &w, &h);
    _backend->set_own_screen(true, w, h);
  }
  return _ready;
}

void Renderer::prepare_first_draw() {
  if (!_ready) return;
  // A transparent triangle mixed onto one pixel adds nothing to it.
  const Vertex corner[3] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}};
  const uint32_t indices[3] = {0, 1, 2};
  Batch plain;
  plain.index_count = 3;
  FrameStats unused;
  _backend->begin_pass(0, 1, 1, RowOrder::bottom_up);
  // The counts go into a local that is thrown away, so this draw does not show in the frame's
  // statistics.
  _backend->draw(corner, indices, std::span<const Batch>(&plain, 1), unused);
}

void Renderer::begin_frame() {
  _current = {};
  _frame_start = std::chrono::steady_clock::now();
}

void Renderer::render(const Batcher& batcher, RenderTarget* target, Vec2 screen_size,
                      std::optional<Color> clear) {
  if (!_ready) return;
  _gl_here();
  if (target) {
    uint32_t fb = target->framebuffer(*_backend);
    if (fb == 0) return;
    _backend->begin_pass(fb, target->width(), target->height(), RowOrder::top_down);
  } else {
    // A new screen pass replaces the kept picture, so keep_screen() has to come after it to have
    // effect.
    _kept.reset();
    _backend->begin_pass(0, int(std::lround(screen_size.x)), int(std::lround(screen_size.y)),
                         RowOrder::bottom_up);
  }
  if (clear) _backend->clear(*clear);
  _backend->draw(batcher.vertices(), batcher.stage_vertices(), batcher.indices(), batcher.batches(), _current);
  // The texture object cannot see what the GPU drew into it, so it is told here.
  if (target) target->texture()->gpu_pixels_changed();
}

void Renderer::end_frame() {
  auto now = std::chrono::steady_clock::now();
  _current.frame_time_ms = std::chrono::duration<double, std::milli>(now - _frame_start).count();
  _last = _current;
}

// Only stores the batch, sharing its ownership; it must stay unchanged until it is captured or
// replaced for the capture to show this picture.
void Renderer::keep_screen(std::shared_ptr<const Batcher> batch, Vec2 screen_size, std::optional<Color> clear) {
  _kept = std::move(batch);
  _kept_size = screen_size;
  _kept_clear = clear;
}

Image Renderer::capture_screen(int width, int height) {
  if (!_ready || width <= 0 || height <= 0) return {};
  _gl_here();
  if (_kept) {
    // The back buffer holds nothing of the picture on the window: draw it there again, outside
    // the frame's counts.
    std::shared_ptr<const Batcher> kept = std::move(_kept);
    // Moved into a local first because render() resets _kept for the screen, which could otherwise
    // free the batcher while it is being drawn. The counts are saved before and put back after.
    // With _kept now empty, a second capture reads the back buffer without drawing again.
    const FrameStats counted = _current;
    render(*kept, nullptr, _kept_size, _kept_clear);
    _current = counted;
  }
  _backend->begin_pass(0, width, height, RowOrder::bottom_up);
  Image img = _backend->read_pixels(width, height, RowOrder::bottom_up);
  // Alpha is every fourth byte from index 3; setting it to 255 makes the picture opaque whatever
  // alpha blending left on the screen.
  for (size_t i = 3; i < img.pixels().size(); i += 4) img.pixels()[i] = 255;
  return img;
}

Image Renderer::capture(RenderTarget& target) {
  if (!_ready) return {};
  _gl_here();
  uint32_t fb = target.framebuffer(*_backend);
  if (fb == 0) return {};
  _backend->begin_pass(fb, target.width(), target.height(), RowOrder::top_down);
  Image img = _backend->read_pixels(target.width(), target.height(), RowOrder::top_down);
  // The target's colours are premultiplied, and the flag travels with the image so that its users
  // can tell.
  img.mark_premultiplied();
  return img;
}

bool Renderer::save_screen_png(const std::string& path, int width, int height) {
  Image img = capture_screen(width, height);
  // An empty image stands for a failed capture, such as a size of 0, and no file is written for
  // it.
  return !img.empty() && img.save_png(path);
}

}  // namespace engine
