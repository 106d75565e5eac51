/*
 * Lays animated water and lava over a map from an index file and one mask picture per chunk. setup
 * cuts the area id to its base, reads that index through parse_index, and turns each chunk whose
 * mask decodes into a LiquidRect with its own material, kept in `quads`. From then on _process
 * calls tick, which advances one clock for all quads, hides those outside the view that
 * _view_changed last stored, and hands the time to the rest. Bad data costs the chunk or the map
 * its liquids and nothing else.
 */
#include "client/world/map/water.h"

#include "client/world/map/noise_kit.h"
#include "client/world/stand_in_log.h"

#include "engine/core/log.h"
#include "engine/platform/data_files.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"

#include <cmath>
#include <span>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;

namespace {

// What every liquid shader reads of its chunk's mask at a chunk pixel: the mask blended between
// its four nearest pixels' centres (the mask is sampled smoothly), so the shore runs as a line
// between them and the depth changes evenly, instead of both showing the mask's squares, one per
// K x K block of the map. Clamped to the picture's outer pixel centres, so a mask smaller than its
// chunk never reads past its end.
const char* MASK_CODE = R"(
uniform sampler2D mask;
uniform vec2 uOrigin;
uniform vec2 res;
uniform float uMaskK;
uniform float uT;
vec4 mask_at(vec2 px) {
  vec2 size = vec2(textureSize(mask, 0));
  vec2 m = clamp(px / max(uMaskK, 1e-3), vec2(0.5), max(size - vec2(0.5), vec2(0.5)));
  return texture(mask, m / size);
}
)";

// The mask's r says where liquid is, g how deep it is from 0 to 1, and b which dry pixels get a
// faint moving sheen. Waves and noise are taken at the map position w, not the chunk pixel, so the
// pattern runs on across neighbouring chunks. Depth picks the colour, from shallow over mid to
// deep, and times 96 it serves as pixels from the shore: a depth of 0.02 is 1.92 pixels, inside
// the foam edge that ends at 3, while laps reach 20. uClear above 0.5 adds caustics in the
// shallows, otherwise scum floats on top.
const char* WATER_CODE = R"(
uniform vec3 uShallow;
uniform vec3 uMid;
uniform vec3 uDeep;
uniform vec3 uFoam;
uniform float uClear;
float wave_h(vec2 p, float t) {
  vec2 drift = vec2(noise(p * 0.012 + vec2(0.05, -0.04) * t), noise(p * 0.012 + vec2(0.05, -0.04) * t + 5.2));
  p += (drift - 0.5) * 28.0;
  float h = 0.5 * sin(dot(p, vec2(0.80, 0.60)) * 0.070 + 1.10 * t);
  h += 0.35 * sin(dot(p, vec2(-0.45, 0.89)) * 0.110 + 1.55 * t);
  h += 0.22 * sin(dot(p, vec2(0.97, -0.24)) * 0.170 + 2.05 * t);
  h += 0.18 * (noise(p * 0.09 + 0.35 * t) - 0.5);
  return h;
}
float caustic(vec2 p, float t) {
  const float TAU = 6.28318530718;
  vec2 q = mod(p, TAU) - 250.0;
  vec2 i = q;
  float c = 0.0;
  for (int n = 0; n < 4; n++) {
    float tn = t * (1.0 - 3.5 / float(n + 1));
    i = q + vec2(cos(tn - i.x) + sin(tn + i.y), sin(tn - i.y) + cos(tn + i.x));
    float sx = sin(i.x + tn), cy = cos(i.y + tn);
    sx = abs(sx) < 1e-4 ? 1e-4 : sx;
    cy = abs(cy) < 1e-4 ? 1e-4 : cy;
    c += 1.0 / max(length(vec2(q.x / (sx / 0.005), q.y / (cy / 0.005))), 1e-4);
  }
  c = 1.17 - pow(c / 4.0, 1.4);
  return min(pow(abs(c), 8.0), 4.0);
}
vec4 shade(vec2 uv, vec4 color) {
  vec2 local = floor(uv * res) + 0.5;
  vec2 w = uOrigin + local;
  float t = uT;
  vec4 m = mask_at(local);
  if (m.r < 0.5) {
    if (m.b < 0.5) return vec4(0.0);
    float s = 0.5 + 0.5 * sin(0.045 * w.x + 0.03 * w.y + 1.3 * t);
    s = smoothstep(0.55, 1.0, 0.7 * s + 0.5 * noise(0.08 * w + 0.4 * t));
    if (s < 0.02) return vec4(0.0);
    return vec4(0.9, 0.98, 1.0, 0.4 * s * color.a);
  }
  float d = m.g;
  float dpx = 96.0 * d;
  vec3 c = mix(uShallow, uMid, smoothstep(0.0, 0.35, d));
  c = mix(c, uDeep, smoothstep(0.3, 1.0, d));
  float h = wave_h(w, t);
  float hx = wave_h(w + vec2(1.5, 0.0), t) - h;
  float hy = wave_h(w + vec2(0.0, 1.5), t) - h;
  vec3 n = normalize(vec3(-hx, -hy, 0.11));
  vec3 L = normalize(vec3(-0.45, -0.65, 0.6));
  vec3 up = vec3(0.0, 0.0, 1.0);
  c *= 1.0 + 0.55 * (dot(n, L) - dot(up, L));
  float crest = smoothstep(0.80, 0.95, h) * smoothstep(0.45, 0.8, noise(vec2(0.09, 0.22) * w + 0.25 * t));
  vec3 crest_col = uClear > 0.5 ? vec3(0.62, 0.84, 0.92) : 0.75 * uFoam;
  c = mix(c, crest_col, crest * (0.12 + 0.12 * d));
  float sky = smoothstep(0.52, 0.82, fbm(w * 0.006 + vec2(0.012, 0.005) * t));
  c = mix(c, vec3(0.58, 0.78, 0.88), sky * (0.10 + 0.14 * d) * (0.3 + 0.7 * uClear));
  if (uClear > 0.5) {
    float fade = 1.0 - smoothstep(0.05, 0.55, d);
    if (fade > 0.0) c += vec3(0.55, 0.85, 0.85) * caustic(0.028 * w + 0.4 * h, 0.45 * t) * 0.32 * uClear * fade;
  } else {
    float scum = smoothstep(0.62, 0.78, fbm(w * 0.035 + vec2(0.02, -0.015) * t));
    c = mix(c, 0.6 * uFoam, scum * 0.35 * (1.0 - uClear));
  }
  float edge = (1.0 - smoothstep(0.5, 3.0, dpx)) * (0.45 + 0.55 * noise(0.18 * w + 0.7 * t));
  float lap = smoothstep(0.80, 0.97, sin(0.42 * dpx - 1.8 * t + 4.0 * noise(0.04 * w))) *
              (1.0 - smoothstep(3.0, 20.0, dpx)) * (0.6 + 0.4 * noise(0.1 * w - 0.3 * t));
  c = mix(c, uFoam, min(0.6 * edge + 0.55 * lap, 1.0) * (0.45 + 0.55 * uClear));
  vec3 r = reflect(-L, n);
  float spec = pow(max(r.z, 0.0), 24.0);
  if (spec > 0.5 && hash(floor(w / 2.0) + floor(t * 4.0)) > 0.95) c = mix(c, vec3(1.0, 0.99, 0.92), 0.85);
  c += vec3(1.0, 0.97, 0.85) * 0.12 * spec;
  c = quantise(clamp(c, 0.0, 1.0), w, 36.0);
  return vec4(c, color.a);
}
)";

// cells returns the gap between the nearest and second nearest of the drifting points, which falls
// to 0 on the border between two of them; there the crust vanishes and the molten colour shows as
// seams. The pattern is computed on blocks of 2 x 2 map pixels, so all distances in w count double
// on the map. Some cells of 9 blocks, where the depth is above 0.15, carry a bubble: a ring that
// grows to 4 blocks and fades as its phase runs from 0 to 1. Depth below 0.05 darkens into a rim.
const char* LAVA_CODE = R"(
float cells(vec2 p, float t) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  float d1 = 8.0, d2 = 8.0;
  for (int y = -1; y <= 1; y++) {
    for (int x = -1; x <= 1; x++) {
      vec2 g = vec2(float(x), float(y));
      vec2 h = hash2(i + g);
      vec2 pt = g + 0.5 + 0.4 * sin(0.15 * t + 6.28318530718 * h);
      float d = length(pt - f);
      if (d < d1) { d2 = d1; d1 = d; } else if (d < d2) { d2 = d; }
    }
  }
  return d2 - d1;
}
vec4 shade(vec2 uv, vec4 color) {
  vec2 local = floor(uv * res) + 0.5;
  vec4 m = mask_at(local);
  if (m.r < 0.5) return vec4(0.0);
  float t = uT;
  float d = m.g;
  vec2 w = floor((uOrigin + local) / 2.0);
  vec2 drift = vec2(noise(w * 0.03 + vec2(0.05, -0.04) * t), noise(w * 0.03 + vec2(0.05, -0.04) * t + 3.3));
  vec2 q = w + (drift - 0.5) * 12.0 + vec2(1.2 * t, 0.5 * t);
  float s = cells(q / 13.0, t);
  float heat = (0.55 + 0.45 * smoothstep(0.0, 0.6, d)) * (0.85 + 0.25 * noise(0.02 * w + vec2(0.3 * t, -0.2 * t)));
  float crust = smoothstep(0.06, 0.2 + 0.25 * (1.0 - d), s);
  vec3 hot = vec3(1.0, 0.86, 0.36), mid = vec3(0.98, 0.42, 0.08), dark = vec3(0.26, 0.07, 0.05);
  vec3 molten = mix(mid, hot, clamp(heat * (1.0 - crust), 0.0, 1.0));
  vec3 crust_col = mix(dark, 0.55 * mid, 0.4 * heat);
  vec3 c = mix(molten, crust_col, clamp(crust * (1.0 - 0.45 * heat * d), 0.0, 1.0));
  vec2 cell = floor(w / 9.0);
  if (hash(cell + 3.1) > 0.82 && d > 0.15) {
    vec2 centre = (cell + 0.5 + (hash2(cell) - 0.5) * 0.3) * 9.0;
    float phase = fract(0.35 * t + 7.0 * hash(cell));
    float ring = abs(length(w - centre) - 4.0 * phase);
    c = mix(c, hot, (1.0 - smoothstep(0.0, 1.0, ring)) * (1.0 - phase));
  }
  c = mix(c, 0.7 * dark, 1.0 - smoothstep(0.0, 0.05, d));
  c = quantise(clamp(c, 0.0, 1.0), w, 28.0);
  return vec4(c, color.a);
}
)";

// A rectangle that fills its size with its material's picture.
class LiquidRect : public engine::CanvasItem {
 public:
  explicit LiquidRect(engine::Vec2 size) : engine::CanvasItem("liquid"), _size(size) {}

 protected:
  // The size is the chunk's own, so uv times `res` in the shaders gives chunk pixels. They use
  // only the alpha of this white.
  void _draw(engine::DrawList& out) override { out.add_rect({{0, 0}, _size}, Color::white()); }

 private:
  engine::Vec2 _size;
};

// A null pointer gives false, so parse_index can pass a missing field straight in.
bool finite_above_0(const Json* v) { return v && v->is_number() && std::isfinite(v->get<double>()) && v->get<double>() > 0; }
bool finite_num(const Json* v) { return v && v->is_number() && std::isfinite(v->get<double>()); }

Color c3(float r, float g, float b) { return Color(r, g, b, 1.0f); }

}  // namespace

Water::Water() : engine::CanvasItem("Water") { set_view_tracking(engine::ViewTracking::on); }

// Cuts at whichever mark comes first: "cave#2~b" and "cave~b#2" both give "cave". Without a mark
// find returns npos and the whole id stays.
std::string Water::base_of(std::string_view area) {
  std::string_view base = area.substr(0, area.find('#'));
  base = base.substr(0, base.find('~'));
  return std::string(base);
}

// The base becomes part of a file path in setup, so only ASCII letters, digits, "_" and "-" pass.
// Dots and slashes are refused, and with them any step into another folder.
bool Water::safe_base(std::string_view base) {
  if (base.empty()) return false;
  for (char c : base) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool Water::safe_file(std::string_view file) {
  if (file.empty() || file == "." || file == "..") return false;
  // The length 4 is needed: without it the view would end before the NUL, and names holding one
  // would pass. Dots inside a name are allowed for the extension.
  return file.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// Returns nothing only when the document has no usable list; a bad chunk is left out and the
// others are kept. `why` then holds the last reason, so a result together with a filled `why`
// means some were skipped: of three chunks, one with w = 0 leaves two. An entry that is no object
// is dropped without a reason.
std::optional<std::vector<Water::Chunk>> Water::parse_index(const Json& doc, std::string* why) {
  auto say = [&](std::string text) {
    if (why) *why = std::move(text);
  };
  if (!doc.is_object()) {
    say("the index is no object");
    return std::nullopt;
  }
  const auto it = doc.find("chunks");
  if (it == doc.end() || !it->is_array()) {
    say("the index has no chunks list");
    return std::nullopt;
  }
  std::vector<Chunk> out;
  for (const Json& e : *it) {
    if (!e.is_object()) continue;
    auto field = [&](const char* key) -> const Json* {
      const auto f = e.find(key);
      return f == e.end() ? nullptr : &*f;
    };
    const Json* file = field("file");
    const Json* layer = field("layer");
    if (!file || !file->is_string() || !safe_file(file->get<std::string>())) {
      say("a chunk without a plain file name");
      continue;
    }
    if (!finite_num(field("x")) || !finite_num(field("y")) || !finite_above_0(field("w")) ||
        !finite_above_0(field("h")) || !finite_above_0(field("k"))) {
      say("a chunk with a bad place, size or scale");
      continue;
    }
    Chunk c;
    c.file = file->get<std::string>();
    c.layer = layer && layer->is_string() ? layer->get<std::string>() : "Water";
    c.x = field("x")->get<float>();
    c.y = field("y")->get<float>();
    c.w = field("w")->get<float>();
    c.h = field("h")->get<float>();
    c.k = field("k")->get<float>();
    out.push_back(std::move(c));
  }
  return out;
}

// Any unknown layer name falls back to plain water. The references point to statics, so they stay
// valid for the run.
const Water::Liquid& Water::liquid(std::string_view layer) {
  static const Liquid water{c3(0.11f, 0.55f, 0.62f), c3(0.07f, 0.37f, 0.54f), c3(0.04f, 0.21f, 0.37f),
                            c3(0.86f, 0.96f, 0.98f), 1.0f};
  static const Liquid green{c3(0.2f, 0.3f, 0.16f), c3(0.13f, 0.22f, 0.12f), c3(0.07f, 0.13f, 0.08f),
                            c3(0.46f, 0.55f, 0.3f), 0.0f};
  static const Liquid purple{c3(0.3f, 0.17f, 0.38f), c3(0.2f, 0.1f, 0.28f), c3(0.1f, 0.05f, 0.16f),
                             c3(0.66f, 0.46f, 0.8f), 0.0f};
  if (layer == "Water_Green") return green;
  if (layer == "Water_Purple") return purple;
  return water;
}

const std::shared_ptr<engine::Shader>& Water::water_shader() {
  // GLSL wants a function declared before its use, so MASK_CODE with mask_at goes ahead of the
  // shade code that calls it.
  static const std::shared_ptr<engine::Shader> s =
      engine::Shader::create(noise_kit::glsl() + MASK_CODE + WATER_CODE);
  return s;
}

const std::shared_ptr<engine::Shader>& Water::lava_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(noise_kit::glsl() + MASK_CODE + LAVA_CODE);
  return s;
}

// The names have to match the uniforms in WATER_CODE. The lava shader declares none of them, so
// setup leaves this out for lava.
void Water::set_liquid(engine::Material& mat, std::string_view layer) {
  const Liquid& l = liquid(layer);
  mat.set_param("uShallow", engine::Vec3{l.shallow.r, l.shallow.g, l.shallow.b});
  mat.set_param("uMid", engine::Vec3{l.mid.r, l.mid.g, l.mid.b});
  mat.set_param("uDeep", engine::Vec3{l.deep.r, l.deep.g, l.deep.b});
  mat.set_param("uFoam", engine::Vec3{l.foam.r, l.foam.g, l.foam.b});
  mat.set_param("uClear", l.clear);
}

void Water::setup(const std::string& area) {
  StandInLog::record("Water.setup " + area);
  set_process(true);
  const std::string base = base_of(area);
  if (base.empty()) return;
  if (!safe_base(base)) {
    ENGINE_LOG_WARNING("Water: the area id \"" + area + "\" names no index of the packaged data; no liquids");
    return;
  }
  const std::string dir = std::string(DATA_DIR) + "/";
  const std::optional<std::string> text = engine::data_files::read(dir + base + ".json");
  if (!text) return;  // a map without liquids
  // With exceptions turned off, broken text gives a discarded value, which parse_index reports as
  // no object.
  const Json doc = Json::parse(*text, nullptr, false);
  std::string why;
  const auto chunks = parse_index(doc, &why);
  if (!chunks) {
    ENGINE_LOG_WARNING("Water: " + dir + base + ".json: " + why + "; no liquids");
    return;
  }
  if (!why.empty()) ENGINE_LOG_WARNING("Water: " + dir + base + ".json: skipped " + why);
  for (const Chunk& c : *chunks) {
    const std::optional<std::string> bytes = engine::data_files::read(dir + c.file);
    if (!bytes) continue;
    auto image = engine::Image::decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!image) {
      ENGINE_LOG_WARNING("Water: " + dir + c.file + " is no picture");
      continue;
    }
    const bool lava = c.layer == "Lava";
    // The shader is shared, but mask, origin and size differ, so each chunk needs a material of
    // its own.
    auto mat = engine::Material::create(lava ? lava_shader() : water_shader());
    // mask_at counts on linear filtering to blend neighbouring mask pixels; nearest sampling would
    // bring the square shore back.
    mat->set_param("mask", engine::Texture::from_image(std::move(*image), engine::TextureFilter::linear));
    mat->set_param("uOrigin", engine::Vec2{c.x, c.y});
    mat->set_param("res", engine::Vec2{c.w, c.h});
    // Map pixels per mask pixel: with k = 4, chunk pixel 10.5 reads the mask at 2.625.
    mat->set_param("uMaskK", c.k);
    mat->set_param("uT", 0.0f);
    if (!lava) set_liquid(*mat, c.layer);
    auto* rect = make_child<LiquidRect>(engine::Vec2{c.w, c.h});
    rect->set_position({c.x, c.y});
    rect->set_material(mat);
    quads.push_back({rect, mat, Rect2{c.x, c.y, c.w, c.h}, lava});
  }
}

void Water::tick(double delta_s, std::optional<Rect2> view) {
  // A zero, negative or non-finite delta leaves the clock alone; a NaN let in would stay for good.
  // The wrap keeps the value small, since a float loses fine time steps as it grows.
  if (std::isfinite(delta_s) && delta_s > 0) _clock = std::fmod(_clock + delta_s, TIME_WRAP_S);
  const float t = float(_clock);
  std::optional<Rect2> grown;
  if (view) grown = view->grown(VIEW_MARGIN);
  auto meets = [](const Rect2& a, const Rect2& b) {
    // Strict comparisons: rectangles that only share an edge don't meet.
    return a.position.x < b.end().x && b.position.x < a.end().x && a.position.y < b.end().y && b.position.y < a.end().y;
  };
  for (Quad& q : quads) {
    const bool shown = !grown || meets(*grown, q.bounds);
    q.rect->set_visible(shown);
    // Hidden quads skip the update but lose nothing, as the time is shared: once shown again they
    // are in step with their neighbours.
    if (shown) q.material->set_param("uT", t);
  }
}

void Water::_process(double delta_s) { tick(delta_s, _view); }

void Water::_view_changed(const engine::CanvasView& view) {
  // An empty view would hide the liquids, so the last usable one is kept.
  if (view.local_rect.size.x > 0 && view.local_rect.size.y > 0) _view = view.local_rect;
}

}  // namespace nadrel
