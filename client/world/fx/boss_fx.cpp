#include "client/world/fx/boss_fx.h"

#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <array>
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
uniform float uR;
uniform float uPad;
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
  vec3 hot = vec3(1.0, 0.86, 0.6);
  vec3 col = mix(uMid, hot, band * 0.55);
  float al = clamp(band + glow + inner, 0.0, 1.0) * color.a;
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

}  // namespace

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
