/*
 * Turns door records into animated portals: a shader-drawn swirl, a glow, an optional storm of
 * bolts and an optional seal that can burn away. Setup pairs each accepted record with a prop on
 * the map or places it freestanding, builds its nodes and appends one record to the shared portal
 * list. After that, tick advances one clock, moves each record through sealed, burning, fading in
 * and open, and asks for redraws. The storm and seal items hold just an index into that list and
 * call back into the layer to draw, so setup has to run before there is anything to tick, unseal
 * or draw.
 */
#include "client/world/map/portals.h"

#include "client/world/fx/sway.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/map_view.h"
#include "client/world/map/noise_kit.h"
#include "client/world/sound/sfx.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/core/rng.h"
#include "engine/render/camera_2d.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Rect2;
using engine::Vec2;

namespace {

constexpr double PI = std::numbers::pi;
// The swirl's time is sent as a float, whose steps grow with its size. Wrapping at an hour keeps
// the step near 0.00024 s, while the double clock itself keeps counting.
constexpr double TIME_WRAP_S = 3600.0;

// Works in portal pixels with y pointing up, snapped to blocks of uPix. Below 0.5, uShape gives a
// rectangle whose top is rounded when uArch is positive, the radius being capped at half the
// width; otherwise it is an ellipse. Outside either outline the pixel is fully transparent. The
// noise sum v is brightened at the centre and along the edge, then cut into six flat colours, so v
// = 0.4 lands in the third. Output alpha is the incoming colour's alpha, which is how modulating
// the item fades the swirl. The functions fbm, noise and hash are not defined here and must come
// from the noise kit.
const char* SWIRL_CODE = R"(
uniform float uT;
uniform float uSeed;
uniform float uShape;
uniform float uArch;
uniform float uGreen;
uniform float uPix;
uniform vec2 res;
vec4 shade(vec2 uv, vec4 color) {
  float pix = max(uPix, 1.0);
  vec2 p = uv * res;
  p.y = res.y - p.y;
  p = (floor(p / pix) + 0.5) * pix;
  float t = uT + uSeed;
  float edge;
  if (uShape < 0.5) {
    edge = min(min(p.x, res.x - p.x), min(p.y, res.y - p.y));
    if (uArch > 0.0) {
      float r = min(uArch, res.x * 0.5);
      vec2 c = vec2(res.x * 0.5, res.y - r);
      if (res.y - p.y < uArch) {
        float d = r - length(p - c);
        if (p.y > c.y && d < 0.0) return vec4(0.0);
        edge = min(min(p.x, res.x - p.x), d);
        if (p.y <= c.y) edge = min(edge, min(p.x, res.x - p.x));
      }
    }
  } else {
    vec2 e = (p - res * 0.5) / (res * 0.5);
    float er = length(e);
    if (er > 1.0) return vec4(0.0);
    edge = (1.0 - er) * 0.5 * min(res.x, res.y);
  }
  vec2 q = (p - vec2(res.x * 0.5, res.y * 0.55)) / max(res.x, res.y) * 2.0;
  float r = length(q);
  float a = atan(q.y, q.x);
  float s = a + 5.0 * r - 1.6 * t;
  float bands = fbm(vec2(1.3 * s, 3.0 * r - 0.9 * t));
  float wisps = noise(vec2(3.0 * cos(s) + 0.4 * t, 3.0 * sin(s) - 6.0 * r));
  float v = 0.75 * bands + 0.45 * wisps - 0.55 * r + 0.25;
  v += 0.35 * (1.0 - smoothstep(0.0, 0.35, r));
  v += (1.0 - smoothstep(0.0, 3.5 * pix, edge)) * (0.45 + 0.35 * noise(vec2(0.35 * (p.x + p.y), 0.35 * 6.0 * t)));
  float cell = 4.0 * pix;
  vec2 g = floor(vec2(p.x, p.y - 14.0 * t) / cell);
  float hv = hash(g + floor(7.0 * uSeed));
  float tw = hv >= 0.965 ? 0.5 + 0.5 * sin(6.0 * t + 40.0 * hv) : 0.0;
  v = clamp(v, 0.0, 1.0);
  vec3 col;
  if (v < 0.18) col = vec3(0.07, 0.03, 0.16);
  else if (v < 0.34) col = vec3(0.20, 0.07, 0.40);
  else if (v < 0.50) col = vec3(0.40, 0.14, 0.72);
  else if (v < 0.64) col = vec3(0.33, 0.36, 0.95);
  else if (v < 0.80) col = vec3(0.45, 0.66, 1.00);
  else col = vec3(0.82, 0.90, 1.00);
  col = mix(col, vec3(0.92, 0.95, 1.0), tw);
  if (uGreen > 0.5) col = vec3(0.35 * col.b + 0.2 * col.r, 0.85 * col.b + 0.25 * col.g, 0.5 * col.r + 0.2 * col.g);
  return vec4(col, color.a);
}
)";

// Reads red, green and blue from the low 24 bits, with alpha given apart: 0x6cff8a becomes 108,
// 255, 138.
Color hex(uint32_t v, float a = 1.0f) {
  return Color::from_rgba8(int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)).with_alpha(a);
}

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A missing key, a value that is not a number and a non-finite number all give the default, so
// callers never do arithmetic on NaN from a record.
float fnum(const Json& j, const char* key, float dflt = 0) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return dflt;
  const double v = it->get<double>();
  return std::isfinite(v) ? float(v) : dflt;
}

// Lets setup tell a real zero from an absent value, which fnum alone cannot do.
bool has_num(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_number() && std::isfinite(it->get<double>());
}

// The swirl rectangle: its size filled through its material, its top and bottom edges moved by
// their lean.
class SwirlRect : public engine::CanvasItem {
 public:
  explicit SwirlRect(Vec2 size) : engine::CanvasItem("portal_swirl"), _size(size) {}
  void set_lean(Portals::Lean lean) {
    // An unchanged lean asks for no redraw, so the per-frame call from tick costs little while the
    // swirl is still.
    if (lean.top == _lean.top && lean.bottom == _lean.bottom) return;
    _lean = lean;
    queue_redraw();
  }

 protected:
  void _draw(engine::DrawList& out) override {
    // Corners run clockwise from the top left, in step with the texture coordinates below. Both
    // top corners share one offset and both bottom corners the other, so the rectangle shears and
    // its edges keep their length.
    const std::array<Vec2, 4> pts{_lean.top, Vec2{_size.x, 0} + _lean.top, _size + _lean.bottom,
                                  Vec2{0, _size.y} + _lean.bottom};
    static constexpr std::array<Vec2, 4> uvs{Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}};
    out.add_quad(nullptr, pts, uvs, Color::white());
  }

 private:
  Vec2 _size;
  Portals::Lean _lean;
};

Vec2 lerp(Vec2 a, Vec2 b, float k) { return a + (b - a) * k; }
Color mix(Color a, Color b, float k) { return a.lerp(b, std::clamp(k, 0.0f, 1.0f)); }

}  // namespace

// The storm of one portal, drawn additively from its record.
class StormDrawing : public engine::CanvasItem {
 public:
  // Holds an index because the portal list grows during setup, and a pointer to a record would
  // dangle once the vector reallocates. The layer pointer is not owned and must outlive this item.
  StormDrawing(const Portals* layer, std::size_t index)
      : engine::CanvasItem("portal_storm"), _layer(layer), _index(index) {
    // Bolts reach up to two and a half times the rim's radius from the centre, far outside the
    // portal's own rectangle.
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& out) override {
    // The item is created before its record is appended, so an index past the end draws nothing.
    if (_index < _layer->portals.size()) _layer->_draw_storm(_layer->portals[_index], out);
  }

 private:
  const Portals* _layer;
  std::size_t _index;
};

// The seal of one portal, in the portal's own pixels.
class SealDrawing : public engine::CanvasItem {
 public:
  SealDrawing(const Portals* layer, std::size_t index) : engine::CanvasItem("portal_seal"), _layer(layer), _index(index) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& out) override {
    if (_index < _layer->portals.size()) _layer->_draw_seal(_layer->portals[_index], out);
  }

 private:
  const Portals* _layer;
  std::size_t _index;
};

// Looked up by the style name in a door record. The "web" entry has to stay: it is the fallback
// for unknown names, and the at() calls that fetch it would throw without it.
const std::map<std::string, Portals::SealStyle, std::less<>> Portals::SEALS = {
    {"web", {Color(0.55f, 0.55f, 0.52f, 0.28f), Color(0.9f, 0.9f, 0.86f, 0.8f), Color(0.75f, 1.0f, 0.55f),
             Color(1.0f, 0.55f, 0.15f), 1.1f, 0, 0, 0, "fire", "ember"}},
    {"sand", {Color(0.72f, 0.58f, 0.36f, 0.5f), Color(0.95f, 0.82f, 0.56f, 0.75f), Color(1.0f, 0.85f, 0.4f),
              Color(1.0f, 0.95f, 0.7f), 1.6f, 7, 1, 5, "earth", "smoke"}},
    {"ice", {Color(0.6f, 0.82f, 1.0f, 0.55f), Color(0.92f, 0.98f, 1.0f, 0.85f), Color(0.55f, 0.8f, 1.0f),
             Color(1.0f, 0.75f, 0.4f), 1.2f, 0, 0, 0, "ice", "shard"}},
    {"coral", {Color(0.2f, 0.32f, 0.45f, 0.35f), Color(0.95f, 0.42f, 0.38f, 0.95f), Color(0.6f, 0.9f, 1.0f),
               Color(1.0f, 0.95f, 0.9f), 2.4f, 1.2f, 0, 1.4f, "rage", "shard"}},
    {"magma", {Color(0.6f, 0.12f, 0.02f, 0.65f), Color(1.0f, 0.62f, 0.15f, 0.9f), Color(1.0f, 0.95f, 0.7f),
               Color(0.35f, 0.33f, 0.32f), 2.2f, 0.6f, 4, 3, "earth", "smoke"}},
    {"chains", {Color(0.08f, 0.03f, 0.14f, 0.45f), Color(0.52f, 0.38f, 0.66f, 0.95f), Color(0.7f, 0.4f, 1.0f),
                Color(0.55f, 1.0f, 0.55f), 2.6f, 0, 1.2f, 1.1f, "shadow", "smoke"}},
    {"ward", {Color(0.45f, 0.15f, 0.7f, 0.35f), Color(0.78f, 0.5f, 1.0f, 0.85f), Color(1.0f, 1.0f, 1.0f),
              Color(1.0f, 0.97f, 0.85f), 1.4f, 0, 0, 0, "holy", "spark"}},
};

Portals::Portals() : engine::CanvasItem("Portals") {
  // The default source is one generator shared by every layer. Being a replaceable member, it can
  // be swapped for a fixed sequence; the code expects values from 0 to 1.
  rand = [] {
    static engine::Rng rng;
    return rng.randf();
  };
}

// Built on the first call and then shared. What differs between portals goes into each one's own
// material.
const std::shared_ptr<engine::Shader>& Portals::shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(noise_kit::with_kit(SWIRL_CODE));
  return s;
}

// Gives x, y, width, height and arch radius of the doorway, relative to the prop's corner, or an
// empty list when the prop cannot host a swirl. Houses and halls take theirs from the door box: a
// door at x 10 and 40 wide gives x 11 and width 38. The named props have fixed numbers, but still
// need a door.
std::vector<float> Portals::opening(std::string_view name, const PropMeta& m) {
  if (!m.door) return {};
  const auto& d = *m.door;
  if (starts(name, "house_") || starts(name, "hall_")) return {d[0] + 1, 144, d[2] - 2, 47, 0};
  if (starts(name, "delve_gate_")) return {38, 40, 52, 60, 0};
  if (name == "homestead_gate") return {32, 36, 48, 64, 24};
  if (name == "temple_ruin") return {164, 78, 32, 128, 0};
  if (name == "mausoleum") return {90, 120, 52, 88, 26};
  if (name == "citadel") return {216, 440, 88, 156, 44};
  return {};
}

// Finds the bounding box of the filled tiles near a door, so that a freestanding portal can be
// centred on the painted hole. No map, no such layer, no filled tile or too large a box all give
// nothing, and setup then keeps the default gate size.
std::optional<Portals::Hole> Portals::_hole_box(Rect2 door) const {
  if (!_map) return std::nullopt;
  const MapDocument& doc = _map->doc;
  const MapLayer* layer = nullptr;
  for (const MapLayer& l : doc.layers)
    if (l.type == "tilelayer" && l.name == "Hole_Black") layer = &l;
  if (!layer || doc.width <= 0 || doc.height <= 0) return std::nullopt;
  const int T = MapView::T;
  // The window reaches four tiles to each side, six above and one below the door, clamped to the
  // map so the tile index cannot go negative or run into the next row.
  const int c0 = std::max(0, int(std::floor(door.position.x / T)) - 4);
  const int c1 = std::min(doc.width - 1, int(std::floor(door.end().x / T)) + 4);
  const int r0 = std::max(0, int(std::floor(door.position.y / T)) - 6);
  const int r1 = std::min(doc.height - 1, int(std::floor(door.end().y / T)) + 1);
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      const std::size_t i = std::size_t(r) * std::size_t(doc.width) + std::size_t(c);
      // The data may be shorter than width times height, so the index is checked before the read.
      // Zero marks an empty cell.
      if (i >= layer->data.size() || layer->data[i] == 0) continue;
      x0 = std::min(x0, c * T), y0 = std::min(y0, r * T);
      x1 = std::max(x1, (c + 1) * T), y1 = std::max(y1, (r + 1) * T);
    }
  // The bounds start inverted, so they are still inverted if no tile was found.
  if (x0 > x1) return std::nullopt;
  const float w = float(x1 - x0), h = float(y1 - y0);
  // A box over twelve tiles on either side is refused, as a portal centred on so wide an area
  // could land far from its door.
  if (w > 12 * T || h > 12 * T) return std::nullopt;
  return Hole{{float(x0) + w / 2, float(y0) + h / 2}, w, h};
}

// Scales the standard gate by the tighter of the two ratios, so its proportions hold apart from
// rounding. A box twice the gate in both directions gives min(1.1, 1.2) = 1.1; a box of exactly
// the gate's size gives 0.55, which is raised to 0.85.
Vec2 Portals::fit(float box_w, float box_h) {
  const float k = std::clamp(std::min(0.55f * box_w / PORTAL_GATE.x, 0.6f * box_h / PORTAL_GATE.y), 0.85f, 1.25f);
  return {std::round(PORTAL_GATE.x * k), std::round(PORTAL_GATE.y * k)};
}

// Records that are not objects, have another kind or lack a finite x, y, w or h are skipped one by
// one, so a bad entry does not stop the rest. The map's prop list is indexed throughout and must
// not change during the call.
void Portals::setup(WorldScreen* world, MapView* map, const Json& doors) {
  _world = world;
  _map = map;
  StandInLog::record("Portals.setup " + std::to_string(doors.is_array() ? doors.size() : 0));
  set_process(true);
  Sway::ensure_globals();
  if (!map || !doors.is_array()) return;
  // Marks props that already carry a swirl, so that two doors close together cannot both claim the
  // same one.
  std::vector<bool> taken(map->door_props.size(), false);
  for (const Json& d : doors) {
    if (!d.is_object()) continue;
    const std::string k = d.contains("k") && d["k"].is_string() ? d["k"].get<std::string>() : "";
    if (k != "dungeon" && k != "deep" && k != "homestead" && k != "leave") continue;
    if (!has_num(d, "x") || !has_num(d, "y") || !has_num(d, "w") || !has_num(d, "h")) continue;
    const float dx = fnum(d, "x"), dy = fnum(d, "y"), dw = fnum(d, "w"), dh = fnum(d, "h");
    const float cx = dx + dw / 2;
    int host = -1;
    for (std::size_t i = 0; i < map->door_props.size(); ++i) {
      const DoorProp& p = map->door_props[i];
      if (taken[i] || !p.m.door || !p.spr) continue;
      const auto& r = *p.m.door;
      const float left = p.x + r[0];
      // The door's centre must fall within the prop's door box, widened by 8 pixels on both sides.
      if (cx < left - 8 || cx > left + r[2] + 8) continue;
      // Compares the bottom of the prop's door box with the top of the door record. If the box
      // ends at y 650, a record from just over 570 to just under 730 matches. The first prop that
      // passes wins, not the nearest.
      if (std::abs(p.y + r[1] + r[3] - dy) >= 80) continue;
      host = int(i);
      break;
    }
    const DoorProp* hp = host >= 0 ? &map->door_props[std::size_t(host)] : nullptr;
    // A way out gets a portal only at a homestead gate; other exits have none.
    if (k == "leave" && !(hp && hp->name == "homestead_gate")) continue;

    Portal rec;
    rec.kind = k;
    rec.green = hp && hp->name == "homestead_gate";
    const std::vector<float> open = hp ? opening(hp->name, hp->m) : std::vector<float>{};
    float arch = 0;
    engine::CanvasItem* parent = nullptr;
    if (!open.empty()) {
      // Claimed only here, once the prop is known to have an opening. A matched prop without one
      // stays free, and the portal stands alone.
      taken[std::size_t(host)] = true;
      rec.hosted = true;
      rec.x = hp->x + open[0], rec.y = hp->y + open[1], rec.w = open[2], rec.h = open[3];
      arch = open[4];
      parent = hp->spr.get();
      const float H = hp->m.h > 0 ? hp->m.h : 1, G = hp->ground;
      // Scales the heights of the opening's edges above the prop's base from picture height to
      // ground height. With H 200, G 150 and an opening from 36 to 100, the top gets 150 * 164 /
      // 200 = 123 and the bottom 75.
      rec.elev_top = G * (H - open[1]) / H;
      rec.elev_bottom = G * (H - open[1] - open[3]) / H;
      // Distance from the portal's left edge to the prop's middle column, so the swirl leans about
      // the same line as its host.
      rec.anchor_dx = hp->x + hp->m.w / 2 - rec.x;
    } else {
      // Default for a freestanding portal: gate size, centred on the door, with its foot on the
      // door's bottom edge. A hole found nearby replaces both size and place.
      rec.w = PORTAL_GATE.x, rec.h = PORTAL_GATE.y;
      rec.x = cx - rec.w / 2, rec.y = dy + dh - rec.h;
      if (auto hole = _hole_box({dx, dy, dw, dh})) {
        const Vec2 s = fit(hole->w, hole->h);
        rec.w = s.x, rec.h = s.y;
        rec.x = hole->centre.x - s.x / 2, rec.y = hole->centre.y - s.y / 2;
      }
      auto* holder = map->actors->make_child<engine::CanvasItem>("portal_holder");
      holder->set_position({0, dy + dh});
      parent = holder;
      // With no host, the portal is its own prop: the foot is at elevation zero, the top at full
      // height, and the anchor is its middle.
      rec.elev_top = rec.h, rec.elev_bottom = 0, rec.anchor_dx = rec.w / 2;
    }
    // Read after the holder has been placed. Record coordinates are in world pixels, and taking
    // this origin away turns them into the parent's local space for each child below.
    rec.origin = parent->position();
    rec.parent = parent;
    rec.seed = rand() * 9.0;
    rec.lx = rec.x + rec.w / 2, rec.ly = rec.y + 0.6f * rec.h, rec.lr = 90 + 0.8f * std::max(rec.w, rec.h);
    // Compared for equality in unseal; -1 stands for a record without a number.
    rec.dg = d.contains("dg") && d["dg"].is_number() ? int(d["dg"].get<double>()) : -1;

    // Everything that fades with a host hangs under one node, so the layer's own opacities
    // (the glow's pulse, the swirl's fade-in) stay its own.
    auto* fader = parent->make_child<engine::CanvasItem>("portal");
    rec.fader = fader;
    auto* quad = fader->make_child<SwirlRect>(Vec2{rec.w, rec.h});
    quad->set_position(Vec2{rec.x, rec.y} - rec.origin);
    rec.material = engine::Material::create(shader());
    rec.material->set_param("uSeed", float(rand() * 50.0));
    // Hosted swirls fill a rectangular or arched doorway, freestanding ones are ellipses.
    rec.material->set_param("uShape", rec.hosted ? 0.0f : 1.0f);
    rec.material->set_param("uArch", arch);
    rec.material->set_param("uGreen", rec.green ? 1.0f : 0.0f);
    rec.material->set_param("res", Vec2{rec.w, rec.h});
    rec.material->set_param("elev", Vec2{rec.elev_top, rec.elev_bottom});
    rec.material->set_param("anchor_dx", rec.anchor_dx);
    rec.material->set_param("uPix", 1.0f);
    rec.material->set_param("uT", 0.0f);
    quad->set_material(rec.material);
    rec.quad = quad;
    const Color gc = rec.green ? hex(0x6cff8a) : hex(0x8a6cff);
    auto glow = MapView::_glow(gc, 0.75f * std::max(rec.w, rec.h));
    glow->set_modulate(gc.with_alpha(0.35f));
    glow->set_position(Vec2{rec.x + rec.w / 2, rec.y + 0.55f * rec.h} - rec.origin);
    engine::Sprite* g = glow.get();
    fader->add_child(std::move(glow));
    rec.glow = g;
    // The position this record will have once appended below. Nothing may be added to the list in
    // between, or the storm would draw another portal.
    const std::size_t index = portals.size();
    if (k == "dungeon") {
      auto* storm = fader->make_child<StormDrawing>(this, index);
      // One additive material serves all storms, as it holds nothing particular to a portal.
      static const std::shared_ptr<engine::Material> add = engine::Material::create(nullptr, engine::BlendMode::add);
      storm->set_material(add);
      rec.storm = storm;
    }
    // Lets the map reach this portal's fader through its host. The reference is weak, so the entry
    // does not keep the node alive.
    if (rec.hosted) map->occ_extra[parent].push_back(engine::Weak<engine::CanvasItem>(fader));
    portals.push_back(std::move(rec));
    const auto sealed = d.find("sealed");
    if (sealed != d.end() && sealed->is_boolean() && sealed->get<bool>()) {
      const std::string style = d.contains("seal") && d["seal"].is_string() ? d["seal"].get<std::string>() : "web";
      // Must come after the append: sealing works out the index from the record's address inside
      // the list, and rec has been moved from by now.
      _seal(portals.back(), style);
    }
  }
}

// --- storms ----------------------------------------------------------------------------------

Portals::Path Portals::_storm_path(Vec2 a, Vec2 b, float rough, int depth, const std::function<double()>& rand) {
  Path pts{a, b};
  for (int d = 0; d < depth; ++d) {
    Path next;
    next.reserve(pts.size() * 2);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      const Vec2 p0 = pts[i], p1 = pts[i + 1];
      const Vec2 v = p1 - p0;
      // The floor of 1 keeps the normal finite when both points coincide.
      const float L = std::max(1.0f, std::hypot(v.x, v.y));
      const Vec2 n{-v.y / L, v.x / L};
      next.push_back(p0);
      next.push_back((p0 + p1) * 0.5f + n * float((rand() - 0.5) * rough * L));
    }
    next.push_back(pts.back());
    pts = std::move(next);
  }
  return pts;
}

// Starts a volley when its time has come, then ages the flash and the bolts and sets the glow.
// Tick calls it only for an open portal in view, after storing the frame's _dt.
void Portals::_tick_storm(Portal& p, double t) {
  const Vec2 c{p.x + p.w / 2, p.y + p.h / 2};
  const float rx = p.w / 2 + 5, ry = p.h / 2 + 5;
  auto rim = [&](double a) { return c + Vec2{float(std::cos(a)) * rx, float(std::sin(a)) * ry}; };
  if (t >= p.next) {
    // One bolt for certain, with a 45% and then a 15% chance of one more, so one to three.
    int n = 1;
    if (rand() < 0.45) ++n;
    if (rand() < 0.15) ++n;
    for (int i = 0; i < n; ++i) {
      Bolt bolt;
      const double r = rand();
      const double a = rand() * 2 * PI;
      // Half the bolts arc between two rim points, 35% shoot outward and the remaining 15% strike
      // the ground.
      if (r < 0.5) {
        const double sign = rand() < 0.5 ? -1.0 : 1.0;
        // The far end lies 0.7 to 1.8 radians from the first, on a random side, and the midpoint
        // is pushed out past the rim so the arc does not cross the swirl in a straight line.
        const double b = a + sign * (0.7 + 1.1 * rand());
        const double m = (a + b) / 2;
        const float bulge = float(1.25 + 0.3 * rand());
        const Vec2 mid = c + Vec2{float(std::cos(m)) * rx * bulge, float(std::sin(m)) * ry * bulge};
        bolt.pts = _storm_path(rim(a), mid, 0.5f, 3, rand);
        const Path second = _storm_path(mid, rim(b), 0.5f, 3, rand);
        // Skips the first point of the second half, which is the shared midpoint: 9 + 8 = 17
        // points.
        bolt.pts.insert(bolt.pts.end(), second.begin() + 1, second.end());
      } else if (r < 0.85) {
        const float k = float(1.7 + 0.8 * rand());
        bolt.pts = _storm_path(rim(a), c + Vec2{float(std::cos(a)) * rx * k, float(std::sin(a)) * ry * k}, 0.55f, 4, rand);
      } else {
        // With y pointing down, -PI / 2 is the top of the rim, so these start within 1.1 radians
        // of the top and end 6 to 24 pixels below the portal's foot.
        const Vec2 from = rim(-PI / 2 + 2.2 * (rand() - 0.5));
        const float gx = c.x + float(1.6 * p.w * (rand() - 0.5));
        const float gy = p.y + p.h + 6 + float(18 * rand());
        bolt.pts = _storm_path(from, {gx, gy}, 0.45f, 5, rand);
      }
      const int branches = rand() < 0.6 ? 2 : 1;
      const int count = int(bolt.pts.size());
      for (int b = 0; b < branches; ++b) {
        // Twigs sprout away from the ends. A path of 17 points gives indices 2 to 14, and the
        // clamp holds the index inside the path.
        const int at = std::clamp(2 + int(std::floor(rand() * (count - 4))), 0, count - 1);
        const double len = 10 + 18 * rand();
        const double ang = rand() * 2 * PI;
        const Vec2 s = bolt.pts[std::size_t(at)];
        bolt.br.push_back(_storm_path(s, s + Vec2{float(std::cos(ang) * len), float(std::sin(ang) * len)}, 0.6f, 3, rand));
      }
      bolt.t0 = t;
      bolt.life = 0.22 + 0.2 * rand();
      p.bolts.push_back(std::move(bolt));
    }
    p.flash = 1;
    // Counted from now, not from the missed time, so a portal coming back into view fires one
    // volley and not a backlog. Gaps run from 0.08 to 0.53 s and bolts live 0.22 to 0.42 s, so
    // volleys can overlap.
    p.next = t + 0.08 + 0.45 * rand();
    ++volleys;
    // Tested once a volley, so several bolts at once make one sound. The distance is taken from
    // the portal's centre.
    if (hero) {
      const Vec2 v = *hero - c;
      if (std::hypot(v.x, v.y) < ZAP_RANGE) {
        ++zaps;
        if (_world && _world->sfx) _world->sfx->zap(c);
      }
    }
  }
  // The flash falls by 0.08 a frame at 60 frames a second.
  p.flash = std::max(0.0, p.flash - 4.8 * _dt);
  std::erase_if(p.bolts, [&](const Bolt& b) { return t - b.t0 >= b.life; });
  // The slow pulse swings between 0.2 and 0.4, and a fresh flash adds 0.35 on top.
  if (auto* g = p.glow.get())
    g->set_modulate(g->modulate().with_alpha(float(std::clamp(0.3 + 0.1 * std::sin(2.2 * t + p.seed) + 0.35 * p.flash, 0.0, 1.0))));
  if (auto* s = p.storm.get()) s->queue_redraw();
}

void Portals::_draw_storm(const Portal& p, engine::DrawList& out) const {
  const double t = _clock;
  auto* self = const_cast<Portals*>(this);
  // Paths are stored in world pixels, but the item draws in its parent's space, hence the shift by
  // the origin.
  auto line = [&](const Path& path, float width, Color col) {
    if (path.size() < 2) return;
    Path local;
    local.reserve(path.size());
    for (const Vec2& v : path) local.push_back(v - p.origin);
    const Color cols[] = {col};
    out.add_polyline(local, cols, width);
  };
  for (const Bolt& b : p.bolts) {
    float a = float(1.0 - (t - b.t0) / std::max(1e-6, b.life));
    // Each bolt has a one in four chance of being dimmed on a given draw, which makes it flicker.
    // Drawing therefore also consumes values from the shared random source.
    if (self->rand() < 0.25) a *= 0.4f;
    a = std::clamp(a, 0.0f, 1.0f);
    // A wide faint halo, a narrower body and a thin white core together make one glowing bolt.
    line(b.pts, 11, hex(0x6a3cff, 0.25f * a));
    line(b.pts, 5, hex(0xa98cff, 0.7f * a));
    line(b.pts, 2, Color(1, 1, 1, a));
    for (const Path& br : b.br) {
      line(br, 5, hex(0x8a6cff, 0.45f * a));
      line(br, 1.4f, Color(1, 1, 1, 0.85f * a));
    }
    if (!b.pts.empty()) {
      out.add_circle(b.pts[0] - p.origin, 9, hex(0xb9a2ff, 0.35f * a));
      out.add_circle(b.pts[0] - p.origin, 3, Color(1, 1, 1, 0.9f * a));
    }
  }
  const Vec2 c{p.x + p.w / 2, p.y + p.h / 2};
  const float rx = p.w / 2 + 5, ry = p.h / 2 + 5;
  for (int i = 0; i < 8; ++i) {
    // Eight sparks start about an eighth of a turn apart. Odd and even ones circle in opposite
    // directions at 0.9, 1.25 or 1.6 radians a second, so the pattern does not turn as one ring.
    const double ang = t * (0.9 + 0.35 * (i % 3)) * (i % 2 ? 1.0 : -1.0) + 0.785 * i + p.seed;
    const double k = 1.08 + 0.08 * std::sin(1.7 * t + i);
    const Vec2 at = c + Vec2{float(std::cos(ang) * rx * k), float(std::sin(ang) * ry * k)} - p.origin;
    const float s = float(0.45 + 0.35 * std::sin(3 * t + 1.3 * i));
    out.add_circle(at, 6, hex(0xb9a2ff, std::clamp(0.35f * s, 0.0f, 1.0f)));
    out.add_circle(at, 2, Color(1, 1, 1, std::clamp(0.95f * s, 0.0f, 1.0f)));
  }
}

// --- seals -----------------------------------------------------------------------------------

std::vector<Portals::Segment> Portals::_seal_strands(std::string_view style, float w, float h,
                                                     const std::function<double()>& rand) {
  auto U = [&](double a, double b) { return float(a + (b - a) * rand()); };
  std::vector<Segment> out;
  const Vec2 c{w / 2, 0.52f * h};
  if (style == "sand") {
    // Each of the 34 streaks is two segments meeting at a middle point up to 6 pixels off the
    // line, so it looks bowed.
    for (int i = 0; i < 34; ++i) {
      const float y = U(0.04, 0.98) * h, x0 = U(-0.15, 0.55) * w, l = U(0.25, 0.6) * w, bow = U(-6, 6);
      out.push_back({Vec2{x0, y}, Vec2{x0 + l / 2, y + bow}});
      out.push_back({Vec2{x0 + l / 2, y + bow}, Vec2{x0 + l, y}});
    }
  } else if (style == "ice") {
    for (int i = 0; i < 9; ++i) {
      // Nine cracks leave the centre 40 degrees apart with some jitter, each bending a little at
      // every one of its four steps.
      double a = i * 2 * PI / 9 + U(-0.2, 0.2);
      Vec2 at = c;
      for (int s = 0; s < 4; ++s) {
        const float k = U(0.1, 0.16);
        const Vec2 next = at + Vec2{float(std::cos(a)) * w * k, float(std::sin(a)) * h * k} + Vec2{U(-4, 4), U(-4, 4)};
        out.push_back({at, next});
        at = next;
        a += U(-0.5, 0.5);
      }
    }
    for (int i = 0; i < 6; ++i) {
      const Vec2 from{U(0, 1) * w, U(0, 1) * h};
      out.push_back({from, from + Vec2{U(-14, 14), U(-10, 10)}});
    }
  } else if (style == "coral") {
    struct Branch {
      Vec2 start;
      double angle;
      float len;
      int gen;
    };
    std::vector<Branch> todo;
    for (int i = 0; i < 7; ++i) todo.push_back({{(i + 0.5f) / 7 * w, 1.02f * h}, -PI / 2 + U(-0.3, 0.3), 0.3f * h, 0});
    // The list grows while it is walked, which is why the loop uses an index and reads the size
    // afresh. Each root has generations 0 to 4, at most 31 pieces, so seven roots stay within 217.
    for (std::size_t n = 0; n < todo.size(); ++n) {
      // Copied, because the push_back calls below may reallocate the list and leave a reference
      // dangling.
      const Branch b = todo[n];
      Vec2 end = b.start + Vec2{float(std::cos(b.angle)) * b.len, float(std::sin(b.angle)) * b.len};
      end.x = std::clamp(end.x, 0.0f, w);
      out.push_back({b.start, end});
      // A branch stops forking at the fourth generation or once it comes within 5% of the top.
      if (b.gen < 4 && end.y > 0.05f * h) {
        const double l = b.angle - U(0.2, 0.5), r = b.angle + U(0.2, 0.5);
        todo.push_back({end, l, b.len * 0.72f, b.gen + 1});
        todo.push_back({end, r, b.len * 0.72f, b.gen + 1});
      }
    }
  } else if (style == "magma") {
    for (int i = 0; i < 14; ++i) {
      float x = (0.08f + 0.84f * (i + U(0.1, 0.9)) / 14) * w, y = 0.08f * h;
      // Every step goes down by at least 10 pixels, so the loop ends for any finite height.
      while (y < 0.98f * h) {
        const Vec2 next{x + U(-3, 3), y + U(10, 20)};
        out.push_back({Vec2{x, y}, next});
        x = next.x, y = next.y;
      }
    }
  } else if (style == "chains") {
    const std::pair<Vec2, Vec2> chains[] = {{{-0.05f * w, 0.05f * h}, {1.05f * w, 0.95f * h}},
                                            {{1.05f * w, 0.05f * h}, {-0.05f * w, 0.95f * h}}};
    for (const auto& [a, b] : chains) {
      const Vec2 v = b - a;
      const float len = std::hypot(v.x, v.y);
      const Vec2 d = v / std::max(len, 1e-3f), n{-d.y, d.x};
      // Half a link's length. A link is 1.2 times the spacing between links, so neighbours overlap
      // and the chain looks joined.
      const float hl = 0.6f * len / 9;
      for (int k = 0; k < 9; ++k) {
        const Vec2 m = lerp(a, b, (k + 0.5f) / 9);
        // Wide and narrow diamonds take turns, like links seen from the front and from the side.
        const float hw = k % 2 == 0 ? 3.5f : 1.0f;
        const Vec2 q[4] = {m - d * hl, m + n * hw, m + d * hl, m - n * hw};
        for (int j = 0; j < 4; ++j) out.push_back({q[j], q[(j + 1) % 4]});
      }
    }
  } else if (style == "ward") {
    // Three nested hexagons, their corners starting at 30 degrees; the spokes below use the same
    // angles and so run through those corners.
    for (float f : {0.18f, 0.34f, 0.5f}) {
      for (int j = 0; j < 6; ++j) {
        const double a0 = (30 + j * 60) * PI / 180, a1 = (30 + (j + 1) * 60) * PI / 180;
        out.push_back({c + Vec2{float(std::cos(a0)) * 1.1f * f * w, float(std::sin(a0)) * f * h},
                       c + Vec2{float(std::cos(a1)) * 1.1f * f * w, float(std::sin(a1)) * f * h}});
      }
    }
    for (int j = 0; j < 6; ++j) {
      const double a = (30 + j * 60) * PI / 180;
      out.push_back({c + Vec2{float(std::cos(a)) * 0.2f * w, float(std::sin(a)) * 0.18f * h},
                     c + Vec2{float(std::cos(a)) * 0.55f * w, float(std::sin(a)) * 0.5f * h}});
      const Vec2 r = c + Vec2{float(std::cos(a + 0.5)) * 0.46f * w, float(std::sin(a + 0.5)) * 0.42f * h};
      out.push_back({r + Vec2{-3, -4}, r + Vec2{3, 4}});
      out.push_back({r + Vec2{3, -4}, r + Vec2{-3, 0}});
    }
  } else {
    // Any other name ends up here, "web" included: eleven spokes joined by six rings.
    std::vector<Vec2> ends;
    for (int i = 0; i < 11; ++i) {
      const double a = i * 2 * PI / 11 + U(-0.12, 0.12);
      ends.push_back(c + Vec2{float(std::cos(a)) * 0.62f * w, float(std::sin(a)) * 0.6f * h});
      out.push_back({c, ends.back()});
    }
    for (int k = 1; k <= 6; ++k) {
      // Dividing by 6.5 keeps the outermost ring at 92% of the spokes, so their tips stick out.
      const float f = float(k) / 6.5f;
      for (int i = 0; i < 11; ++i) {
        const Vec2 a = lerp(c, ends[std::size_t(i)], f), b = lerp(c, ends[std::size_t((i + 1) % 11)], f);
        // Pulls the middle of each thread 12% toward the centre, giving the web its sag.
        const Vec2 sag = lerp((a + b) * 0.5f, c, 0.12f);
        out.push_back({a, sag});
        out.push_back({sag, b});
      }
    }
  }
  return out;
}

// Moves strand i without touching the stored shape. A rate of zero or less means no motion. With
// dy above 1.5 the offset runs steadily from -3 to 3 and jumps back: at dy 2 that is 12 pixels a
// second, a jump every half second. Smaller values sway gently, and the terms in i keep neighbours
// out of step.
Vec2 Portals::strand_drift(const SealStyle& s, int i, double t) {
  if (s.rate <= 0) return {0, 0};
  const double phase = s.rate * t + 0.7 * i;
  const float x = float(std::sin(phase)) * s.dx;
  float y;
  if (s.dy > 1.5f) {
    y = float(std::fmod(6 * s.dy * t + 3 * i, 6.0)) - 3;
  } else {
    y = float(std::cos(phase)) * s.dy;
  }
  return {x, y};
}

// Height of the fire line, measured down from the portal's top. It starts at 1.15 h, just below
// the foot, and is at 0.15 h after 1.6 s, so it climbs as burn grows.
float Portals::burn_front(double burn, float h) { return float(h * (1.15 - burn / 1.6)); }

// Hides the portal's own layers and hangs a seal in their place. The record must already be an
// element of the portal list, because its index is taken from its address.
void Portals::_seal(Portal& p, std::string_view style) {
  p.sealed = true;
  // Unknown names are stored as "web", so strands, colours and burn particles all agree on the
  // style.
  p.seal = SEALS.count(style) ? std::string(style) : "web";
  for (auto* n : {p.quad.get(), p.glow.get(), p.storm.get()})
    if (n) n->hide();
  // A negative value means not burning; unseal sets it to zero to start the fire.
  p.burn = -1;
  p.strands = _seal_strands(p.seal, p.w, p.h, rand);
  if (auto* parent = p.parent.get()) {
    const std::size_t index = std::size_t(&p - portals.data());
    auto* web = parent->make_child<SealDrawing>(this, index);
    web->set_position(Vec2{p.x, p.y} - p.origin);
    p.web = web;
  }
}

void Portals::_draw_seal(const Portal& p, engine::DrawList& out) const {
  const auto it = SEALS.find(p.seal);
  const SealStyle& s = it == SEALS.end() ? SEALS.at("web") : it->second;
  const double t = _clock;
  Color line = s.line;
  // Only the ward's lines pulse, between 0.4 and 1.0 of their alpha.
  if (p.seal == "ward") line = line.with_alpha(float(line.a * (0.7 + 0.3 * std::sin(3 * t))));
  const Vec2 c{p.w / 2, 0.52f * p.h};
  const bool burning = p.burn >= 0;
  if (!burning) {
    // Cutting off the negative half and raising to the sixth power turns the sine into a short
    // beat with a long rest, about every 2.6 s.
    const float beat = float(std::pow(std::max(0.0, std::sin(2.4 * t)), 6.0));
    out.add_circle(c, 0.32f * p.w, s.glow.with_alpha(0.06f + 0.12f * beat));
    out.add_circle(c, 0.14f * p.w, s.glow.lerp(Color::white(), 0.3f).with_alpha(0.1f + 0.25f * beat));
    std::vector<Vec2> ring;
    for (int i = 0; i < 24; ++i) {
      const double a = i * 2 * PI / 24;
      // Slightly more than half the size each way, so the veil spills over the middles of the
      // portal's edges.
      ring.push_back(c + Vec2{float(std::cos(a)) * 0.56f * p.w, float(std::sin(a)) * 0.56f * p.h});
    }
    const Color fills[] = {s.fill};
    out.add_polygon(ring, fills, {}, nullptr, engine::Antialias::on);
  }
  const float front = burning ? burn_front(p.burn, p.h) : 0;
  int i = 0;
  for (const Segment& seg : p.strands) {
    // Counted before the skip below, so a strand keeps its drift phase while others burn away.
    ++i;
    const float y = std::max(seg[0].y, seg[1].y);
    // Judged by the strand's lower end. With the front at 100, an end at 111 is gone, one at 100
    // is fully hot, one at 93 half hot and one at 86 or above still has its plain colour.
    if (burning && y > front + 10) continue;
    const Vec2 off = strand_drift(s, i, t);
    float hot = 0;
    if (burning) hot = std::clamp((y - front + 14) / 14, 0.0f, 1.0f);
    const Vec2 pts[] = {seg[0] + off, seg[1] + off};
    const Color cols[] = {mix(line, s.hot.with_alpha(line.a), hot)};
    out.add_polyline(pts, cols, s.w + hot, engine::Antialias::on);
  }
  if (burning) out.add_circle({p.w / 2, front}, 0.45f * p.w, s.hot.with_alpha(float(0.18 * (1 - p.burn / 2))));
}

// Starts the burn on each sealed portal with this number and leaves the rest to tick. A repeated
// call does nothing, since the sealed flag is already cleared.
void Portals::unseal(int dg) {
  StandInLog::record("Portals.unseal " + std::to_string(dg));
  for (Portal& p : portals) {
    if (!p.sealed || p.dg != dg) continue;
    p.sealed = false;
    p.burn = 0;
    p.burst_acc = 0;
    ++booms;
    if (_world && _world->sfx) _world->sfx->boom(Vec2{p.x + p.w / 2, p.y + p.h}, false);
  }
}

// Ends the burn phase. Clearing the web matters most: burn stays at its final value, so the
// missing web is what stops tick from entering the burn branch again.
void Portals::_open_after_burn(Portal& p) {
  if (auto* web = p.web.get()) web->queue_free();
  p.web = nullptr;
  if (auto* q = p.quad.get()) {
    // Made transparent before it is shown, so the swirl does not appear at full strength ahead of
    // its fade-in.
    q->set_modulate(q->modulate().with_alpha(0));
    q->show();
  }
  for (auto* n : {p.glow.get(), p.storm.get()})
    if (n) n->show();
  p.fade = 0;
}

// --- the frame -------------------------------------------------------------------------------

Portals::Lean Portals::lean(const Portal& p) {
  // Each edge leans from its ground point on the anchor line, as the props do.
  const float ax = p.x + p.anchor_dx;
  const float top_y = p.y, bottom_y = p.y + p.h;
  // Adding an edge's elevation to its y gives the ground point below it. For a freestanding portal
  // both edges yield the same point, the foot, with elevations of h and 0.
  return Lean{Sway::lean_at({ax, top_y + p.elev_top}, p.elev_top),
              Sway::lean_at({ax, bottom_y + p.elev_bottom}, p.elev_bottom)};
}

void Portals::_process(double delta_s) { tick(delta_s); }

void Portals::tick(double delta_s, std::optional<Rect2> view) {
  // A negative or non-finite step counts as zero, so the clock never runs backwards and NaN cannot
  // get into the timers.
  const double dt = std::isfinite(delta_s) && delta_s > 0 ? delta_s : 0.0;
  _clock += dt;
  _dt = dt;
  // With a world, the hero's place is refreshed each frame and cleared when there is no player.
  // Without one, a value set from outside is kept.
  if (_world) hero = _world->me ? std::optional<Vec2>(Vec2{float(_world->me->x), float(_world->me->y)}) : std::nullopt;
  // An explicit view takes priority; otherwise it is the viewport in world pixels, so a zoom of 2
  // halves both sides.
  if (!view && _world && _world->cam) {
    const float z = _world->cam->zoom().x > 0 ? _world->cam->zoom().x : 1.0f;
    const Vec2 size = _world->viewport_size() / z;
    view = Rect2{_world->cam->view_center() - size * 0.5f, size};
  }
  std::optional<Rect2> grown;
  if (view) grown = view->grown(VIEW_MARGIN);
  const float t_wrapped = float(std::fmod(_clock, TIME_WRAP_S));
  for (Portal& p : portals) {
    const Rect2 r{p.x, p.y, p.w, p.h};
    // With neither a view nor a camera, every portal counts as visible.
    const bool on = !grown || (r.position.x < grown->end().x && grown->position.x < r.end().x &&
                               r.position.y < grown->end().y && grown->position.y < r.end().y);
    // Done before the sealed check, because both an intact and a burning seal are animated.
    if (auto* web = p.web.get(); web && on) web->queue_redraw();
    if (p.sealed) continue;
    if (p.burn >= 0 && p.web) {
      // The seal burns from the bottom up; the swirl stays hidden and the storm still until it is gone.
      p.burn = std::min(BURN_S, p.burn + dt);
      // Counts in sixtieths of a second, so the number of particles does not depend on the frame
      // rate: a frame of 0.05 s gives three tries at 60% each. The remainder carries over to the
      // next frame.
      p.burst_acc += dt * 60.0;
      const auto& style = SEALS.count(p.seal) ? SEALS.at(p.seal) : SEALS.at("web");
      while (p.burst_acc >= 1.0) {
        p.burst_acc -= 1.0;
        if (rand() < 0.6) {
          ++bursts;
          if (_world && _world->vfx)
            _world->vfx->burst(style.fx_element, style.fx_kind, 2, float(p.x + rand() * p.w),
                               float(p.y + p.h * (1.1 - p.burn / 1.6)));
        }
      }
      if (p.burn >= BURN_S) _open_after_burn(p);
      // Nothing below may run while the seal burns, or the swirl would be made visible too early.
      // Burning itself goes on out of view.
      continue;
    }
    // Negative means no fade is running. It sits ahead of the view check, so a portal opened off
    // screen finishes fading in there.
    if (p.fade >= 0) {
      p.fade = std::min(FADE_IN_S, p.fade + dt);
      if (auto* q = p.quad.get()) q->set_modulate(q->modulate().with_alpha(float(p.fade / FADE_IN_S)));
      if (p.fade >= FADE_IN_S) p.fade = -1;
    }
    if (auto* q = p.quad.get()) q->set_visible(on);
    // Out of view, the storm is left as it is, along with its bolts and its next volley time.
    if (!on) continue;
    p.material->set_param("uT", t_wrapped);
    // A doorway swirl leans as its host's picture does, from the host's middle column.
    if (auto* q = dynamic_cast<SwirlRect*>(p.quad.get())) q->set_lean(lean(p));
    // A storm sets the glow itself, flash included; the other portals get just the slow pulse
    // between 0.18 and 0.38.
    if (p.storm) {
      _tick_storm(p, _clock);
    } else if (auto* g = p.glow.get()) {
      g->set_modulate(g->modulate().with_alpha(float(0.28 + 0.1 * std::sin(2.2 * _clock + p.seed))));
    }
  }
}

}  // namespace nadrel
