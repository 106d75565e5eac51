#pragma once
// A CPU stand-in for the renderer: composes glyph quads from a GlyphAtlas into an RGBA image the
// way the GPU path will (premultiplied source-over, tint times texel), so tests can check text
// pixel by pixel and save a picture to look at. The image is a plain value.
#include "engine/text/glyph_atlas.h"
#include "engine/text/glyph_quad.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace engine {

struct TextImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // premultiplied, width * height * 4

  // Straight-alpha RGBA of pixel (x, y); transparent black outside the image.
  TextColor pixel(int x, int y) const;
  // Writes a PNG with straight alpha; false when SDL_image cannot write it.
  bool save_png(const std::filesystem::path& path) const;
};

class TextRasterizer {
 public:
  // Draws `quads` over a `width` by `height` image filled with `background`, each quad moved by
  // (origin_x, origin_y).
  static TextImage compose(const std::vector<GlyphQuad>& quads, const GlyphAtlas& atlas, int width,
                           int height, TextColor background = {0, 0, 0, 0}, float origin_x = 0.0f,
                           float origin_y = 0.0f);
};

}  // namespace engine
