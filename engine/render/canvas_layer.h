#pragma once
// A separate drawing plane: the items below it draw in order of the layers' numbers (the
// canvas outside any layer is number 0 and comes first among equals), with the layer's own
// transform and, only when it follows the camera, the camera's view. The HUD sits on a
// layer of its own that ignores the camera. Owned by its parent; main thread only.

#include "engine/core/node.h"
#include "engine/render/canvas_changes.h"
#include "engine/render/geometry.h"

#include <string>

namespace engine {

enum class FollowCamera { no, yes };

class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(int layer = 1, std::string name = {});

  void set_layer(int layer) { _layer = layer, note_canvas_change(); }
  int layer() const { return _layer; }
  void set_offset(Vec2 offset) { _offset = offset, note_canvas_change(); }
  Vec2 offset() const { return _offset; }
  void set_scale(Vec2 scale) { _scale = scale, note_canvas_change(); }
  Vec2 scale() const { return _scale; }
  void set_rotation(float radians) { _rotation = radians, note_canvas_change(); }
  float rotation() const { return _rotation; }
  Transform2D transform() const { return Transform2D::from_parts(_offset, _rotation, _scale); }
  void set_follow_camera(FollowCamera follow) { _follow = follow, note_canvas_change(); }
  FollowCamera follow_camera() const { return _follow; }
  void set_visible(bool v) { _visible = v, note_canvas_change(); }
  bool visible() const { return _visible; }

 private:
  int _layer = 1;
  Vec2 _offset;
  Vec2 _scale{1.0f, 1.0f};
  float _rotation = 0.0f;
  FollowCamera _follow = FollowCamera::no;
  bool _visible = true;
};

}  // namespace engine
