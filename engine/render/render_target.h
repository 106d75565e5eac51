#pragma once
// An off-screen picture of a fixed size that can be drawn into and then sampled like any
// texture (its colours are premultiplied, so it composites correctly with transparent
// parts). The GL framebuffer is made on first use. Shared by shared_ptr.

#include "engine/render/color.h"
#include "engine/render/texture.h"

#include <memory>

namespace engine {

class GlBackend;

class RenderTarget {
 public:
  static std::shared_ptr<RenderTarget> create(int width, int height,
                                              TextureFilter filter = TextureFilter::linear);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return _width; }
  int height() const { return _height; }
  Vec2 size() const { return {float(_width), float(_height)}; }
  // The colour buffer; a new texture after set_size.
  const std::shared_ptr<Texture>& texture() const { return _texture; }
  void set_size(int width, int height);
  void set_filter(TextureFilter filter) { _texture->set_filter(filter); }

  // For the renderer: the framebuffer name, made on first use; 0 when it cannot be made.
  uint32_t framebuffer(GlBackend& backend);

 private:
  // A colour buffer with no pixels in memory: the GL texture is made blank on first use, so a
  // target that is never drawn (a hidden screen's) costs nothing.
  static std::shared_ptr<Texture> colour_buffer(int width, int height, const TextureSampling& sampling);
  RenderTarget() = default;
  void release();

  int _width = 0;
  int _height = 0;
  std::shared_ptr<Texture> _texture;
  uint32_t _framebuffer = 0;
  GlBackend* _backend = nullptr;
  std::weak_ptr<int> _backend_alive;
};

}  // namespace engine
