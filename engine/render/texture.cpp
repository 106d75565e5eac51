/*
 * Holds a picture in main memory until a backend asks for its handle, then uploads it and drops
 * the memory copy. Pixels come from an image, from a function run when they are first needed, or
 * start as zeros made on the GPU. Writes go to the memory copy while there is one and to the GPU
 * once the texture lives there; update_region also queues parts for a zeroed texture not yet
 * created. Changes to pixels or sampling take a new render stamp, and GPU writes mark the mipmaps
 * stale for gl_handle to rebuild.
 */
#include "engine/render/texture.h"

#include "engine/render/gl_backend.h"

#include <algorithm>
#include <cstring>

namespace engine {

std::shared_ptr<Texture> Texture::from_image(Image image, TextureFilter filter) {
  std::shared_ptr<Texture> t(new Texture());
  t->_width = image.width();
  t->_height = image.height();
  t->_sampling.filter = filter;
  t->_premultiplied = image.premultiplied();
  t->_cpu = std::move(image);
  return t;
}

std::shared_ptr<Texture> Texture::from_rgba(int width, int height, std::span<const uint8_t> rgba, Alpha alpha,
                                            TextureFilter filter) {
  std::optional<Image> img = Image::from_rgba(width, height, std::vector<uint8_t>(rgba.begin(), rgba.end()));
  if (!img) return nullptr;
  if (alpha == Alpha::premultiplied) img->mark_premultiplied();
  return from_image(std::move(*img), filter);
}

std::shared_ptr<Texture> Texture::blank(int width, int height, TextureFilter filter) {
  return from_image(Image(width, height), filter);
}

std::shared_ptr<Texture> Texture::zeroed(int width, int height, Alpha alpha, TextureFilter filter) {
  std::shared_ptr<Texture> t(new Texture());
  t->_width = std::max(0, width);
  t->_height = std::max(0, height);
  t->_sampling.filter = filter;
  t->_premultiplied = alpha == Alpha::premultiplied;
  // No image is allocated; gl_handle has the backend create the storage.
  t->_zeroed = true;
  return t;
}

std::shared_ptr<Texture> Texture::deferred(int width, int height, Alpha alpha,
                                           std::function<std::optional<Image>()> make, TextureFilter filter) {
  std::shared_ptr<Texture> t(new Texture());
  t->_width = std::max(0, width);
  t->_height = std::max(0, height);
  t->_sampling.filter = filter;
  t->_premultiplied = alpha == Alpha::premultiplied;
  t->_make = std::move(make);
  return t;
}

Texture::~Texture() { release(); }

void Texture::make_pixels() {
  std::optional<Image> img = _make ? _make() : std::nullopt;
  // The size was announced before the picture existed, so a missing picture or one of another size
  // becomes a blank of the announced size. A fitting picture's own alpha kind replaces the
  // announced one.
  if (img && img->width() == _width && img->height() == _height) {
    _premultiplied = img->premultiplied();
    _cpu = std::move(*img);
  } else {
    _cpu = Image(_width, _height);
    if (_premultiplied) _cpu->mark_premultiplied();
  }
  _stamp = next_render_stamp();
}

void Texture::release() {
  // When the backend is gone the number is simply forgotten, and the pointer must not be followed.
  if (_handle != 0 && !_backend_alive.expired()) _backend->delete_texture(_handle);
  _handle = 0;
  _backend = nullptr;
}

void Texture::set_filter(TextureFilter filter) {
  TextureSampling s = _sampling;
  s.filter = filter;
  set_sampling(s);
}

void Texture::set_wrap(TextureWrap wrap) {
  TextureSampling s = _sampling;
  s.wrap = wrap;
  set_sampling(s);
}

void Texture::set_mipmaps(Mipmaps mipmaps) {
  TextureSampling s = _sampling;
  s.mipmaps = mipmaps;
  set_sampling(s);
}

void Texture::set_sampling(const TextureSampling& sampling) {
  if (sampling == _sampling) return;
  // The smaller levels were not kept up while mipmaps were off, so gl_handle has to build them.
  if (sampling.mipmaps == Mipmaps::on && _sampling.mipmaps == Mipmaps::off) _mips_stale = true;
  _sampling = sampling;
  // Only noted here: gl_handle applies it, so several changes before the next use cost one GL
  // call.
  _sampling_dirty = true;
  _stamp = next_render_stamp();
}

void Texture::update_region(const Image& page, Rect2i rect) {
  update_region(page.pixels(), page.width(), page.height(), rect);
}

void Texture::update_region(std::span<const uint8_t> rgba, int page_width, int page_height, Rect2i rect) {
  // rgba is the whole page, not just the rectangle, which is why the offsets below step by the
  // page's width.
  if (page_width != _width || page_height != _height || rgba.size() != size_t(_width) * size_t(_height) * 4)
    return;
  // Clips to the page: x -3 with width 10 leaves columns 0 to 6.
  int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
  int x1 = std::min(_width, rect.x + rect.w), y1 = std::min(_height, rect.y + rect.h);
  if (x1 <= x0 || y1 <= y0) return;
  Rect2i r{x0, y0, x1 - x0, y1 - y0};
  // The rest of the page has to exist before a part of it is replaced, so the maker runs before it
  // is dropped.
  if (pending()) make_pixels();
  _make = nullptr;  // written since: making the pixels again would lose that
  _stamp = next_render_stamp();
  blank_pixels_for_writing();
  if (_cpu) {
    for (int y = y0; y < y1; ++y) {
      size_t off = (size_t(y) * size_t(_width) + size_t(x0)) * 4;
      std::memcpy(_cpu->pixels().data() + off, rgba.data() + off, size_t(r.w) * 4);
    }
    return;
  }
  if (_zeroed && (_handle == 0 || _backend_alive.expired())) {
    // Not on the GPU yet: this part waits, in rows of its own width.
    std::vector<uint8_t> part(size_t(r.w) * size_t(r.h) * 4);
    for (int y = y0; y < y1; ++y) {
      std::memcpy(part.data() + size_t(y - y0) * size_t(r.w) * 4,
                  rgba.data() + (size_t(y) * size_t(_width) + size_t(x0)) * 4, size_t(r.w) * 4);
    }
    // Parts are uploaded in the order they came, so where two overlap the later one wins.
    _pending.emplace_back(r, std::move(part));
    return;
  }
  if (_handle != 0 && !_backend_alive.expired()) {
    _backend->upload_texture_region(_handle, rgba.data(), _width, r);
    ++_uploads;
    _mips_stale = true;
  }
}

void Texture::update(const Image& image) {
  if (image.width() != _width || image.height() != _height) return;
  // Every pixel is replaced, so unlike in update_region the maker need not run first.
  _make = nullptr;
  _stamp = next_render_stamp();
  if (_cpu || _handle == 0 || _backend_alive.expired()) {
    _premultiplied = image.premultiplied();
    _cpu = image;
    return;
  }
  // Mipmaps need premultiplied pixels, and the caller's image is const, so a copy is converted.
  if (_sampling.mipmaps == Mipmaps::on && !image.premultiplied()) {
    Image copy = image;
    copy.premultiply_alpha();
    _backend->upload_texture_region(_handle, copy.pixels().data(), _width, {0, 0, _width, _height});
    _premultiplied = true;
  } else {
    _backend->upload_texture_region(_handle, image.pixels().data(), _width, {0, 0, _width, _height});
    _premultiplied = image.premultiplied();
  }
  ++_uploads;
  _mips_stale = true;
}

void Texture::write(int x, int y, const Image& picture) {
  int x0 = std::max(0, x), y0 = std::max(0, y);
  int x1 = std::min(_width, x + picture.width()), y1 = std::min(_height, y + picture.height());
  if (x1 <= x0 || y1 <= y0) return;
  if (pending()) make_pixels();
  _make = nullptr;
  _stamp = next_render_stamp();
  blank_pixels_for_writing();
  if (_cpu) {
    // Clipping shifts the source as well: at x -3 the copy starts at column 3 of the picture and
    // column 0 of the texture.
    _cpu->blit_rect(picture, {x0 - x, y0 - y, x1 - x0, y1 - y0}, x0, y0);
    return;
  }
  if (_handle == 0 || _backend_alive.expired()) return;
  // The backend sends a rectangle of a whole page: the picture is that page, offset.
  _backend->upload_texture_image(_handle, picture.pixels().data(), picture.width(),
                                 {x0 - x, y0 - y, x1 - x0, y1 - y0}, x0, y0);
  ++_uploads;
  _mips_stale = true;
}

// Gives a texture that may start blank a memory copy while it has no handle, so that a write made
// before its first use has somewhere to go.
void Texture::blank_pixels_for_writing() {
  if (_cpu || _handle != 0 || !_blank_on_loss) return;
  _cpu = Image(_width, _height);
  _cpu->mark_premultiplied();
}

uint32_t Texture::gl_handle(GlBackend& backend) {
  if (_handle != 0 && (_backend != &backend || _backend_alive.expired())) {
    // Made on another context that is gone: its name means nothing here.
    _handle = 0;
    // The queue is emptied first so that it holds just what _restore writes. As the handle is
    // already zero, parts sent through update_region wait there and are uploaded below.
    if (_zeroed && _restore) {
      _pending.clear();
      _restore(*this);
    }
  }
  if (_handle == 0 && !_cpu && _zeroed) {
    _handle = backend.create_zeroed_texture(_width, _height, _sampling);
    // The queued parts are kept on failure, so a later call can try again.
    if (_handle == 0) return 0;
    _backend = &backend;
    _backend_alive = backend.alive_token();
    for (const auto& [r, part] : _pending)
      backend.upload_texture_image(_handle, part.data(), r.w, {0, 0, r.w, r.h}, r.x, r.y);
    _pending.clear();
    _pending.shrink_to_fit();
    // Built after the parts are in, so that the smaller levels include them.
    if (_sampling.mipmaps == Mipmaps::on) backend.generate_mipmaps(_handle);
    _sampling_dirty = false;
    _mips_stale = false;
    ++_uploads;
    return _handle;
  }
  if (_handle == 0) {
    if (!_cpu && _make) make_pixels();
    // With neither pixels nor leave to start blank, 0 says there is no texture.
    if (!_cpu && !_blank_on_loss) return 0;
    if (!_cpu) {
      // A target's colour buffer holds nothing worth keeping: start it blank on this backend.
      _cpu = Image(_width, _height);
      _cpu->mark_premultiplied();
      _stamp = next_render_stamp();
    }
    if (_sampling.mipmaps == Mipmaps::on && !_cpu->premultiplied()) {
      // Smaller levels average neighbouring pixels: in straight alpha the colour of transparent
      // pixels would bleed into the edges.
      _cpu->premultiply_alpha();
      _premultiplied = true;
    }
    _handle = backend.create_texture(*_cpu, _sampling);
    // The memory copy is still held here, so a failed creation loses nothing; it is dropped only
    // after success.
    if (_handle == 0) return 0;
    _backend = &backend;
    _backend_alive = backend.alive_token();
    _cpu.reset();
    _sampling_dirty = false;
    _mips_stale = false;
    ++_uploads;
  } else {
    if (_sampling_dirty) {
      backend.set_texture_sampling(_handle, _sampling);
      _sampling_dirty = false;
    }
    if (_mips_stale && _sampling.mipmaps == Mipmaps::on) backend.generate_mipmaps(_handle);
    // Cleared with mipmaps off too, since set_sampling raises it again when they are turned on.
    _mips_stale = false;
  }
  return _handle;
}

}  // namespace engine
