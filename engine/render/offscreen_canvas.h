#pragma once
// A canvas of its own drawn into a render target instead of the screen: its children are
// drawn there (before the main canvas, every frame or once), and its texture can then be
// shown by a sprite or read by a shader. The items inside use the target's pixels as their
// coordinates, moved by `view_offset` and scaled by `view_scale`, and seen through a current
// Camera2D of their own when they have one (a world drawn at a render scale). An offscreen
// canvas inside another is drawn before it, so the outer one's items can sample it in the same
// frame. Owned by its parent.

#include "engine/core/node.h"
#include "engine/render/canvas_changes.h"
#include "engine/render/color.h"
#include "engine/render/render_target.h"

#include <memory>
#include <string>

namespace engine {

enum class CanvasUpdate { always, once, never };

class OffscreenCanvas : public Node {
 public:
  OffscreenCanvas(int width, int height, TextureFilter filter = TextureFilter::linear, std::string name = {});

  void set_size(int width, int height) { _target->set_size(width, height), note_canvas_change(); }
  int width() const { return _target->width(); }
  int height() const { return _target->height(); }
  const std::shared_ptr<RenderTarget>& target() const { return _target; }
  const std::shared_ptr<Texture>& texture() const { return _target->texture(); }

  void set_clear_color(Color c) { _clear = c, note_canvas_change(); }
  Color clear_color() const { return _clear; }
  void set_update(CanvasUpdate mode) { _update = mode, _drawn = false, note_canvas_change(); }
  CanvasUpdate update() const { return _update; }
  // Canvas coordinates map to target pixels as (p - view_offset) * view_scale.
  void set_view(Vec2 offset, Vec2 scale) { _view_offset = offset, _view_scale = scale, note_canvas_change(); }
  Transform2D view_transform() const {
    return Transform2D::scaling(_view_scale) * Transform2D::translation(-_view_offset);
  }

  // For the canvas renderer: whether to draw this frame, and that it was drawn.
  bool wants_draw() const {
    return _update == CanvasUpdate::always || (_update == CanvasUpdate::once && !_drawn);
  }
  void mark_drawn() { _drawn = true; }

 private:
  std::shared_ptr<RenderTarget> _target;
  Color _clear = Color::transparent();
  CanvasUpdate _update = CanvasUpdate::always;
  bool _drawn = false;
  Vec2 _view_offset;
  Vec2 _view_scale{1.0f, 1.0f};
};

}  // namespace engine
