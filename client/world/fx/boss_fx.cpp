#include "client/world/fx/boss_fx.h"

#include "engine/core/scene_tree.h"
#include "engine/render/canvas_item.h"
#include "engine/render/draw_list.h"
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

constexpr int QUAD_PX = 4;

const char* WARD_CODE = R"(
uniform float uA;
uniform float uEnr;
uniform vec3 uMid;
vec4 shade(vec2 uv, vec4 color) {
  // 1.0 at the ring's radius, which lies 1/1.16 of the way to the quad's edge.
  float d = length(uv * 2.0 - 1.0) * 1.16;
  float band = 1.0 - smoothstep(0.0, 0.045 + 0.02 * uEnr, abs(d - 1.0));
  float glow = (1.0 - smoothstep(0.0, 0.16, abs(d - 1.0))) * 0.35;
  float inner = smoothstep(0.55, 1.0, d) * step(d, 1.0) * 0.10;
  vec3 hot = mix(vec3(1.0, 0.78, 0.42), vec3(1.0, 0.42, 0.24), uEnr);
  vec3 col = mix(uMid, hot, band * 0.6);
  float a = clamp(band + glow + inner, 0.0, 1.0) * uA * color.a;
  return vec4(col * color.rgb, a);
}
)";

const char* WARD_UI_CODE = R"(
uniform float uA;
uniform float uR;
uniform float uPad;
uniform float uEnr;
uniform vec3 uMid;
uniform float time;
vec4 shade(vec2 uv, vec4 color) {
  vec2 q = (uv * 2.0 - 1.0) * uPad;
  float d = length(q);
  float a = atan(q.y, q.x);
  float px = 1.0 / max(uR, 1.0);
  float flick = 0.8 + 0.2 * sin(a * 9.0 + time * 3.1) * sin(a * 5.0 - time * 2.3);
  float band = 1.0 - smoothstep(0.0, 0.035 + 2.0 * px, abs(d - 1.0));
  float glow = (1.0 - smoothstep(0.0, 0.14, abs(d - 1.0))) * 0.45 * flick;
  float inner = (1.0 - smoothstep(0.0, 0.012 + px, abs(d - 0.86))) * 0.5;
  vec3 hot = mix(vec3(1.0, 0.86, 0.6), vec3(1.0, 0.45, 0.3), uEnr);
  vec3 col = mix(uMid, hot, band * 0.55);
  float al = clamp(band + glow * (1.0 + 0.5 * uEnr) + inner, 0.0, 1.0) * uA * color.a;
  return vec4(col * color.rgb, al);
}
)";

const std::shared_ptr<engine::Texture>& white_quad() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    std::array<std::uint8_t, QUAD_PX * QUAD_PX * 4> px;
    px.fill(255);
    return engine::Texture::from_rgba(QUAD_PX, QUAD_PX, px, engine::Alpha::straight);
  }();
  return tex;
}

// The marking of a coming attack, on the clock of its tree.
class Telegraph : public engine::CanvasItem {
 public:
  Telegraph(float radius, double windup, std::string kind)
      : engine::CanvasItem("Telegraph"), _r(std::max(4.0f, radius)), _windup(windup), _kind(std::move(kind)) {
    if (_kind != "mark" && _kind != "leap") _kind = "slam";
  }

 protected:
  void _enter_tree() override {
    set_process(true);
    _born = now();
  }
  void _process(double) override {
    _look = BossFx::mark_at(now() - _born, _windup);
    if (_look.done) {
      queue_free();
      return;
    }
    queue_redraw();
  }
  void _draw(engine::DrawList& list) override {
    const float a = _look.alpha;
    if (a <= 0) return;
    const engine::Vec2 c{0, 0};
    const bool cool = _look.fill >= 1.0f;
    // A dim disc, the part that fills, and the rim; white-hot at the moment it lands.
    const engine::Color base = _kind == "mark" ? engine::Color{0.75f, 0.25f, 1.0f, 1} : engine::Color{1.0f, 0.28f, 0.12f, 1};
    const auto tint = [&](float k) { return engine::Color{base.r, base.g, base.b, base.a * k * a}; };
    list.add_circle(c, _r, tint(0.16f));
    if (_look.fill > 0) list.add_circle(c, _r * _look.fill, cool ? tint(0.22f) : tint(0.32f));
    list.add_arc(c, _r, 0, 6.2832f, tint(0.9f), 2.5f);
    if (_kind == "mark") {
      const float k = _r * 0.45f;
      const std::array<engine::Vec2, 2> d1{engine::Vec2{-k, -k}, engine::Vec2{k, k}};
      const std::array<engine::Vec2, 2> d2{engine::Vec2{-k, k}, engine::Vec2{k, -k}};
      const std::array<engine::Color, 1> ink{tint(0.9f)};
      list.add_polyline(d1, ink, 3);
      list.add_polyline(d2, ink, 3);
    } else if (_kind == "leap") {
      list.add_arc(c, _r * 0.62f, 0, 6.2832f, tint(0.6f), 2);
    }
  }

 private:
  double now() const {
    auto* tree = get_tree();
    return tree ? double(tree->clock().monotonic_ms()) / 1000.0 : 0.0;
  }
  float _r;
  double _windup;
  std::string _kind;
  double _born = 0;
  BossFx::MarkLook _look;
};

}  // namespace

BossFx::MarkLook BossFx::mark_at(double t, double windup) {
  if (!std::isfinite(windup)) windup = 1.0;
  const double in = std::max(0.0, std::min(0.15, 0.3 * windup));
  const double fill = std::max(0.05, windup);
  MarkLook m;
  t = std::max(0.0, t);
  if (t >= fill + COOL_S) {
    m.done = true;
    return m;
  }
  m.alpha = in > 0 ? float(std::min(1.0, t / in)) : 1.0f;
  m.fill = float(std::min(1.0, t / fill));
  if (t > fill) m.alpha = float(1.0 - (t - fill) / COOL_S);
  return m;
}

engine::CanvasItem* BossFx::telegraph(engine::Node* parent, engine::Vec2 at, float radius, double windup,
                                      const std::string& kind) {
  if (!parent) return nullptr;
  auto t = std::make_unique<Telegraph>(radius, windup, kind);
  t->set_position(at);
  return static_cast<engine::CanvasItem*>(parent->add_child(std::move(t)));
}

const std::shared_ptr<engine::Shader>& BossFx::ward_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(WARD_CODE);
  return shader;
}

const std::shared_ptr<engine::Shader>& BossFx::ward_ui_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(WARD_UI_CODE);
  return shader;
}

std::unique_ptr<engine::Sprite> BossFx::ward(float radius) {
  auto s = std::make_unique<engine::Sprite>("Ward");
  s->set_texture(white_quad());
  const float side = 2.0f * WARD_SPAN * radius;
  s->set_scale({side / float(QUAD_PX), side / float(QUAD_PX)});
  auto mat = engine::Material::create(ward_shader());
  mat->set_param("uA", 0.0f);
  mat->set_param("uEnr", 0.0f);
  mat->set_param("uMid", FIRE_COL);
  s->set_material(std::move(mat));
  return s;
}

}  // namespace nadrel
