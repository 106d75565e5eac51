// Downloaded picture bytes: the type sniff, the header size read and decoding by type, both as the
// engine does it and through the Api's asset path. Whatever decodes has the size its header
// states, within the side and pixel limits, and a GIF or anything unrecognised decodes to nothing.
#include "fuzz/fuzz_lines.h"

#include "client/net/api.h"
#include "engine/render/image.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const engine::ImageFormat format = engine::Image::sniff(bytes);
  const auto header = engine::Image::header_size(bytes);
  const auto image = engine::Image::decode(bytes);

  if (format == engine::ImageFormat::gif || format == engine::ImageFormat::unknown) {
    fuzzing::check(!image, "a picture that is not PNG, JPEG or WebP decoded");
  }
  if (image) {
    const int side = engine::Image::MAX_SIDE_PX;
    fuzzing::check(image->width() > 0 && image->height() > 0, "a decoded picture is empty");
    fuzzing::check(image->width() <= side && image->height() <= side,
                   "a decoded picture is past the side limit");
    fuzzing::check(
        std::uint64_t(image->width()) * std::uint64_t(image->height()) <= engine::Image::MAX_PIXELS,
        "a decoded picture is past the pixel limit");
    fuzzing::check(image->pixels().size() == std::size_t(image->width()) * std::size_t(image->height()) * 4,
                   "a decoded picture's pixels do not match its size");
    fuzzing::check(header.has_value(), "a picture decoded without a header size");
    fuzzing::check(
        header->first == std::uint32_t(image->width()) && header->second == std::uint32_t(image->height()),
        "a decoded picture is not the size its header states");
  }

  const auto shared = nadrel::Api::decode_image(std::string_view(reinterpret_cast<const char*>(data), size));
  if (shared) {
    fuzzing::check(!shared->empty(), "the asset path kept an empty picture");
    fuzzing::check(image.has_value(), "the asset path decoded what the engine refused");
  }
  return 0;
}
