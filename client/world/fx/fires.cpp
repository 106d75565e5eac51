/*
 * Turns the map's lights into flickering glows and, for hearths and bonfires, into flames with
 * embers, sparks and smoke. Setup makes a record per light and hangs its nodes into the scene; the
 * records hold them through weak handles, which do not keep them alive. After that, a frame step
 * advances one shared clock, sets the glows and flame parameters from it, moves sparks and puffs
 * and asks the drawers to repaint. The drawers keep no particle state: they look up their record
 * by index and read the clock through a reference, so the Fires object must exist for as long as
 * they draw.
 */
#include "client/world/fx/fires.h"

#include "client/world/fx/weather.h"
#include "client/world/map/lighting.h"
#include "client/world/map/noise_kit.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

namespace {

constexpr double PI = 3.14159265358979323846;

// Takes alpha as a share of 1 and rounds it to a byte: 0.95 becomes 242.
engine::Color rgb(int r, int g, int b, float a = 1.0f) { return engine::Color::from_rgba8(r, g, b, int(std::lround(a * 255.0f))); }

// A filled circle of diameter w squashed to height h.
void ellipse(engine::DrawList& list, engine::Vec2 c, float w, float h, engine::Color col) {
  // Twenty corners, one every 18 degrees; w and h are full extents, hence the halves below.
  constexpr int N = 20;
  engine::Vec2 pts[N];
  for (int i = 0; i < N; ++i) {
    const double a = 2.0 * PI * i / N;
    pts[i] = {c.x + float(std::cos(a)) * w * 0.5f, c.y + float(std::sin(a)) * h * 0.5f};
  }
  list.add_polygon(pts, std::span<const engine::Color>(&col, 1));
}

// A bar with a one-pixel outline.
void outlined_bar(engine::DrawList& list, engine::Rect2 r, engine::Color fill, engine::Color line) {
  // The outline is a rectangle one pixel larger on each side, so it must go down before the fill
  // covers its middle.
  list.add_rect({r.position - engine::Vec2{1, 1}, r.size + engine::Vec2{2, 2}}, line);
  list.add_rect(r, fill);
}

// A rectangle drawn with its own material (the flame).
class FlameRect : public engine::CanvasItem {
 public:
  explicit FlameRect(engine::Vec2 size) : engine::CanvasItem("flame"), _size(size) {}

 protected:
  // The flame shader works out its own colour and does not read the one given here.
  void _draw(engine::DrawList& list) override { list.add_rect({{}, _size}, engine::Color::white()); }

 private:
  engine::Vec2 _size;
};

// Logs (hearths), the ember bed and the sparks of one fire, in map coordinates.
class FireDrawer : public engine::CanvasItem {
 public:
  FireDrawer(const Fires& fires, std::size_t index) : engine::CanvasItem("fire"), _fires(fires), _i(index) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const Fires::Fire& f = _fires.fires()[_i];
    const engine::Vec2 b = f.base();
    const bool bonfire = f.kind == Fires::Kind::bonfire;
    if (!bonfire) {
      list.add_rect({b.x - 12, b.y - 3, 24, 4}, rgb(58, 36, 20));
      list.add_rect({b.x - 10, b.y - 1, 21, 3}, rgb(86, 54, 30));
      list.add_rect({b.x - 12, b.y - 3, 2, 4}, rgb(36, 22, 12));
      list.add_rect({b.x + 9, b.y - 1, 2, 3}, rgb(36, 22, 12));
    }
    const float w = bonfire ? 38.0f : 26.0f;
    ellipse(list, {b.x, b.y + 2}, w, 0.28f * w, rgb(30, 10, 4, 0.95f));
    const int n = Fires::ember_count(w);
    for (int i = 0; i < n; ++i) {
      const Fires::Ember e = Fires::ember(i, f.light.seed, w, b.x, b.y, _fires.clock());
      list.add_rect({e.p.x, e.p.y, 2, e.h}, e.col);
    }
    for (const Fires::Spark& s : f.sparks) {
      // The share of its life a spark has used; the floor keeps a zero lifetime from dividing by
      // zero. Sparks shrink from two pixels to one at 40 % of their life.
      const float k = s.t / std::max(1e-3f, s.d);
      const float size = k < 0.4f ? 2.0f : 1.0f;
      list.add_rect({std::round(s.x), std::round(s.y), size, size}, Fires::spark_color(k, _fires.clock(), s.ph));
    }
  }

 private:
  const Fires& _fires;
  std::size_t _i;
};

// A bonfire's ring of stones, painted once.
class RingDrawer : public engine::CanvasItem {
 public:
  RingDrawer(engine::Vec2 at, bool snowy) : engine::CanvasItem("stone ring"), _c(at + engine::Vec2{0, 2}), _snowy(snowy) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    ellipse(list, _c + engine::Vec2{0, 4}, 92, 26, rgb(0, 0, 0, 0.25f));
    ellipse(list, _c, 64, 18, rgb(42, 26, 16));
    const engine::Color edge = rgb(42, 26, 16);
    outlined_bar(list, {_c.x - 26, _c.y - 7, 52, 7}, rgb(90, 58, 34), edge);
    outlined_bar(list, {_c.x - 22, _c.y - 2, 44, 6}, rgb(110, 74, 44), edge);
    for (int i = 0; i < 12; ++i) {
      const double a = PI / 6.0 * i;
      // Stones stand every 30 degrees on an ellipse 76 by 24. The dark shape lies one pixel lower
      // than the grey one on top of it, so its edge shows as shade below the stone.
      const engine::Vec2 s{_c.x + float(std::cos(a)) * 38.0f, _c.y + float(std::sin(a)) * 12.0f};
      ellipse(list, s + engine::Vec2{0, 1}, 15, 10, rgb(60, 63, 72));
      ellipse(list, s, 13, 8, rgb(128, 133, 143));
      if (_snowy)
        ellipse(list, s + engine::Vec2{-1, -2.5f}, 9, 3.5f, rgb(238, 243, 250));
      else
        ellipse(list, s + engine::Vec2{-1, -2}, 8, 3, rgb(154, 159, 168));
    }
  }

 private:
  engine::Vec2 _c;
  bool _snowy;
};

// A bonfire's smoke puffs, in map coordinates.
class SmokeDrawer : public engine::CanvasItem {
 public:
  SmokeDrawer(const Fires& fires, std::size_t index) : engine::CanvasItem("smoke"), _fires(fires), _i(index) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    for (const Fires::Puff& p : _fires.fires()[_i].puffs) {
      const float k = p.t / std::max(1e-3f, p.d);
      // Opacity is zero at birth, swells and is back at about zero once 1.3 * k reaches 1, so a
      // puff is unseen for roughly the last 23 % of its life. At k = 0.3 it is 0.22 * 0.94 * 0.7,
      // about 0.145.
      const float a = 0.22f * float(std::sin(PI * std::min(1.0f, 1.3f * k))) * (1.0f - k);
      if (a <= 0.002f) continue;
      // A puff spreads as it ages, up to 3.2 times its first radius; the lighter blob up and to
      // the left gives it volume.
      const float r = p.r * (1.0f + 2.2f * k);
      list.add_circle({p.x, p.y}, r, rgb(106, 102, 112, a));
      const float r2 = 0.6f * r;
      list.add_circle({p.x - r / 4, p.y - r / 4}, r2, rgb(156, 152, 162, 0.6f * a));
    }
  }

 private:
  const Fires& _fires;
  std::size_t _i;
};

// The floor makes this work for negative input too: -0.25 gives 0.75, so the result can serve as a
// share of 1.
float frac(float v) { return v - std::floor(v); }

// The flame, on a rectangle of `res` pixels: three noises rising through it waver and bend it
// (most at its tip), a body narrowing toward the tip and a core make its heat, and the heat picks
// one of six colour bands, from dark red to near white.
constexpr const char* FLAME = R"(
uniform float uT;
uniform float uSeed;
uniform float uPix;
uniform float uGust;
uniform float uHot;
uniform vec2 res;
vec4 shade(vec2 uv, vec4 color) {
  float pix = max(1.0, uPix);
  vec2 cell = (floor(uv * res / pix) + 0.5) * pix;
  float y = 1.0 - cell.y / res.y;
  float x = cell.x / res.x * 2.0 - 1.0;
  float t = uT + 17.0 * uSeed;
  float broad = fbm(vec2(1.3 * x + uSeed, 1.6 * y - 1.7 * t));
  float fine = fbm(vec2(5.6 * x - uSeed, 2.8 * y - 3.8 * t));
  float value = noise(vec2(9.0 * x, 8.0 * y - 7.0 * t));
  x -= (broad - 0.5) * 1.3 * y + 0.35 * uGust * y * y;
  float width = mix(0.88, 0.10, pow(y, 0.7));
  float body = 1.0 - smoothstep(0.35 * width, width, abs(x));
  float core = 1.0 - smoothstep(0.0, 0.55 * width, abs(x));
  float heat = body * (0.95 - y * (0.95 - 0.15 * uGust)) + 0.2 * core * (1.0 - y)
             - 1.2 * fine * smoothstep(0.0, 0.65, y) - 0.2 * value * y;
  heat += 0.25 * core * (1.0 - smoothstep(0.0, 0.12, y));
  heat = clamp(1.4 * uHot * heat, 0.0, 1.0);
  if (heat < 0.14) return vec4(0.0);
  if (heat < 0.26) return vec4(0.42, 0.06, 0.03, 0.55);
  if (heat < 0.40) return vec4(0.78, 0.17, 0.04, 0.9);
  if (heat < 0.56) return vec4(0.97, 0.38, 0.06, 1.0);
  if (heat < 0.76) return vec4(1.0, 0.62, 0.12, 1.0);
  if (heat < 0.93) return vec4(1.0, 0.84, 0.36, 1.0);
  return vec4(1.0, 0.97, 0.78, 1.0);
}
)";

}  // namespace

// The flame source calls fbm and noise without defining them, so it has to be joined with the
// noise kit before it is compiled.
const std::shared_ptr<engine::Shader> Fires::FIRE_SHADER = engine::Shader::create(noise_kit::with_kit(FLAME));

// The match is exact and case-sensitive. An unknown word is not an error: it becomes "other",
// which gets a glow with the fire's flicker but no flame.
Fires::Kind Fires::kind_of(const std::string& kind) {
  if (kind == "fire" || kind.empty()) return Kind::hearth;
  if (kind == "bonfire") return Kind::bonfire;
  if (kind == "beacon") return Kind::beacon;
  if (kind == "lamp") return Kind::lamp;
  return Kind::other;
}

// For a light at y = 100 a bonfire's base is at 98 and a hearth's at 122.
engine::Vec2 Fires::Fire::base() const {
  return kind == Kind::bonfire ? engine::Vec2{light.x, light.y - 2} : engine::Vec2{light.x, light.y + 22};
}

Fires::Fires() : engine::CanvasItem("Fires") { rng.randomize(); }

// Sums of sines, shifted by the seed so that neighbouring lights do not pulse together. Beacons
// swing slowly between 0.76 and 1, lamps stay within 0.88 to 1, and the rest waver quickly between
// 0.69 and 1.01, so a factor slightly above 1 is possible.
double Fires::flicker(Kind kind, double t, double seed) {
  switch (kind) {
    case Kind::beacon:
      return 0.88 + 0.12 * std::sin(1.6 * t + seed);
    case Kind::lamp:
      return 0.94 + 0.04 * std::sin(3.0 * t + seed) + 0.02 * std::sin(11.0 * t + seed);
    default:
      return 0.85 + 0.1 * std::sin(9.0 * t + seed) + 0.06 * std::sin(23.0 * t + 3.0 * seed);
  }
}

// A strength of 0.7 gives (0.7 - 0.5) * 2.5 = 0.5.
double Fires::gust_of(double strength) { return std::clamp((strength - 0.5) * 2.5, 0.0, 1.0); }

// About one ember per 2.2 pixels of width: 12 for a hearth's bed of 26, 17 for a bonfire's of 38.
int Fires::ember_count(float w) { return int(std::lround(w / 2.2f)); }

Fires::Ember Fires::ember(int i, double seed, float w, float bx, float by, double t) {
  // A repeatable pseudo-random share from index and seed. It must not depend on time: the bed is
  // recomputed on each draw, and this is what keeps an ember in its place while its colour pulses.
  const float r = frac(float(std::sin(12.9898 * i + seed) * 43758.5453));
  Ember e;
  e.p = {std::round(bx + (r - 0.5f) * 0.8f * w), std::round(by + 2.0f + 0.05f * w * float(std::sin(7.1 * i + seed)))};
  // The share also sets the pace, 1.5 to 4 radians a second, so embers drift out of step with each
  // other. The pulse then picks one of three colours.
  const double pulse = 0.5 + 0.5 * std::sin(t * (1.5 + 2.5 * r) + 2.1 * i);
  e.col = pulse > 0.75 ? rgb(255, 192, 74, 0.95f) : pulse > 0.4 ? rgb(255, 106, 28, 0.95f) : rgb(168, 38, 12, 0.95f);
  e.h = r > 0.6f ? 2.0f : 1.0f;
  return e;
}

engine::Color Fires::spark_color(float k, double t, float ph) {
  engine::Color c = k < 0.35f ? rgb(255, 229, 154) : k < 0.7f ? rgb(255, 161, 58) : rgb(224, 70, 26);
  float a = 1.0f - k;
  // The sine is this low for about 30 % of each quarter-second cycle; a spark halfway through its
  // life then drops from 0.5 to 0.15 opacity.
  if (std::sin(25.0 * t + ph) <= -0.6) a *= 0.3f;  // a wink
  c.a = std::clamp(a, 0.0f, 1.0f);
  return c;
}

void Fires::setup(MapView* map, WorldScreen* world) {
  StandInLog::record("Fires.setup");  // the build-order check reads it
  _map = map;
  _world = world;
  if (!map) return;
  // Has to be known before the lights are built, because a stone ring takes it in its constructor.
  _snowy = map->meta.weather.is_string() && map->meta.weather.get<std::string>() == "snow";
  // Reserved up front so that the records do not move while the list grows. Nothing clears the
  // list, so a second call would append every light again.
  _fires.reserve(map->light_list.size());
  for (const MapLight& l : map->light_list) _build(l);
  set_process(true);
}

void Fires::_build(const MapLight& l) {
  // The index is taken before the record is added, so it names this record; the drawers keep it
  // for good, which is why records must not be removed or reordered. The reference f stays valid
  // because nothing below adds to the list.
  const std::size_t index = _fires.size();
  Fire& f = _fires.emplace_back();
  f.light = l;
  f.kind = kind_of(l.kind);
  // Scale 1 fits a light whose radius equals the halo radius; twice that radius gives 2.
  f.base_scale = l.r / MapView::HALO_RADIUS;
  f.base_alpha = f.kind == Kind::lamp ? 0.4f : 0.55f;
  auto glow = MapView::_glow(l.col, l.r);
  glow->set_modulate(l.col.with_alpha(f.base_alpha));
  glow->set_position({l.x, l.y});
  // These kinds end here with no flame material, which is how step later tells them from the
  // fires. Their glow hangs directly on this node, not in the actors layer.
  if (f.kind != Kind::hearth && f.kind != Kind::bonfire) {
    glow->set_z_index(Z_GLOW);
    f.glow = static_cast<engine::Sprite*>(add_child(std::move(glow)));
    return;
  }
  const bool bonfire = f.kind == Kind::bonfire;
  if (!bonfire) {
    // A hearth inside a fireplace sorts at the fireplace's bottom edge.
    f.depth = l.y + 36.0f;
    // The default depth stands unless a fireplace contains the light, edges included; if several
    // do, the last one wins. With the light at y = 100 and a fireplace from y = 60 to 140, the
    // depth becomes 140 instead of 136.
    for (const MapLayer& layer : _map->doc.layers) {
      if (layer.type != "objectgroup" || layer.name != "props") continue;
      for (const MapObject& o : layer.objects) {
        if (o.name.find("fireplace") == std::string::npos && o.name.find("hearth") == std::string::npos) continue;
        // An object's own size goes first, then the prop table's, then zero, which leaves an area
        // that holds no more than its corner point.
        auto meta = _map->props_meta.find(o.name);
        const float w = o.width.value_or(meta != _map->props_meta.end() ? meta->second.w : 0.0f);
        const float h = o.height.value_or(meta != _map->props_meta.end() ? meta->second.h : 0.0f);
        if (l.x >= o.x && l.x <= o.x + w && l.y >= o.y && l.y <= o.y + h) f.depth = o.y + h;
      }
    }
  } else {
    // The ring's holder sits one pixel higher than the fire's, so the flame sorts in front of the
    // stones: for a light at y = 100 the ring is at 116 and the fire at 117.
    f.depth = l.y + 17.0f;
    auto* ring_holder = _map->actors->make_child<engine::CanvasItem>("stone ring holder");
    ring_holder->set_position({0, l.y + 16.0f});
    auto* ring = ring_holder->add_child(std::make_unique<RingDrawer>(engine::Vec2{l.x, l.y}, _snowy));
    // Cancels the holder's offset, so the ring can draw in map coordinates while the holder alone
    // decides the sorting. Both numbers must change together.
    static_cast<engine::CanvasItem*>(ring)->set_position({0, -(l.y + 16.0f)});
    f.ring = static_cast<engine::CanvasItem*>(ring);
  }
  // One pixel past the depth line puts a hearth's fire in front of the fireplace whose bottom edge
  // gave that line.
  const float sort_y = bonfire ? f.depth : f.depth + 1.0f;
  auto* holder = _map->actors->make_child<engine::CanvasItem>(bonfire ? "bonfire" : "hearth");
  holder->set_position({0, sort_y});
  // Drawn in map coordinates inside the holder.
  auto* content = holder->make_child<engine::CanvasItem>("fire content");
  content->set_position({0, -sort_y});
  f.holder = holder;
  f.drawer = static_cast<engine::CanvasItem*>(content->add_child(std::make_unique<FireDrawer>(*this, index)));
  const engine::Vec2 size = bonfire ? BONFIRE_FLAME : HEARTH_FLAME;
  // The flame stands on this line and reaches up by its height: for a light at y = 100 a bonfire's
  // covers 17 to 101, a hearth's 92 to 122.
  const float bottom = bonfire ? l.y + 1.0f : l.y + 22.0f;
  auto* flame = static_cast<engine::CanvasItem*>(content->add_child(std::make_unique<FlameRect>(size)));
  flame->set_position({std::round(l.x) - size.x / 2, bottom - size.y});
  // The shader is shared, but each fire needs a material of its own, since seed, gust and time are
  // set per flame.
  f.flame_material = engine::Material::create(FIRE_SHADER);
  f.flame_material->set_param("uSeed", float(rng.range(0.0, 10.0)));
  f.flame_material->set_param("uPix", bonfire ? 2.0f : 1.0f);
  f.flame_material->set_param("uHot", bonfire ? 1.0f : 0.85f);
  // Stays 0 for a hearth, because step sends gusts to bonfires alone.
  f.flame_material->set_param("uGust", 0.0f);
  f.flame_material->set_param("uT", 0.0f);
  f.flame_material->set_param("res", size);
  flame->set_material(f.flame_material);
  f.flame = flame;
  f.glow = static_cast<engine::Sprite*>(content->add_child(std::move(glow)));
  if (bonfire) {
    auto* smoke = static_cast<engine::CanvasItem*>(add_child(std::make_unique<SmokeDrawer>(*this, index)));
    // Smoke is a child of this node, outside the y-sorted holder, and its absolute z lifts it
    // above the actors wherever the fire stands.
    smoke->set_z_index(Z_SMOKE);
    smoke->set_z_mode(engine::ZMode::absolute);
    f.smoke = smoke;
  }
}

void Fires::_process(double delta_s) {
  // Without a world or lighting it counts as full day, so beacons glow at their weakest.
  const double night = _world && _world->lighting ? _world->lighting->night : 0.0;
  // Without a weather node the flames stand straight.
  const double strength = _world && _world->weather ? _world->weather->strength : 0.0;
  step(delta_s, night, strength);
}

void Fires::step(double delta_s, double night, double strength) {
  // A stall of two seconds moves the fires by 0.1 s, and a negative delta by nothing, so particles
  // do not leap.
  const double dt = std::clamp(delta_s, 0.0, FRAME_CAP_S);
  _t += dt;
  for (Fire& f : _fires) {
    const double seed = f.light.seed;
    const double k = flicker(f.kind, _t, seed);
    engine::Sprite* glow = f.glow.get();
    if (f.kind == Kind::beacon) {
      if (glow) {
        // From day to night a beacon's size factor goes from 0.7 to 1.2 and its alpha from 0.12 to
        // 0.72, both times the flicker; its base_alpha plays no part here.
        const float s = float(f.base_scale * k * (0.7 + 0.5 * night));
        glow->set_scale({s, s});
        glow->set_modulate(f.light.col.with_alpha(float((0.12 + 0.6 * night) * k)));
      }
      continue;
    }
    if (glow) {
      const float s = float(f.base_scale * k);
      glow->set_scale({s, s});
      glow->set_modulate(f.light.col.with_alpha(float(f.base_alpha * k)));
    }
    if (!f.flame_material) continue;
    // Wrapped each hour so that the float keeps its fine steps in a long session; the price is one
    // jump in the flame's pattern at the wrap.
    f.flame_material->set_param("uT", float(std::fmod(_t, 3600.0)));
    const engine::Vec2 b = f.base();
    if (f.kind == Kind::bonfire) {
      const double gust = gust_of(strength);
      f.flame_material->set_param("uGust", float(gust));
      // Sparks start 14 pixels above the base over a width of 28, about seven a second.
      _sparks(f, dt, b + engine::Vec2{0, -14}, 28, 7.0f, BONFIRE_SPARKS, 55);
      _smoke(f, dt, gust);
      if (auto* s = f.smoke.get()) s->queue_redraw();
    } else {
      _sparks(f, dt, b + engine::Vec2{0, -6}, 10, 1.6f, HEARTH_SPARKS, 26);
    }
    // Needed each frame even without sparks, since the ember colours follow the clock.
    if (auto* d = f.drawer.get()) d->queue_redraw();
  }
}

void Fires::_sparks(Fire& f, double dt, engine::Vec2 from, float spread, float rate, std::size_t max, float lift) {
  // The chance scales with the frame time, so the average rate does not depend on the frame rate:
  // 7 a second at dt = 0.1 is a 70 % chance. At most one spark is born per call.
  if (f.sparks.size() < max && rng.randf() < rate * dt) {
    Spark s;
    s.x = from.x + float(rng.range(-0.5, 0.5)) * spread;
    s.y = from.y;
    s.vx = float(rng.range(-7.0, 7.0));
    // Up is negative y; a lift of 55 gives 33 to 71.5 pixels a second.
    s.vy = -lift * float(rng.range(0.6, 1.3));
    s.d = float(rng.range(0.7, 2.0));
    s.ph = float(rng.range(0.0, 2.0 * PI));
    f.sparks.push_back(s);
  }
  // Raising to the power dt makes the drag the same at different frame rates: after one second 55
  // % of the climb speed is left.
  const float keep = float(std::pow(0.55, dt));
  for (Spark& s : f.sparks) {
    s.t += float(dt);
    s.vy *= keep;
    s.x += (s.vx + 10.0f * float(std::sin(4.0 * _t + s.ph))) * float(dt);
    s.y += s.vy * float(dt);
  }
  std::erase_if(f.sparks, [](const Spark& s) { return s.t >= s.d; });
}

void Fires::_smoke(Fire& f, double dt, double gust) {
  const engine::Vec2 b = f.base();
  // At 3.2 a second and a mean life of 4.5 s about 14 puffs are alive, just under the cap.
  if (f.puffs.size() < MAX_PUFFS && rng.randf() < 3.2 * dt) {
    Puff p;
    p.x = b.x + float(rng.range(-7.0, 7.0));
    p.y = b.y - 62.0f;
    p.r = float(rng.range(5.0, 9.0));
    p.d = float(rng.range(3.5, 5.5));
    p.ph = float(rng.range(0.0, 2.0 * PI));
    f.puffs.push_back(p);
  }
  for (Puff& p : f.puffs) {
    const float k = p.t / std::max(1e-3f, p.d);
    // The climb slows from 22 to 12 pixels a second as the puff ages.
    p.y -= (22.0f - 10.0f * k) * float(dt);
    // Drift to the right grows from 6 to 24 pixels a second at full gust. The sway of 5 is smaller
    // than the least drift, so smoke does not turn back.
    p.x += float(6.0 + 18.0 * gust + 5.0 * std::sin(0.9 * _t + p.ph)) * float(dt);
    p.t += float(dt);
  }
  std::erase_if(f.puffs, [](const Puff& p) { return p.t >= p.d; });
}

}  // namespace nadrel
