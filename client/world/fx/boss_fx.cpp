/*
 * Builds the ward and telegraph sprites, each a stretched white square whose shader works out
 * every pixel from uniforms. square_of does the shared part, and ward and telegraph then set the
 * uniforms of their own. A ward is handed to its caller as it is, while a telegraph is added to
 * its parent and given a tween that runs wind-up, cooling and removal. Shaders and texture are
 * function statics, made on first use and shared, so whatever differs between two sprites has to
 * live in their materials.
 */
#include "client/world/fx/boss_fx.h"

#include "client/world/fx/sway.h"

#include "engine/core/rng.h"
#include "engine/core/tween.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace nadrel {

namespace {

// Side of the carrier texture in texels. The shaders take only the position across the square and
// color.a, so the size affects nothing but the scale worked out in square_of.
constexpr int SQUARE_PX = 4;
constexpr int TELE_Z = 7;

// Pieces both shaders share: hashes, a value noise (optionally wrapping after `period` cells
// along x, for noise that runs round a ring without a seam), the distance to a segment, the heat
// ramp and the output rule. The output lets bright fire and dark scorch share one layer drawn
// with normal blending: the scorch and the brightest channel of the light add up to the alpha,
// and the colour is the light divided by it.
const char* COMMON = R"(
float bf_hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float bf_hash1(float n) { return fract(sin(n * 12.9898 + 4.1414) * 43758.5453); }
float bf_noise(vec2 p, float period) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  float x0 = period > 0.0 ? mod(i.x, period) : i.x;
  float x1 = period > 0.0 ? mod(i.x + 1.0, period) : i.x + 1.0;
  float a = bf_hash(vec2(x0, i.y));
  float b = bf_hash(vec2(x1, i.y));
  float c = bf_hash(vec2(x0, i.y + 1.0));
  float d = bf_hash(vec2(x1, i.y + 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}
float bf_seg(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-6), 0.0, 1.0);
  return length(pa - ba * h);
}
vec3 bf_ramp(float h, vec3 deep, vec3 mid, vec3 hot) {
  vec3 c = mix(deep, mid, smoothstep(0.0, 0.45, h));
  c = mix(c, hot, smoothstep(0.45, 0.8, h));
  return mix(c, vec3(1.0, 0.96, 0.86), smoothstep(0.85, 1.0, h));
}
vec4 bf_out(float heat, float scorch, vec3 deep, vec3 mid, vec3 hot) {
  float h = clamp(heat, 0.0, 1.0);
  vec3 light = bf_ramp(h, deep, mid, hot) * min(1.4 * h, 1.2);
  float a = clamp(max(scorch, 0.0) + max(light.r, max(light.g, light.b)), 0.0, 1.0);
  vec3 col = a > 0.0 ? min(light / a, vec3(1.0)) : vec3(0.0);
  return vec4(col, a);
}
// 0 on the line, 1 from `w` px beyond it, with a pixel of soft edge.
float bf_line(float dist_px, float w) { return 1.0 - smoothstep(w * 0.5 - 0.5, w * 0.5 + 0.5, dist_px); }
)";

// The ward, after a clock line of its variant.
const char* WARD_BODY = R"(
uniform float uR;
uniform float uPad;
uniform float uA;
uniform float uEnr;
uniform vec3 uMid;

// One glyph of the rune band: up to five strokes picked by hashes of its cell, in cell
// coordinates (0..1 both ways), `w` the stroke width in the same units.
float bf_glyph(vec2 q, float cell, float w) {
  float d = 10.0;
  float h1 = bf_hash(vec2(cell, 1.7));
  float h2 = bf_hash(vec2(cell, 5.3));
  float h3 = bf_hash(vec2(cell, 9.1));
  float h4 = bf_hash(vec2(cell, 13.9));
  float h5 = bf_hash(vec2(cell, 17.3));
  if (h1 > 0.35) d = min(d, bf_seg(q, vec2(0.5, 0.18), vec2(0.5, 0.82)));
  if (h2 > 0.55) d = min(d, bf_seg(q, vec2(0.22, 0.78), vec2(0.78, 0.78)));
  if (h3 > 0.6) d = min(d, bf_seg(q, vec2(0.22, 0.24), vec2(0.78, 0.24)));
  if (h4 > 0.5) {
    if (h4 > 0.75) d = min(d, bf_seg(q, vec2(0.24, 0.2), vec2(0.76, 0.8)));
    else d = min(d, bf_seg(q, vec2(0.76, 0.2), vec2(0.24, 0.8)));
  }
  if (h5 > 0.7) d = min(d, abs(length(q - vec2(0.5, 0.5)) - 0.2));
  if (h1 <= 0.35 && h2 <= 0.55 && h3 <= 0.6 && h4 <= 0.5 && h5 <= 0.7)
    d = min(d, bf_seg(q, vec2(0.3, 0.2), vec2(0.7, 0.8)));
  return 1.0 - smoothstep(w * 0.5, w * 0.5 + 0.09, d);
}

vec4 shade(vec2 uv, vec4 color) {
  vec2 p = (uv * 2.0 - 1.0) * uPad;
  float d = length(p);
  float px = 1.0 / max(uR, 1.0);
  float t = bf_now() * (1.0 + 1.2 * uEnr);
  float ang = atan(p.y, p.x) / 6.2831853 + 0.5;
  float dl = abs(d - 1.0) / px;
  float out_px = (d - 1.0) / px;
  float heat = 0.0;
  float scorch = 0.0;

  // The fire line and its glow, whose reach flickers with a slower noise.
  float fast = bf_noise(vec2(ang * 110.0, t * 7.0), 110.0);
  float slow = bf_noise(vec2(ang * 46.0 + t * 0.4, (d - 1.0) * 7.0 - t * 1.8), 46.0);
  heat += bf_line(dl, 2.2) * (0.75 + 0.35 * fast);
  float reach = mix(7.0, 16.0, slow);
  heat += 0.55 * exp(-dl / (0.45 * reach)) * (0.8 + 0.2 * fast);

  // Flames licking outward up to about 30 px.
  if (out_px > 0.0) {
    float tongue = bf_noise(vec2(ang * 46.0 - t * 0.25, out_px * px * 7.0 - t * 2.6), 46.0);
    float h = 4.0 + 26.0 * tongue * tongue;
    heat += 0.6 * clamp(1.0 - out_px / h, 0.0, 1.0) * (0.5 + 0.5 * tongue);
  }

  // The rune band, creeping round; every seventh cell blank so the glyphs form words of six.
  if (d > 0.865 && d < 0.945) {
    float a = fract(ang + t * 0.011);
    float cell = floor(a * 64.0);
    vec2 q = vec2(fract(a * 64.0), (d - 0.865) / 0.08);
    if (mod(cell, 7.0) < 6.0) {
      float w = clamp(1.4 * px / 0.08, 0.08, 0.3);
      float g = bf_glyph(q, cell, w);
      float wave = 0.5 + 0.5 * sin(6.2831853 * 3.0 * ang - 2.4 * t);
      heat += g * mix(0.35, 0.9, wave * wave);
    }
    scorch += 0.35;
  }
  heat += 0.5 * bf_line(abs(d - 0.865) / px, 1.0) + 0.5 * bf_line(abs(d - 0.945) / px, 1.0);

  // Teeth pointing outward, drifting against the runes.
  if (d > 1.025 && d < 1.1) {
    float f = fract(ang * 40.0 - t * 0.06);
    float up = (d - 1.025) / 0.075;
    float half_w = 0.42 * (1.0 - up);
    float edge = half_w - abs(f - 0.5);
    heat += 0.42 * smoothstep(0.0, 0.04, edge) * (0.6 + 0.4 * slow);
  }

  // A faint haze rising towards the ring from inside.
  if (d > 0.55 && d < 1.0) {
    float hz = bf_noise(vec2(ang * 38.0, d * 9.0 - t * 1.5), 38.0);
    heat += 0.12 * smoothstep(0.55, 1.0, d) * hz;
  }

  // The dark underlay.
  scorch += 0.4 * (1.0 - smoothstep(0.0, 16.0, dl));
  if (d < 1.0) scorch += 0.1 * smoothstep(0.6, 1.0, d);

  vec3 deep = mix(0.42 * uMid, vec3(0.55, 0.02, 0.0), uEnr);
  vec3 mid = mix(uMid, vec3(1.0, 0.12, 0.04), uEnr);
  vec3 hot = mix(uMid, vec3(1.0, 0.92, 0.6), 0.6);
  vec4 o = bf_out(heat * mix(0.9, 1.2, uEnr), scorch, deep, mid, hot);
  float edge = max(abs(p.x), abs(p.y));
  o.a *= clamp(uA, 0.0, 1.0) * (1.0 - smoothstep(uPad - 0.05, uPad, edge)) * color.a;
  return o;
}
)";

// uAfter picks the phase. At 0 the wind-up is drawn from uK: a dashed rim, a fill up to a noisy
// edge at 0.96 to 1.02 times uK, then the art of uKind. At uK 0.5 that edge lies between 0.48 and
// 0.51, and a mark's brackets stand at radius 1.275. Above 0 each kind cools as cracks and returns
// early, so uK, uIn and the margin fade no longer count. The spokes depend on uSeed and their own
// number, not on the clock, so they hold still between frames.
const char* TELEGRAPH_BODY = R"(
uniform float uR;
uniform float uPad;
uniform float uK;
uniform float uAfter;
uniform float uKind;
uniform float uSeed;
uniform float uIn;

// The crack pattern: about eleven spokes of hashed widths and lengths out to `reach`, each bent
// once and thicker near the centre, with short ring-shaped branches between them.
float bf_cracks(vec2 p, float reach, float px) {
  float d = length(p);
  float ang = atan(p.y, p.x);
  float c = 0.0;
  for (int i = 0; i < 11; ++i) {
    float fi = float(i);
    float h1 = bf_hash1(fi + uSeed * 3.1);
    float h2 = bf_hash1(fi * 7.3 + uSeed * 1.7);
    float h3 = bf_hash1(fi * 2.9 + uSeed * 5.3);
    float a = (fi + 0.7 * h1) / 11.0 * 6.2831853;
    float len = reach * (0.65 + 0.35 * h2);
    vec2 dir = vec2(cos(a), sin(a));
    vec2 nrm = vec2(-dir.y, dir.x);
    vec2 kink = dir * len * 0.5 + nrm * (h3 - 0.5) * 0.16 * len;
    float ds = min(bf_seg(p, vec2(0.0), kink), bf_seg(p, kink, dir * len));
    float along = clamp(d / max(len, 1e-3), 0.0, 1.0);
    float w = (1.4 + 2.2 * h3) * (1.35 - 0.9 * along);
    c = max(c, bf_line(ds / px, w) * step(d, len + 2.0 * px));
    // A branch: an arc from this spoke part way to the next.
    float rb = len * (0.35 + 0.35 * h1);
    float span = (0.25 + 0.35 * h2) / 11.0 * 6.2831853;
    float da = mod(ang - a, 6.2831853);
    if (da < span && rb < reach) c = max(c, bf_line(abs(d - rb) / px, w * 0.6) * (1.0 - da / span * 0.5));
  }
  return c;
}

vec4 shade(vec2 uv, vec4 color) {
  vec2 p = (uv * 2.0 - 1.0) * uPad;
  float d = length(p);
  float px = 1.0 / max(uR, 1.0);
  float t = bf_now();
  float ang = atan(p.y, p.x) / 6.2831853 + 0.5;
  int kind = int(uKind + 0.5);
  vec3 deep = vec3(0.42, 0.04, 0.02);
  vec3 mid = vec3(1.0, 0.26, 0.07);
  vec3 hot = vec3(1.0, 0.72, 0.3);
  if (kind == 1) {
    deep = vec3(0.35, 0.02, 0.18);
    mid = vec3(1.0, 0.16, 0.42);
    hot = vec3(1.0, 0.62, 0.8);
  }
  float heat = 0.0;
  float scorch = 0.0;

  if (uAfter > 0.0) {
    // Cooling: the full cracks glow out, the core fades faster, the scorch last.
    float cool = 1.0 - clamp(uAfter, 0.0, 1.0);
    float c = bf_cracks(p, 1.05, px);
    heat += c * cool * cool;
    heat += 0.9 * cool * cool * cool * (1.0 - smoothstep(0.0, 0.35, d));
    float fade = 1.0 - uAfter * uAfter;
    scorch += (0.55 * c + 0.32 * (1.0 - smoothstep(0.0, 1.0, d))) * fade;
    return bf_out(heat, scorch, deep, mid, hot) * vec4(1.0, 1.0, 1.0, color.a);
  }

  float k = clamp(uK, 0.0, 1.0);
  float pulse = 0.5 + 0.5 * sin(t * (7.0 + 22.0 * k * k));
  // The rim: marching dashes and a glow, pulsing.
  float dl = abs(d - 1.0) / px;
  float march = kind == 1 ? -1.6 : 0.8;
  float dash = mix(0.55, 1.0, step(fract(ang * 28.0 + march * t), 0.6));
  heat += (bf_line(dl, 2.0) * dash + 0.35 * exp(-dl / 6.0)) * (0.7 + 0.3 * pulse);

  // The danger fill behind a noisy leading edge, the edge itself molten.
  float e = k * (0.96 + 0.06 * bf_noise(vec2(ang * 14.0, t * 0.8), 14.0));
  if (d < e) heat += (0.1 + 0.22 * k) * (0.75 + 0.5 * bf_noise(vec2(ang * 24.0, d * 7.0 - t * 2.2), 24.0));
  if (k > 0.02) heat += 0.8 * (1.0 - smoothstep(0.0, 4.0, abs(d - e) / px));
  if (d < 1.0) {
    heat += 0.07;
    scorch += 0.14 + 0.18 * k;
  }

  if (kind == 1) {
    // Brackets closing in from 1.55 radii to the rim, each with a tick; a crosshair, a dot
    // and a breathing ring.
    float rb = mix(1.55, 1.0, k);
    float qa = fract(ang * 4.0 - t * 0.35);
    float on = step(abs(qa - 0.5), 0.2);
    heat += 0.9 * bf_line(abs(d - rb) / px, 2.5) * on;
    float tick = step(abs(qa - 0.5), 0.012) * step(rb - 0.14, d) * step(d, rb);
    heat += 0.9 * tick;
    float ax = abs(p.x);
    float ay = abs(p.y);
    float cross_d = min(ay > 0.22 && ay < 0.8 ? ax : 10.0, ax > 0.22 && ax < 0.8 ? ay : 10.0);
    heat += 0.7 * bf_line(cross_d / px, 1.6);
    heat += (0.6 + 0.4 * pulse) * (1.0 - smoothstep(0.07 - px, 0.07 + px, d));
    heat += 0.7 * bf_line(abs(d - 0.2 * (1.0 + 0.1 * pulse)) / px, 1.6);
  } else if (kind == 2) {
    // The boss's shadow growing on the landing spot, chevrons pulling inward ever faster.
    float inner = mix(0.25, 0.7, k);
    float outer = mix(0.32, 0.82, k);
    float shadow = 1.0 - smoothstep(inner, outer, d);
    float s = fract(ang * 8.0) - 0.5;
    float band = fract((d + abs(s) * 0.45) * 3.0 + t * (1.5 + 2.5 * k));
    float chev = (1.0 - smoothstep(0.0, 0.14, abs(band - 0.5))) * smoothstep(0.25, 0.4, d) * step(d, 1.0);
    heat += chev * (0.35 + 0.4 * k);
    heat *= 1.0 - 0.6 * shadow;
    scorch += shadow * (0.25 + 0.45 * k);
  } else {
    // The ground splitting outward from a growing core.
    float c = bf_cracks(p, 0.15 + 0.95 * k, px);
    heat += c * (0.4 + 0.6 * k);
    scorch += 0.3 * c;
    heat += 0.8 * k * (1.0 - smoothstep(0.0, 0.18 + 0.12 * k, d));
  }

  vec4 o = bf_out(heat, scorch, deep, mid, hot);
  float edge = max(abs(p.x), abs(p.y));
  o.a *= clamp(uIn, 0.0, 1.0) * (1.0 - smoothstep(uPad - 0.06, uPad, edge)) * color.a;
  return o;
}
)";

// Puts the clock between the shared pieces and the body, because GLSL needs bf_now declared before
// the body calls it. For "g_time" the middle part reads: uniform float g_time; float bf_now() {
// return g_time; }. The body itself never names its clock, which lets one ward text serve two
// shaders.
std::string with_clock(const char* clock_uniform, const char* body) {
  return std::string(COMMON) + "uniform float " + clock_uniform + ";\nfloat bf_now() { return " + clock_uniform +
         "; }\n" + body;
}

// Gives 4 for NaN, either infinity and anything below 4, so the square's side and the shaders'
// pixel size, 1 / uR, stay finite and above zero.
float sane_radius(float r) { return std::isfinite(r) ? std::max(4.0f, r) : 4.0f; }

// Makes a sprite whose square reaches pad radii from its centre to each side. A ward of radius 100
// is 2 x 1.16 x 100 = 232 px wide, a scale of 58 on the 4-texel texture. The radius has to come
// through sane_radius first, as there is no check here. The same radius and pad go into uR and
// uPad; if they differed from the scale, the ring would be drawn at the wrong size.
std::unique_ptr<engine::Sprite> square_of(const char* name, float radius, float pad,
                                          const std::shared_ptr<engine::Shader>& shader) {
  // Both shaders that reach this function read the shared g_time, so Sway's globals are ensured
  // before a material uses them.
  Sway::ensure_globals();
  auto s = std::make_unique<engine::Sprite>(name);
  s->set_texture(BossFx::square());
  const float side = 2.0f * pad * radius;
  s->set_scale({side / float(SQUARE_PX), side / float(SQUARE_PX)});
  // A material for each sprite, since uniforms set on a shared one would change every square at
  // once.
  auto mat = engine::Material::create(shader);
  mat->set_param("uR", radius);
  mat->set_param("uPad", pad);
  s->set_material(std::move(mat));
  return s;
}

// One generator for all telegraphs, made on the first call; each telegraph takes the next number
// from it.
engine::Rng& seeds() {
  static engine::Rng rng;
  return rng;
}

}  // namespace

// Filling all 64 bytes with 255 makes every texel opaque white. The texture is built by the lambda
// on the first call, and later calls return the same one.
const std::shared_ptr<engine::Texture>& BossFx::square() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    std::array<std::uint8_t, SQUARE_PX * SQUARE_PX * 4> px;
    px.fill(255);
    return engine::Texture::from_rgba(SQUARE_PX, SQUARE_PX, px, engine::Alpha::straight);
  }();
  return tex;
}

const std::shared_ptr<engine::Shader>& BossFx::ward_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(with_clock("g_time", WARD_BODY));
  return shader;
}

// Same body as ward_shader with only the clock changed, so an edit to WARD_BODY shows in both.
// Nothing here builds a material from it: code that draws with it has to set uR, uPad, uA, uEnr
// and uMid, as square_of and ward do for the world's ring.
const std::shared_ptr<engine::Shader>& BossFx::ward_ui_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(with_clock("time", WARD_BODY));
  return shader;
}

const std::shared_ptr<engine::Shader>& BossFx::telegraph_shader() {
  static const std::shared_ptr<engine::Shader> shader =
      engine::Shader::create(with_clock("g_time", TELEGRAPH_BODY));
  return shader;
}

// These numbers must match the kind tests in TELEGRAPH_BODY, where 1 and 2 have branches of their
// own and the final else draws the slam. The comparison is exact and case-sensitive, so "Mark"
// gives 0.
int BossFx::kind_index(std::string_view kind) {
  if (kind == "mark") return 1;
  if (kind == "leap") return 2;
  return 0;
}

std::unique_ptr<engine::Sprite> BossFx::ward(float radius) {
  auto s = square_of("Ward", sane_radius(radius), WARD_PAD, ward_shader());
  auto* mat = s->material().get();
  // Starting values for a calm, fully visible ring. Raising uEnr to 1 speeds the clock to 2.2
  // times, lifts the heat factor from 0.9 to 1.2 and turns the deep and middle colours red, while
  // the hottest colour still comes from uMid.
  mat->set_param("uA", 1.0f);
  mat->set_param("uEnr", 0.0f);
  mat->set_param("uMid", FIRE_COL);
  return s;
}

// Sets every uniform before the sprite joins the parent, then lets a tween drive uIn, uK and
// uAfter. A wind-up of 0.4 s fades in over 0.12 s, fills over 0.4 s and cools for 1.3 s, so the
// sprite asks to be freed after about 1.7 s. The returned pointer is not owning and goes stale
// once the sprite is freed, so a caller should not keep it beyond that.
engine::Sprite* BossFx::telegraph(engine::Node* parent, engine::Vec2 at, float radius, double windup_s,
                                  const std::string& kind) {
  if (!parent) return nullptr;
  // The finite test has to come before the clamp: an infinite wind-up would pass through std::max
  // and leave the telegraph winding up without end.
  if (!std::isfinite(windup_s)) windup_s = 1.0;
  windup_s = std::max(0.0, windup_s);
  auto owned = square_of("Telegraph", sane_radius(radius), TELE_PAD, telegraph_shader());
  // Taken before owned is moved into the parent, since owned is empty afterwards.
  std::shared_ptr<engine::Material> mat = owned->material();
  mat->set_param("uK", 0.0f);
  mat->set_param("uAfter", 0.0f);
  mat->set_param("uKind", float(kind_index(kind)));
  // The seed is drawn once and kept, so the cracks a slam opens during its wind-up are the same
  // ones that glow out while it cools, and two telegraphs side by side rarely share a pattern.
  mat->set_param("uSeed", seeds().range(0.0f, 50.0f));
  mat->set_param("uIn", 0.0f);
  owned->set_position(at);
  owned->set_z_index(TELE_Z);
  auto* s = static_cast<engine::Sprite*>(parent->add_child(std::move(owned)));

  // The material lives as long as the sprite, which owns the tween: the setters never outlive it.
  engine::Material* m = mat.get();
  // Makes one setter per uniform. It stores the name as a bare pointer, which is fine for the
  // string literals passed below but not for a temporary string.
  auto setter = [m](const char* name) { return [m, name](float v) { m->set_param(name, v); }; };
  auto tw = engine::create_tween(s);
  tw->tween_method<float>(setter("uIn"), 0.0f, 1.0f, std::min(0.15, 0.3 * windup_s));
  // Runs beside the fade-in and is never the shorter of the two, so this step ends when uK reaches
  // 1. The floor of 0.05 s gives even a zero wind-up a brief fill.
  tw->parallel().tween_method<float>(setter("uK"), 0.0f, 1.0f, std::max(0.05, windup_s));
  // chain() makes the cooling wait for both tweens above. It starts at 0.001 and not 0 because the
  // shader takes its cooling branch only for uAfter above 0; from 0 the first moment would still
  // show the full wind-up.
  tw->chain().tween_method<float>(setter("uAfter"), 0.001f, 1.0f, AFTER_S);
  engine::Weak<engine::Sprite> weak(s);
  // Runs last, after the cooling. The weak handle makes it do nothing if the sprite has already
  // gone.
  tw->tween_callback([weak] {
    if (auto* sp = weak.get()) sp->queue_free();
  });
  return s;
}

}  // namespace nadrel
