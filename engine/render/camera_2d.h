#pragma once
// The view of the canvas: the point it looks at (its global position plus `offset`) is put at
// the centre of the screen (or its top-left corner), magnified by `zoom`. The canvas
// renderer uses the current camera under the root it draws (the first in tree order when
// several are current). Owned by its parent; main thread only.

#include "engine/render/canvas_item.h"

#include <vector>

namespace engine {

enum class CameraAnchor { center, top_left };

class Camera2D : public CanvasItem {
 public:
  explicit Camera2D(std::string name = {});
  ~Camera2D() override;

  void set_offset(Vec2 offset) { _offset = offset, note_canvas_change(); }
  Vec2 offset() const { return _offset; }
  // Above 1 magnifies; non-positive values are refused.
  void set_zoom(Vec2 zoom);
  Vec2 zoom() const { return _zoom; }
  void set_anchor(CameraAnchor anchor) { _anchor = anchor, note_canvas_change(); }
  CameraAnchor anchor() const { return _anchor; }
  void set_current(bool current) { _current = current, note_canvas_change(); }
  bool current() const { return _current; }

  // The point at the view's anchor, in canvas coordinates.
  Vec2 view_center() const { return global_position() + _offset; }
  // Canvas coordinates to screen pixels for a screen of that size.
  Transform2D view_transform(Vec2 screen_size) const;
  // The canvas rectangle the screen shows.
  Rect2 visible_rect(Vec2 screen_size) const;

  // Every camera that exists, in the order they were made: the canvas renderer looks for the
  // current one here rather than walking the whole tree each frame.
  static const std::vector<Camera2D*>& all();

 private:
  Vec2 _offset;
  Vec2 _zoom{1.0f, 1.0f};
  CameraAnchor _anchor = CameraAnchor::center;
  bool _current = true;
};

}  // namespace engine
