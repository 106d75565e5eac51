/*
 * Records one textured rectangle and keeps the item's bounds hint in step with it. Region,
 * centring and offset go through changed, which renews the hint; flips only ask for a redraw,
 * since they leave the rectangle as it is.
 */
#include "engine/render/sprite.h"

namespace engine {

Sprite::Sprite(std::string name) : CanvasItem(std::move(name)) { set_bounds_hint(Rect2{}); }

void Sprite::set_texture(std::shared_ptr<Texture> texture) {
  Rect2 whole = texture ? Rect2{{}, texture->size()} : Rect2{};
  // The size is read first, because this move empties the pointer.
  set_region({std::move(texture), whole});
}

void Sprite::set_region(AtlasRegion region) {
  _region = std::move(region);
  changed();
}

void Sprite::changed() {
  // The drawn rectangle is known without recording: an off-screen sprite is not recorded.
  set_bounds_hint(_region.texture ? rect() : Rect2{});
  queue_redraw();
}

Rect2 Sprite::rect() const {
  Vec2 size = _region.size();
  Vec2 origin = _centered == Centered::yes ? size * -0.5f : Vec2{};
  return {origin + _offset, size};
}

void Sprite::_draw(DrawList& list) {
  if (!_region.texture) return;
  Rect2 src = _region.region;
  // Mirroring starts at the far edge with a negative size: x 10, width 32 becomes x 42, width -32.
  if (_flip_h) src = {{src.end().x, src.position.y}, {-src.size.x, src.size.y}};
  if (_flip_v) src = {{src.position.x, src.end().y}, {src.size.x, -src.size.y}};
  list.add_texture_rect(_region.texture, rect(), Color::white(), src);
}

}  // namespace engine
