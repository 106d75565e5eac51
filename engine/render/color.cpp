/*
 * Converts colours from hex text and to and from packed bytes; a wrong length or a single bad
 * digit rejects the whole text.
 */
#include "engine/render/color.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Clamped first, since converting a float beyond the byte's range is undefined; adding 0.5 rounds
// to nearest, so 0.5 gives 128.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

std::optional<Color> Color::parse_hex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  int d[8];
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    d[i] = hex_digit(text[i]);
    if (d[i] < 0) return std::nullopt;
  }
  // A single digit is doubled, as 17 * d = 16 * d + d: "8" means "88", 136.
  if (text.size() == 3) return from_rgba8(d[0] * 17, d[1] * 17, d[2] * 17);
  int alpha = text.size() == 8 ? d[6] * 16 + d[7] : 255;
  return from_rgba8(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], alpha);
}

Color Color::hex(std::string_view text) { return parse_hex(text).value_or(Color::black()); }

uint32_t Color::to_rgba8() const {
  uint8_t bytes[4] = {to_byte(r), to_byte(g), to_byte(b), to_byte(a)};
  uint32_t out;
  // Copying bytes keeps R first in memory on any byte order; from_packed reverses it.
  std::memcpy(&out, bytes, 4);
  return out;
}

Color Color::from_packed(uint32_t rgba) {
  uint8_t bytes[4];
  std::memcpy(bytes, &rgba, 4);
  return from_rgba8(bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace engine
