/*
 * Keeps a list of the living cameras, which constructor and destructor maintain, and derives from
 * position, zoom and anchor both the canvas-to-screen transform and the canvas area in view.
 */
#include "engine/render/camera_2d.h"

#include "engine/render/node_kinds.h"

#include <algorithm>

namespace engine {

namespace {

std::vector<Camera2D*>& registry() {
  static std::vector<Camera2D*> cameras;
  return cameras;
}

}  // namespace

Camera2D::Camera2D(std::string name) : CanvasItem(std::move(name)) {
  add_kind_bits(node_kind::CAMERA_2D);
  registry().push_back(this);
}

Camera2D::~Camera2D() {
  auto& cameras = registry();
  cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

const std::vector<Camera2D*>& Camera2D::all() { return registry(); }

void Camera2D::set_zoom(Vec2 zoom) {
  if (zoom.x > 0.0f && zoom.y > 0.0f) _zoom = zoom, note_canvas_change();
}

Transform2D Camera2D::view_transform(Vec2 screen_size) const {
  Vec2 anchor = _anchor == CameraAnchor::center ? screen_size * 0.5f : Vec2{};
  // Applied right to left: with centre x 100, zoom 2 and a centred 800 pixel screen, canvas x 110
  // becomes 10, then 20, then 420.
  return Transform2D::translation(anchor) * Transform2D::scaling(_zoom) *
         Transform2D::translation(-view_center());
}

Rect2 Camera2D::visible_rect(Vec2 screen_size) const {
  Vec2 size = screen_size / _zoom;
  Vec2 top_left = _anchor == CameraAnchor::center ? view_center() - size * 0.5f : view_center();
  return {top_left, size};
}

}  // namespace engine
