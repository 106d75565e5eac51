#pragma once
// A picture in memory: RGBA, 8 bits per channel, rows top to bottom, straight alpha unless
// premultiply_alpha() was called. Decoding sniffs the bytes' type, accepts PNG, JPEG and WebP
// only, and refuses sizes above MAX_SIDE_PX read from the header before decoding.
// A plain value: copying copies the pixels.

#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class ImageFormat { unknown, png, jpeg, webp, gif };
enum class Interpolation { nearest, bilinear };

class Image {
 public:
  // Largest side accepted from a file; a larger header is refused before any pixel is decoded.
  static constexpr int MAX_SIDE_PX = 16384;
  // Largest picture accepted from a file (8192 x 4096, 128 MiB of RGBA): a tiny file can claim two
  // sides under the side limit whose product would still take gigabytes to decode.
  static constexpr uint64_t MAX_PIXELS = uint64_t(1) << 25;

  Image() = default;
  Image(int width, int height, Color fill = Color::transparent());

  // What the leading bytes say the data is; unknown when they match nothing we know.
  static ImageFormat sniff(std::span<const uint8_t> bytes);
  // Decodes PNG, JPEG or WebP by their sniffed type; nothing for other types (GIF included),
  // damaged data, sides above MAX_SIDE_PX or more than MAX_PIXELS pixels. Safe on several threads
  // at once (worker jobs).
  static std::optional<Image> decode(std::span<const uint8_t> bytes);
  // Width and height as the header of PNG, JPEG or WebP data states them; nothing when the
  // header is missing or damaged.
  static std::optional<std::pair<uint32_t, uint32_t>> header_size(std::span<const uint8_t> bytes);
  static std::optional<Image> load_file(const std::string& path);
  // A square picture of a radial gradient: `stops` are (distance from the centre as a
  // fraction of the radius, colour) in increasing distance; beyond the last stop its colour.
  static Image radial_gradient(int size, std::span<const std::pair<float, Color>> stops);
  // Wraps RGBA bytes (width * height * 4 of them); nothing when the size does not match.
  static std::optional<Image> from_rgba(int width, int height, std::vector<uint8_t> rgba);

  int width() const { return _width; }
  int height() const { return _height; }
  bool empty() const { return _width == 0 || _height == 0; }
  bool premultiplied() const { return _premultiplied; }
  const std::vector<uint8_t>& pixels() const { return _pixels; }
  std::vector<uint8_t>& pixels() { return _pixels; }

  // Reads outside the picture give transparent black; writes outside are dropped.
  Color get_pixel(int x, int y) const;
  void set_pixel(int x, int y, Color c);
  uint32_t get_rgba8(int x, int y) const;

  void fill(Color c);
  void fill_rect(Rect2i rect, Color c);
  // Copies src_rect of src to dst (top-left), replacing pixels; clipped to both pictures.
  void blit_rect(const Image& src, Rect2i src_rect, int dst_x, int dst_y);
  // Like blit_rect but composites src over this picture with ordinary alpha blending.
  void blend_rect(const Image& src, Rect2i src_rect, int dst_x, int dst_y);
  // The pixels inside rect (clipped to the picture).
  Image cropped(Rect2i rect) const;
  // Resized to width x height; bilinear filtering works on premultiplied colour so that
  // transparent pixels do not bleed dark fringes.
  Image resized(int width, int height, Interpolation interpolation) const;
  Image flipped_vertically() const;
  void premultiply_alpha();
  void unpremultiply_alpha();
  // Says the pixels already are premultiplied (as read back from a render target).
  void mark_premultiplied() { _premultiplied = true; }
  // The smallest rectangle holding every pixel whose alpha is not 0; empty when none.
  Rect2i alpha_bounds() const;

  // Writes a PNG (through a temporary file renamed into place); false when it failed.
  bool save_png(const std::string& path) const;

 private:
  int _width = 0;
  int _height = 0;
  bool _premultiplied = false;
  std::vector<uint8_t> _pixels;
};

}  // namespace engine
