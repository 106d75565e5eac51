/*
 * Lights surfaces by comparing a normal with the sun's direction: a flat one keeps its colour, one
 * turned towards the sun brightens and one turned away darkens. tick publishes strength and
 * direction as shader globals, and the tile, sprite and terrain shaders read them there, so no
 * material needs touching when the hour changes. The terrain path turns the tile grid into height
 * bytes, a texture and then a quad multiplied over the ground. Functions that set globals or hand
 * out relief materials call ensure_globals first, so callers need no set-up step.
 */
#include "client/world/map/relief.h"

#include "client/settings.h"
#include "client/world/map/map_view.h"
#include "engine/core/env.h"
#include "engine/render/canvas_item.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/shader_globals.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace nadrel {

namespace {

// The sun term every relief shader shares: 0 for a flat surface, positive towards the sun.
constexpr const char* TILE_SHADER = R"(
uniform sampler2D nmap;
uniform vec3 g_sun;
uniform float g_relief;
vec4 shade(vec2 uv, vec4 color) {
  vec4 c = texel(uv) * color;
  if (g_relief > 0.0) {
    vec3 n = texture(nmap, uv).rgb * 2.0 - 1.0;
    float s = dot(n, g_sun) - g_sun.z;
    c.rgb *= clamp(1.0 + g_relief * s, 0.5, 1.5);
  }
  return c;
}
)";

// Takes the normal map from the global g_nmap instead of a material parameter, so one material can
// serve many props. Colour and normal are sampled at the same uv, so both pictures must share one
// layout.
constexpr const char* SPRITE_SHADER = R"(
uniform sampler2D g_nmap;
uniform vec3 g_sun;
uniform float g_relief;
vec4 shade(vec2 uv, vec4 color) {
  vec4 c = texel(uv) * color;
  if (g_relief > 0.0) {
    vec3 n = texture(g_nmap, uv).rgb * 2.0 - 1.0;
    float s = dot(n, g_sun) - g_sun.z;
    c.rgb *= clamp(1.0 + g_relief * s, 0.5, 1.5);
  }
  return c;
}
)";

// Slopes come from the heights 0.55 of a cell to each side. With 0.45 on the left and 0.7 on the
// right, n starts as (-1, 0, 1) and normalizes to about (-0.71, 0, 0.71): a slope facing left,
// darkened by a morning sun from the right. The result is an opaque grey from 0.8 to 1.18, used as
// a factor on the ground.
constexpr const char* TERRAIN_SHADER = R"(
uniform sampler2D hmap;
uniform vec2 cells;
uniform vec3 g_sun;
uniform float g_relief;
vec4 shade(vec2 uv, vec4 color) {
  vec2 e = vec2(0.55) / max(cells, vec2(1.0));
  float l = texture(hmap, uv - vec2(e.x, 0.0)).r;
  float r = texture(hmap, uv + vec2(e.x, 0.0)).r;
  float a = texture(hmap, uv - vec2(0.0, e.y)).r;
  float b = texture(hmap, uv + vec2(0.0, e.y)).r;
  vec3 n = normalize(vec3(-(r - l) * 4.0, (b - a) * 4.0, 1.0));
  float s = dot(n, g_sun) - g_sun.z;
  float f = clamp(1.0 + g_relief * s * 0.6, 0.8, 1.18);
  return vec4(f, f, f, 1.0);
}
)";

engine::Vec3 normalized(engine::Vec3 v) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len <= 0.0f) return {0, 0, 1};
  return {v[0] / len, v[1] / len, v[2] / len};
}

// The map-sized rectangle that multiplies the ground by the height field's light.
class ReliefQuad : public engine::CanvasItem {
 public:
  ReliefQuad(engine::Vec2 size, std::shared_ptr<engine::Texture> hmap)
      : engine::CanvasItem("relief"), _size(size), _hmap(std::move(hmap)) {}

 protected:
  void _draw(engine::DrawList& list) override { list.add_texture_rect(_hmap, {{}, _size}); }

 private:
  engine::Vec2 _size;
  std::shared_ptr<engine::Texture> _hmap;
};

// Keyed by texture address, which can be reused after a texture is freed; the weak pointer tells
// whether an entry still belongs to a living texture.
std::unordered_map<const engine::Texture*, std::pair<std::weak_ptr<engine::Texture>, std::shared_ptr<engine::Material>>>&
tile_materials() {
  static std::unordered_map<const engine::Texture*,
                            std::pair<std::weak_ptr<engine::Texture>, std::shared_ptr<engine::Material>>>
      m;
  return m;
}

}  // namespace

// Light comes from height differences between neighbouring tiles. Grass, edge and none share 0.5,
// so a map of just these has no slopes, and terrain_quad relies on that when it skips such maps.
const std::map<std::string, float, std::less<>> Relief::KIND_H = {
    {"rock", 0.7f},  {"snow", 0.51f}, {"grass", 0.5f}, {"edge", 0.5f},  {"none", 0.5f},
    {"dirt", 0.45f}, {"sand", 0.45f}, {"mud", 0.44f},  {"ice", 0.47f},  {"water", 0.34f},
};

float Relief::kind_height(std::string_view kind) {
  auto it = KIND_H.find(kind);
  return it == KIND_H.end() ? 0.5f : it->second;
}

const std::shared_ptr<engine::Texture>& Relief::flat_normals() {
  static std::shared_ptr<engine::Texture> t = [] {
    engine::Image img(4, 4, engine::Color::from_rgba8(128, 128, 255));
    return engine::Texture::from_image(std::move(img), engine::TextureFilter::nearest);
  }();
  return t;
}

void Relief::ensure_globals() {
  // Each missing global is registered with its first value; one already there keeps its value.
  auto& g = engine::ShaderGlobals::instance();
  // The has tests matter on repeated calls: without them, each request for a material would reset
  // the sun and strength that tick last set.
  if (!g.has("g_nmap")) g.set("g_nmap", flat_normals());
  if (!g.has("g_sun")) g.set("g_sun", engine::Vec3{0.0f, 0.4f, 0.8f});
  if (!g.has("g_relief")) g.set("g_relief", 0.0f);
  if (!g.has("g_rain")) g.set("g_rain", 0.0f);
  _globals = true;
}

void Relief::set_props_normals(std::shared_ptr<engine::Texture> tex) {
  ensure_globals();
  engine::ShaderGlobals::instance().set("g_nmap", tex ? std::move(tex) : flat_normals());
}

bool Relief::on() {
  if (Settings* s = Settings::inst()) return s->get_bool("relief");
  return !Settings::is_mobile();
}

// From 6 to 18 the sun swings from +x to -x and stands highest at noon: before normalizing, hour 6
// gives (0.9, 0.5, 0.3) and hour 12 gives (0, 0.5, 0.85). Other hours share one steep direction.
engine::Vec3 Relief::sun_dir(float hour) {
  engine::Vec3 v;
  if (hour < 6.0f || hour > 18.0f) {
    v = {0.0f, 0.5f, 1.0f};
  } else {
    float a = std::clamp((hour - 6.0f) / 12.0f, 0.0f, 1.0f) * std::numbers::pi_v<float>;
    v = {0.9f * std::cos(a), 0.5f, 0.3f + 0.55f * std::sin(a)};
  }
  return normalized(v);
}

// Full night leaves a strength of 0.85 * 0.4 = 0.34; a dark map ignores night and uses 0.85 *
// 0.35, about 0.3. force_hour also cancels night, and force_k comes last so that it wins even
// indoors or with the setting off.
void Relief::tick(float hour, float night, bool dark, bool interior) {
  ensure_globals();
  float k = 0.0f;
  if (force_hour >= 0.0f) {
    hour = force_hour;
    night = 0.0f;
  }
  if (on() && !interior) k = STRENGTH * (dark ? 0.35f : 1.0f - 0.6f * night);
  if (force_k >= 0.0f) k = force_k;
  auto& g = engine::ShaderGlobals::instance();
  g.set("g_relief", k);
  g.set("g_sun", dark ? normalized({0.0f, 0.45f, 0.9f}) : sun_dir(hour));
}

// The shaders' formula on the CPU. The flat normal (0.5, 0.5, 1) decodes to (0, 0, 1) and gives
// sun.z - sun.z = 0.
float Relief::sun_term(engine::Vec3 stored, engine::Vec3 sun) {
  float n[3] = {stored[0] * 2 - 1, stored[1] * 2 - 1, stored[2] * 2 - 1};
  return n[0] * sun[0] + n[1] * sun[1] + n[2] * sun[2] - sun[2];
}

float Relief::kind_height(TerrainKind kind) { return kind_height(terrain_name(kind)); }

std::vector<uint8_t> Relief::height_bytes(const std::vector<TerrainKind>& grid) {
  std::vector<uint8_t> out(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i)
    out[i] = uint8_t(std::lround(std::clamp(kind_height(grid[i]), 0.0f, 1.0f) * 255.0f));
  return out;
}

std::unique_ptr<engine::CanvasItem> Relief::terrain_quad(MapView& map) {
  ensure_globals();
  const std::vector<TerrainKind>& grid = map.terrain_grid();
  int w = map.doc.width, h = map.doc.height;
  // The texture is built as w x h texels from this grid, so the sizes must agree.
  if (w <= 0 || h <= 0 || grid.size() != std::size_t(w) * std::size_t(h)) return nullptr;
  bool flat = std::all_of(grid.begin(), grid.end(), [](TerrainKind k) {
    return k == TerrainKind::grass || k == TerrainKind::none || k == TerrainKind::edge;
  });
  if (flat) return nullptr;
  std::vector<uint8_t> heights = height_bytes(grid);
  std::vector<uint8_t> rgba(heights.size() * 4);
  for (std::size_t i = 0; i < heights.size(); ++i) {
    rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = heights[i];
    rgba[i * 4 + 3] = 255;
  }
  // Linear filtering blends the heights of neighbouring tiles, which turns hard tile steps into
  // slopes.
  auto hmap = engine::Texture::from_rgba(w, h, rgba, engine::Alpha::straight, engine::TextureFilter::linear);
  if (!hmap) return nullptr;
  auto quad = std::make_unique<ReliefQuad>(map.size_px, hmap);
  auto material = engine::Material::create(terrain_shader(), engine::BlendMode::multiply);
  material->set_param("hmap", hmap);
  material->set_param("cells", engine::Vec2{float(w), float(h)});
  quad->set_material(std::move(material));
  quad->set_z_index(TERRAIN_Z);
  return quad;
}

std::shared_ptr<engine::Material> Relief::tile_material(const std::shared_ptr<engine::Texture>& nmap) {
  ensure_globals();
  auto& cache = tile_materials();
  if (auto it = cache.find(nmap.get()); it != cache.end() && !it->second.first.expired()) return it->second.second;
  auto m = engine::Material::create(tile_shader());
  m->set_param("nmap", nmap ? nmap : flat_normals());
  cache[nmap.get()] = {nmap, m};
  return m;
}

std::shared_ptr<engine::Material> Relief::sprite_material() {
  ensure_globals();
  static std::shared_ptr<engine::Material> m = engine::Material::create(sprite_shader());
  return m;
}

const std::shared_ptr<engine::Shader>& Relief::tile_shader() {
  static std::shared_ptr<engine::Shader> s = engine::Shader::create(TILE_SHADER);
  return s;
}
const std::shared_ptr<engine::Shader>& Relief::sprite_shader() {
  static std::shared_ptr<engine::Shader> s = engine::Shader::create(SPRITE_SHADER);
  return s;
}
const std::shared_ptr<engine::Shader>& Relief::terrain_shader() {
  static std::shared_ptr<engine::Shader> s = engine::Shader::create(TERRAIN_SHADER);
  return s;
}

}  // namespace nadrel
