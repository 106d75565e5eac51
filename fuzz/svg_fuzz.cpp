// SVG icon text: drawn at its own size and stretched to a fixed icon size. Bad documents give
// nothing; a drawing always has the size asked for, within the side and pixel limits.
#include "fuzz/fuzz_lines.h"

#include "engine/render/svg_raster.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void check_picture(const engine::Image& image) {
  const int side = engine::Image::MAX_SIDE_PX;
  fuzzing::check(image.width() > 0 && image.height() > 0, "an SVG drew an empty picture");
  fuzzing::check(image.width() <= side && image.height() <= side, "an SVG drew past the side limit");
  fuzzing::check(std::uint64_t(image.width()) * std::uint64_t(image.height()) <= engine::Image::MAX_PIXELS,
                 "an SVG drew past the pixel limit");
  fuzzing::check(image.pixels().size() == std::size_t(image.width()) * std::size_t(image.height()) * 4,
                 "an SVG picture's pixels do not match its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view svg(reinterpret_cast<const char*>(data), size);
  if (auto own = engine::SvgRaster::rasterize(svg, 1.0f)) check_picture(*own);
  if (auto icon = engine::SvgRaster::rasterize_to_size(svg, 24, 24)) {
    check_picture(*icon);
    fuzzing::check(icon->width() == 24 && icon->height() == 24, "an icon was not drawn at the size asked");
  }
  return 0;
}
