/*
 * Draws the content items into an off-screen buffer and then that buffer as one textured
 * rectangle. _view_changed fits the buffer's size and view to the target, and _draw relies on the
 * size, offset and scale it stored.
 */
#include "engine/render/canvas_group.h"

#include "engine/render/offscreen_canvas.h"

#include <algorithm>
#include <cmath>

namespace engine {

CanvasGroup::CanvasGroup(std::string name) : CanvasItem(std::move(name)) {
  _canvas = make_child<OffscreenCanvas>(1, 1, TextureFilter::linear, "group_buffer");
  _canvas->set_clear_color(Color::transparent());
  _canvas->set_update(CanvasUpdate::always);
  _content = _canvas->make_child<CanvasItem>("content");
  set_view_tracking(ViewTracking::on);
  set_culling(Culling::off);
}

void CanvasGroup::_view_changed(const CanvasView& view) {
  const Transform2D& t = view.to_target;
  // Group coordinates to buffer pixels: the same as to the target, for a group that is only
  // moved and scaled.
  Vec2 full{std::fabs(t.a) > 1e-6f ? t.a : 1.0f, std::fabs(t.d) > 1e-6f ? t.d : 1.0f};
  // The group point that lands on the target's origin: a scale of 2 and a shift of 100 give -50.
  Vec2 offset{-t.tx / full.x, -t.ty / full.y};
  Vec2 scale = full * _res;
  Vec2 size{std::clamp(std::ceil(view.target_size.x * _res), 1.0f, 8192.0f),
            std::clamp(std::ceil(view.target_size.y * _res), 1.0f, 8192.0f)};
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) offset = {0, 0};
  if (size.x != _size.x || size.y != _size.y) {
    _canvas->set_size(int(size.x), int(size.y));
    _size = size;
    queue_redraw();
  }
  if (offset.x != _offset.x || offset.y != _offset.y || scale.x != _scale.x || scale.y != _scale.y) {
    _offset = offset;
    _scale = scale;
    queue_redraw();
  }
  _canvas->set_view(_offset, _scale);
  if (const auto& m = material()) m->set_param("group_px", Vec2{_res / _size.x, _res / _size.y});
}

void CanvasGroup::set_resolution(float k) {
  if (!std::isfinite(k)) k = 1.0f;
  k = std::clamp(k, 1.0f / 16.0f, 1.0f);
  if (k == _res) return;
  _res = k;
  // No clamped size is 0, so the next _view_changed must see a difference and resize the buffer.
  _size = {0, 0};  // sized again on the next frame
  queue_redraw();
}

void CanvasGroup::_draw(DrawList& list) {
  if (_size.x <= 0 || _size.y <= 0) return;
  // Dividing by the scale cancels the resolution: 400 buffer pixels at scale 0.5 cover 800 group
  // units.
  const Rect2 dst{_offset, {_size.x / _scale.x, _size.y / _scale.y}};
  list.add_texture_rect(_canvas->texture(), dst);
}

}  // namespace engine
