// What the weather draws: the shaders of its overlays, the layers it builds for a map, and the
// drawer of its processor particles (eave drips, leaves and wind wisps).
#include "client/world/fx/weather.h"

#include "client/world/map/map_view.h"
#include "engine/core/log.h"
#include "engine/platform/data_files.h"
#include "engine/render/draw_list.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/render/texture_window.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace nadrel {

namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Hashes, value noise, fbm, the gust wave and wind streaks that every weather shader shares.
constexpr const char* COMMON = R"(
float w_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
vec2 w_hash2(vec2 p) {
  return vec2(w_hash(p), fract(sin(dot(p, vec2(269.5, 183.3))) * 43758.5453));
}
float w_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = w_hash(i), b = w_hash(i + vec2(1.0, 0.0));
  float c = w_hash(i + vec2(0.0, 1.0)), d = w_hash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}
float w_fbm(vec2 p) {
  return 0.55 * w_noise(p) + 0.3 * w_noise(2.03 * p + 7.1) + 0.15 * w_noise(4.01 * p + 3.7);
}
float w_gust(vec2 w, float t) {
  float p = fract((w.x + 0.35 * w.y) / 1400.0);
  return pow(0.5 + 0.5 * sin(12.5663706 * p - 0.8 * t), 6.0);
}
float w_streak(vec2 w, vec2 s1, float v1, vec2 s2, float v2, float t) {
  return w_noise(vec2(w.x * s1.x - t * v1, w.y * s1.y)) * w_noise(vec2(w.x * s2.x - t * v2, w.y * s2.y));
}
float w_q(float v, float n) { return floor(v * n) / n; }
)";

// Map-sized layers: `res` is the map size, `mask` one texel per tile.
constexpr const char* GRASS = R"(
uniform vec2 res;
uniform sampler2D mask;
uniform float uT;
uniform float uWind;
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = uv * res;
  float m = texture(mask, uv).r;
  if (m < 0.05) return vec4(0.0);
  float g = w_gust(w, uT);
  float s = w_streak(w, vec2(0.028, 0.26), 2.4, vec2(0.008, 0.05), 0.8, uT);
  float a = (0.12 + 0.88 * g) * smoothstep(0.22, 0.62, s) * smoothstep(0.3, 0.9, m) * uWind;
  return vec4(0.86, 0.96, 0.58, w_q(a, 4.0) * 0.22 * color.a);
}
)";

// Twinkles sit on 2-pixel cells, of which about 1 in 125 passes the hash test. One flares over the
// first 5% of its phase, fades over the next 15% and stays dark for the rest of a cycle of about 8
// s. `uView` shifts the phase, so the snow sparkles as the camera moves: 100 units sideways
// advance it by 0.35. The wind sheen is combined by `max`, so a twinkle is not brightened further
// by it.
constexpr const char* GLINT = R"(
uniform vec2 res;
uniform sampler2D mask;
uniform float uT;
uniform float uWind;
uniform vec2 uView;
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = uv * res;
  float m = texture(mask, uv).r;
  float tw = 0.0;
  vec2 cell = floor(w / 2.0);
  if (m >= 0.5 && w_hash(cell) > 0.992) {
    float ph = fract(uT * 0.12 + w_hash(cell + 17.0) + uView.x * 0.0035 + uView.y * 0.0027);
    tw = ph < 0.05 ? ph / 0.05 : max(0.0, 1.0 - (ph - 0.05) / 0.15);
  }
  float g = w_gust(w, uT);
  float s = w_streak(w, vec2(0.025, 0.22), 2.6, vec2(0.007, 0.05), 0.9, uT);
  float sheen = w_q(smoothstep(0.25, 0.62, s) * (0.1 + 0.9 * g) * uWind, 3.0) * 0.16;
  return vec4(1.0, 1.0, 1.0, max(0.9 * tw, sheen) * smoothstep(0.5, 0.95, m) * color.a);
}
)";

// The view-sized layers share this: `res` and `uOrigin` give the map point of a pixel.
constexpr const char* VIEW = R"(
uniform vec2 res;
uniform vec2 uOrigin;
uniform vec2 uCentre;
uniform float uT;
uniform float uWind;
uniform float uFall;
uniform float uDrift;
uniform float uPx;
uniform float uNight;
vec2 w_point(vec2 uv) { return uOrigin + uv * res; }
// One falling field: x = the particle's share (0 none, 1 core), y = its brightness, z = outline.
vec3 w_field(vec2 w, float S, float f, float speed, float r, float d, float seed, float sway,
             vec2 rate, float dir, bool plus) {
  vec2 p = (w - uCentre) * f + uCentre;
  p.y -= dir * uFall * speed * uPx;
  p.x -= uDrift * speed / 40.0;
  vec2 c = mod(floor(p / S), 4096.0);
  vec2 h = w_hash2(c + vec2(seed * 13.7, seed * 7.3));
  if (h.x > d) return vec3(0.0);
  vec2 at = (vec2(0.2) + 0.6 * w_hash2(c + vec2(seed + 5.1, 3.3))) * S;
  float hz = mix(rate.x, rate.y, w_hash(c + vec2(9.2, seed)));
  at.x += sway * S * sin(uT * hz + h.y * 6.2831);
  vec2 q = abs(fract(p / S) * S - at);
  float rr = r * uPx;
  float bright = 0.55 + 0.45 * h.y;
  bool core;
  bool ring;
  if (!plus) {
    core = max(q.x, q.y) <= rr;
    ring = !core && max(q.x, q.y) <= rr + uPx;
  } else {
    float arm = 0.3 * rr;
    float in_core = max(q.x, q.y) <= 0.45 * rr ? 1.0 : 0.0;
    bool cross = (q.x <= arm && q.y <= rr) || (q.y <= arm && q.x <= rr);
    core = in_core > 0.5 || cross;
    bool cross_o = (q.x <= arm + uPx && q.y <= rr + uPx) || (q.y <= arm + uPx && q.x <= rr + uPx);
    ring = !core && cross_o;
  }
  return vec3(core ? 1.0 : 0.0, bright, ring ? 1.0 : 0.0);
}
)";

// Four `w_field` layers run from small and slow to large and fast, each scaled differently about
// the view centre so they slide apart when the camera moves. The two largest use the plus shape,
// and all but the smallest add a darker outline. A flake core hides outline and haze beneath it;
// elsewhere the stronger of outline and haze sets the alpha. It needs `VIEW` ahead of it for
// `w_point` and `w_field`.
constexpr const char* SNOW = R"(
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = w_point(uv);
  float flake = 0.0;
  float edge = 0.0;
  vec3 l;
  l = w_field(w, 26.0, 0.80, 30.0, 1.0, 0.50, 1.0, 0.12, vec2(0.7, 1.7), 1.0, false);
  flake = max(flake, l.x * l.y * 0.55);
  l = w_field(w, 44.0, 1.00, 46.0, 1.5, 0.50, 11.0, 0.12, vec2(0.7, 1.7), 1.0, false);
  flake = max(flake, l.x * l.y * 0.82); edge = max(edge, l.z * 0.32);
  l = w_field(w, 76.0, 1.22, 70.0, 2.3, 0.45, 23.0, 0.12, vec2(0.7, 1.7), 1.0, true);
  flake = max(flake, l.x * l.y * 0.92); edge = max(edge, l.z * 0.40);
  l = w_field(w, 160.0, 1.50, 105.0, 3.6, 0.38, 37.0, 0.12, vec2(0.7, 1.7), 1.0, true);
  flake = max(flake, l.x * l.y * 0.95); edge = max(edge, l.z * 0.45);
  float g = w_gust(w, uT);
  float s = w_streak(w, vec2(0.02, 0.16), 3.2, vec2(0.006, 0.04), 1.1, uT);
  float haze = max(w_q(smoothstep(0.25, 0.6, s) * (0.15 + 0.85 * g) * uWind, 4.0) * 0.22,
                   0.035 + 0.05 * g * uWind);
  vec3 hc = mix(vec3(0.94, 0.97, 1.0), vec3(0.50, 0.60, 0.74), edge > 0.0 ? 1.0 : 0.0);
  float ha = max(haze, edge);
  if (flake > 0.0) return vec4(0.97, 0.98, 1.0, max(flake, ha) * color.a);
  return vec4(hc, ha * color.a);
}
)";

// Serves both ash and blight, which differ by the colour and haze uniforms that `_build_layers`
// sets once. Flakes fall, while motes pass a direction of -1 and rise. The brightness from
// `w_field` spans 0.55..1 and is stretched to 0.5..1 for flakes; an empty cell gives 0 there, but
// its zero core share cancels the product. A mote covers a flake, and a flake covers the haze.
constexpr const char* ASH = R"(
uniform vec3 uFlake;
uniform vec3 uMote;
uniform vec3 uHaze;
uniform float uHazeA;
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = w_point(uv);
  float flake = 0.0;
  float mote = 0.0;
  vec3 l;
  l = w_field(w, 30.0, 0.85, 14.0, 1.0, 0.45, 2.0, 0.2, vec2(0.5, 1.5), 1.0, false);
  flake = max(flake, l.x * (0.5 + 0.5 * (l.y - 0.55) / 0.45) * 0.55);
  l = w_field(w, 58.0, 1.05, 22.0, 1.5, 0.42, 13.0, 0.2, vec2(0.5, 1.5), 1.0, false);
  flake = max(flake, l.x * (0.5 + 0.5 * (l.y - 0.55) / 0.45) * 0.75);
  l = w_field(w, 110.0, 1.3, 34.0, 2.2, 0.35, 29.0, 0.2, vec2(0.5, 1.5), 1.0, false);
  flake = max(flake, l.x * (0.5 + 0.5 * (l.y - 0.55) / 0.45) * 0.85);
  float tw = 0.55 + 0.45 * sin(7.0 * uT + w_hash(floor(w / 6.0)) * 30.0);
  l = w_field(w, 70.0, 1.0, 26.0, 1.0, 0.28, 41.0, 0.2, vec2(0.5, 1.5), -1.0, false);
  mote = max(mote, l.x * l.y * tw);
  l = w_field(w, 140.0, 1.25, 40.0, 1.5, 0.22, 53.0, 0.2, vec2(0.5, 1.5), -1.0, false);
  mote = max(mote, l.x * l.y * tw);
  if (mote > 0.0) return vec4(uMote, mote * color.a);
  if (flake > 0.0) return vec4(uFlake, flake * color.a);
  float g = w_gust(w, uT);
  float s = w_streak(w, vec2(0.012, 0.05), 1.4, vec2(0.004, 0.02), 0.5, uT);
  float a = uHazeA * (0.7 + 0.6 * g * uWind) + w_q(smoothstep(0.3, 0.7, s) * g * uWind, 4.0) * 0.08;
  return vec4(uHaze, a * color.a);
}
)";

// Fireflies come first and replace the mist where they glow. They live in 16% of the squares by
// day and 46% at full night, and shine at a quarter of the strength by day. A centre wanders at
// most 8.05 cells along each axis and the halo adds 2.2, which stays inside the half square of
// 11.5, so no glow is cut at a border. The mist alpha is rounded down to tenths with a
// checkerboard: 0.37 becomes 0.3 on one cell and 0.4 on the next.
constexpr const char* FOG = R"(
uniform float uDensity;
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = w_point(uv);
  float n = uNight;
  // Fireflies: one square of 23 x 23 two-pixel cells may hold one.
  vec2 cell = floor(w / 2.0);
  vec2 sq = floor(cell / 23.0);
  float lit = 0.0;
  if (w_hash(sq + vec2(3.1, 7.7)) < 0.16 + 0.3 * n) {
    vec2 h = w_hash2(sq + vec2(1.3, 2.9));
    float hz = mix(1.2, 2.7, h.x);
    vec2 centre = (sq + 0.5) * 23.0 + vec2(sin(uT * 0.7 + h.x * 6.28), cos(uT * 0.53 + h.y * 6.28)) * 0.35 * 23.0;
    float blink = smoothstep(0.55, 1.0, sin(uT * hz + h.y * 6.28));
    float d = length(cell + 0.5 - centre);
    float core = d <= 0.8 ? 1.0 : 0.0;
    float halo = d <= 2.2 ? 0.35 : 0.0;
    lit = max(core, halo) * blink * (0.25 + 0.75 * n);
  }
  if (lit > 0.0) return vec4(0.78, 0.95, 0.42, lit * color.a);
  float sc = 0.0018;
  vec2 p = w * sc + vec2(0.012, 0.004) * uT;
  vec2 warp = vec2(w_fbm(w * sc * 1.9 + vec2(0.003, 0.001) * uT),
                   w_fbm(w * sc * 1.7 + vec2(5.2, 1.3) - vec2(0.002, 0.001) * uT));
  float mist = w_fbm(p + 1.7 * warp);
  float a = smoothstep(0.38, 0.78, mist) * uDensity * (0.55 + 0.45 * n);
  float checker = mod(cell.x + cell.y, 2.0) * 0.05;
  a = floor(a * 10.0 + checker * 10.0) / 10.0;
  vec3 c = mix(vec3(0.70, 0.78, 0.70), vec3(0.42, 0.50, 0.58), n);
  return vec4(c, a * color.a);
}
)";

// `uRain` scales the share of cells holding a drop, so light rain is sparse rather than faint.
// Each streak has to fit into its cell of W by 3W or it would be cut off: in the largest layer the
// start reaches 0.65 * 102 = 66.3 and the length adds 26, below 102. Keep that in mind when
// changing W or a length. Behind the streaks lies a dark wash of up to 0.15, and k blends from
// wash to streak colour; the test on `a` avoids 0 / 0 when there is no rain.
constexpr const char* RAIN = R"(
uniform float uRain;
float w_drops(vec2 w, float W, float f, float speed, float len, float d, float seed) {
  vec2 p = (w - uCentre) * f + uCentre;
  p.x += p.y * 0.16 * uWind;
  p.y -= uFall * speed;
  p.x -= uDrift * 0.5;
  vec2 size = vec2(W, 3.0 * W);
  vec2 c = mod(floor(p / size), 4096.0);
  vec2 h = w_hash2(c + vec2(seed * 13.7, seed * 7.3));
  if (h.x > d) return 0.0;
  vec2 at = vec2((0.15 + 0.7 * w_hash(c + vec2(seed, 1.7))) * W, (0.05 + 0.6 * w_hash(c + vec2(2.3, seed))) * size.y);
  vec2 q = fract(p / size) * size - at;
  if (abs(q.x) > 0.55 * uPx || q.y < 0.0 || q.y > len) return 0.0;
  return 0.35 + 0.65 * h.y;
}
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = w_point(uv);
  float s = 0.0;
  s = max(s, w_drops(w, 14.0, 0.85, 820.0, 10.0, 0.75 * uRain, 1.0) * 0.32);
  s = max(s, w_drops(w, 22.0, 1.0, 1150.0, 18.0, 0.7 * uRain, 11.0) * 0.52);
  s = max(s, w_drops(w, 34.0, 1.2, 1500.0, 26.0, 0.6 * uRain, 23.0) * 0.72);
  float wash = 0.15 * uRain;
  float a = max(wash, s);
  float k = a > 0.0 ? s / a : 0.0;
  return vec4(mix(vec3(0.14, 0.17, 0.25), vec3(0.74, 0.82, 0.94), k), a * color.a);
}
)";

// Written for the multiply blend chosen in `_build_layers`: white leaves the ground as it is, and
// a darker blue-grey tints it. At `uWet` 0.5 red is scaled by 0.87. Water texels return white,
// since water does not get wetter.
constexpr const char* WET = R"(
uniform sampler2D water;
uniform vec2 uMap;
uniform float uWet;
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = w_point(uv);
  if (texture(water, w / max(uMap, vec2(1.0))).r > 0.5) return vec4(1.0);
  return vec4(mix(vec3(1.0), vec3(0.74, 0.78, 0.88), uWet), 1.0);
}
)";

// Draws expanding rings on a grid of 22 units, in up to 55% of the cells at full rain. A ring
// grows from radius 2 to 11 while fading, and stretching `q.y` by 1.8 flattens it to an ellipse as
// if seen at a slant. The sheen depends on `uWet`, not on `uRain`, so puddles keep glistening
// after the rain has stopped.
constexpr const char* SPLASH = R"(
uniform sampler2D water;
uniform vec2 uMap;
uniform float uWet;
uniform float uRain;
vec4 shade(vec2 uv, vec4 color) {
  vec2 w = w_point(uv);
  if (texture(water, w / max(uMap, vec2(1.0))).r > 0.5) return vec4(0.0);
  vec2 c = floor(w / 22.0);
  float a = 0.0;
  if (uRain > 0.0 && w_hash(c + vec2(4.1, 9.3)) < 0.55 * uRain) {
    vec2 h = w_hash2(c + vec2(8.7, 2.2));
    float ph = fract(uT * mix(1.2, 2.0, h.x) + h.y);
    vec2 at = (c + vec2(0.2) + 0.6 * h) * 22.0;
    vec2 q = w - at;
    q.y *= 1.8;
    float d = abs(length(q) - (2.0 + 9.0 * ph));
    a = (1.0 - smoothstep(0.0, 1.0, d)) * (1.0 - ph) * 0.45 * uRain;
  }
  float sheen = w_noise(w * 0.035 + vec2(0.3, 0.1) * uT) * w_noise(w * 0.011 - vec2(0.1, 0.05) * uT);
  a += smoothstep(0.42, 0.75, sheen) * 0.12 * uWet;
  if (a < 0.003) return vec4(0.0);
  return vec4(0.82, 0.88, 1.0, min(a, 1.0) * color.a);
}
)";

// Repaints the decal's own picture. Texels whose blue exceeds red by less than 0.12 keep their
// colour, so (0.60, 0.60, 0.65) is left alone and the animation stays on the blue ice. Patterns
// are computed from `uPos` and `uSize` in map units, so decals in different places do not shimmer
// alike. Sparks light single cells and their four neighbours at half strength. The last step
// rounds to 40 levels per channel, with the Bayer matrix spreading the rounding over 4 x 4 cells.
constexpr const char* ICE = R"(
uniform float uT;
uniform vec2 uPos;
uniform vec2 uSize;
const mat4 W_BAYER = mat4(0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
vec4 shade(vec2 uv, vec4 color) {
  vec4 c = texel(uv);
  if (c.a < 0.5) return vec4(0.0);
  if (c.b - c.r < 0.12) return c * color;
  vec2 w = uPos + uv * uSize;
  vec2 cell = floor(w / 2.0);
  vec3 o = c.rgb;
  float deep = w_fbm(cell * 0.05 + vec2(0.03, 0.02) * uT);
  o = mix(o, vec3(0.26, 0.44, 0.60), 0.32 * deep);
  float sky = w_fbm(cell * 0.02 - vec2(0.01, 0.015) * uT);
  o = mix(o, vec3(0.85, 0.93, 1.0), 0.14 * sky);
  float band = fract((cell.x + cell.y) * 0.02 - uT * 0.05);
  float band2 = fract((cell.x + cell.y) * 0.013 - uT * 0.031 + 0.4);
  o += 0.09 * (smoothstep(0.0, 0.04, band) - smoothstep(0.04, 0.08, band));
  o += 0.09 * (smoothstep(0.0, 0.03, band2) - smoothstep(0.03, 0.06, band2));
  if (c.r < 0.56) o = mix(o, vec3(0.72, 0.93, 1.0), 0.55 * (0.5 + 0.5 * sin(uT * 1.3 + cell.x * 0.3 + cell.y * 0.2)));
  float spark = 0.0;
  float tw = 0.5 + 0.5 * sin(uT * 3.0 + w_hash(cell + 3.0) * 30.0);
  if (w_hash(cell) > 0.982) spark = tw;
  else if (w_hash(cell + vec2(1.0, 0.0)) > 0.982 || w_hash(cell - vec2(1.0, 0.0)) > 0.982 ||
           w_hash(cell + vec2(0.0, 1.0)) > 0.982 || w_hash(cell - vec2(0.0, 1.0)) > 0.982) spark = 0.5 * tw;
  o = mix(o, vec3(1.0), spark);
  ivec2 b = ivec2(mod(cell, 4.0));
  float dither = (W_BAYER[b.x][b.y] + 0.5) / 16.0 - 0.5;
  o = clamp(floor(o * 40.0 + 0.5 + dither) / 40.0, 0.0, 1.0);
  return vec4(o, 1.0) * vec4(color.rgb, 1.0);
}
)";

// One rectangle drawn with its material: map-sized (a fixed size) or view-sized (moved and
// resized by the weather every frame).
std::unique_ptr<engine::TextureWindow> weather_rect(const char* name, engine::Vec2 size,
                                                  std::shared_ptr<engine::Texture> tex = nullptr) {
  auto r = std::make_unique<engine::TextureWindow>(name, size, std::move(tex));
  r->set_culling(engine::Culling::off);
  return r;
}

// Draws the weather's drips, leaves and wisps in map coordinates.
class WeatherParticles : public engine::CanvasItem {
 public:
  explicit WeatherParticles(const Weather& w) : engine::CanvasItem("weather particles"), _w(w) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const engine::Color drip(0.86f, 0.92f, 1.0f, 0.75f);
    for (const auto& d : _w.drips()) {
      // The streak reaches upwards from `d.p`, so its lower end is the point that meets `foot`. It
      // lengthens with speed: 4 + 0.02 * 200 = 8 units at 200 units a second.
      if (d.splash < 0.0f) {
        const float len = 4.0f + 0.02f * d.v.y;
        list.add_rect({{std::floor(d.p.x), d.p.y - len}, {1.0f, len}}, drip);
      } else {
        // The splash widens from radius 2 to 10 during SPLASH_S while its alpha falls to zero, so
        // it has vanished by the time `_drips_step` removes it.
        const float k = std::min(1.0f, d.splash / float(Weather::SPLASH_S));
        const float r = 2.0f + 8.0f * k;
        std::vector<engine::Vec2> pts;
        // Fifteen points for fourteen segments: the last repeats the first and closes the ring.
        for (int i = 0; i <= 14; ++i) {
          const float a = 2.0f * PI * float(i) / 14.0f;
          pts.push_back({d.p.x + std::cos(a) * r, d.p.y + std::sin(a) * r * 0.45f});
        }
        const engine::Color c(0.86f, 0.92f, 1.0f, 0.55f * (1.0f - k));
        list.add_polyline(pts, std::span<const engine::Color>(&c, 1), 1.0f);
      }
    }
    // A leaf is four rows of 3, 6, 6 and 3 pixels, turned and squashed as it tumbles.
    static const int ROWS[4][2] = {{-1, 3}, {-3, 6}, {-3, 6}, {-1, 3}};
    for (const auto& l : _w.leaves()) {
      const float k = l.age / std::max(1e-3f, l.life);
      // Makes the leaf seem to flip over: full height at birth and death, 0.3 of it at half life,
      // where the cosine is zero. The floor of 0.3 keeps it from shrinking to a line.
      const float squash = 0.3f + 0.7f * std::fabs(std::cos(PI * k));
      engine::Color c = l.col;
      // Fades slowly at first and quickly near the end: at half life 0.71 of alpha is left.
      c.a = 0.95f * (1.0f - k * k);
      const float cs = std::cos(l.rot), sn = std::sin(l.rot);
      for (int r = 0; r < 4; ++r) {
        // The four rows run from -2 to 2 before squashing, so the leaf turns about its middle and
        // not about a corner.
        const float y0 = (float(r) - 2.0f) * squash, y1 = y0 + squash;
        // ROWS holds the start and the width of a row, so {-3, 6} spans -3 to 3.
        const float x0 = float(ROWS[r][0]), x1 = x0 + float(ROWS[r][1]);
        engine::Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        engine::Vec2 pts[4];
        for (int i = 0; i < 4; ++i)
          pts[i] = {l.p.x + corners[i].x * cs - corners[i].y * sn, l.p.y + corners[i].x * sn + corners[i].y * cs};
        list.add_polygon(pts, std::span<const engine::Color>(&c, 1));
      }
    }
    for (const auto& w : _w.wisps()) {
      const float k = w.t / std::max(1e-3f, w.dur);
      // The head runs out to the full length by 62.5% of the life, and the tail sets off at 37.5%.
      // A wisp of length 100 at half life is therefore drawn from 20 to 80. At birth and death the
      // two meet and there is nothing to draw.
      const float head = w.len * std::min(1.0f, k / 0.625f);
      const float tail = w.len * std::clamp((k - 0.375f) / 0.625f, 0.0f, 1.0f);
      if (head - tail < 1.0f) continue;
      const float shift = 120.0f * k;
      std::vector<engine::Vec2> pts;
      // The small tolerance keeps a point that lands on the head from being lost to float
      // rounding.
      for (float s = tail; s <= head + 0.01f; s += 4.0f) {
        float y = std::sin(s / 140.0f * 2.0f * PI + w.ph) * 4.0f * w.curl;
        // Over the last quarter of the length the line bends away, quadratically up to 9 units at
        // the tip; the sign of `curl` picks the side.
        const float q = (s / w.len - 0.75f) / 0.25f;
        if (q > 0.0f) y -= w.curl * 9.0f * q * q;
        pts.push_back({w.x + shift + s, w.y + y});
      }
      // A piece between 1 and 4 units long can yield a single point, which makes no line.
      if (pts.size() < 2) continue;
      // Half a sine over the life, so a wisp fades in from nothing, peaks at 0.35 and fades out
      // again.
      const engine::Color c(0xf4 / 255.0f, 0xfb / 255.0f, 1.0f, 0.35f * std::sin(PI * k));
      list.add_polyline(pts, std::span<const engine::Color>(&c, 1), 1.5f);
    }
  }

 private:
  // A plain reference is enough, because the drawer is added as a child of the very Weather node
  // it reads.
  const Weather& _w;
};

std::shared_ptr<engine::Texture> blank_mask() {
  static std::shared_ptr<engine::Texture> t = [] {
    engine::Image img(4, 4, engine::Color::black());
    return engine::Texture::from_image(std::move(img), engine::TextureFilter::nearest);
  }();
  return t;
}

// Changes the sampling of the texture it is given, not of a copy. Linear filtering blends the
// one-texel-per-tile masks into soft edges, which the `smoothstep` on the grass and snow masks
// relies on. Null passes through, so callers test the result.
std::shared_ptr<engine::Texture> linear(std::shared_ptr<engine::Texture> t) {
  if (t) t->set_sampling({engine::TextureFilter::linear, engine::TextureWrap::clamp, engine::Mipmaps::off});
  return t;
}

// The cloud picture, read once per run; null when the packaged file is missing or broken.
std::shared_ptr<engine::Texture> cloud_texture() {
  static bool tried = false;
  static std::shared_ptr<engine::Texture> tex;
  if (tried) return tex;
  // Set before reading, so a missing or broken file is tried once and later maps get null straight
  // away.
  tried = true;
  auto bytes = engine::data_files::read(std::string("data/") + Weather::CLOUDS_FILE);
  if (!bytes) return nullptr;
  auto img = engine::Image::decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!img) {
    ENGINE_LOG_WARNING("[weather] the cloud picture does not decode");
    return nullptr;
  }
  tex = engine::Texture::from_image(std::move(*img), engine::TextureFilter::linear);
  // Repeat wrapping is required: the window's origin drifts without regard to the picture's edges.
  if (tex) tex->set_sampling({engine::TextureFilter::linear, engine::TextureWrap::repeat, engine::Mipmaps::off});
  return tex;
}

// Order matters, since a part uses the functions and uniforms of the parts before it: `COMMON`,
// then `VIEW`, then the effect itself.
std::string code(std::initializer_list<const char*> parts) {
  std::string s;
  for (const char* p : parts) s += p;
  return s;
}

}  // namespace

// The name alone is the key, so a different text under a known name is ignored. A null result is
// not kept as final: the next call tries to create the shader again. The cache has no lock and
// relies on the main-thread rule.
std::shared_ptr<engine::Shader> Weather::shader(const std::string& name, const char* text) {
  static std::unordered_map<std::string, std::shared_ptr<engine::Shader>> cache;
  auto& s = cache[name];
  if (!s) s = engine::Shader::create(text);
  return s;
}

// Assembles the texts once and passes them all through the cache, so the first call creates the
// whole set and later ones look it up. Grass, glint and ice leave out `VIEW` because they work
// from their own size uniforms rather than from the view box.
std::vector<std::pair<std::string, std::shared_ptr<engine::Shader>>> Weather::all_shaders() {
  static const std::string grass = code({COMMON, GRASS}), glint = code({COMMON, GLINT}),
                           snow = code({COMMON, VIEW, SNOW}), ash = code({COMMON, VIEW, ASH}),
                           fog = code({COMMON, VIEW, FOG}), rain = code({COMMON, VIEW, RAIN}),
                           wet = code({COMMON, VIEW, WET}), splash = code({COMMON, VIEW, SPLASH}),
                           ice = code({COMMON, ICE});
  return {{"grass", shader("grass", grass.c_str())},    {"glint", shader("glint", glint.c_str())},
          {"snow", shader("snow", snow.c_str())},       {"ash", shader("ash", ash.c_str())},
          {"fog", shader("fog", fog.c_str())},          {"rain", shader("rain", rain.c_str())},
          {"wet", shader("wet", wet.c_str())},          {"splash", shader("splash", splash.c_str())},
          {"ice", shader("ice", ice.c_str())}};
}

namespace {
// Returns null for an unknown name. The overlay strings in `ATMOS` are used as shader names, so a
// new overlay value needs an entry of the same name in `all_shaders`.
std::shared_ptr<engine::Shader> named(const std::string& name) {
  for (auto& [n, s] : Weather::all_shaders())
    if (n == name) return s;
  return nullptr;
}
}  // namespace

// Moves the rectangle and tells its shader the same box. The two must agree, because `w_point`
// turns pixels into map points from `res` and `uOrigin`; if they differed, the pattern would slide
// over the map. The lightning layer is given no material, hence the check.
void Weather::_place(engine::CanvasItem* layer, engine::Rect2 box) {
  layer->set_position(box.position);
  if (auto* r = dynamic_cast<engine::TextureWindow*>(layer)) r->set_size(box.size);
  if (auto* m = layer->material().get()) {
    m->set_param("res", box.size);
    m->set_param("uOrigin", box.position);
  }
}

void Weather::_set(engine::CanvasItem* layer, const std::string& name, float v) {
  if (auto* m = layer->material().get()) m->set_param(name, v);
}

// Needs a non-null `_map`, which `setup` checks. Ice is handled first; interiors and dark maps
// then return, so they get no other layer and `can_rain` keeps its default of false, which in turn
// keeps `_rain_step` from running there.
void Weather::_build_layers() {
  MapView& map = *_map;
  // Ice decals shimmer on every map.
  for (const Decal& d : map.decals) {
    if (d.kind != "ice") continue;
    engine::Sprite* spr = d.spr.get();
    // The texture's size is needed below, so a sprite without one is passed over.
    if (!spr || !spr->region().texture) continue;
    // One material per decal, since position and size differ; they are kept in `_ice` so that
    // `step` can advance their clock.
    auto m = engine::Material::create(named("ice"));
    m->set_param("uPos", spr->position());
    m->set_param("uSize", spr->region().texture->size());
    m->set_param("uT", 0.0f);
    spr->set_material(m);
    _ice.push_back(std::move(m));
  }
  if (interior) return;
  strength = dark ? 0.12 : 0.6;
  if (dark) return;

  const auto absolute = [](engine::CanvasItem* item, int z) {
    item->set_z_mode(engine::ZMode::absolute);
    item->set_z_index(z);
  };
  // Builds a map-sized layer owned by the ground node, with the returned pointer merely borrowed.
  // Without a mask or a ground it returns null, and `step` skips the empty slot. Its z index is
  // not made absolute, unlike that of the view layers.
  const auto ground_layer = [&](const char* name, const std::string& shader_name, std::string_view mask_kind,
                                int z) -> engine::CanvasItem* {
    auto mask = linear(map.kind_mask(mask_kind));
    if (!mask || !map.ground) return nullptr;
    auto* l = map.ground->add_child(weather_rect(name, map.size_px, mask));
    auto* item = static_cast<engine::CanvasItem*>(l);
    auto m = engine::Material::create(named(shader_name));
    m->set_param("res", map.size_px);
    m->set_param("mask", mask);
    item->set_material(std::move(m));
    item->set_z_index(z);
    return item;
  };
  // Builds a layer as a child of this node. The 1 x 1 size is a placeholder until `_place` fits it
  // to the view box.
  const auto view_layer = [&](const char* name, const std::string& shader_name, int z,
                              engine::BlendMode blend = engine::BlendMode::mix) -> engine::CanvasItem* {
    auto* item = static_cast<engine::CanvasItem*>(add_child(weather_rect(name, engine::Vec2{1, 1})));
    item->set_material(engine::Material::create(named(shader_name), blend));
    absolute(item, z);
    return item;
  };

  std::string overlay;
  if (snowy) {
    _layers.glint = ground_layer("snow glint", "glint", "snow", 2);
    overlay = "snow";
  } else if (atmos) {
    overlay = atmos->overlay;
  }
  // Decided by exclusion: a kind that is neither snow nor in `ATMOS`, even an unknown one, counts
  // as plain weather and may rain. Fog is dry but still gets the grass wind below.
  can_rain = !snowy && !atmos;
  if (!snowy && kind != "ash" && kind != "blight") _layers.grass = ground_layer("grass wind", "grass", "grass", 2);

  if (!overlay.empty()) {
    _layers.overlay = view_layer("weather overlay", overlay, Z_ATMOS);
    auto* m = _layers.overlay->material().get();
    // `atmos` cannot be null in these branches, because "ash" and "fog" come from its row; "snow"
    // matches neither and needs no extra uniforms.
    if (overlay == "ash") {
      m->set_param("uFlake", engine::Vec3{atmos->flake.r, atmos->flake.g, atmos->flake.b});
      m->set_param("uMote", engine::Vec3{atmos->mote.r, atmos->mote.g, atmos->mote.b});
      m->set_param("uHaze", engine::Vec3{atmos->haze.r, atmos->haze.g, atmos->haze.b});
      m->set_param("uHazeA", atmos->haze_a);
    } else if (overlay == "fog") {
      m->set_param("uDensity", atmos->density);
    }
  }
  // Built on snow and ash maps as well: those spawn no leaves, but wisps still blow there.
  _layers.particles = static_cast<engine::CanvasItem*>(add_child(std::make_unique<WeatherParticles>(*this)));
  absolute(_layers.particles, Z_ATMOS);
  if (auto clouds = cloud_texture()) {
    auto* c = static_cast<engine::CanvasItem*>(add_child(weather_rect("clouds", map.size_px, clouds)));
    absolute(c, Z_CLOUDS);
    c->set_self_modulate(engine::Color(1, 1, 1, 0.2f));
    _layers.clouds = c;
  }

  if (!can_rain) return;
  _layers.rain = view_layer("rain", "rain", Z_ATMOS);
  // Starts hidden; `_rain_step` shows it once the smoothed level reaches 0.01.
  _layers.rain->hide();
  auto water = linear(map.kind_mask("water"));
  if (!water) water = blank_mask();
  // The darkening lies at 3 and the splashes at 4, so the rings are drawn over the wet ground and
  // not dimmed by it. Both sit above the grass layer at 2. Without a ground node both slots stay
  // null.
  for (auto [slot, name, shader_name, z, blend] :
       {std::tuple{&_layers.wet_mul, "wet ground", "wet", 3, engine::BlendMode::multiply},
        std::tuple{&_layers.wet_splash, "wet splashes", "splash", 4, engine::BlendMode::mix}}) {
    if (!map.ground) break;
    auto* item = static_cast<engine::CanvasItem*>(
        map.ground->add_child(weather_rect(name, engine::Vec2{1, 1})));
    auto m = engine::Material::create(named(shader_name), blend);
    m->set_param("water", water);
    m->set_param("uMap", map.size_px);
    item->set_material(std::move(m));
    item->set_z_index(z);
    item->hide();
    *slot = item;
  }
  auto* flash = static_cast<engine::CanvasItem*>(add_child(weather_rect("lightning", engine::Vec2{1, 1})));
  // One step above the clouds, so a flash brightens them too. It starts at alpha 0 and
  // `_rain_step` sets the alpha from `flash_alpha`.
  absolute(flash, Z_CLOUDS + 1);
  flash->set_self_modulate(engine::Color(0.92f, 0.95f, 1.0f, 0.0f));
  _layers.flash = flash;
}

// The clouds' window moves with the weather's offset: drawn at 2.5 times the picture's size.
void weather_clouds_window(engine::CanvasItem* clouds, engine::Vec2 offset, engine::Vec2 map_size) {
  // Changes the part of the picture that is sampled, not the rectangle: a map 1000 wide shows 400
  // picture pixels across. An item of another type is left alone.
  if (auto* r = dynamic_cast<engine::TextureWindow*>(clouds)) r->set_window({offset, map_size / 2.5f});
}

}  // namespace nadrel
