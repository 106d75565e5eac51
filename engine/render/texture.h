#pragma once
// A picture the GPU can sample. Made from an Image, or blank as the colour buffer of a
// RenderTarget. The pixels are uploaded on first draw, so textures can be made before (or
// without) a GL context; after upload the CPU copy is dropped. Each texture chooses how it is
// sampled: its filter, what lies beyond its edges (clamped, repeated, mirrored: scrolling water
// and tiling noise repeat) and whether it keeps mipmaps for drawing smaller than it is (made
// again after every change of its pixels; straight-alpha pictures are then premultiplied on
// upload, so the smaller levels do not darken at transparent edges). Shared by shared_ptr:
// every draw list that uses a texture keeps it alive. A texture whose GL context went away
// draws as blank.

#include "engine/render/geometry.h"
#include "engine/render/image.h"
#include "engine/render/render_stamp.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace engine {

class GlBackend;

enum class TextureFilter { nearest, linear };
enum class Alpha { straight, premultiplied };
enum class TextureWrap { clamp, repeat, mirrored_repeat };
enum class Mipmaps { off, on };

// How a texture is read between and beyond its pixels.
struct TextureSampling {
  TextureFilter filter = TextureFilter::linear;
  TextureWrap wrap = TextureWrap::clamp;
  Mipmaps mipmaps = Mipmaps::off;
  bool operator==(const TextureSampling&) const = default;
};

class Texture {
 public:
  static std::shared_ptr<Texture> from_image(Image image, TextureFilter filter = TextureFilter::linear);
  // A texture from raw RGBA bytes (width * height * 4); null when the size does not match.
  static std::shared_ptr<Texture> from_rgba(int width, int height, std::span<const uint8_t> rgba, Alpha alpha,
                                            TextureFilter filter = TextureFilter::linear);
  // A transparent texture of that size (the colour buffer of render targets).
  static std::shared_ptr<Texture> blank(int width, int height, TextureFilter filter = TextureFilter::linear);
  // A texture that starts transparent and is then written only by update_region (a glyph page):
  // it keeps no copy of its pixels, and the parts written before its first draw wait in memory
  // of their own size.
  static std::shared_ptr<Texture> zeroed(int width, int height, Alpha alpha,
                                         TextureFilter filter = TextureFilter::linear);
  // A texture of that size whose pixels `make` produces when it is first drawn (or written to),
  // not before: a picture that is costly to make and may never be shown (the icons of a bar that
  // is hidden) costs nothing until then. `alpha` is what `make` gives; a result of another size,
  // or none, draws as transparent. `make` runs again on another GL context if the first is lost.
  static std::shared_ptr<Texture> deferred(int width, int height, Alpha alpha,
                                           std::function<std::optional<Image>()> make,
                                           TextureFilter filter = TextureFilter::linear);
  // True while the pixels of a deferred texture have not been made.
  bool pending() const { return _make && !_cpu && _handle == 0; }
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return _width; }
  int height() const { return _height; }
  Vec2 size() const { return {float(_width), float(_height)}; }
  TextureFilter filter() const { return _sampling.filter; }
  void set_filter(TextureFilter filter);
  TextureWrap wrap() const { return _sampling.wrap; }
  void set_wrap(TextureWrap wrap);
  Mipmaps mipmaps() const { return _sampling.mipmaps; }
  void set_mipmaps(Mipmaps mipmaps);
  const TextureSampling& sampling() const { return _sampling; }
  void set_sampling(const TextureSampling& sampling);
  // True when the colours are premultiplied by alpha (render targets, premultiplied images).
  bool premultiplied() const { return _premultiplied; }

  // Copies `rect` of `page` (a picture of this texture's size) into the same rectangle of the
  // texture: a glyph page that grew updates only what changed.
  void update_region(const Image& page, Rect2i rect);
  // The same for a page held as raw RGBA bytes (page_width * page_height * 4 of them), such
  // as a glyph page; `alpha` says whether those bytes are premultiplied.
  void update_region(std::span<const uint8_t> rgba, int page_width, int page_height, Rect2i rect);
  // For a texture made by `zeroed`: writes its parts again when it has to be made anew on
  // another GL context (the one it lived on went away), since it keeps no copy of its own. The
  // function calls update_region with whatever the texture should hold.
  void set_restore(std::function<void(Texture&)> restore) { _restore = std::move(restore); }
  // Replaces every pixel; the image must have this texture's size (else nothing happens).
  void update(const Image& image);
  // Writes `picture` with its top-left corner at (x, y), cut to the texture; its alpha must
  // match the texture's (an atlas page writes premultiplied pictures into a premultiplied page).
  void write(int x, int y, const Image& picture);
  // Says that the pixels changed on the GPU (a render target was drawn into), so that mipmaps
  // are made again before the next draw.
  void gpu_pixels_changed() {
    _mips_stale = true;
    _stamp = next_render_stamp();
  }

  // For the backend: the GL name, uploading pending pixels first; 0 when it cannot be made.
  uint32_t gl_handle(GlBackend& backend);
  // Counts every upload of pixels (whole or part); tests read it to see that updates are partial.
  uint64_t upload_count() const { return _uploads; }
  // Changes whenever the pixels or the sampling may have changed (see render_stamp.h).
  uint64_t content_stamp() const { return _stamp; }

 private:
  Texture() = default;
  void release();
  // A colour buffer that has neither pixels in memory nor a GL texture yet gets blank pixels, so
  // that a part written into it is kept.
  void blank_pixels_for_writing();
  // Runs `_make` into the pixels in memory (transparent when it gives nothing of this size).
  void make_pixels();

  int _width = 0;
  int _height = 0;
  TextureSampling _sampling;
  bool _premultiplied = false;
  bool _sampling_dirty = false;
  bool _mips_stale = false;
  std::optional<Image> _cpu;  // pixels not uploaded yet
  uint32_t _handle = 0;
  GlBackend* _backend = nullptr;
  std::weak_ptr<int> _backend_alive;
  uint64_t _uploads = 0;
  uint64_t _stamp = next_render_stamp();
  bool _blank_on_loss = false;  // render targets: made again blank on another backend
  bool _zeroed = false;         // made transparent on the GPU, then written by parts
  std::vector<std::pair<Rect2i, std::vector<uint8_t>>> _pending;  // parts written before that
  std::function<void(Texture&)> _restore;                          // see set_restore
  std::function<std::optional<Image>()> _make;  // deferred: makes the pixels on first use

  friend class RenderTarget;
};

// A rectangle of a texture in pixels: one picture of an atlas.
struct AtlasRegion {
  std::shared_ptr<Texture> texture;
  Rect2 region;
  // Keeps the picture's place in a TextureAtlas page while any copy of the region lives.
  std::shared_ptr<const void> hold = {};

  bool valid() const { return texture != nullptr; }
  Vec2 size() const { return region.size; }
  // Region in texture coordinates, 0 to 1.
  Rect2 uv_rect() const {
    if (!texture || texture->width() == 0 || texture->height() == 0) return {0, 0, 1, 1};
    Vec2 s = texture->size();
    return {region.position / s, region.size / s};
  }
};

}  // namespace engine
