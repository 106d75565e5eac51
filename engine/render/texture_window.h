#pragma once
// A rectangle of a fixed size that shows a texture through a window: the part of the texture, in
// texture pixels, that fills the rectangle. A window that reaches past the texture's edges shows
// the picture again beyond them when the texture's sampling repeats (clouds drifting over a map:
// move the window each frame), or its edge pixels when it clamps. Without a texture it is a
// plain rectangle for a material to paint; an empty window shows the whole texture.
// Owned by its parent like every node.

#include "engine/render/canvas_item.h"
#include "engine/render/texture.h"

namespace engine {

class TextureWindow : public CanvasItem {
 public:
  explicit TextureWindow(std::string name = {}, Vec2 size = {}, std::shared_ptr<Texture> texture = nullptr);

  void set_size(Vec2 size);
  Vec2 size() const { return _size; }
  void set_texture(std::shared_ptr<Texture> texture);
  const std::shared_ptr<Texture>& texture() const { return _texture; }
  void set_window(Rect2 window);
  Rect2 window() const { return _window; }

 protected:
  void _draw(DrawList& list) override;

 private:
  Vec2 _size;
  std::shared_ptr<Texture> _texture;
  Rect2 _window;
};

}  // namespace engine
