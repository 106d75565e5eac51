#pragma once
// Draws batched frames into the window or into render targets, counts what it drew and
// reads pictures back. One per GL context: make it after the context is current and destroy
// it before the context goes.

#include "engine/render/batcher.h"
#include "engine/render/frame_stats.h"
#include "engine/render/image.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class GlBackend;
class RenderTarget;

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // False with a message when the context cannot draw (no GL 3.3).
  bool init(std::string& error);
  bool ready() const { return _ready; }
  // Readies the driver for the first frame: compiles the built-in program and makes one draw into
  // the window that leaves no mark, in the state plain drawing uses. A driver that generates code
  // for each drawing state (the software ones, some 20 ms on the first frame) has then done so. It
  // changes nothing a frame draws; it may run on another thread that holds the context meanwhile.
  void prepare_first_draw();
  // Runs `get_context` once, before the renderer next speaks GL on this thread: a context lent to
  // another thread meanwhile comes back through it.
  void before_next_gl(std::function<void()> get_context) { _before_gl = std::move(get_context); }

  void begin_frame();
  // Draws everything the batcher holds into `target`, or into the window (of screen_size
  // pixels) when target is null, clearing it first when `clear` is given.
  void render(const Batcher& batcher, RenderTarget* target, Vec2 screen_size,
              std::optional<Color> clear = std::nullopt);
  void end_frame();
  // Says that the window still shows what `batch` drew into it (a frame that would have drawn the
  // same picture was skipped): nothing went into the window's back buffer this frame, so a
  // capture of the window draws `batch` again first. Drawing into the window ends it.
  void keep_screen(std::shared_ptr<const Batcher> batch, Vec2 screen_size, std::optional<Color> clear);

  // Counters of the frame in progress, and of the last finished one.
  const FrameStats& current_stats() const { return _current; }
  const FrameStats& last_stats() const { return _last; }

  // The window's pixels (opaque) or a target's (premultiplied), top row first.
  Image capture_screen(int width, int height);
  Image capture(RenderTarget& target);
  // Saves the window's current picture as PNG; false when writing failed.
  bool save_screen_png(const std::string& path, int width, int height);

  GlBackend& backend() { return *_backend; }

 private:
  std::unique_ptr<GlBackend> _backend;
  bool _ready = false;
  FrameStats _current;
  FrameStats _last;
  std::chrono::steady_clock::time_point _frame_start;
  std::shared_ptr<const Batcher> _kept;
  Vec2 _kept_size;
  std::optional<Color> _kept_clear;
  std::function<void()> _before_gl;

  void _gl_here() {
    if (!_before_gl) return;
    auto get_context = std::move(_before_gl);
    _before_gl = nullptr;
    get_context();
  }
};

}  // namespace engine
