// Inputs that fuzzing found to break SVG drawing, kept as fixed cases.
#include "engine/render/svg_raster.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// A 105-byte document that asks for 16000 x 16000 pixels: each side is under the side limit, so
// the drawing went ahead, allocating the cairo surface and the picture (about 2 GB together) and
// converting 256 million pixels one by one, several seconds even without sanitizers. The pixel
// count is bounded before drawing, not only the sides.
TEST(SvgRasterRegression, SmallDocumentAskingForHugeSidesIsRefused) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16000" height="16000"><rect width="10" height="10"/></svg>)";
  EXPECT_FALSE(SvgRaster::rasterize(svg).has_value());
  EXPECT_FALSE(SvgRaster::rasterize_to_size(svg, 16000, 16000).has_value());
}

}  // namespace
}  // namespace engine
