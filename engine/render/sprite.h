#pragma once
// A picture on the canvas: a whole texture or one region of an atlas, centred on the node or
// with its top-left corner there, moved by an offset and optionally mirrored.
// Owned by its parent like every node.

#include "engine/render/canvas_item.h"
#include "engine/render/texture.h"

namespace engine {

enum class Centered { no, yes };

class Sprite : public CanvasItem {
 public:
  explicit Sprite(std::string name = {});

  void set_texture(std::shared_ptr<Texture> texture);
  void set_region(AtlasRegion region);
  const AtlasRegion& region() const { return _region; }
  void set_centered(Centered c) { _centered = c, changed(); }
  void set_offset(Vec2 offset) { _offset = offset, changed(); }
  Vec2 offset() const { return _offset; }
  void set_flip_h(bool flip) { _flip_h = flip, queue_redraw(); }
  bool flip_h() const { return _flip_h; }
  void set_flip_v(bool flip) { _flip_v = flip, queue_redraw(); }
  // The drawn rectangle in the sprite's own coordinates.
  Rect2 rect() const;

 protected:
  void _draw(DrawList& list) override;

 private:
  void changed();

  AtlasRegion _region;
  Centered _centered = Centered::yes;
  Vec2 _offset;
  bool _flip_h = false;
  bool _flip_v = false;
};

}  // namespace engine
