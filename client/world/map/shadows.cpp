/*
 * Builds one shadow layer for a map and keeps it in step with the hour. setup resets the shared
 * `sun`, adds a blurred group to the map's ground and gives the standing props a Silhouette and a
 * blob each, and _place turns `sun` into the silhouettes' transforms. After that, step sets the
 * group's opacity from the night and, when the hour reaches another sun step, blends `sun` towards
 * it and calls _place again. setup has to come first, since step does nothing until _world is set.
 */
#include "client/world/map/shadows.h"

#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/render/canvas_group.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Vec2;

namespace {

constexpr double DEG = 180.0 / 3.14159265358979323846;

const char* SILHOUETTE_CODE = R"(
vec4 shade(vec2 uv, vec4 color) { return vec4(0.0, 0.0, 0.0, texel(uv).a * color.a); }
)";

// The buffer's opacity blurred with a 3 × 3 kernel 1.5 pixels apart, as black at the group's
// opacity.
const char* GROUP_CODE = R"(
uniform vec2 group_px;
vec4 shade(vec2 uv, vec4 color) {
  vec2 d = group_px * 1.5;
  float a = texel(uv).a * 0.25;
  a += (texel(uv + vec2(d.x, 0.0)).a + texel(uv - vec2(d.x, 0.0)).a +
        texel(uv + vec2(0.0, d.y)).a + texel(uv - vec2(0.0, d.y)).a) * 0.125;
  a += (texel(uv + d).a + texel(uv - d).a + texel(uv + vec2(d.x, -d.y)).a +
        texel(uv + vec2(-d.x, d.y)).a) * 0.0625;
  return vec4(0.0, 0.0, 0.0, a * color.a);
}
)";

// A prop's silhouette: its picture's top rows, black, full at the foot and 45 % at the tip (the
// fade rides on the vertex colours, so one material serves every prop).
class Silhouette : public engine::CanvasItem {
 public:
  Silhouette(std::shared_ptr<engine::Texture> tex, engine::Rect2 src)
      : engine::CanvasItem("silhouette"), _tex(std::move(tex)), _src(src) {}

 protected:
  // The foot's left end is the item's origin and the picture rises to y = -h, so the shear and
  // flip leave the foot line in place and move only the rows above it.
  void _draw(engine::DrawList& list) override {
    if (!_tex || _tex->width() <= 0 || _tex->height() <= 0) return;
    const float w = _src.size.x, h = _src.size.y;
    const Vec2 ts = _tex->size();
    const std::array<Vec2, 4> pts{Vec2{0, -h}, Vec2{w, -h}, Vec2{w, 0}, Vec2{0, 0}};
    const Vec2 a = _src.position / ts, b = _src.end() / ts;
    const std::array<Vec2, 4> uvs{Vec2{a.x, a.y}, Vec2{b.x, a.y}, Vec2{b.x, b.y}, Vec2{a.x, b.y}};
    const Color tip(0, 0, 0, 0.45f), foot(0, 0, 0, 1.0f);
    const std::array<Color, 4> cols{tip, tip, foot, foot};
    list.add_polygon(pts, cols, uvs, _tex);
  }

 private:
  std::shared_ptr<engine::Texture> _tex;
  engine::Rect2 _src;
};

const std::shared_ptr<engine::Material>& silhouette_material() {
  static const std::shared_ptr<engine::Material> m = engine::Material::create(Shadows::silhouette_shader());
  return m;
}

// Derives angle and length from one pair so that they agree with it. Length is measured against
// the default pair, whose hypot is about 0.653: shear 1.05 with squash 0.62 gives 1.219 / 0.653,
// about 1.87.
Shadows::SunPos from_shear_squash(double shear, double squash) {
  Shadows::SunPos p;
  p.shear = shear;
  p.squash = squash;
  p.angle = -std::atan2(shear, squash) * DEG;
  p.len = std::hypot(shear, squash) / std::hypot(Shadows::SHADOW_SHEAR, Shadows::SHADOW_SQUASH);
  return p;
}

}  // namespace

Shadows::Shadows() : engine::CanvasItem("Shadows") {}

int Shadows::sun_step(double hour) {
  // A NaN would pass through clamp, and turning it into an int is undefined, so such an hour
  // counts as step 0. For example, 15:00 gives 2.5 / 6.5 · 8 = 3.08, step 3.
  if (!std::isfinite(hour)) return 0;
  const double a = std::clamp((hour - 12.5) / 6.5, -1.0, 1.0) * SUN_STEPS;
  return int(std::round(a));  // halves away from zero
}

Shadows::SunPos Shadows::sun_at(int step) {
  // Shear runs evenly from -0.65 at step -8 to 1.05 at step 8, so shadows swing from left to
  // right. Squash follows the square: 0.28 at step 0, 0.62 at both ends, never zero.
  const double a = double(std::clamp(step, -SUN_STEPS, SUN_STEPS)) / SUN_STEPS;
  return from_shear_squash(0.2 + 0.85 * a, 0.28 + 0.34 * a * a);
}

// Local y is negative above the foot, so the two minus signs turn height into a move right and
// down. With shear 0.5, squash 0.42 and k 0.55, a point 100 pixels up lands 27.5 to the right and
// 23.1 below the ground line.
engine::Transform2D Shadows::cast_transform(float x, float gy, float k, double shear, double squash) {
  engine::Transform2D t;
  t.a = 1.0f;
  t.b = 0.0f;
  t.c = float(-shear * k);
  t.d = float(-squash * k);
  t.tx = x;
  t.ty = gy;
  return t;
}

engine::Image Shadows::blob_image() {
  const std::array<std::pair<float, Color>, 3> stops{{
      {0.0f, {0, 0, 0, 1.0f}},
      {0.55f, {0, 0, 0, 0.6f}},
      {1.0f, {0, 0, 0, 0.0f}},
  }};
  return engine::Image::radial_gradient(BLOB_PX, stops);
}

const std::shared_ptr<engine::Texture>& Shadows::blob_tex() {
  static const std::shared_ptr<engine::Texture> tex =
      engine::Texture::from_image(blob_image(), engine::TextureFilter::linear);
  return tex;
}

const std::shared_ptr<engine::Shader>& Shadows::silhouette_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(SILHOUETTE_CODE);
  return s;
}

const std::shared_ptr<engine::Shader>& Shadows::group_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(GROUP_CODE);
  return s;
}

void Shadows::setup(WorldScreen* world, MapView* map) {
  StandInLog::record("Shadows.setup");
  _world = world;
  _map = map;
  // Reset before the early return, so a map without ground doesn't keep the last map's sun.
  sun = Sun{};
  set_process(true);
  if (!map || !map->ground) return;
  _moves = !map->meta.dark && !map->meta.interior;
  // The first sun is set outright and its step noted, so the layer opens with the right shadows
  // and blends only from the next change on.
  if (_moves && world) {
    const int s = sun_step(world->world_hour());
    const SunPos p = sun_at(s);
    sun.shear = p.shear;
    sun.squash = p.squash;
    sun.angle = p.angle;
    sun.len = p.len;
    _step = s;
  }

  _group = map->ground->make_child<engine::CanvasGroup>("shadow_group");
  _group->set_z_index(Z_SHADOWS);
  _group->set_material(engine::Material::create(group_shader()));
  // Soft, blurred and faint: half the view's resolution shows the same shadows for a quarter of
  // the pixels.
  _group->set_resolution(BUFFER_RES);
  _group->set_self_modulate(Color(1, 1, 1, float(SHADOW_ALPHA)));

  const auto& tex = map->props_tex;
  const Vec2 atlas = tex ? tex->size() : Vec2{0, 0};
  for (const auto& [o, spr_ref] : map->prop_sprites) {
    if (o.deco() || o.name == "fountain") continue;
    auto it = map->props_meta.find(o.name);
    if (it == map->props_meta.end()) continue;
    const PropMeta& m = it->second;
    if (m.flat || !m.foot || !tex) continue;
    // The top `base` rows of the picture, cut to the picture and to the atlas: a cast above the
    // picture's height casts the whole picture; an empty cut casts nothing.
    float base = m.cast ? *m.cast : m.ground_line();
    base = std::min(base, m.h);
    const float x0 = std::max(0.0f, m.x), y0 = std::max(0.0f, m.y);
    const float x1 = std::min(atlas.x, m.x + m.w), y1 = std::min(atlas.y, m.y + std::max(0.0f, base));
    if (!(x1 > x0 && y1 > y0)) continue;
    const engine::Rect2 src{{x0, y0}, {x1 - x0, y1 - y0}};
    // Rows cut off at the bottom raise the ground line: a base of 60 in a picture 80 high puts it
    // 60 pixels below o.y.
    const float gy = o.y + (y1 - m.y);  // the ground line under the rows that remain
    auto* sil = _group->content()->make_child<Silhouette>(tex, src);
    sil->set_material(silhouette_material());
    const auto& f = *m.foot;
    auto* blob = _group->content()->make_child<engine::Sprite>("blob");
    blob->set_texture(blob_tex());
    // Dividing by BLOB_PX turns wanted pixels into a scale: a foot 40 wide gets a blob 62 pixels
    // wide with `cast` set and 60 (scale 0.9375) without. In the second case the foot's depth
    // counts for at most 24, so the blob stays low.
    if (m.cast) {
      blob->set_position({o.x + f[0] + f[2] / 2 + 1, o.y + f[1] + f[3] - 3});
      blob->set_scale({(f[2] + 22) / float(BLOB_PX), (f[3] + 14) / float(BLOB_PX)});
    } else {
      blob->set_position({o.x + f[0] + f[2] / 2 + 2, o.y + f[1] + 0.8f * f[3]});
      blob->set_scale({(1.3f * f[2] + 8) / float(BLOB_PX), (std::min(f[3], 24.0f) + 8) / float(BLOB_PX)});
      blob->set_modulate(Color(1, 1, 1, 0.8f));
    }
    _casts.push_back({sil, o.x + (x0 - m.x), gy, m.door ? 1.0f : float(PROP_CAST_LEN)});
  }
  _place();
}

void Shadows::_place() {
  for (const Cast& c : _casts) {
    engine::CanvasItem* sil = c.sil.get();
    if (!sil) continue;
    const engine::Transform2D t = cast_transform(c.x, c.gy, c.k, sun.shear, sun.squash);
    // The same transform from position, scale and skew: scale y by -squash·k, then shear x by
    // shear / squash of the height.
    const double sq = std::max(1e-6, sun.squash);
    sil->set_position(t.origin());
    sil->set_scale({1.0f, t.d});
    // k shortens height and shear alike and cancels out of this ratio, so buildings and small
    // props lean the same way.
    sil->set_skew(float(std::atan(sun.shear / sq)));
  }
}

void Shadows::_process(double delta_s) { step(delta_s); }

void Shadows::step(double delta_s) {
  // A map being torn down keeps its hands off the sun: the next map's layer owns it.
  if (!_world || _world->map != _map) return;
  const double night = _world->lighting ? _world->lighting->night : 0.0;
  if (!_moves) {
    sun.alpha = 1.0;
    if (_group) _group->set_self_modulate(Color(1, 1, 1, float(SHADOW_ALPHA)));
    return;
  }
  // Full night leaves 15 %, which makes the group's opacity 0.3 · 0.15 = 0.045.
  sun.alpha = 1.0 - 0.85 * std::clamp(night, 0.0, 1.0);
  if (_group) _group->set_self_modulate(Color(1, 1, 1, float(SHADOW_ALPHA * sun.alpha)));
  const int s = sun_step(_world->world_hour());
  // A new step waits for the running blend to end, then starts from the sun as it stands, so
  // shadows never jump. Steps passed meanwhile are skipped, and midnight swings from 8 to -8 in
  // one blend.
  if ((!_step || s != *_step) && _progress >= 1.0) {
    const SunPos to = sun_at(s);
    _from_shear = sun.shear;
    _from_squash = sun.squash;
    _to_shear = to.shear;
    _to_squash = to.squash;
    _step = s;
    _progress = 0.0;
  }
  if (_progress < 1.0) {
    const double dt = std::isfinite(delta_s) ? std::max(0.0, delta_s) : 0.0;
    _progress = std::min(1.0, _progress + dt / SUN_FADE_S);
    // Eases in and out: a quarter of the time gives 0.156 of the change.
    const double e = _progress * _progress * (3.0 - 2.0 * _progress);
    const SunPos p = from_shear_squash(_from_shear + (_to_shear - _from_shear) * e,
                                       _from_squash + (_to_squash - _from_squash) * e);
    sun.shear = p.shear;
    sun.squash = p.squash;
    sun.angle = p.angle;
    sun.len = p.len;
    _place();
  }
}

}  // namespace nadrel
