// Inputs that fuzzing found to break picture decoding, kept as fixed cases.
#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace engine {
namespace {

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A 118-byte progressive JPEG whose frame header claims 13318 x 12596 pixels: each side is under
// the side limit, so decoding went ahead and held the decoder's surface, its RGBA copy and the
// picture at once, close to 2 GB from a file smaller than this comment. A picture's pixel count
// is bounded before decoding, not only its sides.
TEST(ImageRegression, TinyJpegClaimingHugeSidesIsRefused) {
  const std::string jpeg(
      "\xff\xd8\xff\xdb\x00\x43\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0a\x0c\x14\x0d"
      "\x0c\x0b\x0b\x0c\x19\x12\x13\x0f\x14\x1d\x1a\x1f\x1e\x1d\x1a\x1c\x1c\x20\x24\x2e\x27\x20\x22\x2c"
      "\x23\x1c\x1c\x28\x36\x29\x2c\x30\x31\x34\x34\x34\x1f\x27\xcf\xc2\xc7\xd8\x3c\x2e\x33\x34\x32\xff"
      "\xc2\x00\x0b\x08\x31\x34\x34\x06\x01\x01\x11\x00\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00\xff\xd9",
      118);
  const auto size = Image::header_size(bytes_of(jpeg));
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->first, 13318u);
  EXPECT_EQ(size->second, 12596u);
  EXPECT_FALSE(Image::decode(bytes_of(jpeg)).has_value());
}

}  // namespace
}  // namespace engine
