#pragma once
// A group of items drawn together: the items under content() are drawn into one off-screen
// buffer that covers the target the group is drawn in (it follows the view every frame), and
// the group then draws that buffer as one picture through its own material. Overlapping items
// thus blend with each other first, and the group's shader sees them as one picture: a layer of
// shadows that never darkens beyond its own opacity, blurred once as a whole.
//
// The buffer covers the target at a resolution of its own (the target's by default; a soft
// layer such as blurred shadows can take half), so it costs one such buffer and one pass; it
// assumes the group is not rotated on the target. A material that declares
// `uniform vec2 group_px;` gets the size of one pixel of the target in the buffer's texture
// coordinates.
// Owned by its parent; main thread only.
#include "engine/render/canvas_item.h"
#include "engine/render/geometry.h"

#include <string>

namespace engine {

class OffscreenCanvas;

class CanvasGroup : public CanvasItem {
 public:
  explicit CanvasGroup(std::string name = {});

  // Where the grouped items go; its coordinates are the group's own.
  CanvasItem* content() const { return _content; }
  OffscreenCanvas* canvas() const { return _canvas; }
  // The buffer's size in pixels, as of the last frame that drew the group.
  Vec2 buffer_size() const { return _size; }
  // Buffer pixels per target pixel, 1/16 to 1.
  void set_resolution(float k);
  float resolution() const { return _res; }

 protected:
  void _view_changed(const CanvasView& view) override;
  void _draw(DrawList& list) override;

 private:
  OffscreenCanvas* _canvas = nullptr;
  CanvasItem* _content = nullptr;
  Vec2 _size{0, 0};
  Vec2 _offset{0, 0};
  Vec2 _scale{1, 1};
  float _res = 1.0f;
};

}  // namespace engine
