#pragma once
// Turns SVG text into an Image at a chosen size. Stateless: every call parses the drawing anew,
// so callers cache the pictures they reuse.

#include "engine/render/image.h"

#include <optional>
#include <string_view>

namespace engine {

class SvgRaster {
 public:
  // Draws the document scaled by `scale` (1 = its own size in pixels). Nothing when the text
  // does not parse, has no size, or the result would exceed Image::MAX_SIDE_PX or Image::MAX_PIXELS.
  static std::optional<Image> rasterize(std::string_view svg, float scale = 1.0f);
  // Draws the document stretched to width x height pixels.
  static std::optional<Image> rasterize_to_size(std::string_view svg, int width, int height);
};

}  // namespace engine
