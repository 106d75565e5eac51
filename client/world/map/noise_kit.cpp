/*
 * Keeps one set of noise and dithering functions in two forms, GLSL text and C++. A change to a
 * constant or formula in one needs the same change in the other, or CPU checks stop matching the
 * shaders.
 */
#include "client/world/map/noise_kit.h"

#include <cmath>

namespace nadrel::noise_kit {

using engine::Vec2;

namespace {

const char* KIT = R"(
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
vec2 hash2(vec2 p) {
  return fract(sin(vec2(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)))) * 43758.5453);
}
float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = hash(i);
  float b = hash(i + vec2(1.0, 0.0));
  float c = hash(i + vec2(0.0, 1.0));
  float d = hash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
float fbm(vec2 p) {
  return 0.55 * noise(p) + 0.3 * noise(2.03 * p + 7.1) + 0.15 * noise(4.01 * p + 3.7);
}
float dither4(vec2 px) {
  vec2 b = mod(floor(px), 4.0);
  return mod(2.0 * b.x + 3.0 * b.y, 4.0) / 4.0 + mod(b.x + b.y, 2.0) / 8.0;
}
vec3 quantise(vec3 c, vec2 px, float levels) {
  return floor(c * levels + dither4(px)) / levels;
}
)";

// Floor, not truncation, keeps negative input positive as in GLSL: -0.25 gives 0.75.
float fract(float v) { return v - std::floor(v); }

}  // namespace

const std::string& glsl() {
  static const std::string text = KIT;
  return text;
}

// The kit goes first because GLSL needs a function declared before its use.
std::string with_kit(const char* code) { return glsl() + code; }

float hash(Vec2 p) { return fract(std::sin(p.x * 127.1f + p.y * 311.7f) * 43758.5453f); }

Vec2 hash2(Vec2 p) {
  return {fract(std::sin(p.x * 127.1f + p.y * 311.7f) * 43758.5453f),
          fract(std::sin(p.x * 269.5f + p.y * 183.3f) * 43758.5453f)};
}

float noise(Vec2 p) {
  const Vec2 i{std::floor(p.x), std::floor(p.y)};
  Vec2 f{p.x - i.x, p.y - i.y};
  // The weights flatten out at 0 and 1, so neighbouring cells join without a crease; 0.25 becomes
  // 0.15625.
  f = {f.x * f.x * (3 - 2 * f.x), f.y * f.y * (3 - 2 * f.y)};
  const float a = hash(i), b = hash({i.x + 1, i.y}), c = hash({i.x, i.y + 1}), d = hash({i.x + 1, i.y + 1});
  const float top = a + (b - a) * f.x, bottom = c + (d - c) * f.x;
  return top + (bottom - top) * f.y;
}

float fbm(Vec2 p) {
  return 0.55f * noise(p) + 0.3f * noise({2.03f * p.x + 7.1f, 2.03f * p.y + 7.1f}) +
         0.15f * noise({4.01f * p.x + 3.7f, 4.01f * p.y + 3.7f});
}

float dither4(int bx, int by) {
  bx = ((bx % 4) + 4) % 4;
  by = ((by % 4) + 4) % 4;
  // The result runs from 0 to 0.875; cell (1, 0) gives 2/4 + 1/8 = 0.625.
  return float((2 * bx + 3 * by) % 4) / 4.0f + float((bx + by) % 2) / 8.0f;
}

// With 5 levels, 0.5 becomes 0.4 at threshold 0 and 0.6 at threshold 0.625.
float quantise(float c, int bx, int by, float levels) { return std::floor(c * levels + dither4(bx, by)) / levels; }

}  // namespace nadrel::noise_kit
