// The effect layer itself: palettes, generated textures, particles, sprites, lights, the
// per-frame update and the four drawers. The primitives, skill effects and projectiles are in
// vfx_prims.cpp, vfx_skills.cpp and vfx_proj.cpp.
#include "client/world/fx/vfx.h"

#include "client/world/fx/vfx_paint.h"
#include "client/world/map/map_view.h"
#include "client/world/world_screen.h"
#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "engine/render/texture_atlas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Vec2;

namespace {

constexpr float PI = std::numbers::pi_v<float>;

Color rgb(int v) { return Color::from_rgba8((v >> 16) & 255, (v >> 8) & 255, v & 255); }

// A dark of -1 means none; the test is for 0 and up because 0 is black, a valid colour.
ElementPalette row(int c0, int c1, int c2, int c3, int glow, int dark = -1) {
  ElementPalette p{{rgb(c0), rgb(c1), rgb(c2), rgb(c3)}, rgb(glow), std::nullopt};
  if (dark >= 0) p.dark = rgb(dark);
  return p;
}

// The first four colours of a row are the ramp a particle runs through from birth to death, the
// fifth is the glow and the optional sixth the dark tint of debris and smoke.
const std::map<std::string, ElementPalette>& palettes() {
  static const std::map<std::string, ElementPalette> el = {
      {"fire", row(0xfff6c8, 0xffb63a, 0xff5a14, 0x8a1c06, 0xff7a26)},
      {"ice", row(0xffffff, 0xc8eeff, 0x72c4ff, 0x2a5aa8, 0x8fd4ff)},
      {"storm", row(0xffffff, 0xe0f2ff, 0x96bcff, 0x6a50ff, 0xa8c8ff)},
      {"arcane", row(0xffffff, 0xf2d0ff, 0xbb70ff, 0x5a26b0, 0xc07aff)},
      {"shadow", row(0xf0dcff, 0xa060e8, 0x5a1c98, 0x1a0830, 0x9a4ae8, 0x1a0a2a)},
      {"void", row(0xffffff, 0xe080ff, 0x7a1cc8, 0x14001e, 0xb040ff, 0x0a0014)},
      {"holy", row(0xffffff, 0xfff6c8, 0xffd76a, 0xc88a2a, 0xffe08a)},
      {"heal", row(0xffffff, 0xdcffd4, 0x8ee89a, 0x2a9a5a, 0x9af0a8)},
      {"poison", row(0xf4ffc8, 0xb4f060, 0x5ac040, 0x1e5a1e, 0x9ae04a, 0x1e3a10)},
      {"steel", row(0xffffff, 0xfff2d6, 0xf5e2b3, 0xa8845a, 0xfff0c8)},
      {"rage", row(0xffffff, 0xffc0a8, 0xff4a2a, 0x780c0c, 0xff5a3a)},
      {"earth", row(0xfff2d6, 0xe0c08a, 0x9a7440, 0x3a2a18, 0xffd08a, 0x5a4632)},
      {"wind", row(0xffffff, 0xe8fff8, 0xa8f0dc, 0x58b09a, 0xc0fff0)},
      {"gold", row(0xffffff, 0xffeeb8, 0xf0c46a, 0x9a6a20, 0xffd67a)},
      {"tp", row(0xffffff, 0xb89bff, 0x6a4cff, 0x6a4cff, 0xb89bff)},
  };
  return el;
}

// One particle kind: its texture and how its particles are born and age.
struct Kind {
  VfxTex tex;
  // In milliseconds; burst converts to seconds.
  float life0, life1;
  bool by_components;  // sx/sy instead of speed/angle
  float v0, v1;        // speed range, or sx range
  float w0, w1;        // angle range (degrees), or sy range
  // Pixels per second squared, positive downward, so the ember's -70 makes it drift up.
  float grav;
  // Scale goes from s0 to s1 and alpha from a0 to a1, linearly over the particle's life.
  float s0, s1, a0, a1;
  float rot0, rot1;  // degrees; both 0 for none
  enum Colour { ramp, dark, smoke } colour;
  // Chooses between the additive and the normal drawer.
  bool add;
};

// The rows fill Kind by position, so a new field must be added to each row in the same place. With
// y downward, angles from 200 to 340 degrees point up: debris thrown straight up at 280 pixels per
// second climbs about 60 pixels in 0.43 s before its gravity of 650 brings it down.
const std::map<std::string, Kind>& kinds() {
  static const std::map<std::string, Kind> k = {
      {"spark", {VfxTex::spark, 220, 560, false, 70, 300, 0, 360, 0, 0.9f, 0, 1, 0, 0, 0, Kind::ramp, true}},
      {"glow", {VfxTex::soft, 280, 650, false, 10, 80, 0, 360, 0, 0.8f, 0.1f, 0.75f, 0, 0, 0, Kind::ramp, true}},
      {"trail", {VfxTex::soft, 160, 360, false, 0, 22, 0, 360, 0, 0.42f, 0, 0.9f, 0, 0, 0, Kind::ramp, true}},
      {"rise", {VfxTex::star, 650, 1150, true, -22, 22, -95, -30, 0, 0.55f, 0, 1, 0, 0, 90, Kind::ramp, true}},
      {"ember", {VfxTex::spark, 600, 1300, false, 30, 160, 0, 360, -70, 0.6f, 0, 1, 0, 0, 0, Kind::ramp, true}},
      {"shard", {VfxTex::shard, 300, 650, false, 150, 360, 0, 360, 0, 0.9f, 0.2f, 1, 0, 0, 360, Kind::ramp, true}},
      {"debris", {VfxTex::spark, 450, 900, false, 90, 280, 200, 340, 650, 0.7f, 0.35f, 1, 0.3f, 0, 0, Kind::dark, false}},
      {"tpup", {VfxTex::tpdot, 400, 800, true, -25, 25, -260, -120, 0, 0.35f, 0, 1, 0, 0, 0, Kind::ramp, true}},
      {"tpburst", {VfxTex::tpdot, 350, 800, false, 60, 220, 200, 340, 260, 0.32f, 0, 1, 0, 0, 0, Kind::ramp, true}},
      {"smoke", {VfxTex::smoke, 650, 1300, false, 8, 55, 0, 360, 0, 0.35f, 1.3f, 0.55f, 0, 0, 360, Kind::smoke, false}},
  };
  return k;
}

const std::map<std::string, VfxTex>& tex_by_name() {
  static const std::map<std::string, VfxTex> m = [] {
    std::map<std::string, VfxTex> out;
    for (int i = 0; i < int(VfxTex::count); ++i) out[Vfx::tex_name(VfxTex(i))] = VfxTex(i);
    return out;
  }();
  return m;
}

// The layer that was last set up, held by a weak reference so that this global does not own it.
engine::Weak<Vfx>& current_layer() {
  static engine::Weak<Vfx> w;
  return w;
}

std::array<std::shared_ptr<engine::Texture>, size_t(VfxTex::count)>& textures() {
  static std::array<std::shared_ptr<engine::Texture>, size_t(VfxTex::count)> t;
  return t;
}

// Every texture once more, packed into one page, so that the drawers' quads batch into a few
// draw calls whatever textures they mix.
struct Packed {
  engine::Vec2 size;  // pixels of the picture
  engine::Rect2 uv;
};
std::array<Packed, size_t(VfxTex::count)>& packed() {
  static std::array<Packed, size_t(VfxTex::count)> p{};
  return p;
}
std::shared_ptr<engine::Texture>& packed_page() {
  static std::shared_ptr<engine::Texture> t;
  return t;
}

// Also serves as the mark that the textures are built: build_textures returns early once it holds
// anything.
std::map<std::string, std::shared_ptr<engine::Texture>>& texture_map() {
  static std::map<std::string, std::shared_ptr<engine::Texture>> m;
  return m;
}

void build_textures() {
  if (!texture_map().empty()) return;
  static engine::TextureAtlas atlas(512, engine::TextureFilter::linear);
  // packed() copies only sizes and uv rectangles, so the regions themselves are kept here for the
  // whole run, like the atlas.
  static std::vector<engine::AtlasRegion> held;
  for (int i = 0; i < int(VfxTex::count); ++i) {
    engine::Image img = Vfx::make_image(VfxTex(i));
    // The atlas must take the picture before the next line moves it into its own texture.
    engine::AtlasRegion r = atlas.add(img);
    auto t = engine::Texture::from_image(std::move(img), engine::TextureFilter::linear);
    textures()[size_t(i)] = t;
    texture_map()[Vfx::tex_name(VfxTex(i))] = t;
    // Only the first page is used for batching. A picture that found no room or landed on another
    // page falls back to its own texture, marked by a uv rectangle covering the whole of it, which
    // quad tests for.
    if (r.valid() && (!packed_page() || packed_page() == r.texture)) {
      packed_page() = r.texture;
      packed()[size_t(i)] = {r.size(), r.uv_rect()};
      held.push_back(std::move(r));
    } else {
      packed()[size_t(i)] = {t->size(), {0, 0, 1, 1}};
    }
  }
}

// A uniform value in [a, b).
float uni(engine::Rng& r, float a, float b) { return a + float(r.randf()) * (b - a); }

}  // namespace

namespace vfx_paint {
void quad(engine::DrawList& list, VfxTex t, Vec2 at, Vec2 scale, float angle, Vec2 origin, Color col) {
  const size_t i = size_t(t);
  if (i >= size_t(VfxTex::count) || col.a <= 0.0f) return;
  const Packed& pk = packed()[i];
  const auto& tex = pk.uv == engine::Rect2{0, 0, 1, 1} ? textures()[i] : packed_page();
  // Nothing is drawn until build_textures has run.
  if (!tex) return;
  const float w = pk.size.x * scale.x, h = pk.size.y * scale.y;
  const float x0 = -origin.x * w, y0 = -origin.y * h;
  std::array<Vec2, 4> pts;
  // Most effects that do not turn skip the sine and cosine here; both branches give the corners in
  // the same order.
  if (angle == 0.0f) {
    pts = {Vec2{at.x + x0, at.y + y0}, Vec2{at.x + x0 + w, at.y + y0}, Vec2{at.x + x0 + w, at.y + y0 + h},
           Vec2{at.x + x0, at.y + y0 + h}};
  } else {
    const float c = std::cos(angle), s = std::sin(angle);
    auto p = [&](float x, float y) { return Vec2{at.x + x * c - y * s, at.y + x * s + y * c}; };
    pts = {p(x0, y0), p(x0 + w, y0), p(x0 + w, y0 + h), p(x0, y0 + h)};
  }
  const Vec2 u0 = pk.uv.position, u1 = pk.uv.end();
  // Must follow the corner order of pts: top left, top right, bottom right, bottom left.
  const std::array<Vec2, 4> uv{u0, Vec2{u1.x, u0.y}, u1, Vec2{u0.x, u1.y}};
  list.add_quad(tex, pts, uv, col);
}
}  // namespace vfx_paint

using vfx_paint::quad;

// A drawer: one of the four drawing children; it asks its layer for what to draw.
class Vfx::Drawer : public engine::CanvasItem {
 public:
  Drawer(Vfx* owner, int which) : engine::CanvasItem("VfxDrawer"), _owner(owner), _which(which) {
    // The quads lie anywhere on the map, so the drawer's own place says nothing about whether they
    // are in view.
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    // A drawer under the map's ground is not the layer's child, so the owner is checked before
    // use.
    if (Vfx* v = _owner.get()) v->_draw_layer(_which, list);
  }

 private:
  engine::Weak<Vfx> _owner;
  int _which;
};

// --- statics ---

const ElementPalette& Vfx::pal(const std::string& element) {
  const auto& el = palettes();
  auto it = el.find(element);
  // Unknown elements fall back to "arcane"; at() would throw if that row were removed.
  return it != el.end() ? it->second : el.at("arcane");
}

const char* Vfx::tex_name(VfxTex t) {
  // The order must match VfxTex, since the value is the index; the name lookups for textures are
  // built from this list too.
  static constexpr const char* NAMES[] = {"soft",  "spark",  "smoke",  "star",  "ring",   "rune",  "shard",
                                          "streak", "knife", "pillar", "tpbeam", "tpdot", "tpring", "gearflame"};
  const int i = int(t);
  return i >= 0 && i < int(VfxTex::count) ? NAMES[i] : "";
}

// Empty until the first setup has built the textures.
const std::map<std::string, std::shared_ptr<engine::Texture>>& Vfx::tex() { return texture_map(); }

engine::Image Vfx::make_image(VfxTex t) { return vfx_paint::paint(t); }

// Takes k from 0 to 1; a name not listed gets a cubic ease out. "back_out" runs past its goal
// before settling: at 0.5 it is already about 1.09, so a scale or alpha eased by it briefly
// exceeds its end value.
double Vfx::ease(const std::string& name, double k) {
  if (name == "quad_out") return 1.0 - (1.0 - k) * (1.0 - k);
  if (name == "quad_in") return k * k;
  if (name == "back_out") {
    const double m = k - 1.0;
    return 1.0 + 2.70158 * m * m * m + 1.70158 * m * m;
  }
  const double m = 1.0 - k;
  return 1.0 - m * m * m;
}

Color Vfx::ramp_at(const std::array<Color, 4>& c, float k) {
  const float f = std::clamp(k, 0.0f, 1.0f) * 3.0f;
  // Capped at 2 so that k = 1 gives the last colour through a full blend instead of reading past
  // the array. At k = 0.5, f is 1.5 and the result lies halfway between the second and third
  // colours.
  const int i = std::min(int(std::floor(f)), 2);
  return c[size_t(i)].lerp(c[size_t(i + 1)], f - float(i));
}

// --- the layer ---

Vfx* Vfx::inst() { return current_layer().get(); }

Vfx::Vfx() : engine::CanvasItem("Vfx") { set_process(true); }

// These drawers hang under the map's ground and would outlive the layer; the references are weak
// because the map may be freed first.
Vfx::~Vfx() {
  for (auto& w : _ground_drawers) {
    if (auto* d = w.get()) d->queue_free();
  }
}

void Vfx::setup(WorldScreen* world, MapView* map) {
  _world = world;
  _map = map;
  current_layer() = engine::Weak<Vfx>(this);
  if (world) {
    skill_fx = engine::jobj(world->_tables, "SKILL_FX");
    effect_fallback = engine::jobj(world->_tables, "EFFECT_FALLBACK");
  }
  // The tables are left as objects even without a world or when it lacks them, so lookups find
  // nothing instead of meeting another type.
  if (!skill_fx.is_object()) skill_fx = engine::Json::object();
  if (!effect_fallback.is_object()) effect_fallback = engine::Json::object();
  build_textures();
  if (auto* tree = engine::SceneTree::current()) rng.set_seed(tree->rng().next_u64());
  // A repeated setup refreshes the tables and the seed but keeps the drawers it already has.
  if (_drawers[0]) return;
  auto add_mat = engine::Material::create(nullptr, engine::BlendMode::add);
  auto mix_mat = engine::Material::create(nullptr, engine::BlendMode::mix);
  auto* a = make_child<Drawer>(this, 0);
  a->set_z_index(Z_FX);
  a->set_z_mode(engine::ZMode::absolute);
  a->set_material(add_mat);
  auto* n = make_child<Drawer>(this, 1);
  n->set_z_index(Z_FX_NORMAL);
  n->set_z_mode(engine::ZMode::absolute);
  n->set_material(mix_mat);
  // Ground effects are drawn from within the map's ground node; without one they become the
  // layer's own children.
  engine::Node* ground = map && map->ground ? static_cast<engine::Node*>(map->ground) : static_cast<engine::Node*>(this);
  auto* gn = ground->make_child<Drawer>(this, 2);
  auto* ga = ground->make_child<Drawer>(this, 3);
  gn->set_material(mix_mat);
  ga->set_material(add_mat);
  for (auto* g : {gn, ga}) {
    g->set_z_index(Z_GROUND);
    // Only drawers outside the layer are noted for the destructor; its own children go with it.
    if (ground != this) _ground_drawers.emplace_back(g);
  }
  // The order must match the number given to each drawer, which _draw_layer decodes: 0 additive, 1
  // normal, 2 ground normal, 3 ground additive.
  _drawers = {a, n, gn, ga};
}

void Vfx::_process(double) {
  auto* tree = get_tree();
  if (!tree) return;
  // Time comes from the tree's monotonic clock, and tick works out the step itself, so the frame
  // delta is ignored.
  tick(double(tree->clock().monotonic_ms()) / 1000.0);
}

void Vfx::tick(double now_s) {
  if (!std::isfinite(now_s)) return;
  pulse_ms = now_s * 1000.0;
  // The first call only sets the starting time; otherwise its step would be the clock's whole
  // reading. A later step backwards is turned into 0 by update.
  if (!_ticked) {
    _ticked = true;
    _last_s = now_s;
    update(0.0);
    return;
  }
  const double dt = now_s - _last_s;
  _last_s = now_s;
  update(dt);
}

void Vfx::burst(const std::string& element, const std::string& kind, int count, float x, float y,
                std::optional<std::pair<double, double>> angle_deg) {
  const auto& ks = kinds();
  auto it = ks.find(kind);
  if (it == ks.end() || !std::isfinite(x) || !std::isfinite(y)) return;
  const Kind& k = it->second;
  const ElementPalette& p = pal(element);
  // A count of zero or less still makes one particle.
  const int n = std::max(1, count);
  for (int i = 0; i < n; ++i) {
    // At the cap the rest of the burst is dropped; particles already alive are not displaced.
    if (_parts.size() >= MAX_PARTICLES) return;
    VfxParticle q;
    q.tex = k.tex;
    q.pos = {x, y};
    if (k.by_components) {
      q.vel = {uni(rng, k.v0, k.v1), uni(rng, k.w0, k.w1)};
    } else {
      float lo = k.w0, hi = k.w1;
      // The caller's angles replace the kind's own, but have no effect on kinds born by
      // components.
      if (angle_deg) lo = float(angle_deg->first), hi = float(angle_deg->second);
      const float ang = uni(rng, lo, hi) * PI / 180.0f;
      const float sp = uni(rng, k.v0, k.v1);
      q.vel = {std::cos(ang) * sp, std::sin(ang) * sp};
    }
    q.grav = k.grav;
    q.s0 = k.s0, q.s1 = k.s1, q.a0 = k.a0, q.a1 = k.a1;
    // Elements without a dark tint use the last colour of their ramp, while smoke below uses a
    // fixed grey.
    if (k.colour == Kind::dark) q.tint = p.dark.value_or(p.c[3]);
    if (k.colour == Kind::smoke) q.tint = p.dark.value_or(rgb(0x3c3a44));
    q.life = uni(rng, k.life0, k.life1) / 1000.0f;
    q.rot = (k.rot0 != 0 || k.rot1 != 0) ? uni(rng, k.rot0, k.rot1) * PI / 180.0f : 0.0f;
    q.ramped = k.colour == Kind::ramp;
    if (q.ramped) q.ramp = p.c;
    q.add = k.add;
    _parts.push_back(q);
    ++spawned;
  }
}

std::shared_ptr<VfxSprite> Vfx::spr(const std::string& texture, float x, float y, const SprOpts& o) {
  auto it = tex_by_name().find(texture);
  if (it == tex_by_name().end()) return nullptr;
  return spr(it->second, x, y, o);
}

// Returns null at the cap or for a position that is not finite, so callers must check; the mover
// loop in update does.
std::shared_ptr<VfxSprite> Vfx::spr(VfxTex texture, float x, float y, const SprOpts& o) {
  if (_sprites.size() >= MAX_SPRITES || !std::isfinite(x) || !std::isfinite(y)) return nullptr;
  auto s = std::make_shared<VfxSprite>();
  s->tex = texture;
  s->pos = {x, y};
  s->tint = o.color ? *o.color : rgb(o.tint.value_or(0xffffff));
  s->a0 = float(o.a0);
  // Without an end alpha the sprite fades out.
  s->a1 = float(o.a1.value_or(0.0));
  s->rot = float(o.rot);
  s->spin = float(o.spin);
  s->origin = o.origin;
  s->dur = float(std::max(0.0, o.dur) / 1000.0);
  s->delay = float(std::max(0.0, o.delay) / 1000.0);
  s->ease = o.ease;
  s->add = !o.normal;
  s->ground = o.ground;
  const float sx = float(o.sx.value_or(o.s0)), sy = float(o.sy.value_or(o.s0));
  s->s0 = {sx, sy};
  // The end scale per axis is its own value, else s1, else the start. With s0 = 1, s1 = 2 and sx =
  // 0.5, x grows from 0.5 to 2 and y from 1 to 2.
  s->s1 = {float(o.sx1.value_or(o.s1.value_or(sx))), float(o.sy1.value_or(o.s1.value_or(sy)))};
  // The layer and the caller share the sprite, so its position or removed flag can be changed
  // while it plays.
  _sprites.push_back(s);
  return s;
}

void Vfx::light(float x, float y, double radius, double seconds) {
  if (lights.size() >= MAX_LIGHTS || !(seconds > 0) || !std::isfinite(x) || !std::isfinite(y)) return;
  lights.push_back({x, y, float(radius), 0.0f, float(seconds)});
}

void Vfx::update(double dt_in) {
  // After a long stall the effects resume with a step of at most MAX_DT instead of jumping to
  // their ends.
  const float dt = float(std::isfinite(dt_in) ? std::clamp(dt_in, 0.0, MAX_DT) : 0.0);
  _proj_update(dt);
  // Particles.
  size_t out = 0;
  // Survivors are moved down over the dead in one pass, which keeps their drawing order and needs
  // no second list.
  for (size_t i = 0; i < _parts.size(); ++i) {
    VfxParticle& q = _parts[i];
    q.age += dt;
    q.vel.y += q.grav * dt;
    q.pos += q.vel * dt;
    if (q.age < q.life) {
      if (out != i) _parts[out] = q;
      ++out;
    }
  }
  _parts.resize(out);
  // Sprites.
  for (auto& s : _sprites) s->t += dt;
  std::erase_if(_sprites, [](const auto& s) { return s->removed || s->t >= s->delay + s->dur; });
  // Movers, over a copy: their callbacks may add effects or remove movers.
  {
    auto movers = _movers;
    for (auto& m : movers) {
      m->age += dt;
      // A duration of zero arrives at once.
      const float k = m->dur > 0 ? std::min(1.0f, m->age / m->dur) : 1.0f;
      // Squaring k makes the flight speed up: halfway through its time it has covered a quarter of
      // the path.
      const Vec2 at = m->a + (m->b - m->a) * (k * k);
      for (auto& s : m->sprites) {
        if (s) s->pos = at;
      }
      if (m->step) m->step(at.x, at.y);
      if (k >= 1.0f) {
        // Removed before its callback runs, so done sees a list without it; the copy keeps the
        // mover alive meanwhile.
        std::erase(_movers, m);
        if (m->done) m->done();
      }
    }
  }
  // Arcs, bolts, cracks.
  for (auto& a : _arcs) a.age += dt;
  std::erase_if(_arcs, [](const Arc& a) { return a.age >= a.dur; });
  for (auto& b : _bolts) {
    b.age += dt;
    // A bolt gets its first shape here and a new one about every 0.04 s, which makes it flicker
    // during its 0.26 s.
    if (b.pts.empty() || b.age > b.next) {
      b.next = b.age + 0.04f;
      b.pts = jagged(b.a, b.b, 12, 26.0f);
      b.branches.clear();
      for (int i = 0; i < 2; ++i) {
        // Branches start from the inner part of the bolt's 13 points, and the minimum keeps the
        // index within them.
        const size_t at = std::min(b.pts.size() - 1, size_t(3 + rng.index(6)));
        const Vec2 s = b.pts[at];
        const Vec2 e{s.x + uni(rng, -70.0f, 70.0f), s.y + uni(rng, 30.0f, 90.0f)};
        b.branches.push_back(jagged(s, e, 5, 12.0f));
      }
      ++b.shapes;
    }
  }
  std::erase_if(_bolts, [](const Bolt& b) { return b.age >= 0.26f; });
  for (auto& c : _cracks) c.age += dt;
  std::erase_if(_cracks, [](const Crack& c) { return c.age >= 1.4f; });
  // Lights.
  for (auto& l : lights) l.t += dt;
  std::erase_if(lights, [](const VfxLight& l) { return l.t >= l.dur; });
  // Slashes and rings.
  for (auto& s : _slashes) s.age += dt;
  std::erase_if(_slashes, [](const Slash& s) { return s.age >= 0.18f; });
  for (auto& r : _rings) r.age += dt;
  std::erase_if(_rings, [](const Ring& r) { return r.age >= 0.45f; });
  for (auto* d : _drawers) {
    // The drawers are null before setup, though update may already run.
    if (d) d->queue_redraw();
  }
}

void Vfx::_draw_layer(int which, engine::DrawList& list) {
  const bool ground = which >= 2;
  const bool add = which == 0 || which == 3;
  if (!ground) {
    for (const VfxParticle& q : _parts) {
      // Particles belong to the two upper drawers only, and each is drawn by the one with its
      // blend.
      if (q.add != add) continue;
      const float k = q.life > 0 ? std::clamp(q.age / q.life, 0.0f, 1.0f) : 1.0f;
      Color c = q.ramped ? ramp_at(q.ramp, k) : q.tint;
      // The kind's alpha replaces that of the palette colour.
      c.a = q.a0 + (q.a1 - q.a0) * k;
      const float s = q.s0 + (q.s1 - q.s0) * k;
      quad(list, q.tex, q.pos, {s, s}, q.rot, {0.5f, 0.5f}, c);
    }
  }
  for (const auto& sp : _sprites) {
    const VfxSprite& s = *sp;
    if (s.add != add || s.ground != ground || s.removed) continue;
    // While its delay lasts, a sprite is drawn in its starting look; a start alpha of 0 keeps it
    // hidden, as quad skips it.
    float k = 0;
    if (s.t >= s.delay) k = s.dur > 0 ? std::clamp((s.t - s.delay) / s.dur, 0.0f, 1.0f) : 1.0f;
    const float e = float(ease(s.ease, k));
    Color c = s.tint;
    c.a = s.a0 + (s.a1 - s.a0) * e;
    const Vec2 sc = s.s0 + (s.s1 - s.s0) * e;
    // spin is the whole turn over the sprite's life, in radians, not a speed.
    quad(list, s.tex, s.pos, sc, s.rot + s.spin * e, s.origin, c);
  }
  vfx_paint::records(*this, which, list);
}

std::vector<Vec2> Vfx::jagged(Vec2 a, Vec2 b, int n, float amp) {
  std::vector<Vec2> pts;
  n = std::max(1, n);
  pts.reserve(size_t(n) + 1);
  const Vec2 d = b - a;
  const float len = d.length();
  // Lengths under one pixel are not normalised, which avoids dividing by zero when both ends
  // coincide.
  const Vec2 normal = Vec2{-d.y, d.x} / (len < 1.0f ? 1.0f : len);
  pts.push_back(a);
  for (int i = 1; i < n; ++i) {
    const float f = float(i) / float(n);
    // The sine tapers the offset toward both ends: with 12 segments and amp 26, the middle may
    // stray 26 pixels but the first inner point only about 6.7.
    const float off = uni(rng, -amp, amp) * std::sin(PI * f);
    pts.push_back(a + d * f + normal * off);
  }
  pts.push_back(b);
  return pts;
}

}  // namespace nadrel
