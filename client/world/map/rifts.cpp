/*
 * Scatters glowing cracks with smoke plumes over maps whose id has a rift level, and animates
 * them. setup turns the id into a level and a random seed, collects places to avoid, lets place
 * draw spots that pass fits, and builds a crack on the ground and a plume among the actors for
 * each. The draws depend on the id and the map's data, so equal input gives the same layout again.
 * tick feeds time and wind to the visible shaders. heal needs the region found by setup; it moves
 * surplus rifts to a leaving list, which tick fades and frees.
 */
#include "client/world/map/rifts.h"

#include "client/world/fx/weather.h"
#include "client/world/map/map_view.h"
#include "client/world/map/noise_kit.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_collision.h"
#include "client/world/world_screen.h"

#include "engine/render/camera_2d.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

// Shader time restarts from 0 after an hour, because a float uniform loses fine steps as its value
// grows.
constexpr double TIME_WRAP_S = 3600.0;
constexpr double FADE_S = 3.0;

// Pixels of the rectangle, y up from its bottom edge, snapped to 2-pixel cells.
const char* RIFT_COMMON = R"(
uniform float uT;
uniform float uSeed;
uniform vec2 res;
uniform float uPix;
const vec3 VIOLET = vec3(0.62, 0.22, 1.0);
vec2 rift_px(vec2 uv) {
  float pix = max(uPix, 1.0);
  vec2 p = vec2(uv.x, 1.0 - uv.y) * res;
  return (floor(p / pix) + 0.5) * pix;
}
vec3 q6(vec3 c) { return floor(6.0 * c + 0.5) / 6.0; }
)";

// vor_edge first finds the nearest cell point, then the distance to the closest border between
// cells; thin borders become the crack network, and a zigzag main crack is added across the
// middle. shade layers a dark stain, creeping veins and glowing blisters, then puts the crack on
// top. Depth comes from sampling crack_at at shifted pixels: an inside pixel with no crack 6
// pixels above it (uPix 2) is drawn as the far wall, the pixel just above the opening as a light
// rim and the one just below as a dark rim.
const char* CRACK_CODE = R"(
uniform float uAng;
uniform float uK;
uniform float uC;
float vor_edge(vec2 q) {
  vec2 n = floor(q);
  vec2 f = fract(q);
  vec2 mg = vec2(0.0), mr = vec2(0.0);
  float md = 8.0;
  for (int j = -1; j <= 1; j++)
    for (int i = -1; i <= 1; i++) {
      vec2 g = vec2(float(i), float(j));
      vec2 r = g + hash2(n + g + uSeed) - f;
      float d = dot(r, r);
      if (d < md) { md = d; mr = r; mg = g; }
    }
  md = 8.0;
  for (int j = -2; j <= 2; j++)
    for (int i = -2; i <= 2; i++) {
      vec2 g = mg + vec2(float(i), float(j));
      vec2 r = g + hash2(n + g + uSeed) - f;
      if (dot(mr - r, mr - r) > 0.00001) md = min(md, dot(0.5 * (mr + r), normalize(r - mr)));
    }
  return md;
}
// inside, core, halo, emission at a pixel
vec4 crack_at(vec2 p, float t) {
  vec2 half_size = res * 0.5;
  vec2 cuv = (p - half_size) / half_size / uC;
  float r = length(cuv) + 0.3 * (noise(3.0 * cuv + uSeed) - 0.5);
  if (r >= 1.0) return vec4(0.0);
  vec2 d = p - half_size;
  float ca = cos(uAng), sa = sin(uAng);
  vec2 q = vec2(ca * d.x - sa * d.y, sa * d.x + ca * d.y) / 17.0;
  q += 0.75 * (vec2(noise(1.7 * q + uSeed), noise(1.7 * q - uSeed + 4.0)) - 0.5);
  q += 0.22 * (vec2(noise(5.3 * q - uSeed), noise(5.3 * q + uSeed + 9.0)) - 0.5);
  float e = vor_edge(q);
  float fall = 1.0 - smoothstep(0.2, 0.95, r);
  float cw = (0.09 + 0.09 * noise(1.3 * q + uSeed)) * fall;
  float zz = 0.7 * (fbm(vec2(2.6 * cuv.x + uSeed, uSeed)) - 0.5) + 0.35 * (abs(fract(3.3 * cuv.x + uSeed) - 0.5) - 0.25) +
             0.12 * (noise(vec2(13.0 * cuv.x, uSeed)) - 0.5);
  float mainD = abs(cuv.y + zz);
  float wm = (0.12 + 0.09 * noise(vec2(4.0 * cuv.x, uSeed + 2.0))) * (1.0 - smoothstep(0.1, 0.92, abs(cuv.x)));
  float inside = (e <= cw || mainD <= wm) ? 1.0 : 0.0;
  float core = (e <= 0.4 * cw || mainD <= 0.42 * wm) ? 1.0 : 0.0;
  float halo = max(0.45 * fall * (1.0 - smoothstep(0.0, 4.0 * cw + 0.001, e)),
                   0.55 * (1.0 - smoothstep(0.0, 3.5 * wm + 0.001, mainD)));
  return vec4(inside, core, halo, noise(0.7 * q - vec2(0.45 * t, 0.2 * t)));
}
vec4 shade(vec2 uv, vec4 color) {
  vec2 p = rift_px(uv);
  float t = uT + 7.0 * uSeed;
  float pulse = 0.7 + 0.3 * sin(1.7 * t);
  vec2 half_size = res * 0.5;
  vec2 cuv = (p - half_size) / half_size;
  float rr = length(cuv);
  float reach = 0.8 + 0.08 * sin(0.3 * t) + 0.04 * sin(0.83 * t + uSeed);
  float rE = rr + 0.6 * (fbm(2.4 * cuv + uSeed + vec2(0.02 * t, 0.0)) - 0.5);
  if (rE > reach + 0.16) return vec4(0.0);
  vec3 col = vec3(0.07, 0.015, 0.1);
  float stain = (1.0 - smoothstep(0.35 * reach, 0.85 * reach, rE)) * (0.5 + 0.5 * fbm(4.0 * cuv - uSeed));
  float alpha = floor(5.0 * 0.62 * stain) / 5.0;
  vec2 wp = 2.8 * cuv + 1.7 * (vec2(fbm(1.8 * cuv + uSeed), fbm(1.8 * cuv - uSeed + 3.0)) - 0.5);
  float ridge = 1.0 - abs(2.0 * noise(wp + uSeed) - 1.0);
  float ridge2 = 1.0 - abs(2.0 * noise(2.2 * wp - uSeed) - 1.0);
  float th = mix(0.9, 0.965, smoothstep(0.0, reach, rr));
  if (rE < reach + 0.12 && (ridge >= th || (ridge2 >= th + 0.02 && rE <= 0.8 * reach))) {
    float run = smoothstep(0.72, 1.0, sin(15.0 * rr - 2.2 * t + 2.0 * ridge));
    col = q6(mix(vec3(0.17, 0.03, 0.26), VIOLET, clamp(0.9 * run * uK + 0.12 * pulse, 0.0, 1.0)));
    alpha = max(alpha, 0.92 * (1.0 - 0.6 * smoothstep(reach - 0.05, reach + 0.12, rE)));
  }
  vec2 bg = 6.5 * cuv + uSeed;
  vec2 bc = floor(bg);
  float bh = hash(bc);
  if (bh > 0.8 && rE < 0.85 * reach && ridge > 0.7) {
    float th2 = 0.5 + 0.5 * sin(2.3 * t + 40.0 * bh);
    float br = 0.16 + 0.08 * th2;
    float bd = length(fract(bg) - 0.5);
    if (bd < br) {
      float b = bd < 0.45 * br ? 1.0 : 0.0;
      col = q6(mix(vec3(0.3, 0.06, 0.45), vec3(0.88, 0.55, 1.0), b * (0.4 + 0.6 * th2) * uK));
      alpha = 1.0;
    }
  }
  if (rr / uC < 1.25) {
    vec4 c = crack_at(p, t);
    float D = 3.0 * max(uPix, 1.0);
    float emit = clamp((0.45 + 0.8 * c.w) * pulse * uK, 0.0, 1.4);
    if (c.x > 0.5) {
      if (crack_at(p + vec2(0.0, D), t).x < 0.5) {
        col = crack_at(p + vec2(0.0, D * 0.5), t).x < 0.5 ? vec3(0.17, 0.11, 0.1)
                                                         : mix(vec3(0.2, 0.07, 0.27), 0.7 * VIOLET, clamp(0.35 * emit, 0.0, 1.0));
      } else if (c.y > 0.5) {
        col = q6(mix(VIOLET, vec3(0.97, 0.82, 1.0), clamp(emit - 0.55, 0.0, 1.0)));
      } else {
        col = q6(mix(vec3(0.05, 0.0, 0.08), 0.6 * VIOLET, clamp(0.55 * emit, 0.0, 1.0)));
      }
      alpha = 1.0;
    } else if (crack_at(p - vec2(0.0, max(uPix, 1.0)), t).x > 0.5) {
      col = vec3(0.36, 0.29, 0.25);
      alpha = 0.85;
    } else if (crack_at(p + vec2(0.0, max(uPix, 1.0)), t).x > 0.5) {
      col = vec3(0.04, 0.02, 0.04);
      alpha = 0.8;
    } else {
      float h = floor(5.0 * clamp(c.z * pulse * uK, 0.0, 1.0)) / 5.0;
      col = mix(col, VIOLET, h);
      alpha = max(alpha, 0.7 * h);
    }
  }
  if (alpha < 0.01) return vec4(0.0);
  return vec4(col, alpha * color.a);
}
)";

// The plume widens from 0.32 at the foot to 0.9 at the top, wind bends it with the square of the
// height, and it thins out from 0.4 of the height upwards. Bright motes live in 5-pixel cells that
// rise 26 pixels a second; a cell holds one when its hash exceeds 0.982, about one in 55. The seed
// shifts the time so that plumes do not billow in step.
const char* SMOKE_CODE = R"(
uniform float uK;
uniform float uWind;
vec4 shade(vec2 uv, vec4 color) {
  vec2 p = rift_px(uv);
  float t = uT + 13.0 * uSeed;
  float y = p.y / res.y;
  float x = 2.0 * (p.x / res.x - 0.5);
  x -= 0.13 * y * sin(0.6 * t + 3.2 * y + uSeed) + 0.45 * uWind * y * y;
  float width = mix(0.32, 0.9, pow(y, 0.8));
  float billow = fbm(vec2(2.0 * x + uSeed, 2.4 * y - 0.5 * t));
  float detail = noise(vec2(5.0 * x - uSeed, 5.5 * y - 1.05 * t));
  float body = 1.0 - smoothstep(0.25 * width, width, abs(x) + 0.45 * (billow - 0.5));
  float d = body * (1.2 * billow + 0.35 * detail - 0.3);
  d *= smoothstep(0.0, 0.07, y) * (1.0 - smoothstep(0.4, 1.0, y)) * (0.7 + 0.3 * sin(0.8 * t - 6.0 * y));
  d = floor(5.0 * clamp(1.7 * d, 0.0, 1.0)) / 5.0;
  vec3 col = mix(vec3(0.66, 0.34, 1.0), vec3(0.32, 0.2, 0.44), smoothstep(0.0, 0.75, y));
  float alpha = 0.9 * d * min(1.2, 0.6 + 0.4 * uK);
  vec2 cell = floor(vec2(p.x, p.y - 26.0 * t) / 5.0);
  vec2 in_cell = fract(vec2(p.x, p.y - 26.0 * t) / 5.0);
  float mh = hash(cell + uSeed);
  if (mh > 0.982 && in_cell.x < 0.45 && in_cell.y < 0.45 && abs(x) < 0.8 * width && y < 0.85) {
    col = vec3(0.92, 0.72, 1.0);
    alpha = max(alpha, 0.9 * (1.0 - y) * (0.6 + 0.4 * sin(6.0 * t + 90.0 * mh)));
  }
  if (alpha < 0.02) return vec4(0.0);
  return vec4(col, alpha * color.a);
}
)";

// Gives the shaders their pixels. They compute the colour themselves and take just the alpha from
// the white fill.
class RiftRect : public engine::CanvasItem {
 public:
  RiftRect(const char* name, Vec2 size) : engine::CanvasItem(name), _size(size) {}

 protected:
  void _draw(engine::DrawList& out) override { out.add_rect({{0, 0}, _size}, Color::white()); }

 private:
  Vec2 _size;
};

// A missing, non-numeric or non-finite value counts as 0, so a door without a size is treated as a
// point. The argument must be a JSON object.
float jnum(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? float(v) : 0;
}

}  // namespace

const std::map<std::string, double, std::less<>> Rifts::RIFT_LEVEL = {
    {"vadudadoz", 0.5},      {"thornwood_cave", 0.5},  {"ashkar", 0.65},          {"ashkar_ruins", 0.65},
    {"frostpeak", 0.8},      {"frostveil_cave", 0.8},  {"coastal", 1.0},          {"sunken_temple", 1.0},
    {"cinderlands", 1.2},    {"emberfall_volcano", 1.2}, {"wraithfen", 1.4},      {"shadow_crypts", 1.4},
    {"citadel_approach", 1.8}, {"citadel_keep", 1.8},
};
// The position in this list is the region number that the story's "restored" array uses, so
// reordering it would heal the wrong maps. RIFT_REGION_LEVEL follows the same order.
const std::vector<std::string> Rifts::REGION_MAPS = {"vadudadoz", "ashkar",      "frostpeak",       "coastal",
                                                     "cinderlands", "wraithfen", "citadel_approach"};
const std::vector<double> Rifts::RIFT_REGION_LEVEL = {0.5, 0.65, 0.8, 1.0, 1.2, 1.4, 1.8};

Rifts::Rifts() : engine::CanvasItem("Rifts") {}

// The map's own id wins. Otherwise the area name is cut at the first '#' and then at the first
// '~', so "ashkar~2#5" becomes "ashkar"; a name without either mark stays whole.
std::string Rifts::map_id(const Json& meta_id, std::string_view area) {
  if (meta_id.is_string() && !meta_id.get<std::string>().empty()) return meta_id.get<std::string>();
  std::string_view base = area.substr(0, area.find('#'));
  return std::string(base.substr(0, base.find('~')));
}

// A result of 0 means no rifts, and setup stops on it. "deep_d3" reads entry 3 and gives 1.0.
double Rifts::level_of(std::string_view id) {
  if (auto it = RIFT_LEVEL.find(id); it != RIFT_LEVEL.end()) return it->second;
  // "deep_d" and a digit: the level of that region; 7, 8 and 9 name no region and have none.
  if (id.size() >= 7 && id.substr(0, 6) == "deep_d" && id[6] >= '0' && id[6] <= '9') {
    const int n = id[6] - '0';
    return n < int(RIFT_REGION_LEVEL.size()) ? RIFT_REGION_LEVEL[std::size_t(n)] : 0.0;
  }
  return 0.0;
}

// The 32-bit FNV-1a hash. Reading bytes as unsigned char keeps bytes above 127 from being
// sign-extended, which would change the seed.
uint32_t Rifts::seed_of(std::string_view id) {
  uint32_t h = 2166136261u;
  for (unsigned char c : id) h = (h ^ c) * 16777619u;
  return h;
}

// The low 32 bits of a product; with both factors masked to 32 bits, it fits in 64 bits without
// overflow.
uint32_t Rifts::_imul(uint64_t a, uint64_t b) { return uint32_t((a & 0xffffffffu) * (b & 0xffffffffu)); }

// One step of the mulberry32 generator; dividing by 2^32 gives a number from 0 up to but not
// including 1. Each call advances _seed, so adding, removing or reordering a draw changes every
// later spot on the map.
double Rifts::_rnd() {
  _seed += 1831565813u;
  uint32_t x = _imul(_seed ^ (_seed >> 15), _seed | 1u);
  x = (x + _imul(x ^ (x >> 7), x | 61u)) ^ x;
  return double(x ^ (x >> 14)) / 4294967296.0;
}

// The small subtraction stops a product such as 3.0000000001 from being rounded up to 4. The
// result is at least 1 even for n = 0, so callers must handle an empty list themselves.
int Rifts::_keep(int n) { return std::max(1, int(std::ceil(n * HEALED_KEEP - 1e-9))); }

// The count grows with area and level: 4000 x 3000 pixels are 12 megapixels, so level 0.5 asks for
// 6 * RIFT_PER_MPX before the clamp. Even a tiny map asks for RIFT_MIN.
int Rifts::wanted(float W, float H, double level) {
  const double n = double(W) * double(H) / 1e6 * RIFT_PER_MPX * level;
  return std::clamp(int(std::round(n)), RIFT_MIN, RIFT_MAX);
}

// Tests one candidate against safe zones, accepted spots, doors, people, collision and terrain. rw
// is the crack's own width; pr is half the width of the whole drawn patch, so the town margin
// keeps the stain out as well as the crack. Without a blocked or wet callback, that test is
// skipped.
bool Rifts::fits(float x, float y, float rw, const std::vector<Spot>& got, const Inputs& in) {
  const float pr = rw * RIFT_SPREAD / 2, margin = RIFT_TOWN_PAD + pr;
  bool ok = true;
  for (const Rect2& z : in.safe)
    if (x > z.position.x - margin && x < z.end().x + margin && y > z.position.y - margin && y < z.end().y + margin) ok = false;
  for (const Spot& s : got)
    if (std::hypot(s.x - x, s.y - y) < RIFT_GAP) ok = false;
  for (const Vec2& d : in.doors)
    if (std::hypot(d.x - x, d.y - y) < 200) ok = false;
  for (const Vec2& n : in.npcs)
    if (std::hypot(n.x - x, n.y - y) < 160) ok = false;
  if (ok && in.blocked) {
    // Seven probes over the crack's own area, rw wide and half as high, so that a small obstacle
    // near its edge is noticed too.
    const Vec2 pts[] = {{x, y},          {x - rw / 2, y},       {x + rw / 2, y},        {x, y - rw / 4},
                        {x, y + rw / 4}, {x - 0.3f * rw, y - rw / 4}, {x + 0.3f * rw, y + rw / 4}};
    for (const Vec2& p : pts)
      if (in.blocked(p.x, p.y)) ok = false;
  }
  if (ok) {
    // Twelve points, 30 degrees apart, on an ellipse at three quarters of the patch's reach. Its
    // height is half its width, like the patch. Each must lie on the map and on dry ground.
    for (int i = 0; i < 12 && ok; ++i) {
      const double a = i * 30 * std::numbers::pi / 180;
      const float px = x + float(std::cos(a)) * 0.75f * pr, py = y + float(std::sin(a)) * 0.375f * pr;
      if (px < 0 || py < 0 || px >= in.W || py >= in.H || (in.wet && in.wet(px, py))) ok = false;
    }
  }
  return ok;
}

// Gives up after 60 tries per wanted rift, so a crowded map gets fewer rifts, perhaps none,
// instead of looping without end.
std::vector<Rifts::Spot> Rifts::place(const Inputs& in, double level) {
  std::vector<Spot> out;
  const int want = wanted(in.W, in.H, level);
  for (int tries = 0; int(out.size()) < want && tries < want * 60; ++tries) {
    // One statement per draw fixes their order; as arguments of a single call they could be
    // evaluated in any order, and layouts would differ between builds. A rejected try uses three
    // draws, an accepted one five.
    const float rw = float(150 + 80 * _rnd());
    const float x = float(80 + _rnd() * (in.W - 160));
    const float y = float(80 + _rnd() * (in.H - 160));
    if (!fits(x, y, rw, out, in)) continue;
    Spot s{x, y, rw};
    s.angle = _rnd() * std::numbers::pi;
    s.seed = _rnd() * 50;
    out.push_back(s);
  }
  return out;
}

const std::shared_ptr<engine::Shader>& Rifts::crack_shader() {
  // Compiled on first use and then shared. The noise functions come first and the common part
  // second, since GLSL needs a function declared before it is called.
  static const std::shared_ptr<engine::Shader> s =
      engine::Shader::create(noise_kit::glsl() + RIFT_COMMON + CRACK_CODE);
  return s;
}

const std::shared_ptr<engine::Shader>& Rifts::smoke_shader() {
  static const std::shared_ptr<engine::Shader> s =
      engine::Shader::create(noise_kit::glsl() + RIFT_COMMON + SMOKE_CODE);
  return s;
}

// Indoor maps and maps without a level end up with no rifts. The seed must be set before place
// runs, because that is where the draws begin.
void Rifts::setup(WorldScreen* world, MapView* map, const Json& entry) {
  _world = world;
  _map = map;
  StandInLog::record("Rifts.setup");
  set_process(true);
  if (!map || map->meta.interior) return;
  const std::string area = entry.is_object() && entry.contains("area") && entry["area"].is_string()
                               ? entry["area"].get<std::string>() : "";
  const std::string id = map_id(map->meta.id, area);
  const double level = level_of(id);
  if (level <= 0) return;
  _seed = seed_of(id);

  Inputs in;
  in.W = map->size_px.x, in.H = map->size_px.y;
  auto list = [&](const char* key) -> const Json* {
    if (!entry.is_object()) return nullptr;
    const auto it = entry.find(key);
    return it != entry.end() && it->is_array() ? &*it : nullptr;
  };
  if (const Json* zones = list("zones"))
    for (const Json& z : *zones)
      if (z.is_object() && z.contains("k") && z["k"] == "safe")
        in.safe.push_back({jnum(z, "x"), jnum(z, "y"), jnum(z, "w"), jnum(z, "h")});
  if (const Json* doors = list("doors"))
    for (const Json& d : *doors)
      if (d.is_object()) in.doors.push_back({jnum(d, "x") + jnum(d, "w") / 2, jnum(d, "y") + jnum(d, "h") / 2});
  if (const Json* npcs = list("npcs"))
    for (const Json& n : *npcs)
      if (n.is_object()) in.npcs.push_back({jnum(n, "x"), jnum(n, "y")});
  if (world && world->col) {
    const WorldCollision* col = world->col.get();
    in.blocked = [col](float x, float y) { return col->blocked(x, y); };
  }
  const std::vector<TerrainKind>& grid = map->terrain_grid();
  const int tw = map->doc.width, th = map->doc.height;
  // Ground outside the grid and tiles of kind none count as wet, so no rift hangs over the map's
  // edge. The lambda refers to the map's own grid and is used just while place runs.
  in.wet = [&grid, tw, th](float x, float y) {
    const int tx = int(std::floor(x / MapView::T)), ty = int(std::floor(y / MapView::T));
    if (tx < 0 || ty < 0 || tx >= tw || ty >= th) return true;
    const std::size_t i = std::size_t(ty) * std::size_t(tw) + std::size_t(tx);
    if (i >= grid.size()) return true;
    return grid[i] == TerrainKind::water || grid[i] == TerrainKind::none;
  };
  std::vector<Spot> spots = place(in, level);

  const auto region = std::find(REGION_MAPS.begin(), REGION_MAPS.end(), id);
  // Caves, ruins and deep maps are not in the list and get -1, which keeps them from healing.
  _region = region == REGION_MAPS.end() ? -1 : int(region - REGION_MAPS.begin());
  if (_region >= 0 && entry.is_object()) {
    const auto story = entry.find("story");
    if (story != entry.end() && story->is_object()) {
      const auto restored = story->find("restored");
      if (restored != story->end() && restored->is_array())
        for (const Json& r : *restored) {
          // Only whole numbers count.
          if (!r.is_number_integer() && !(r.is_number_float() && std::isfinite(r.get<double>()) &&
                                          r.get<double>() == std::floor(r.get<double>())))
            continue;
          if (int(r.get<double>()) == _region) {
            // Cuts from the end with the same _keep share as heal, so a map entered after its
            // region was restored shows the rifts that heal would have left. The min keeps an
            // empty list empty.
            spots.resize(std::size_t(std::min<int>(int(spots.size()), _keep(int(spots.size())))));
            break;
          }
        }
    }
  }
  if (spots.empty()) return;
  for (const Spot& s : spots) {
    Rift r;
    r.x = s.x, r.y = s.y, r.seed = s.seed, r.k = float(level);
    const float cw = std::round(RIFT_SPREAD * s.rw), ch = std::round(RIFT_SPREAD * s.rw / 2);
    r.w = cw, r.h = ch;
    auto* crack = map->ground->make_child<RiftRect>("rift_crack", Vec2{cw, ch});
    crack->set_z_index(MapView::Z_DECALS);
    // Centre and half size are rounded separately so that the corner lands on whole pixels.
    crack->set_position({std::round(s.x) - std::round(cw / 2), std::round(s.y) - std::round(ch / 2)});
    r.crack_mat = engine::Material::create(crack_shader());
    r.crack_mat->set_param("uSeed", float(s.seed));
    r.crack_mat->set_param("uAng", float(s.angle));
    // The glow runs from 0.9 at level 0.5 to 1.29 at level 1.8, just under the cap.
    r.crack_mat->set_param("uK", float(std::min(1.3, 0.75 + 0.3 * level)));
    // Tells the shader that the crack fills the inner 1 / RIFT_SPREAD of the patch; stain and
    // veins take the rest.
    r.crack_mat->set_param("uC", 1.0f / RIFT_SPREAD);
    r.crack_mat->set_param("res", Vec2{cw, ch});
    r.crack_mat->set_param("uPix", 2.0f);
    r.crack_mat->set_param("uT", 0.0f);
    crack->set_material(r.crack_mat);
    r.crack = crack;
    const float sw = std::round(0.8f * s.rw);
    // Level 0.5 gives 215 pixels; from level 1.5 upwards the height stays at 265.
    r.sh = std::round(float(190 + 50 * std::min(1.5, level)));
    // The holder's y is the plume's foot line, 6 pixels below the rift's centre, and the smoke
    // extends upwards from it. The x offset sits on the smoke itself.
    auto* holder = map->actors->make_child<engine::CanvasItem>("rift_smoke_holder");
    holder->set_position({0, std::round(s.y + 6)});
    auto* smoke = holder->make_child<RiftRect>("rift_smoke", Vec2{sw, r.sh});
    smoke->set_position({std::round(s.x) - std::round(sw / 2), -r.sh});
    r.smoke_mat = engine::Material::create(smoke_shader());
    r.smoke_mat->set_param("uSeed", float(s.seed));
    r.smoke_mat->set_param("uK", float(level));
    r.smoke_mat->set_param("res", Vec2{sw, r.sh});
    r.smoke_mat->set_param("uPix", 2.0f);
    r.smoke_mat->set_param("uT", 0.0f);
    r.smoke_mat->set_param("uWind", 0.0f);
    smoke->set_material(r.smoke_mat);
    r.smoke = smoke;
    r.holder = holder;
    rifts.push_back(std::move(r));
  }
}

// Keeps the first rifts and sends the rest off one after another: with five rifts and two kept,
// the others wait 0.4, 0.65 and 0.9 seconds. The resize then drops the moved-out entries.
void Rifts::heal() {
  if (_region < 0 || rifts.empty()) return;
  StandInLog::record("Rifts.heal");
  const std::size_t keep = std::size_t(_keep(int(rifts.size())));
  for (std::size_t i = keep; i < rifts.size(); ++i)
    leaving.push_back({std::move(rifts[i]), 0.4 + 0.25 * double(i - keep), 0});
  rifts.resize(keep);
}

void Rifts::_process(double delta_s) { tick(delta_s); }

void Rifts::tick(double delta_s, std::optional<Rect2> view) {
  // A negative, infinite or NaN step counts as 0; a single NaN added to the clock would stay in it
  // for good.
  const double dt = std::isfinite(delta_s) && delta_s > 0 ? delta_s : 0.0;
  _clock += dt;
  const double t = std::fmod(_clock, TIME_WRAP_S);
  // Healed rifts wait their turn, then fade out along a sine curve and go.
  for (Leaving& l : leaving) {
    if (l.wait > 0) {
      l.wait -= dt;
      continue;
    }
    l.fade = std::min(FADE_S, l.fade + dt);
    // Falls smoothly from 1 at the start through 0.5 after 1.5 seconds to 0 after 3.
    const float a = float(0.5 + 0.5 * std::cos(std::numbers::pi * l.fade / FADE_S));
    for (auto* n : {l.rift.crack.get(), l.rift.smoke.get()})
      if (n) n->set_modulate(n->modulate().with_alpha(a));
    if (l.fade >= FADE_S) {
      if (auto* c = l.rift.crack.get()) c->queue_free();
      if (auto* h = l.rift.holder.get()) h->queue_free();
    }
  }
  // Finished entries go after the loop, since erasing inside it would invalidate the iteration.
  std::erase_if(leaving, [](const Leaving& l) { return l.fade >= FADE_S; });
  if (rifts.empty()) return;
  if (!view && _world && _world->cam) {
    // Dividing by the zoom turns screen size into map size: 1280 pixels at zoom 2 show 640 map
    // pixels. A zoom of 0 or less is treated as 1.
    const float z = _world->cam->zoom().x > 0 ? _world->cam->zoom().x : 1.0f;
    const Vec2 size = _world->viewport_size() / z;
    view = Rect2{_world->cam->view_center() - size * 0.5f, size};
  }
  if (!view) {
    // The same formula and seed shift as the crack shader's pulse, so readers of this value stay
    // in step with the glow on screen; it runs from 0.4 to 1.0.
    for (Rift& r : rifts) r.pulse = float(0.7 + 0.3 * std::sin(1.7 * (t + 7 * r.seed)));
    return;
  }
  const Rect2 grown = view->grown(VIEW_MARGIN);
  const float wind = _world && _world->weather ? float(std::clamp(0.4 * _world->weather->strength, -1.0, 1.0)) : 0.0f;
  for (Rift& r : rifts) {
    // Twice the patch's width, from the smoke's top down to h below the centre, which leaves room
    // around both pictures before they are hidden.
    const Rect2 box{r.x - r.w, r.y - r.sh, 2 * r.w, r.h + r.sh};
    const bool on = box.position.x < grown.end().x && grown.position.x < box.end().x && box.position.y < grown.end().y &&
                    grown.position.y < box.end().y;
    for (auto* n : {r.crack.get(), r.smoke.get()})
      if (n) n->set_visible(on);
    r.pulse = float(0.7 + 0.3 * std::sin(1.7 * (t + 7 * r.seed)));
    // Hidden rifts can skip their uniforms because time is absolute: on return they get the
    // current time and continue in the right phase.
    if (!on) continue;
    r.crack_mat->set_param("uT", float(t));
    r.smoke_mat->set_param("uT", float(t));
    r.smoke_mat->set_param("uWind", wind);
  }
}

}  // namespace nadrel
