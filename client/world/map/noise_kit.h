#pragma once
// The noise and pixel-art helpers that the map's canvas shaders share (water and lava, portals,
// rifts): one GLSL text to put in front of a shader's own code, and the same functions on the CPU
// so tests and tools can check what a shader computes.
//
//   float hash(vec2 p)       fraction of sin(p . (127.1, 311.7)) * 43758.5453
//   vec2  hash2(vec2 p)      the same for (127.1, 311.7) and (269.5, 183.3)
//   float noise(vec2 p)      value noise over hash with a smoothstep-shaped blend
//   float fbm(vec2 p)        0.55 noise(p) + 0.3 noise(2.03 p + 7.1) + 0.15 noise(4.01 p + 3.7)
//   float dither4(vec2 px)   the 4 x 4 ordered threshold of the whole-pixel cell px
//   vec3  quantise(vec3 c, vec2 px, float levels)   floor(c * levels + dither4(px)) / levels
//
// Pure functions; safe from any thread.
#include "engine/render/geometry.h"

#include <string>

namespace nadrel::noise_kit {

// The GLSL functions above.
const std::string& glsl();
// The kit followed by a shader's own code.
std::string with_kit(const char* code);

float hash(engine::Vec2 p);
engine::Vec2 hash2(engine::Vec2 p);
float noise(engine::Vec2 p);
float fbm(engine::Vec2 p);
// bx and by are taken modulo 4 (negative values wrap round).
float dither4(int bx, int by);
float quantise(float c, int bx, int by, float levels);

}  // namespace nadrel::noise_kit
