#pragma once
// An RGBA colour with float components from 0 to 1, straight (not premultiplied) alpha.
// A plain value.

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color transparent() { return {0, 0, 0, 0}; }
  static constexpr Color from_rgba8(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
  // "#rgb", "#rrggbb" or "#rrggbbaa" (the '#' is optional); nothing for anything else.
  static std::optional<Color> parse_hex(std::string_view text);
  // Like parse_hex, with opaque black for text that does not parse.
  static Color hex(std::string_view text);

  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr bool operator==(const Color&) const = default;
  Color lerp(const Color& to, float t) const {
    return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
  }
  // Packed as bytes R, G, B, A in memory order.
  uint32_t to_rgba8() const;
  static Color from_packed(uint32_t rgba);
};

}  // namespace engine
