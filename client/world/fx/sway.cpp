/*
 * Bends pictures in the wind and leans tall ones away from the view's centre, through one shader
 * and a cache of shared materials. What is fixed for an item (edges, heights, amplitude) sits in
 * its material; what changes with time sits in shader globals that tick writes, so moving the
 * plants touches no material. tick also keeps the view's centre and the lean switch in static
 * members, which lean_at reads. displace repeats the vertex stage's formula, so a change to one
 * must be made in the other.
 */
#include "client/world/fx/sway.h"

#include "client/world/map/relief.h"
#include "engine/render/canvas_item.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/shader_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

// The transparent comparator lets amp_of look up a string_view without building a string.
const std::map<std::string, float, std::less<>> Sway::SWAY = {
    {"pine_huge", 4.5f},   {"pine_a", 3.2f},       {"pine_b", 3.4f},        {"pine_c", 3.0f},
    {"pine_d", 2.8f},      {"pine_small", 2.0f},   {"pine_snow_a", 3.0f},   {"pine_snow_b", 3.0f},
    {"cherry_a", 3.2f},    {"cherry_b", 3.0f},     {"tree_round", 2.4f},    {"tree_slim_a", 1.8f},
    {"tree_slim_b", 2.2f}, {"dead_tree", 1.1f},    {"bush_a", 1.2f},        {"bush_b", 1.2f},
    {"bush_c", 1.2f},      {"bush_d", 1.2f},       {"ferns", 1.6f},         {"flowers_a", 1.4f},
    {"flowers_b", 1.4f},   {"grass_tuft", 1.7f},   {"hay", 0.5f},           {"palm_a", 3.6f},
    {"palm_b", 3.4f},      {"palm_c", 3.8f},       {"palm_d", 4.2f},        {"desert_tree", 2.4f},
    {"dead_tree_desert", 1.1f}, {"agave", 0.9f},   {"dry_bush", 1.2f},      {"cattail_a", 1.8f},
    {"cattail_b", 1.8f},   {"reeds_a", 1.7f},      {"reeds_b", 1.7f},       {"tree_swamp", 1.4f},
    {"pine_swamp", 2.8f},  {"mangrove", 1.6f},     {"tree_charred", 0.6f},  {"pine_charred", 1.0f},
    {"tree_blight", 0.7f}, {"tree_blight_b", 0.8f},
};

// Zero does more than stop the wind: the lean then uses the item's anchor instead of the vertex's
// own x.
float Sway::amp_of(std::string_view prop) {
  auto it = SWAY.find(prop);
  return it == SWAY.end() ? 0.0f : it->second;
}

// Only missing globals are set, so a later call from material_for does not overwrite what tick has
// written.
void Sway::ensure_globals() {
  auto& g = engine::ShaderGlobals::instance();
  if (!g.has("g_time")) g.set("g_time", 0.0f);
  if (!g.has("g_wind")) g.set("g_wind", 0.6f);
  if (!g.has("g_view")) g.set("g_view", engine::Vec2{0.0f, 0.0f});
  if (!g.has("g_lean_h")) g.set("g_lean_h", LEAN_H);
  _globals = true;
}

namespace {

// Bends and leans the item's quad: its bottom edge stays, its top edge moves (the picture
// shears). Plants sway downwind with a flutter of their own phase and bow deepest as a gust
// front passes; everything with height leans away from the centre of the view. The height
// share k goes on to the pixel stage.
constexpr const char* SWAY_VERTEX = R"(
uniform float g_time;
uniform float g_wind;
uniform vec2 g_view;
uniform float g_lean_h;
uniform float amp;
uniform float elev_top;
uniform float elev_bot;
uniform vec2 yr;
uniform vec2 wind_off;
uniform float anchor_dx;
vec2 displace(vec2 local, vec2 item_pos, vec2 map_pos) {
  float k = clamp((yr.y - local.y) / max(1.0, yr.y - yr.x), 0.0, 1.0);
  vary.x = k;
  float e = elev_bot + (elev_top - elev_bot) * k;
  vec2 d = vec2(0.0);
  if (amp > 0.0) {
    vec2 wpt = item_pos + wind_off;
    float wp = fract((wpt.x + 0.35 * wpt.y) / 1400.0);
    float r = fract(977.13 * wp);
    float phase = 6.28318531 * r;
    float g = pow(0.5 + 0.5 * sin(12.5663706 * wp - 0.8 * g_time), 6.0);
    float lean = g_wind * (0.2 + 0.9 * g);
    float flutter = sin(g_time * (1.5 + 0.6 * r) + phase) * (0.3 + 0.55 * g) + 0.1 * sin(3.9 * g_time + 2.0 * phase);
    d.x = amp * k * (lean + flutter * (0.45 + 0.55 * g_wind));
  }
  if (g_lean_h > 0.0 && e > 0.0) {
    vec2 w = map_pos + d;
    vec2 ground = vec2(amp > 0.0 ? w.x : item_pos.x + anchor_dx, w.y + e);
    vec2 off = ground - g_view;
    d += vec2(off.x, 0.6 * off.y) * (e / g_lean_h);
  }
  return d;
}
)";

// Relief light from the props' normal map (tops lighter, feet darker) and, in rain, darkening
// with runnels of water down 2-pixel columns of the atlas picture.
constexpr const char* SWAY_SHADER = R"(
uniform sampler2D g_nmap;
uniform vec3 g_sun;
uniform float g_relief;
uniform float g_rain;
uniform float g_time;
uniform float use_nmap;
vec4 shade(vec2 uv, vec4 color) {
  vec4 c = texel(uv) * color;
  if (use_nmap < 0.5) return c;
  vec3 n = texture(g_nmap, uv).rgb * 2.0 - 1.0;
  if (g_relief > 0.0) {
    float s = dot(n, g_sun) - g_sun.z;
    float sky = (vary.x - 0.45) * 0.38;
    c.rgb *= clamp(1.0 + g_relief * (1.5 * s + sky), 0.45, 1.6);
  }
  if (g_rain > 0.0) {
    vec2 px = uv * vec2(textureSize(u_texture, 0));
    float col = floor(px.x / 2.0);
    float h = fract(sin(12.9898 * col + 4.1) * 43758.5453);
    float h2 = fract(sin(78.233 * col + 1.7) * 43758.5453);
    c.rgb *= 1.0 - 0.1 * g_rain;
    if (h < 0.3 * g_rain) {
      float speed = 70.0 + 110.0 * h2;
      float ph = fract((px.y - g_time * speed + 900.0 * h) / (40.0 + 40.0 * h2));
      float streak = smoothstep(0.0, 0.3, ph) * (1.0 - smoothstep(0.3, 0.55, ph));
      float facing = clamp(0.5 + 0.6 * n.y, 0.2, 1.0);
      c.rgb += 0.28 * g_rain * facing * c.a * streak;
    }
  }
  return c;
}
)";

constexpr float PI = 3.14159265f;

// Uses floor, as the shader's fract does, so negative positions wrap upward: -0.25 gives 0.75.
float frac(float v) { return v - std::floor(v); }

// The largest float has 39 digits before the point, so with a sign, two decimals and the
// terminator it still fits the buffer.
std::string one(float v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, double(v));
  return buf;
}

}  // namespace

std::map<std::string, std::shared_ptr<engine::Material>>& Sway::_cache() {
  static std::map<std::string, std::shared_ptr<engine::Material>> cache;
  return cache;
}

const std::shared_ptr<engine::Shader>& Sway::shader() {
  static std::shared_ptr<engine::Shader> s = engine::Shader::create(SWAY_SHADER, SWAY_VERTEX);
  return s;
}

// Values that print alike share a material, which keeps the exact values of whoever came first:
// bottoms of 96.01 and 96.04 both read "96.0". The anchor is resolved beforehand, so leaving it
// out and passing half the width give the same key.
std::string Sway::key(float top_y, float bottom_y, float elev, float amp, float width, std::optional<float> anchor_dx,
                      float elev_bottom, bool relief) {
  const float anchor = anchor_dx.value_or(width * 0.5f);
  return one(top_y, 1) + "|" + one(bottom_y, 1) + "|" + one(elev, 1) + "|" + one(elev_bottom, 1) + "|" +
         one(amp, 2) + "|" + one(width, 1) + "|" + one(anchor, 1) + "|" + (relief ? "1" : "0");
}

std::shared_ptr<engine::Material> Sway::material_for(float top_y, float bottom_y, float elev, float amp, float width,
                                                     std::optional<float> anchor_dx, float elev_bottom, bool relief) {
  ensure_globals();
  Relief::ensure_globals();
  // A new key yields an empty slot, filled once below. The material returned is shared, so setting
  // a parameter on it changes every item that holds it.
  auto& slot = _cache()[key(top_y, bottom_y, elev, amp, width, anchor_dx, elev_bottom, relief)];
  if (!slot) {
    slot = engine::Material::create(shader());
    slot->set_param("yr", engine::Vec2{top_y, bottom_y});
    slot->set_param("elev_top", std::max(0.0f, elev));
    slot->set_param("elev_bot", elev_bottom);
    slot->set_param("amp", amp);
    // The wind is sampled at this one point for the whole item; its vertices share a phase and
    // differ only by height, so the picture shears and does not ripple.
    slot->set_param("wind_off", engine::Vec2{width * 0.5f, bottom_y});
    slot->set_param("anchor_dx", anchor_dx.value_or(width * 0.5f));
    slot->set_param("use_nmap", relief ? 1.0f : 0.0f);
  }
  return slot;
}

// A null item still gets its material made and cached.
void Sway::apply(engine::CanvasItem* item, float top_y, float bottom_y, float elev, float amp, float width,
                 std::optional<float> anchor_dx, float elev_bottom, bool relief) {
  auto m = material_for(top_y, bottom_y, elev, amp, width, anchor_dx, elev_bottom, relief);
  if (item) item->set_material(std::move(m));
}

void Sway::tick(float t, float wind, engine::Vec2 view_center, bool lean) {
  _view = view_center;
  _leaning = lean;
  ensure_globals();
  auto& g = engine::ShaderGlobals::instance();
  g.set("g_time", t);
  g.set("g_wind", wind);
  g.set("g_view", view_center);
  // Zero switches the lean off in the vertex stage, as _leaning does in lean_at.
  g.set("g_lean_h", lean ? LEAN_H : 0.0f);
}

engine::Vec2 Sway::displace(const Bend& b, engine::Vec2 local, engine::Vec2 item_pos, engine::Vec2 map_pos, float t,
                            float wind, engine::Vec2 view, float lean_h) {
  // 1 at the top edge and 0 at the bottom; the floor of 1 avoids dividing by zero for a flat item.
  const float k = std::clamp((b.bottom - local.y) / std::max(1.0f, b.bottom - b.top), 0.0f, 1.0f);
  const float e = b.elev_bottom + (b.elev_top - b.elev_bottom) * k;
  engine::Vec2 d{0.0f, 0.0f};
  if (b.amp > 0.0f) {
    const engine::Vec2 wpt = item_pos + b.wind_off;
    // wp runs 0 to 1 over 1400 pixels and the gust sine makes two whole turns in it, so it wraps
    // without a jump and fronts lie 700 pixels apart in x. r scatters the flutter: one pixel in x
    // shifts it by about 0.7, so neighbours fall out of step.
    const float wp = frac((wpt.x + 0.35f * wpt.y) / WIND_WAVE);
    const float r = frac(977.13f * wp);
    const float phase = 2.0f * PI * r;
    // The sixth power narrows the crests: halfway up the sine, g is only about 0.016.
    const float g = std::pow(0.5f + 0.5f * std::sin(4.0f * PI * wp - 0.8f * t), 6.0f);
    const float lean = wind * (0.2f + 0.9f * g);
    const float flutter =
        std::sin(t * (1.5f + 0.6f * r) + phase) * (0.3f + 0.55f * g) + 0.1f * std::sin(3.9f * t + 2.0f * phase);
    d.x = b.amp * k * (lean + flutter * (0.45f + 0.55f * wind));
  }
  if (lean_h > 0.0f && e > 0.0f) {
    const engine::Vec2 w = map_pos + d;
    // The ground point lies e pixels below the vertex. A still prop uses one anchor x for its
    // whole width, so its rows shift without widening; a swaying one uses the bent vertex's own x.
    const engine::Vec2 ground{b.amp > 0.0f ? w.x : item_pos.x + b.anchor_dx, w.y + e};
    const engine::Vec2 off = ground - view;
    d = d + engine::Vec2{off.x, 0.6f * off.y} * (e / lean_h);
  }
  return d;
}

// With elev 120 and ground 300 right of and 150 below the view's centre, the factor is 1/30 and
// the lean is (10, 3). The negated comparison also turns away NaN.
engine::Vec2 Sway::lean_at(engine::Vec2 ground, float elev) {
  if (!_leaning || !(elev > 0.0f)) return {0.0f, 0.0f};
  const engine::Vec2 d = ground - _view;
  return engine::Vec2{d.x, 0.6f * d.y} * (elev / LEAN_H);
}

}  // namespace nadrel
