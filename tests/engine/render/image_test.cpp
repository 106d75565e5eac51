/*
 * Checks picture decoding, pixel editing and SVG rasterising on the CPU, with no window or GL
 * context. Encoded bytes come from two ways: small arrays written out here, and pictures built in
 * memory, saved to the test temp directory and read back. The second way yields a valid file that
 * a test can then cut or patch, so a refusal can be traced to that one change. The tests share
 * nothing but two constant byte arrays, and their file names differ, so they can run in any order.
 */
#include "engine/render/image.h"
#include "engine/render/svg_raster.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace engine {
namespace {

// Takes ints so that character and hex literals can stand in one list; each value is cut to its
// low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up
// later as a failed decode. Binary mode keeps newline bytes unchanged on platforms that translate
// them.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 2 x 2 lossless WebP: red, green / blue, transparent.
const std::vector<uint8_t> WEBP_2X2 = bytes({
    0x52, 0x49, 0x46, 0x46, 0x2a, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4c, 0x1e,
    0x00, 0x00, 0x00, 0x2f, 0x01, 0x40, 0x00, 0x10, 0x1f, 0x20, 0x10, 0x48, 0xda, 0x1f, 0x7a, 0x8d, 0xf9,
    0x17, 0x10, 0x14, 0xf9, 0x3f, 0xda, 0xfc, 0x07, 0xf0, 0xa5, 0x60, 0x17, 0x22, 0xfa, 0x1f, 0x01,
});

// A valid 1 x 1 GIF.
const std::vector<uint8_t> GIF_1X1 =
    bytes({0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
           0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
           0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b});

// WebP cannot be told from its first four bytes: "RIFF" also opens the WAVE case, and the tag at
// offset 8 decides. Data shorter than a signature, down to none at all, must give unknown.
TEST(ImageTest, SniffRecognisesTypesByTheirLeadingBytes) {
  struct Case {
    std::vector<uint8_t> data;
    ImageFormat format;
  };
  const Case cases[] = {
      {bytes({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0}), ImageFormat::png},
      {bytes({0xff, 0xd8, 0xff, 0xe0}), ImageFormat::jpeg},
      {WEBP_2X2, ImageFormat::webp},
      {bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}), ImageFormat::unknown},  // RIFF, not WebP
      {GIF_1X1, ImageFormat::gif},
      {bytes({0x89, 'P', 'N'}), ImageFormat::unknown},  // too short
      {{}, ImageFormat::unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Image::sniff(c.data), c.format);
}

TEST(ImageTest, DecodesPngJpegAndWebpButNotGif) {
  Image src(4, 2, Color(1, 0, 0));
  src.set_pixel(3, 1, Color(0, 0, 1, 0.5f));
  std::string png = ::testing::TempDir() + "/nadrel_img.png";
  ASSERT_TRUE(src.save_png(png));
  auto from_png = Image::decode(read_file(png));
  ASSERT_TRUE(from_png);
  // PNG is lossless, so the bytes must match exactly. The half-transparent blue pixel would differ
  // if alpha were multiplied in on one side only.
  EXPECT_EQ(from_png->pixels(), src.pixels());

  // The surface borrows the pixels of src without copying them, so src must outlive it. The pitch
  // is 4 pixels x 4 bytes = 16.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(src.pixels().data(), 4, 2, 32, 16, SDL_PIXELFORMAT_RGBA32);
  std::string jpg = ::testing::TempDir() + "/nadrel_img.jpg";
  ASSERT_EQ(IMG_SaveJPG(s, jpg.c_str(), 100), 0);
  SDL_FreeSurface(s);
  auto from_jpg = Image::decode(read_file(jpg));
  ASSERT_TRUE(from_jpg);
  // JPEG is lossy, so red gets a threshold; it has no alpha, so the decoded picture must be
  // exactly opaque.
  EXPECT_GT(from_jpg->get_pixel(0, 0).r, 0.9f);
  EXPECT_EQ(from_jpg->get_pixel(0, 0).a, 1.0f);

  auto from_webp = Image::decode(WEBP_2X2);
  ASSERT_TRUE(from_webp);
  EXPECT_EQ(from_webp->get_pixel(0, 0), Color(1, 0, 0));
  EXPECT_EQ(from_webp->get_pixel(1, 0), Color(0, 1, 0));
  EXPECT_EQ(from_webp->get_pixel(0, 1), Color(0, 0, 1));
  EXPECT_EQ(from_webp->get_pixel(1, 1).a, 0.0f);

  // A GIF is refused even though it is a valid picture.
  EXPECT_FALSE(Image::decode(GIF_1X1));
  // A JPEG under a PNG name still decodes: the bytes decide, not the file name.
  std::string renamed = ::testing::TempDir() + "/nadrel_jpeg_named.png";
  std::rename(jpg.c_str(), renamed.c_str());
  EXPECT_TRUE(Image::load_file(renamed));
  EXPECT_FALSE(Image::load_file(::testing::TempDir() + "/does_not_exist.png"));
}

TEST(ImageTest, DamagedOrOversizedDataGivesNothing) {
  Image src(8, 8, Color(0, 1, 0));
  std::string png = ::testing::TempDir() + "/nadrel_trunc.png";
  ASSERT_TRUE(src.save_png(png));
  std::vector<uint8_t> data = read_file(png);
  // Half the file still holds the PNG signature, so the refusal cannot come from failing to
  // recognise the type.
  std::vector<uint8_t> truncated(data.begin(), data.begin() + std::ptrdiff_t(data.size() / 2));
  EXPECT_FALSE(Image::decode(truncated));
  // A header claiming 100000 x 1 pixels is refused before decoding.
  std::vector<uint8_t> huge = data;
  // The width is a big-endian number at offset 16, after the 8-byte signature and the chunk's
  // 4-byte length and 4-byte type: 00 01 86 a0 is 100000.
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x86, huge[19] = 0xa0;
  EXPECT_FALSE(Image::decode(huge));
  // The segment after the start marker states a length of 16, but the data ends right after that
  // length field.
  std::vector<uint8_t> jpeg_head = bytes({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10});
  EXPECT_FALSE(Image::decode(jpeg_head));
  // Twenty bytes cover the 12-byte RIFF header and the first chunk's tag and size, and none of its
  // picture data.
  EXPECT_FALSE(Image::decode(std::vector<uint8_t>(WEBP_2X2.begin(), WEBP_2X2.begin() + 20)));
}

TEST(ImageTest, PngChunksMustLieWithinTheData) {
  Image src(3, 2, Color(1, 0, 0));
  std::string png = ::testing::TempDir() + "/nadrel_chunks.png";
  ASSERT_TRUE(src.save_png(png));
  const std::vector<uint8_t> data = read_file(png);
  // The untouched file has to decode, or the refusal after the cut would prove nothing. An end
  // chunk is 12 bytes (length, type, checksum, no data), so dropping 12 removes exactly that
  // chunk.
  ASSERT_TRUE(Image::decode(data));
  // Bytes after the end chunk are left alone.
  std::vector<uint8_t> trailing = data;
  trailing.insert(trailing.end(), {1, 2, 3});
  EXPECT_TRUE(Image::decode(trailing));
  // Without its end chunk the file is refused.
  EXPECT_FALSE(Image::decode(std::vector<uint8_t>(data.begin(), data.end() - 12)));
  // A 3 x 2 picture whose data chunk claims 4096 bytes of the 73 there are: the loader used to read
  // on past the end and spend seconds checksumming its own buffers.
  const std::vector<uint8_t> overlong = bytes({
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
      0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0xb8,
      0x1f, 0x39, 0xc6, 0x3d, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60,
      0xd0, 0x08, 0x60, 0xe0, 0x32, 0x8a, 0x02, 0x00, 0x03, 0x64, 0x01, 0x0f, 0x68, 0x3c, 0x41,
      0xcf, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
  });
  // A chunk's stated length has to be compared with the bytes that remain before it is used to
  // read or checksum.
  EXPECT_FALSE(Image::decode(overlong));
}

TEST(ImageTest, HeaderSizesAreReadBeforeDecodingAndHugeOnesRefused) {
  // An empty optional does not equal a pair, so a size that could not be read fails this check
  // too.
  EXPECT_EQ(Image::header_size(WEBP_2X2), (std::pair<uint32_t, uint32_t>{2, 2}));
  Image src(5, 3, Color(0, 1, 0));
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(src.pixels().data(), 5, 3, 32, 20, SDL_PIXELFORMAT_RGBA32);
  std::string jpg = ::testing::TempDir() + "/nadrel_size.jpg";
  ASSERT_EQ(IMG_SaveJPG(s, jpg.c_str(), 90), 0);
  SDL_FreeSurface(s);
  std::vector<uint8_t> data = read_file(jpg);
  EXPECT_EQ(Image::header_size(data), (std::pair<uint32_t, uint32_t>{5, 3}));
  // The same file claiming 60000 x 60000 pixels in its frame header.
  for (size_t i = 2; i + 9 < data.size(); ++i) {
    // In a frame header the marker takes 2 bytes, the length 2 and the precision 1, so height sits
    // at i + 5 and width at i + 7, high byte first. 0xea60 is 60000, which still fits their 16
    // bits. The loop bound keeps i + 8 inside the data.
    if (data[i] == 0xff && data[i + 1] >= 0xc0 && data[i + 1] <= 0xc2) {
      data[i + 5] = data[i + 7] = 0xea;
      data[i + 6] = data[i + 8] = 0x60;
      break;
    }
  }
  EXPECT_EQ(Image::header_size(data), (std::pair<uint32_t, uint32_t>{60000, 60000}));
  // At four bytes a pixel this picture would take 14.4 GB, so the refusal must precede the
  // allocation.
  EXPECT_FALSE(Image::decode(data));
  // An extended WebP header with a 16-million-pixel canvas side.
  std::vector<uint8_t> vp8x = bytes({'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E',  'B',  'P',  'V', 'P', '8',
                                     'X', 10,  0,   0,   0,  0, 0, 0, 0,   0xff, 0xff, 0xff, 0,   0,   0});
  // The canvas sides are stored less one, in three little-endian bytes: ff ff ff is 16777215, so
  // the side is 16777216, and the zero height means 1.
  EXPECT_EQ(Image::header_size(vp8x)->first, 16777216u);
  EXPECT_FALSE(Image::decode(vp8x));
  // A JPEG whose segments run past the end has no size.
  EXPECT_FALSE(Image::header_size(bytes({0xff, 0xd8, 0xff, 0xe0, 0x40, 0x00, 0x00})));
}

TEST(ImageTest, BlitAndBlendClipAtEveryEdge) {
  Image dst(4, 4, Color(0, 0, 1));
  Image src(3, 3, Color(1, 0, 0));
  // Source pixel (1, 1) lands on (0, 0), so (2, 2) is the first pixel left blue.
  dst.blit_rect(src, {0, 0, 3, 3}, -1, -1);  // only its bottom-right 2 x 2 lands
  EXPECT_EQ(dst.get_pixel(0, 0), Color(1, 0, 0));
  EXPECT_EQ(dst.get_pixel(1, 1), Color(1, 0, 0));
  EXPECT_EQ(dst.get_pixel(2, 2), Color(0, 0, 1));
  dst.blit_rect(src, {0, 0, 100, 100}, 3, 3);  // source rect larger than the source
  EXPECT_EQ(dst.get_pixel(3, 3), Color(1, 0, 0));
  Image fresh(4, 1, Color(0, 0, 1));
  // Clipping the left of the source rectangle must move the destination by the same amount: source
  // x = -1 maps to 0 and is skipped, source x = 0 maps to 1.
  fresh.blit_rect(src, {-1, 0, 2, 1}, 0, 0);  // the part left of the source stays empty
  EXPECT_EQ(fresh.get_pixel(0, 0), Color(0, 0, 1));
  EXPECT_EQ(fresh.get_pixel(1, 0), Color(1, 0, 0));
  EXPECT_EQ(fresh.get_pixel(2, 0), Color(0, 0, 1));
  dst.blit_rect(src, {0, 0, 3, 3}, 10, 10);  // wholly outside: nothing, no crash

  Image base(2, 1, Color(0, 0, 1));
  Image half(1, 1, Color(1, 0, 0, 0.5f));
  base.blend_rect(half, {0, 0, 1, 1}, 1, 0);
  // Half red over opaque blue gives 0.5 of both, and alpha 0.5 + 1 x 0.5 = 1. The tolerance is
  // there because 0.5 has no exact 8-bit value.
  Color mixed = base.get_pixel(1, 0);
  EXPECT_NEAR(mixed.r, 0.5f, 0.01f);
  EXPECT_NEAR(mixed.b, 0.5f, 0.01f);
  EXPECT_EQ(mixed.a, 1.0f);
  Image clear(1, 1);  // onto transparent: the colour stays, the alpha is the source's
  clear.blend_rect(half, {0, 0, 1, 1}, 0, 0);
  EXPECT_NEAR(clear.get_pixel(0, 0).r, 1.0f, 0.01f);
  EXPECT_NEAR(clear.get_pixel(0, 0).a, 0.5f, 0.01f);
}

TEST(ImageTest, CropResizePremultiplyAndAlphaBounds) {
  Image img(8, 8);
  img.fill_rect({2, 3, 3, 2}, Color(1, 1, 1));
  EXPECT_EQ(img.alpha_bounds(), (Rect2i{2, 3, 3, 2}));
  EXPECT_TRUE(Image(4, 4).alpha_bounds().empty());
  Image part = img.cropped({6, 6, 10, 10});  // clipped to what exists
  EXPECT_EQ(part.width(), 2);
  EXPECT_EQ(part.height(), 2);

  // Bilinear shrinking next to transparent pixels keeps the colour (no dark fringe).
  Image edge(2, 1);
  edge.set_pixel(0, 0, Color(1, 0, 0, 1));
  // Colours must be weighted by alpha: red is (1 x 1 + 0 x 0) / 1 = 1 and alpha is (1 + 0) / 2 =
  // 0.5. A plain average would darken red to 0.5.
  Image small = edge.resized(1, 1, Interpolation::bilinear);
  EXPECT_NEAR(small.get_pixel(0, 0).r, 1.0f, 0.01f);
  EXPECT_NEAR(small.get_pixel(0, 0).a, 0.5f, 0.01f);
  Image big = edge.resized(4, 2, Interpolation::nearest);
  EXPECT_EQ(big.get_pixel(1, 1), Color(1, 0, 0));
  EXPECT_EQ(big.get_pixel(2, 0).a, 0.0f);

  // The image remembers whether alpha is multiplied in. Without that, the second call would take
  // red from 0.5 to 0.25.
  Image p(1, 1, Color(1, 0.5f, 0, 0.5f));
  p.premultiply_alpha();
  EXPECT_TRUE(p.premultiplied());
  EXPECT_NEAR(p.get_pixel(0, 0).r, 0.5f, 0.01f);
  p.premultiply_alpha();  // twice is once
  EXPECT_NEAR(p.get_pixel(0, 0).r, 0.5f, 0.01f);
  p.unpremultiply_alpha();
  EXPECT_NEAR(p.get_pixel(0, 0).r, 1.0f, 0.01f);

  EXPECT_EQ(img.get_pixel(-1, 0), Color::transparent());
  img.set_pixel(100, 100, Color::white());  // dropped
  // A 2 x 2 picture needs 2 x 2 x 4 = 16 bytes, so 15 are refused.
  EXPECT_FALSE(Image::from_rgba(2, 2, std::vector<uint8_t>(15)));
}

TEST(ImageTest, RadialGradientFollowsItsStops) {
  const std::pair<float, Color> stops[] = {
      {0.0f, Color(0, 0, 0, 1)}, {0.55f, Color(0, 0, 0, 0.6f)}, {1.0f, Color(0, 0, 0, 0)}};
  Image blob = Image::radial_gradient(64, stops);
  EXPECT_NEAR(blob.get_pixel(32, 32).a, 1.0f, 0.03f);
  EXPECT_NEAR(blob.get_pixel(32 + 17, 32).a, 0.6f, 0.03f);  // 0.55 of the 32-pixel radius
  EXPECT_EQ(blob.get_pixel(0, 0).a, 0.0f);                  // the corner lies past the rim
  // Measured from pixel centres, this one is about 31.5 / 32 = 0.984 of the way out, where alpha
  // is 0.6 x 0.016 / 0.45, about 0.02.
  EXPECT_LT(blob.get_pixel(63, 32).a, 0.03f);               // the last pixel inside the rim
}

TEST(SvgRasterTest, RasterisesAtAScaleAndRefusesBadInput) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">)"
      R"(<rect x="0" y="0" width="24" height="48" fill="#e6dfcf"/></svg>)";
  // 48 x 17 / 48 may come out a hair off 17 in floating point, so the size must not gain or lose a
  // pixel to it.
  auto img = SvgRaster::rasterize(svg, 17.0f / 48.0f);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width(), 17);
  EXPECT_EQ(img->height(), 17);
  // The rectangle ends at 24 x 17 / 48 = 8.5 pixels. Columns 2 and 15 lie well clear of that
  // blended edge, so both can be compared exactly.
  Color left = img->get_pixel(2, 8);
  EXPECT_EQ(left, Color::hex("#e6dfcf"));
  EXPECT_EQ(img->get_pixel(15, 8).a, 0.0f);

  const std::string box_only =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 20"><circle cx="5" cy="10" r="4"/></svg>)";
  // With no width or height the size comes from the view box. Going from 10 x 20 to 20 x 40
  // doubles everything: the circle's centre is at (10, 20) with radius 8, which leaves (1, 1)
  // empty.
  auto sized = SvgRaster::rasterize_to_size(box_only, 20, 40);
  ASSERT_TRUE(sized);
  EXPECT_GT(sized->get_pixel(10, 20).a, 0.9f);
  EXPECT_EQ(sized->get_pixel(1, 1).a, 0.0f);

  EXPECT_FALSE(SvgRaster::rasterize("not an svg"));
  EXPECT_FALSE(SvgRaster::rasterize(""));
  // A zero scale leaves no pixels, and 100000 would make each side 4.8 million pixels; both must
  // be refused, not attempted.
  EXPECT_FALSE(SvgRaster::rasterize(svg, 0.0f));
  EXPECT_FALSE(SvgRaster::rasterize(svg, 100000.0f));
}

}  // namespace
}  // namespace engine
