/*
 * Keeps a size, a texture and a window, and asks for a redraw when they are set.
 */
#include "engine/render/texture_window.h"

namespace engine {

TextureWindow::TextureWindow(std::string name, Vec2 size, std::shared_ptr<Texture> texture)
    : CanvasItem(std::move(name)), _size(size), _texture(std::move(texture)) {}

void TextureWindow::set_size(Vec2 size) {
  // An unchanged size returns early, so setting it every frame does not record the draw list
  // again.
  if (size == _size) return;
  _size = size;
  queue_redraw();
}

void TextureWindow::set_texture(std::shared_ptr<Texture> texture) {
  _texture = std::move(texture);
  queue_redraw();
}

void TextureWindow::set_window(Rect2 window) {
  if (window == _window) return;
  _window = window;
  queue_redraw();
}

void TextureWindow::_draw(DrawList& list) { list.add_texture_rect(_texture, {{}, _size}, Color::white(), _window); }

}  // namespace engine
