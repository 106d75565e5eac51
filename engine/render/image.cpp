/*
 * Turns PNG, JPEG and WebP bytes into tightly packed 8-bit RGBA rows, top row first, and edits,
 * scales and saves those pixels on the CPU. Decoding goes from signature to header size to
 * SDL_image loader to RGBA copy, and each stage can refuse the input before the next one
 * allocates. The pixel operations share the size, the byte buffer and a flag telling whether
 * colour is already multiplied by alpha. Copies take bytes as they are, so the flag has to travel
 * with them, while blending and smooth scaling convert through it. Rectangles reaching outside a
 * picture are clipped.
 */
#include "engine/render/image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace engine {

namespace {

// The size test comes first, so the iterator offset never runs past the data and short input
// simply does not match.
bool starts_with(std::span<const uint8_t> b, std::initializer_list<uint8_t> sig, size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Does no bounds check: callers make sure that four bytes exist at `at`. Bytes 00 00 01 00 give
// 256.
uint32_t read_be32(std::span<const uint8_t> b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Adding 0.5 rounds to nearest instead of cutting off: 0.5 becomes 127.5 + 0.5 = 128. The clamp
// keeps the cast within a byte.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Clips a copy of src_rect to dst so both stay inside their pictures; false when nothing is left.
bool clip_copy(const Image& src, const Image& dst, Rect2i& r, int& dx, int& dy) {
  // Each cut at the left or top moves both corners together, so every remaining source pixel keeps
  // its destination. With r.x = -3, r.w = 10 and dx = 5, the copy becomes r.x = 0, r.w = 7, dx =
  // 8.
  if (r.x < 0) {
    dx -= r.x;
    r.w += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    dy -= r.y;
    r.h += r.y;
    r.y = 0;
  }
  // Follows the source cut because that cut may already have raised dx to 0 or more. This step
  // only increases r.x, so the source side stays valid.
  if (dx < 0) {
    r.x -= dx;
    r.w += dx;
    dx = 0;
  }
  if (dy < 0) {
    r.y -= dy;
    r.h += dy;
    dy = 0;
  }
  // The width or height may come out negative here when the areas do not meet; the test on return
  // turns that into false.
  r.w = std::min({r.w, src.width() - r.x, dst.width() - dx});
  r.h = std::min({r.h, src.height() - r.y, dst.height() - dy});
  return r.w > 0 && r.h > 0;
}

}  // namespace

// Negative sides become 0. The resize zero-fills the buffer, so a transparent picture needs no
// fill pass.
Image::Image(int width, int height, Color fill_color)
    : _width(std::max(0, width)), _height(std::max(0, height)) {
  _pixels.resize(size_t(_width) * size_t(_height) * 4);
  if (fill_color != Color::transparent()) fill(fill_color);
}

// Looks at signature bytes only, so a match does not mean the rest is valid. RIFF is a container
// used by other formats too, hence the second check at offset 8. GIF is recognised here, though
// decode refuses it.
ImageFormat Image::sniff(std::span<const uint8_t> b) {
  if (starts_with(b, {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a})) return ImageFormat::png;
  if (starts_with(b, {0xff, 0xd8, 0xff})) return ImageFormat::jpeg;
  if (starts_with(b, {'R', 'I', 'F', 'F'}) && starts_with(b, {'W', 'E', 'B', 'P'}, 8))
    return ImageFormat::webp;
  if (starts_with(b, {'G', 'I', 'F', '8'})) return ImageFormat::gif;
  return ImageFormat::unknown;
}

// Reads width and height, in that order, without decoding any pixels. The lambdas do no bounds
// checks, so each case must prove its length before using them.
std::optional<std::pair<uint32_t, uint32_t>> Image::header_size(std::span<const uint8_t> b) {
  auto be16 = [&](size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; };
  auto le16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
  auto le24 = [&](size_t at) { return le16(at) | uint32_t(b[at + 2]) << 16; };
  switch (sniff(b)) {
    case ImageFormat::png:
      // The 8-byte signature, 4-byte length and 4-byte type put the width at 16 and the height at
      // 20, so 24 bytes are enough.
      if (b.size() < 24) return std::nullopt;
      return std::pair{read_be32(b, 16), read_be32(b, 20)};
    case ImageFormat::jpeg: {
      // Walk the marker segments up to the frame header, which carries the size.
      size_t at = 2;
      // Four bytes cover the marker and its length field, the most that is read before the frame
      // check.
      while (at + 4 <= b.size()) {
        if (b[at] != 0xff) return std::nullopt;
        uint8_t marker = b[at + 1];
        // A marker may be preceded by extra 0xff fill bytes; moving one byte lets the last of them
        // act as the marker's prefix.
        if (marker == 0xff) {
          ++at;
          continue;
        }
        // These markers stand alone with no length field, so reading one would misplace the walk.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
          at += 2;
          continue;
        }
        if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end or scan before any frame
        uint32_t length = be16(at + 2);
        // The range holds the start-of-frame markers except for 0xc4, 0xc8 and 0xcc, which mean
        // other things and carry no picture size.
        bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
          // After the marker come length (2 bytes), precision (1), height (2) and width (2), nine
          // bytes in all. Height is stored first, so the pair swaps them.
          if (at + 9 > b.size()) return std::nullopt;
          return std::pair{be16(at + 7), be16(at + 5)};
        }
        // The length counts its own two bytes but not the marker. A segment at 2 with length 16
        // therefore leads to 20, and a length below 2 is malformed.
        if (length < 2) return std::nullopt;
        at += 2 + length;
      }
      return std::nullopt;
    }
    case ImageFormat::webp: {
      // Covers the furthest read of all three variants, the 24-bit height at bytes 27 to 29.
      if (b.size() < 30) return std::nullopt;
      if (starts_with(b, {'V', 'P', '8', ' '}, 12)) {
        if (!starts_with(b, {0x9d, 0x01, 0x2a}, 23)) return std::nullopt;
        // The low 14 bits hold the size; the top two are a scaling hint and must be masked off.
        return std::pair{le16(26) & 0x3fff, le16(28) & 0x3fff};
      }
      if (starts_with(b, {'V', 'P', '8', 'L'}, 12)) {
        if (b[20] != 0x2f) return std::nullopt;
        // Width and height are packed as two 14-bit fields, each stored minus one: a 100 x 50
        // picture holds 99 and 49.
        uint32_t bits =
            uint32_t(b[21]) | uint32_t(b[22]) << 8 | uint32_t(b[23]) << 16 | uint32_t(b[24]) << 24;
        return std::pair{(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1};
      }
      if (starts_with(b, {'V', 'P', '8', 'X'}, 12)) return std::pair{le24(24) + 1, le24(27) + 1};
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

namespace {

// The PNG loader reads on past the end of its data when a chunk claims more bytes than there are
// (the read callback does not report short reads), and then checksums whatever lies in its buffers:
// a 70-byte file could keep a worker busy for seconds. Every chunk, up to and including IEND, must
// therefore lie whole within the data before the loader sees it.
bool png_chunks_fit(std::span<const uint8_t> b) {
  // Starts after the signature. A chunk is length, type, data and checksum, so 12 bytes plus its
  // data: a 13-byte chunk at 8 ends at 33. Running out of data before IEND returns false, while
  // bytes after IEND are ignored.
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const uint64_t length = read_be32(b, at);
    if (length > 0x7fffffffu || at + 12 + length > b.size()) return false;
    const bool end = b[at + 4] == 'I' && b[at + 5] == 'E' && b[at + 6] == 'N' && b[at + 7] == 'D';
    at += 12 + size_t(length);
    if (end) return true;
  }
  return false;
}

}  // namespace

// Gives nullopt for every refusal or failure, with no reason attached. The cheap checks on the raw
// bytes must stay ahead of the loader calls.
std::optional<Image> Image::decode(std::span<const uint8_t> bytes) {
  ImageFormat format = sniff(bytes);
  if (format != ImageFormat::png && format != ImageFormat::jpeg && format != ImageFormat::webp) {
    return std::nullopt;
  }
  if (format == ImageFormat::png && !png_chunks_fit(bytes)) return std::nullopt;
  // Refuse absurd sizes from the header, before the decoder allocates them.
  auto size = header_size(bytes);
  // Both the sides and the area are limited, as two allowed sides can still multiply to too many
  // pixels. The product is taken in 64 bits so it cannot wrap.
  if (!size || size->first == 0 || size->second == 0 || size->first > uint32_t(MAX_SIDE_PX) ||
      size->second > uint32_t(MAX_SIDE_PX) || uint64_t(size->first) * size->second > MAX_PIXELS) {
    return std::nullopt;
  }
  // The loaders set themselves up on first use without a lock; do it once here so that worker
  // threads can decode side by side.
  static std::once_flag loaders_ready;
  std::call_once(loaders_ready, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP); });
  // The stream reads straight from the caller's bytes without copying them, so they must stay
  // alive until it is closed.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return std::nullopt;
  SDL_Surface* surface = nullptr;
  switch (format) {
    case ImageFormat::png:
      surface = IMG_LoadPNG_RW(rw);
      break;
    case ImageFormat::jpeg:
      surface = IMG_LoadJPG_RW(rw);
      break;
    case ImageFormat::webp:
      surface = IMG_LoadWEBP_RW(rw);
      break;
    default:
      break;
  }
  // The loaders leave the stream open, so it is closed here whether or not they succeeded. The
  // surface owns its pixels and does not need it any more.
  SDL_RWclose(rw);
  if (!surface) return std::nullopt;
  std::optional<Image> out;
  // The limits are applied again to what the loader produced, since its size was worked out
  // separately from header_size.
  if (surface->w > 0 && surface->h > 0 && surface->w <= MAX_SIDE_PX && surface->h <= MAX_SIDE_PX &&
      uint64_t(surface->w) * uint64_t(surface->h) <= MAX_PIXELS) {
    // RGBA32 means bytes in the order R, G, B, A on any endianness, which is the layout the rest
    // of the class indexes.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (rgba) {
      Image img(rgba->w, rgba->h);
      SDL_LockSurface(rgba);
      for (int y = 0; y < rgba->h; ++y) {
        // Copied row by row because a surface's pitch may be wider than its pixels, while _pixels
        // has no padding.
        std::memcpy(img._pixels.data() + size_t(y) * size_t(rgba->w) * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                    size_t(rgba->w) * 4);
      }
      SDL_UnlockSurface(rgba);
      SDL_FreeSurface(rgba);
      out = std::move(img);
    }
  }
  SDL_FreeSurface(surface);
  return out;
}

// Reads the whole file into memory first. An empty file matches no signature and ends as nullopt,
// like a missing one.
std::optional<Image> Image::load_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode(bytes);
}

// Stops must be in ascending order of position. Position 1 is the middle of an edge, so corners
// reach about 1.41 and take the last colour if the stops end sooner. No stops leave the picture
// transparent.
Image Image::radial_gradient(int size, std::span<const std::pair<float, Color>> stops) {
  Image img(size, size);
  if (stops.empty() || size <= 0) return img;
  float radius = float(size) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Measures from pixel centres: at size 4 the radius is 2 and column 0 gives (0.5 - 2) / 2 =
      // -0.75.
      float dx = (float(x) + 0.5f - radius) / radius, dy = (float(y) + 0.5f - radius) / radius;
      float d = std::sqrt(dx * dx + dy * dy);
      Color c = stops.back().second;
      if (d <= stops.front().first) {
        c = stops.front().second;
      } else {
        // Finds the first stop at or beyond d and blends from the one before it. Two stops at the
        // same position make a hard edge.
        for (size_t i = 1; i < stops.size(); ++i) {
          if (d > stops[i].first) continue;
          float span = stops[i].first - stops[i - 1].first;
          float t = span > 0.0f ? (d - stops[i - 1].first) / span : 1.0f;
          c = stops[i - 1].second.lerp(stops[i].second, t);
          break;
        }
      }
      img.set_pixel(x, y, c);
    }
  }
  return img;
}

// Takes over the buffer without converting it. The sign test must precede the size comparison,
// where a negative side would turn into a huge size_t.
std::optional<Image> Image::from_rgba(int width, int height, std::vector<uint8_t> rgba) {
  if (width < 0 || height < 0 || rgba.size() != size_t(width) * size_t(height) * 4) return std::nullopt;
  Image img;
  img._width = width;
  img._height = height;
  img._pixels = std::move(rgba);
  return img;
}

Color Image::get_pixel(int x, int y) const { return Color::from_packed(get_rgba8(x, y)); }

// Outside the picture the result is 0. The value holds the four bytes in memory order, so its
// numeric layout follows the machine's endianness.
uint32_t Image::get_rgba8(int x, int y) const {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return 0;
  uint32_t v;
  std::memcpy(&v, _pixels.data() + (size_t(y) * size_t(_width) + size_t(x)) * 4, 4);
  return v;
}

// Writes outside the picture are ignored. The colour is stored as given, so on a premultiplied
// image the caller passes a premultiplied one.
void Image::set_pixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= _width || y >= _height) return;
  uint8_t* p = _pixels.data() + (size_t(y) * size_t(_width) + size_t(x)) * 4;
  p[0] = to_byte(c.r);
  p[1] = to_byte(c.g);
  p[2] = to_byte(c.b);
  p[3] = to_byte(c.a);
}

void Image::fill(Color c) { fill_rect({0, 0, _width, _height}, c); }

// Overwrites, alpha included, without blending. A rectangle at x = -2 with width 5 fills columns 0
// to 2; one wholly outside leaves the loops with nothing to do.
void Image::fill_rect(Rect2i r, Color c) {
  int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  int x1 = std::min(_width, r.x + r.w), y1 = std::min(_height, r.y + r.h);
  uint32_t v = c.to_rgba8();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x)
      std::memcpy(_pixels.data() + (size_t(y) * size_t(_width) + size_t(x)) * 4, &v, 4);
  }
}

// Copies raw bytes, alpha included, and does not reconcile differing premultiplied flags. memmove
// allows the two ranges of a row to overlap when src is this image.
void Image::blit_rect(const Image& src, Rect2i r, int dx, int dy) {
  if (!clip_copy(src, *this, r, dx, dy)) return;
  for (int y = 0; y < r.h; ++y) {
    std::memmove(_pixels.data() + (size_t(dy + y) * size_t(_width) + size_t(dx)) * 4,
                 src._pixels.data() + (size_t(r.y + y) * size_t(src._width) + size_t(r.x)) * 4,
                 size_t(r.w) * 4);
  }
}

// Draws src over this image. Both colours are brought to premultiplied form whatever each picture
// stores, and the result is put back in this image's form.
void Image::blend_rect(const Image& src, Rect2i r, int dx, int dy) {
  if (!clip_copy(src, *this, r, dx, dy)) return;
  for (int y = 0; y < r.h; ++y) {
    const uint8_t* s = src._pixels.data() + (size_t(r.y + y) * size_t(src._width) + size_t(r.x)) * 4;
    uint8_t* d = _pixels.data() + (size_t(dy + y) * size_t(_width) + size_t(dx)) * 4;
    for (int x = 0; x < r.w; ++x, s += 4, d += 4) {
      float sa = s[3] / 255.0f;
      if (sa <= 0.0f) continue;
      float da = d[3] / 255.0f;
      // With both alphas at 0.5, oa is 0.75. White over black then gives op = 0.5, stored as 0.5 /
      // 0.75, or 170, in a straight-alpha picture.
      float oa = sa + da * (1.0f - sa);
      for (int k = 0; k < 3; ++k) {
        float sp = src._premultiplied ? s[k] / 255.0f : s[k] / 255.0f * sa;
        float dp = _premultiplied ? d[k] / 255.0f : d[k] / 255.0f * da;
        float op = sp + dp * (1.0f - sa);
        d[k] = to_byte(_premultiplied ? op : (oa > 0.0f ? op / oa : 0.0f));
      }
      d[3] = to_byte(oa);
    }
  }
}

// The far corner is clamped from the near one, so the size is never negative: x = 8 with width 5
// in a 10-wide picture keeps 2 columns. The flag is copied by hand because blit_rect moves only
// bytes.
Image Image::cropped(Rect2i r) const {
  int x0 = std::clamp(r.x, 0, _width), y0 = std::clamp(r.y, 0, _height);
  int x1 = std::clamp(r.x + r.w, x0, _width), y1 = std::clamp(r.y + r.h, y0, _height);
  Image out(x1 - x0, y1 - y0);
  out._premultiplied = _premultiplied;
  out.blit_rect(*this, {x0, y0, x1 - x0, y1 - y0}, 0, 0);
  return out;
}

Image Image::resized(int width, int height, Interpolation interpolation) const {
  Image out(width, height);
  out._premultiplied = _premultiplied;
  if (out.empty() || empty()) return out;
  float sx = float(_width) / float(width), sy = float(_height) / float(height);
  if (interpolation == Interpolation::nearest) {
    for (int y = 0; y < height; ++y) {
      // Samples at pixel centres: shrinking 4 rows to 2 picks rows 1 and 3. The min guards the
      // last row against float rounding.
      int yy = std::min(_height - 1, int((y + 0.5f) * sy));
      for (int x = 0; x < width; ++x) {
        int xx = std::min(_width - 1, int((x + 0.5f) * sx));
        std::memcpy(out._pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4,
                    _pixels.data() + (size_t(yy) * size_t(_width) + size_t(xx)) * 4, 4);
      }
    }
    return out;
  }
  // Yields premultiplied floats, so the hidden colour of fully transparent pixels does not bleed
  // into visible neighbours when mixed.
  auto texel = [&](int x, int y, float pm[4]) {
    const uint8_t* p = _pixels.data() + (size_t(y) * size_t(_width) + size_t(x)) * 4;
    float a = p[3] / 255.0f;
    float k = _premultiplied ? 1.0f / 255.0f : a / 255.0f;
    pm[0] = p[0] * k;
    pm[1] = p[1] * k;
    pm[2] = p[2] * k;
    pm[3] = a;
  };
  for (int y = 0; y < height; ++y) {
    // The trailing -0.5 turns a centre position into a texel index. Enlarging 2 rows to 4, y = 1
    // gives 0.25, a quarter of the way from row 0 to row 1; y = 0 gives -0.25 and is clamped to
    // the edge.
    float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, float(_height - 1));
    int y0 = int(fy), y1 = std::min(_height - 1, y0 + 1);
    float ty = fy - float(y0);
    for (int x = 0; x < width; ++x) {
      float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, float(_width - 1));
      int x0 = int(fx), x1 = std::min(_width - 1, x0 + 1);
      float tx = fx - float(x0);
      float p00[4], p10[4], p01[4], p11[4], v[4];
      texel(x0, y0, p00);
      texel(x1, y0, p10);
      texel(x0, y1, p01);
      texel(x1, y1, p11);
      for (int k = 0; k < 4; ++k) {
        float top = p00[k] + (p10[k] - p00[k]) * tx, bottom = p01[k] + (p11[k] - p01[k]) * tx;
        v[k] = top + (bottom - top) * ty;
      }
      uint8_t* d = out._pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
      // Divides the alpha back out for straight-alpha pictures; zero alpha gives black rather than
      // a division by zero.
      float un = _premultiplied ? 1.0f : (v[3] > 0.0f ? 1.0f / v[3] : 0.0f);
      d[0] = to_byte(v[0] * un);
      d[1] = to_byte(v[1] * un);
      d[2] = to_byte(v[2] * un);
      d[3] = to_byte(v[3]);
    }
  }
  return out;
}

Image Image::flipped_vertically() const {
  Image out(_width, _height);
  out._premultiplied = _premultiplied;
  size_t row = size_t(_width) * 4;
  for (int y = 0; y < _height; ++y) {
    std::memcpy(out._pixels.data() + size_t(_height - 1 - y) * row, _pixels.data() + size_t(y) * row, row);
  }
  return out;
}

// The flag makes a second call do nothing, where multiplying twice would darken the picture.
// Adding 127 rounds to nearest: 200 at alpha 128 becomes 100. Colour under zero alpha is lost for
// good.
void Image::premultiply_alpha() {
  if (_premultiplied) return;
  for (size_t i = 0; i < _pixels.size(); i += 4) {
    unsigned a = _pixels[i + 3];
    for (int k = 0; k < 3; ++k) _pixels[i + k] = static_cast<uint8_t>((_pixels[i + k] * a + 127) / 255);
  }
  _premultiplied = true;
}

// Not an exact inverse, as the bytes were rounded: 100 at alpha 128 returns as 199, not 200. The
// min catches colour bytes larger than their alpha, which would overflow the byte.
void Image::unpremultiply_alpha() {
  if (!_premultiplied) return;
  for (size_t i = 0; i < _pixels.size(); i += 4) {
    unsigned a = _pixels[i + 3];
    for (int k = 0; k < 3; ++k)
      _pixels[i + k] = a ? uint8_t(std::min(255u, (_pixels[i + k] * 255u + a / 2) / a)) : 0;
  }
  _premultiplied = false;
}

// The corners start inverted, so x1 still at -1 means no pixel had any alpha. They are inclusive,
// hence the + 1: a lone pixel at (3, 2) gives {3, 2, 1, 1}.
Rect2i Image::alpha_bounds() const {
  int x0 = _width, y0 = _height, x1 = -1, y1 = -1;
  for (int y = 0; y < _height; ++y) {
    const uint8_t* p = _pixels.data() + size_t(y) * size_t(_width) * 4;
    for (int x = 0; x < _width; ++x) {
      if (p[size_t(x) * 4 + 3] == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The surface borrows _pixels and freeing it leaves them alone. Bytes are written as stored, so a
// premultiplied picture is saved premultiplied.
bool Image::save_png(const std::string& path) const {
  if (empty()) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(_pixels.data()), _width,
                                                            _height, 32, _width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  // Writing beside the target and renaming afterwards means a failed write leaves an existing file
  // at `path` untouched.
  std::string tmp = path + ".tmp";
  bool ok = IMG_SavePNG(surface, tmp.c_str()) == 0;
  SDL_FreeSurface(surface);
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace engine
