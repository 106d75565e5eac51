/*
 * Fits a shared texture into the control and works out where the picture lands each time it is
 * drawn or asked for. A setter queues a redraw, refreshes the minimum size, or does both,
 * depending on what its value affects.
 */
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cmath>

namespace engine {

TextureRect::TextureRect(std::shared_ptr<Texture> texture, std::string name)
    : Control(std::move(name)), _texture(std::move(texture)) {
  set_mouse_filter(MouseFilter::ignore);
  update_minimum_size();
}

void TextureRect::set_texture(std::shared_ptr<Texture> texture) {
  _texture = std::move(texture);
  update_minimum_size();
  queue_redraw();
}

void TextureRect::set_stretch(StretchMode mode) {
  _stretch = mode;
  queue_redraw();
}

void TextureRect::set_sizing(TextureSizing sizing) {
  _sizing = sizing;
  update_minimum_size();
}

void TextureRect::set_filter(TextureFilter filter) {
  // The filter belongs to the texture, not to this control: other users of the same texture see
  // the change, and a texture set later keeps its own.
  if (_texture) _texture->set_filter(filter);
  queue_redraw();
}

void TextureRect::set_tint(Color c) {
  _tint = c;
  queue_redraw();
}

Vec2 TextureRect::_get_minimum_size() const {
  if (!_texture || _sizing == TextureSizing::ignore) return {};
  return _texture->size();
}

Rect2 TextureRect::picture_rect() const {
  Vec2 s = get_size();
  if (!_texture || _texture->width() <= 0 || _texture->height() <= 0) return {};
  Vec2 t = _texture->size();
  switch (_stretch) {
    case StretchMode::scale:
      return {{0, 0}, s};
    case StretchMode::keep_centered:
      return {{std::floor((s.x - t.x) * 0.5f), std::floor((s.y - t.y) * 0.5f)}, t};
    case StretchMode::keep_aspect_centered: {
      // The smaller ratio lets the whole picture fit: 200x100 in a 100x100 control gives k = 0.5,
      // a 100x50 picture at (0, 25).
      float k = std::min(s.x / t.x, s.y / t.y);
      Vec2 d = t * k;
      return {(s - d) * 0.5f, d};
    }
  }
  return {};
}

void TextureRect::_draw(DrawList& list) {
  if (!_texture) return;
  list.add_texture_rect(_texture, picture_rect(), _tint);
}

}  // namespace engine
