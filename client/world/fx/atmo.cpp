/*
 * Picks the overlay's shader once, then keeps its uniforms in step with the world's hour and map.
 * _process runs step, which at intervals asks settings for a new Params and hands it to apply,
 * where the material is written. _params holds the last set applied, so values given before the
 * material exists reach it when _enter_tree creates it. _draw lays down one white rectangle and
 * leaves the colours to the shader.
 */
#include "client/world/fx/atmo.h"

#include "client/world/entities/mob_rig.h"
#include "client/world/map/map_view.h"
#include "client/world/map/shadows.h"
#include "client/world/world_screen.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

namespace {

// The four layers' amounts at a view point (u, v from the top-left), shared by both variants.
constexpr const char* LAYERS = R"(
uniform float sun_a;
uniform float sun_x;
uniform vec3 sun_col;
uniform float haze_a;
uniform float vig_a;
uniform float low_a;
const vec3 VIG_COL = vec3(4.0, 6.0, 14.0) / 255.0;
const vec3 LOW_COL = vec3(10.0, 14.0, 30.0) / 255.0;
const vec3 HAZE_COL = vec3(140.0, 165.0, 210.0) / 255.0;
vec4 a_amounts(vec2 p) {
  vec2 dv = (p - vec2(0.5, 0.55)) / vec2(0.75, 0.70);
  float vig = vig_a * clamp((length(dv) - 0.55) / 0.45, 0.0, 1.0);
  float low = low_a * clamp(1.0 - (1.0 - p.y) / 0.22, 0.0, 1.0);
  float haze = haze_a * clamp(1.0 - p.y / 0.30, 0.0, 1.0);
  vec2 ds = (p - vec2(sun_x, -0.05)) / vec2(1.10, 0.85);
  float sun = sun_a * clamp(1.0 - length(ds) / 0.6, 0.0, 1.0);
  return vec4(vig, low, haze, sun);
}
)";

// Replaces the picture outright: it reads the pixel beneath, blurs it where edge is above 0, mixes
// the layers over it in order and returns alpha 1. edge falls from 1 at the top or bottom to 0 at
// 15% of the height, so p.y 0.06 gives 0.6.
constexpr const char* FULL = R"(
vec4 shade(vec2 uv, vec4 color) {
  vec2 p = view_uv();
  vec2 s = screen_uv();
  vec4 here = screen_texel(s);
  vec3 c = here.rgb;
  float edge = clamp(1.0 - min(p.y, 1.0 - p.y) / 0.15, 0.0, 1.0);
  if (edge > 0.0) {
    vec2 d = vec2(1.1) / target_size;
    vec3 blur = (2.0 * here.rgb + screen_texel(s + vec2(d.x, 0.0)).rgb + screen_texel(s - vec2(d.x, 0.0)).rgb +
                 screen_texel(s + vec2(0.0, d.y)).rgb + screen_texel(s - vec2(0.0, d.y)).rgb) / 6.0;
    c = mix(c, blur, edge);
  }
  vec4 k = a_amounts(p);
  c = mix(c, VIG_COL, k.x);
  c = mix(c, LOW_COL, k.y);
  c = mix(c, HAZE_COL, k.z);
  c = mix(c, sun_col, k.w);
  return vec4(c, 1.0);
}
)";

// Folds FULL's four mixes, in the same order, into one normal blend: keep is the share of the
// picture that shows through, add the colour laid on it. Amounts 0.5, 0.2, 0 and 0 leave keep 0.4,
// so alpha is 0.6. Dividing by a cancels the blend's multiplication by alpha, and the early return
// keeps a zero alpha out of that division.
constexpr const char* LIGHT = R"(
vec4 shade(vec2 uv, vec4 color) {
  vec4 k = a_amounts(view_uv());
  vec3 add = vec3(0.0);
  float keep = 1.0;
  add = add * (1.0 - k.x) + VIG_COL * k.x;
  keep *= 1.0 - k.x;
  add = add * (1.0 - k.y) + LOW_COL * k.y;
  keep *= 1.0 - k.y;
  add = add * (1.0 - k.z) + HAZE_COL * k.z;
  keep *= 1.0 - k.z;
  add = add * (1.0 - k.w) + sun_col * k.w;
  keep *= 1.0 - k.w;
  float a = 1.0 - keep;
  if (a <= 0.0001) return vec4(0.0);
  return vec4(add / a, a);
}
)";

engine::Vec3 rgb255(double r, double g, double b) { return {float(r / 255.0), float(g / 255.0), float(b / 255.0)}; }

}  // namespace

Atmo::Atmo() : engine::Control("Atmo") {
  set_mouse_filter(engine::MouseFilter::ignore);
  set_process(true);
}

Atmo::~Atmo() = default;

const std::shared_ptr<engine::Shader>& Atmo::full_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(std::string(LAYERS) + FULL);
  return s;
}

const std::shared_ptr<engine::Shader>& Atmo::light_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(std::string(LAYERS) + LIGHT);
  return s;
}

Atmo::Params Atmo::settings(double hour, bool dark, bool interior) {
  Params p;
  p.sun_col = rgb255(255, 210, 140);
  if (dark) {
    p.sun_a = 0.0, p.haze_a = 0.04, p.vig_a = 0.72, p.low_a = 0.3;
    return p;
  }
  // low_a and sun_x keep their Params defaults here.
  if (interior) {
    p.sun_a = 0.1, p.haze_a = 0.04, p.vig_a = 0.55;
    p.sun_col = rgb255(255, 190, 120);
    return p;
  }
  const DayLight d = WorldScreen::day_light(hour);
  // With warm 0.8 and night 0.25 golden is 0.6, so sun_a is (0.14 + 0.12) x 0.75 = 0.195 and the
  // deeper orange is chosen; at night 1 the glow is gone.
  const double golden = d.warm * (1.0 - d.night);
  p.sun_a = (0.14 + 0.2 * golden) * (1.0 - d.night);
  p.sun_col = golden > 0.3 ? rgb255(255, 170, 90) : rgb255(255, 214, 150);
  // Step 0 centres the glow, 8 puts it at the left edge and -8 at the right.
  p.sun_x = std::clamp(0.5 - 0.5 * double(Shadows::sun_step(hour)) / 8.0, 0.0, 1.0);
  p.haze_a = 0.1 + 0.12 * d.warm * (1.0 - d.night) + 0.06 * d.night;
  p.vig_a = 0.42 + 0.28 * d.night;
  p.low_a = 0.18 + 0.14 * d.night;
  return p;
}

void Atmo::_enter_tree() {
  engine::Control::_enter_tree();
  if (_mat) return;  // the variant is chosen once
  _lite = lite.value_or(MobRig::lite_default());
  _mat = engine::Material::create(_lite ? light_shader() : full_shader());
  set_material(_mat);
  apply(_params);
}

void Atmo::apply(const Params& p) {
  _params = p;
  if (!_mat) return;
  _mat->set_param("sun_a", float(p.sun_a));
  _mat->set_param("sun_x", float(p.sun_x));
  _mat->set_param("sun_col", p.sun_col);
  _mat->set_param("haze_a", float(p.haze_a));
  _mat->set_param("vig_a", float(p.vig_a));
  _mat->set_param("low_a", float(p.low_a));
}

void Atmo::step(double dt) {
  // Returning before the countdown leaves _first set, so the first map gets its settings at once.
  if (!world || !world->map) return;
  _countdown -= std::isfinite(dt) ? std::max(0.0, dt) : 0.0;
  if (!_first && _countdown > 0.0) return;
  _first = false;
  // Restarting from the full interval makes a long stall cost one update, not several.
  _countdown = UPDATE_S;
  const MapMeta& meta = world->map->meta;
  apply(settings(world->world_hour(), meta.dark, meta.interior));
}

void Atmo::_process(double delta_s) { step(delta_s); }

void Atmo::_draw(engine::DrawList& list) { list.add_rect(engine::Rect2({0, 0}, get_size()), engine::Color::white()); }

}  // namespace nadrel
