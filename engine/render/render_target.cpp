/*
 * Ties a colour texture to a framebuffer that is made when a backend first asks for it and dropped
 * when the size changes. Sides are raised to at least 1, so a target of zero or negative size
 * still has a pixel.
 */
#include "engine/render/render_target.h"

#include "engine/render/gl_backend.h"

#include <algorithm>

namespace engine {

std::shared_ptr<Texture> RenderTarget::colour_buffer(int width, int height, const TextureSampling& sampling) {
  std::shared_ptr<Texture> t(new Texture());
  t->_width = std::max(1, width);
  t->_height = std::max(1, height);
  t->_sampling = sampling;
  t->_premultiplied = true;
  t->_blank_on_loss = true;
  return t;
}

std::shared_ptr<RenderTarget> RenderTarget::create(int width, int height, TextureFilter filter) {
  std::shared_ptr<RenderTarget> t(new RenderTarget());
  t->_width = std::max(1, width);
  t->_height = std::max(1, height);
  TextureSampling sampling;
  sampling.filter = filter;
  t->_texture = colour_buffer(t->_width, t->_height, sampling);
  return t;
}

RenderTarget::~RenderTarget() { release(); }

void RenderTarget::release() {
  // The token is checked first because _backend is a raw pointer that may outlive its backend.
  if (_framebuffer != 0 && !_backend_alive.expired()) _backend->delete_framebuffer(_framebuffer);
  _framebuffer = 0;
}

void RenderTarget::set_size(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == _width && height == _height) return;
  // The framebuffer was made for the old texture, so it goes before that is replaced; the next
  // framebuffer() call makes another.
  release();
  _width = width;
  _height = height;
  _texture = colour_buffer(width, height, _texture->sampling());
}

uint32_t RenderTarget::framebuffer(GlBackend& backend) {
  // A name from another or a dead backend means nothing here, so it is forgotten without being
  // deleted.
  if (_framebuffer != 0 && (_backend != &backend || _backend_alive.expired())) _framebuffer = 0;
  if (_framebuffer != 0) return _framebuffer;
  uint32_t tex = _texture->gl_handle(backend);
  if (tex == 0) return 0;
  _framebuffer = backend.create_framebuffer(tex);
  if (_framebuffer == 0) return 0;
  _backend = &backend;
  _backend_alive = backend.alive_token();
  return _framebuffer;
}

}  // namespace engine
