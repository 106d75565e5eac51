/*
 * Blends glyph bitmaps from atlas pages into a premultiplied RGBA buffer and converts that buffer
 * back to straight alpha for readers. compose fills the image with the background, then blends the
 * quads in vector order, so later quads cover earlier ones. pixel and save_png undo the
 * premultiplication on the way out and leave the stored bytes unchanged.
 */
#include "engine/text/text_rasterizer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace engine {

TextColor TextImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
  const float a = p[3] / 255.0f;
  if (a <= 0.0f) return {0, 0, 0, 0};
  // Dividing by alpha undoes the premultiply: a stored 64 under alpha 128 reads as 0.5. The cap
  // covers a colour byte larger than its alpha.
  return {std::min(1.0f, p[0] / 255.0f / a), std::min(1.0f, p[1] / 255.0f / a),
          std::min(1.0f, p[2] / 255.0f / a), a};
}

bool TextImage::save_png(const std::filesystem::path& path) const {
  if (width <= 0 || height <= 0) return false;
  std::vector<uint8_t> straight(rgba.size());
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      straight[i + c] = a ? static_cast<uint8_t>(std::min(255, rgba[i + c] * 255 / a)) : 0;
    straight[i + 3] = static_cast<uint8_t>(a);
  }
  // The surface borrows the pixels of straight, so the vector has to outlive it; freeing the
  // surface leaves them alone.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(straight.data(), width, height, 32, width * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  const bool ok = IMG_SavePNG(surface, path.string().c_str()) == 0;
  SDL_FreeSurface(surface);
  return ok;
}

TextImage TextRasterizer::compose(const std::vector<GlyphQuad>& quads, const GlyphAtlas& atlas, int width,
                                  int height, TextColor background, float origin_x, float origin_y) {
  TextImage img;
  img.width = std::max(0, width);
  img.height = std::max(0, height);
  img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
  const uint8_t bg[4] = {static_cast<uint8_t>(std::lround(background.r * background.a * 255)),
                         static_cast<uint8_t>(std::lround(background.g * background.a * 255)),
                         static_cast<uint8_t>(std::lround(background.b * background.a * 255)),
                         static_cast<uint8_t>(std::lround(background.a * 255))};
  for (size_t i = 0; i < img.rgba.size(); i += 4) std::copy(bg, bg + 4, img.rgba.begin() + i);

  for (const GlyphQuad& q : quads) {
    if (q.page < 0 || static_cast<size_t>(q.page) >= atlas.page_count()) continue;
    const AtlasPage& page = atlas.page(q.page);
    const float tint[4] = {q.color.r * q.color.a, q.color.g * q.color.a, q.color.b * q.color.a, q.color.a};
    // Quads land on whole pixels and are drawn one texel to one pixel: the loops run over the uv
    // size, and the size of dest is not read.
    const int x0 = static_cast<int>(std::lround(q.dest.x + origin_x));
    const int y0 = static_cast<int>(std::lround(q.dest.y + origin_y));
    for (int v = 0; v < q.uv.h; ++v) {
      const int y = y0 + v;
      if (y < 0 || y >= img.height) continue;
      for (int u = 0; u < q.uv.w; ++u) {
        const int x = x0 + u;
        if (x < 0 || x >= img.width) continue;
        const uint8_t* t = page.rgba.data() + (static_cast<size_t>(q.uv.y + v) * page.width + q.uv.x + u) * 4;
        float src[4];
        for (int c = 0; c < 4; ++c) src[c] = t[c] / 255.0f * tint[c];
        uint8_t* d = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
        for (int c = 0; c < 4; ++c) {
          // Source-over on premultiplied values: half-transparent white over opaque black gives
          // 0.5 + 0 * 0.5, stored as 128, while alpha gives 0.5 + 1 * 0.5, stored as 255.
          const float out = src[c] + d[c] / 255.0f * (1.0f - src[3]);
          d[c] = static_cast<uint8_t>(std::clamp(std::lround(out * 255.0f), 0L, 255L));
        }
      }
    }
  }
  return img;
}

}  // namespace engine
