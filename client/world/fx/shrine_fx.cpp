/*
 * Shows a shrine's restored crystals circling above it, and their gathering into one large
 * crystal. setup finds the shrine's door, builds the child items and takes over the story's state;
 * after that step runs once a frame, advances the clock, places the cradle and bowl, updates glow,
 * mark and motes, and asks for a redraw. The two draw methods only read that state. The ceremonies
 * do not paint crystals themselves: they start tweens on _show, _gather and _whole_show, which the
 * next steps and draws pick up. One-off beams, rings and bursts go to Vfx instead, and are skipped
 * when it does not exist.
 */
#include "client/world/fx/shrine_fx.h"

#include "client/ui/quest_ui.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/fx.h"
#include "client/world/fx/sway.h"
#include "client/world/fx/vfx.h"
#include "client/world/map/map_view.h"
#include "client/world/map/shadows.h"
#include "client/world/sound/sfx.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/core/tween.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;

// For both helpers k runs from 0 (colour unchanged) to 1 (black here, white in lightened), and
// alpha is kept.
engine::Color darkened(engine::Color c, float k) { return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a}; }
engine::Color lightened(engine::Color c, float k) {
  return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}

// One material is shared by the glow sprite and the light child of all shrines, so a change to it
// would show in each of them.
const std::shared_ptr<engine::Material>& additive() {
  static const std::shared_ptr<engine::Material> m = engine::Material::create(nullptr, engine::BlendMode::add);
  return m;
}

// A filled ellipse of `n` points.
void disc(engine::DrawList& list, engine::Vec2 c, float rx, float ry, engine::Color col, int n = 24) {
  // An ellipse without area or visible alpha adds nothing to the list, so callers can pass radii
  // and alphas that have shrunk to zero.
  if (rx <= 0 || ry <= 0 || col.a <= 0.001f) return;
  std::vector<engine::Vec2> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2 * PI * i / n;
    pts[std::size_t(i)] = {c.x + float(std::cos(a)) * rx, c.y + float(std::sin(a)) * ry};
  }
  list.add_polygon(pts, std::span<const engine::Color>(&col, 1));
}

}  // namespace

const std::vector<std::string> ShrineFx::SHARD_COLS{"#9be86a", "#f5c86a", "#9fdcff", "#5fe8d4",
                                                    "#ff7a3a", "#b98cff", "#fff6e0"};

// The additive child: the bowl's glow, the whole stone's discs, rays and column, and the motes.
class ShrineFx::Light : public engine::CanvasItem {
 public:
  // The reference stays valid because this item is a child of the ShrineFx it reads. Culling is
  // off since the drawing reaches far from the item's origin, with the column going up 420 px.
  explicit Light(const ShrineFx& s) : engine::CanvasItem("shrine light"), _s(s) {
    set_culling(engine::Culling::off);
    set_material(additive());
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const double t = _s.clock;
    const double ws = _s._whole_show;
    // The larger of the two values is used, so the bowl also glows for a whole shrine whose
    // restored list is empty.
    const double reveal = std::max(_s.lit(), ws);
    if (reveal > 0.01) {
      // near swings between 0 and 1, and the glow tightens as it brightens: with reveal at 1, near
      // 0 gives radius 14 and strength 0.35, near 1 gives radius 12 and strength 0.7.
      const float near = float(0.5 - 0.5 * std::sin(1.25 * t));
      const float pa = float((0.35 + 0.35 * near) * reveal);
      const float r0 = 14 - 2 * near, r1 = 7.5f - 1.5f * near;
      disc(list, _s.bowl, r0, r0 * 0.32f, _s.colour.with_alpha(0.45f * pa));
      disc(list, _s.bowl, r1, r1 * 0.32f, lightened(_s.colour, 0.5f).with_alpha(0.6f * pa));
    }
    if (ws > 0.01) {
      const engine::Color whole = engine::Color::hex(WHOLE_COL);
      // The same 12 px drop below the cradle is used in ShrineFx::_draw for the whole crystal, so
      // changing one without the other moves the light off the stone.
      const engine::Vec2 c = _s.cradle + engine::Vec2{0, 12};
      const float beat = float(0.85 + 0.15 * std::sin(2.2 * t));
      const float k = float(ws) * beat;
      disc(list, c, 40 * k, 40 * k, whole.with_alpha(0.14f * float(ws)), 40);
      disc(list, c, 24 * k, 24 * k, whole.with_alpha(0.26f * float(ws)), 32);
      disc(list, c, 13 * k, 13 * k, whole.with_alpha(0.45f * float(ws)), 24);
      struct Crown {
        int n;
        double speed, alpha, offset;
      };
      // Two sets of rays turn against each other, seven one way and five more slowly the other
      // way. Each ray is a triangle lit only at its centre corner, so it fades out along its
      // length, which breathes between 52 and 78 px at full show.
      for (const Crown& cr : {Crown{7, 0.12, 0.11, 0.0}, Crown{5, -0.07, 0.07, 1.3}}) {
        for (int i = 0; i < cr.n; ++i) {
          const double breathe = 0.5 + 0.5 * std::sin(0.9 * t + 1.7 * i);
          const double a = cr.offset + cr.speed * t + 2 * PI * i / cr.n;
          const double half = 0.22 + 0.1 * breathe;
          const float len = float((52 + 26 * breathe) * ws);
          const engine::Vec2 pts[3] = {
              c, c + engine::Vec2{float(std::cos(a - half)), float(std::sin(a - half))} * len,
              c + engine::Vec2{float(std::cos(a + half)), float(std::sin(a + half))} * len};
          const engine::Color cols[3] = {whole.with_alpha(float(cr.alpha * (0.6 + 0.4 * breathe) * ws)),
                                         whole.with_alpha(0), whole.with_alpha(0)};
          list.add_polygon(pts, cols);
        }
      }
      // The column: bright at the stone, fading upward and outward, on both sides of its line.
      struct Layer {
        float w0, w1, alpha;
      };
      for (const Layer& l : {Layer{7, 16, 0.2f}, Layer{26, 60, 0.06f}}) {
        // Each half is its own quad because the light must fall off from the centre line to both
        // sides. Only the corner at the stone has any alpha; the other three are clear.
        for (float side : {-1.0f, 1.0f}) {
          const engine::Vec2 pts[4] = {c, c + engine::Vec2{side * l.w0 / 2, 0},
                                       c + engine::Vec2{side * l.w1 / 2, -420}, c + engine::Vec2{0, -420}};
          const engine::Color cols[4] = {whole.with_alpha(l.alpha * float(ws)), whole.with_alpha(0),
                                         whole.with_alpha(0), whole.with_alpha(0)};
          list.add_polygon(pts, cols);
        }
      }
    }
    for (const Mote& m : _s.motes) {
      // A mote fades in and out along half a sine: nothing at birth, 0.8 at half its life, nothing
      // at the end. The lower bound on life prevents a division by zero.
      const float a = float(0.8 * std::sin(PI * m.age / std::max(1e-3f, m.life)));
      if (a <= 0) continue;
      disc(list, m.p, 1.6f, 1.6f, lightened(m.col, 0.3f).with_alpha(a), 10);
      disc(list, m.p, 3.5f, 3.5f, m.col.with_alpha(0.25f * a), 12);
    }
  }

 private:
  const ShrineFx& _s;
};

// Regions outside the list take the nearest end's colour: -1 gives the first one and 9 gives the
// last.
engine::Color ShrineFx::shard_col(int region) {
  const int i = std::clamp(region, 0, int(SHARD_COLS.size()) - 1);
  return engine::Color::hex(SHARD_COLS[std::size_t(i)]);
}

// Keeps the story's order and drops repeats, and the limit counts accepted entries only, so
// skipped values do not use up places.
std::vector<int> ShrineFx::parse_restored(const engine::Json& story) {
  std::vector<int> out;
  for (const auto& r : engine::jarr(story, "restored")) {
    if (out.size() >= MAX_RESTORED) break;
    if (!r.is_number()) continue;
    const double v = r.get<double>();
    // Region numbers are small; anything beyond a million is no region at all.
    if (!std::isfinite(v) || std::abs(v) > 1e6) continue;
    // The range check has to come before this cast, since converting a NaN or a double too large
    // for int is undefined. The fraction is cut off, so 2.7 and 2 both become 2 and the second is
    // dropped as a repeat.
    const int n = int(v);
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
  return out;
}

// Places are a seventh of a turn apart by region number, so a crystal keeps its place whichever
// others are restored. As gather goes from 0 to 1 the ellipse shrinks to nothing, leaving all
// crystals at the cradle apart from a bob of up to 3 px. The returned depth is the sine of the
// angle: 1 is nearest the viewer, -1 farthest.
ShrineFx::OrbitPoint ShrineFx::orbit(engine::Vec2 cradle, int region, double clock, double gather) {
  const double spin = clock * (0.45 + 3.0 * gather * gather);
  const double a = spin + region * (360.0 / 7.0) * DEG;
  const double k = 1.0 - gather;
  const double bob = 3.0 * std::sin(1.25 * clock + 0.9 * region);
  return {cradle + engine::Vec2{float(ORBIT.x * k * std::cos(a)), float(ORBIT.y * k * std::sin(a) + ORBIT_Y * k + bob)},
          float(std::sin(a))};
}

engine::Color ShrineFx::mean_color(const std::vector<int>& restored, bool whole, double whole_show) {
  // The early return for an empty list also protects the division below. With regions 0 and 1 the
  // mean of #9be86a and #f5c86a is #c8d86a.
  if ((whole && whole_show > 0.2) || restored.empty()) return engine::Color::hex(WHOLE_COL);
  float r = 0, g = 0, b = 0;
  for (int i : restored) {
    const engine::Color c = shard_col(i);
    r += c.r, g += c.g, b += c.b;
  }
  const float n = float(restored.size());
  return {r / n, g / n, b / n, 1.0f};
}

// The states are tested by rank: the whole stone first, then restored crystals, then a carried
// shard, and otherwise a fully clear colour.
ShrineFx::Glow ShrineFx::glow_for(double clock, double whole_show, double lit, bool carrying, engine::Color mean) {
  const double p = 0.5 + 0.5 * std::sin(2.2 * clock);
  const engine::Color whole = engine::Color::hex(WHOLE_COL);
  // Alpha follows whole_show down to nothing but the scale stops shrinking at 0.3, so at 0.05 the
  // glow is faint yet still has 0.3 of its full size.
  if (whole_show > 0.01)
    return {whole.with_alpha(float((0.6 + 0.25 * p) * whole_show)),
            float(3.2 * (0.9 + 0.15 * p) * std::max(0.3, whole_show))};
  if (lit > 0.01) return {mean.with_alpha(float((0.35 + 0.2 * p) * lit)), float(2.0 * (0.9 + 0.2 * p))};
  if (carrying) return {whole.with_alpha(float(0.25 + 0.3 * p)), float(1.2 * (0.9 + 0.2 * p))};
  return {whole.with_alpha(0), float(1.2 * (0.9 + 0.2 * p))};
}

float ShrineFx::mark_rise(double clock) {
  // The phase runs from 0 to 2 every 1.4 s and is folded into a rise and a fall, which the cosine
  // then softens at both ends. At 0.35 s the mark is 2.5 px up, at 0.7 s 5 px, and at 1.4 s back
  // at 0.
  const double ph = std::fmod(clock / 0.7, 2.0);
  const double k = ph < 1.0 ? ph : 2.0 - ph;
  return float(5.0 * (0.5 - 0.5 * std::cos(PI * k)));
}

// Builds a six-sided gem seen straight from the side: each side has an upper triangle, a middle
// quad and a lower triangle. Turning by rot therefore moves the corners in x only. The faces come
// back ordered from far to near, ready to be painted in that order.
std::vector<ShrineFx::Face> ShrineFx::crystal_faces(engine::Vec2 c, float s, float rot, engine::Color col,
                                                    float alpha, bool radiant) {
  const float radius = 7.5f * s;
  const engine::Vec2 apex{c.x, c.y - 19 * s}, low_apex{c.x, c.y + 16 * s};
  const float up_y = c.y - 7 * s, low_y = c.y + 6 * s;
  engine::Vec2 up[6], low[6];
  for (int i = 0; i < 6; ++i) {
    const double a = rot + i * 60 * DEG;
    up[i] = {c.x + float(std::cos(a)) * radius, up_y};
    low[i] = {c.x + float(std::cos(a)) * radius * 0.92f, low_y};
  }
  const engine::Color deep = darkened(col, radiant ? 0.18f : 0.55f);
  const engine::Color high = lightened(col, 0.75f);
  const float lx = -0.55f, ly = -0.55f, lz = 0.63f;
  const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  auto shade = [&](float nx, float ny, float nz, std::vector<engine::Vec2> pts, float z) {
    const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The normals passed in are not of unit length, so the product is divided by both lengths. A
    // face turned away from the light gets d = 0 and keeps a quarter of the way from deep to col;
    // the sixth power leaves the bright highlight to faces almost square to the light.
    const float d = std::clamp((nx * lx + ny * ly + nz * lz) / (nl * ll), 0.0f, 1.0f);
    engine::Color f = deep.lerp(col, std::clamp(0.25f + 1.1f * d, 0.0f, 1.0f));
    f = f.lerp(high, 0.9f * std::pow(d, 6.0f));
    f.a = 0.93f * alpha;
    engine::Color e = high;
    e.a = (0.35f + 0.5f * d) * alpha;
    return Face{std::move(pts), z, d, f, e};
  };
  std::vector<Face> faces;
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    // The mid-angle between the side's corners (for the last side, half a turn on from the
    // plain average, so that it lies between them).
    const double m = rot + i * 60 * DEG + 30 * DEG;
    const float cm = float(std::cos(m)), z = float(std::sin(m));
    // Sides facing away from the viewer are left out; the small margin keeps those that are almost
    // edge-on.
    if (z < -0.05f) continue;
    faces.push_back(shade(0.75f * cm, -0.65f, 0.75f * z, {apex, up[i], up[j]}, z));
    faces.push_back(shade(cm, 0, z, {up[i], up[j], low[j], low[i]}, z));
    faces.push_back(shade(0.8f * cm, 0.6f, 0.8f * z, {low[i], low[j], low_apex}, z));
  }
  // The three faces of one side share the same z, and the stable sort keeps them in the order they
  // were added.
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.z < b.z; });
  return faces;
}

ShrineFx::ShrineFx() : engine::CanvasItem("ShrineFx") {
  rng.randomize();
  set_culling(engine::Culling::off);
}

// The tweens write to this object's fields and their callbacks hold this, so they are stopped
// before the fields go.
ShrineFx::~ShrineFx() {
  for (auto& [r, tw] : _show_tw)
    if (tw) tw->kill();
  if (_whole_tw) _whole_tw->kill();
}

bool ShrineFx::setup(WorldScreen* world, MapView* map, const engine::Json& entry) {
  (void)map;
  // With several shrine doors the last one is used. With none, setup returns false before anything
  // is built.
  const engine::Json* door = nullptr;
  for (const auto& d : engine::jarr(entry, "doors"))
    if (engine::jstr(d, "k") == "shrine") door = &d;
  if (!door) return false;
  StandInLog::record("ShrineFx.setup");  // the build-order check reads it
  _world = world;
  // The origin is the middle of the door's width, 5 px below its y: x 100, w 40, y 200 gives (120,
  // 205).
  set_position({float(engine::jnum(*door, "x") + engine::jnum(*door, "w") / 2.0), float(engine::jnum(*door, "y") + 5.0)});

  auto glow = std::make_unique<engine::Sprite>("shrine glow");
  glow->set_material(additive());
  glow->set_modulate(engine::Color::transparent());
  // Behind the crystals it lights, not over them.
  glow->set_z_index(-1);
  _glow = static_cast<engine::Sprite*>(add_child(std::move(glow)));
  _light = static_cast<engine::CanvasItem*>(add_child(std::make_unique<Light>(*this)));
  _mark_holder = make_child<engine::CanvasItem>("shrine mark");
  auto label = Fx::world_label(22);
  label->set_text("?");
  QuestUI::style_mark(label.get(), "?", true);
  label->set_z_mode(engine::ZMode::absolute);
  label->set_z_index(MARK_Z);
  _mark = static_cast<engine::Label*>(_mark_holder->add_child(std::move(label)));
  Fx::center_label(_mark, 0);
  _mark_holder->hide();

  const engine::Json* story = engine::jfind(entry, "story");
  set_story(story ? *story : engine::Json::object());
  // Whatever the story already holds appears at full size at once, without a ceremony. The closing
  // step of zero seconds then places the children before the first frame, and cannot spawn motes,
  // as their chance is proportional to the time passed.
  for (int r : restored) _show[r] = 1.0;
  _whole_show = _gather = whole ? 1.0 : 0.0;
  set_process(true);
  step(0.0);
  return true;
}

// Takes over only the facts. The shown amounts stay as they are, so a newly listed region with no
// entry in _show is not drawn until _restore_tween raises it.
void ShrineFx::set_story(const engine::Json& story) {
  restored = parse_restored(story);
  carrying = !engine::jarr(story, "carrying").empty();
  whole = engine::jbool(story, "whole");
}

double ShrineFx::lit() const {
  double m = 0.0;
  for (const auto& [r, v] : _show) m = std::max(m, v);
  return m;
}

// The beam has two parts: a sprite that shoots up from the ground in 260 ms, then a second one
// that starts at the size the first reached and narrows while fading over 1.4 s. The scales and
// the delay must stay matched or the change from one to the other would show.
void ShrineFx::beam(const std::string& col) {
  StandInLog::record("ShrineFx.beam " + col);  // the world screen's guard is checked by it
  Vfx* vfx = Vfx::inst();
  if (!vfx) return;
  const engine::Color tint = engine::Color::hex(col).lerp(engine::Color::white(), 0.35f);
  const engine::Vec2 o = position();
  const engine::Vec2 at_cradle = _global(cradle);
  SprOpts b1;
  b1.color = tint, b1.origin = {0.5f, 1.0f}, b1.sx = 1.1, b1.sy = 0.01, b1.sx1 = 1.1, b1.sy1 = 2.6;
  b1.a0 = 1, b1.a1 = 1, b1.dur = 260, b1.ease = "quad_in";
  vfx->spr(VfxTex::tpbeam, o.x, o.y, b1);
  // The delayed part captures plain values and a weak Vfx, not this, so it can still run after the
  // shrine has been freed.
  engine::Weak<Vfx> weak(vfx);
  vfx->later(260, [weak, o, at_cradle, tint] {
    Vfx* v = weak.get();
    if (!v) return;
    SprOpts b2;
    b2.color = tint, b2.origin = {0.5f, 1.0f}, b2.sx = 1.1, b2.sy = 2.6, b2.sx1 = 0.2, b2.sy1 = 2.6;
    b2.a0 = 1, b2.a1 = 0, b2.dur = 1400, b2.ease = "quad_in";
    v->spr(VfxTex::tpbeam, o.x, o.y, b2);
    SprOpts dot;
    dot.color = engine::Color::white(), dot.s0 = 7, dot.s1 = 0.5, dot.a0 = 1, dot.a1 = 0, dot.dur = 700;
    v->spr(VfxTex::tpdot, at_cradle.x, at_cradle.y, dot);
    for (auto [s1, a0, ms] : {std::tuple{1.4, 0.95, 600.0}, std::tuple{0.9, 0.7, 800.0}}) {
      SprOpts r;
      r.color = tint, r.ground = true, r.sx = 0.1, r.sy = 0.045, r.sx1 = s1, r.sy1 = 0.45 * s1;
      r.a0 = a0, r.a1 = 0, r.dur = ms, r.spin = 60 * DEG;
      v->spr(VfxTex::tpring, o.x, o.y, r);
    }
    Dust::shake_cam(0.3, 0.004);
  });
}

// The crystal is hidden at once, waits 0.55 s and then grows over 1.1 s, going a little past full
// size before settling. A tween still running for the region is killed first, or two would write
// the same entry.
void ShrineFx::_restore_tween(int region) {
  _show[region] = 0.0;
  if (auto it = _show_tw.find(region); it != _show_tw.end() && it->second) it->second->kill();
  auto tw = engine::create_tween(this);
  tw->tween_interval(0.55);
  tw->tween_method<double>([this, region](double v) { _show[region] = v; }, 0.0, 1.0, 1.1, engine::Ease::BACK_OUT);
  _show_tw[region] = tw;
}

void ShrineFx::_sounds() {
  Sfx* sfx = _world ? _world->sfx : nullptr;
  if (!sfx) return;
  sfx->teleport("in");
  sfx->level_up();
}

void ShrineFx::ceremony(int region) {
  StandInLog::record("ShrineFx.ceremony " + std::to_string(region));
  // Clamped as in shard_col, but kept as text because beam takes the hex string.
  const std::string col = SHARD_COLS[std::size_t(std::clamp(region, 0, int(SHARD_COLS.size()) - 1))];
  beam(col);
  if (Vfx* vfx = Vfx::inst()) {
    const engine::Vec2 o = position();
    const engine::Vec2 at_cradle = _global(cradle);
    const engine::Color c = engine::Color::hex(col);
    engine::Weak<Vfx> weak(vfx);
    // The rings and burst come 700 ms after the call, when the beam is already fading and the
    // crystal has just begun to grow.
    vfx->later(700, [weak, o, at_cradle, c] {
      Vfx* v = weak.get();
      if (!v) return;
      for (auto [q, a0, ms] : {std::tuple{2.6, 0.9, 900.0}, std::tuple{5.5, 0.6, 1600.0}, std::tuple{9.0, 0.35, 2400.0}}) {
        SprOpts r;
        r.color = c, r.ground = true, r.sx = 0.2, r.sy = 0.09, r.sx1 = q, r.sy1 = 0.45 * q;
        r.a0 = a0, r.a1 = 0, r.dur = ms, r.spin = -45 * DEG;
        v->spr(VfxTex::tpring, o.x, o.y, r);
      }
      v->burst("gold", "tpburst", 50, at_cradle.x, at_cradle.y);
    });
  }
  // Repeating the ceremony for a listed region adds no second entry; it only makes the crystal
  // rise again.
  if (std::find(restored.begin(), restored.end(), region) == restored.end() && restored.size() < MAX_RESTORED)
    restored.push_back(region);
  _restore_tween(region);
  _sounds();
}

void ShrineFx::whole_ceremony() {
  StandInLog::record("ShrineFx.whole_ceremony");
  whole = true;
  carrying = false;
  // All regions are brought in at full size and their own tweens stopped, since a crystal still
  // rising would otherwise overwrite its value during the gathering.
  for (int r = 0; r < int(SHARD_COLS.size()); ++r) {
    if (std::find(restored.begin(), restored.end(), r) == restored.end()) restored.push_back(r);
    _show[r] = std::max(1.0, _show[r]);
    if (auto it = _show_tw.find(r); it != _show_tw.end() && it->second) it->second->kill();
  }
  if (_whole_tw) _whole_tw->kill();
  auto tw = engine::create_tween(this);
  // These steps run one after another: the crystals draw together for 2.6 s, then beam, rings and
  // sound fire, and only then does the whole stone grow over 1.4 s while the small ones fade.
  tw->tween_property<double>(&_gather, 1.0, 2.6, engine::Ease::QUAD_IN);
  tw->tween_callback([this] {
    beam(WHOLE_COL);
    Dust::shake_cam(0.8, 0.008);
    if (Vfx* v = Vfx::inst()) {
      const engine::Vec2 o = position();
      const engine::Color c = engine::Color::hex(WHOLE_COL);
      for (auto [q, a0, ms] : {std::tuple{3.5, 1.0, 1100.0}, std::tuple{7.0, 0.7, 2000.0}, std::tuple{12.0, 0.45, 3000.0}}) {
        SprOpts r;
        r.color = c, r.ground = true, r.sx = 0.2, r.sy = 0.09, r.sx1 = q, r.sy1 = 0.45 * q;
        r.a0 = a0, r.a1 = 0, r.dur = ms, r.spin = 45 * DEG;
        v->spr(VfxTex::tpring, o.x, o.y, r);
      }
      const engine::Vec2 at = _global(cradle);
      v->burst("gold", "tpburst", 120, at.x, at.y);
    }
    _sounds();
  });
  tw->tween_property<double>(&_whole_show, 1.0, 1.4, engine::Ease::BACK_OUT);
  _whole_tw = tw;
}

void ShrineFx::_process(double delta_s) { step(delta_s); }

void ShrineFx::step(double dt) {
  // A long stall counts as a quarter of a second at most, so a delta of 2 s moves clock and motes
  // by 0.25 s.
  dt = std::clamp(dt, 0.0, 0.25);
  clock += dt;
  // The floating parts follow the prop's lean toward the view.
  const engine::Vec2 ground = position() - engine::Vec2{0, 1 + PROP_H - PROP_GROUND};
  // Both points are computed anew from their resting places, so the lean does not add up over
  // frames. This comes before the glow, mark and motes, which are all placed from the cradle.
  cradle = CRADLE + Sway::lean_at(ground, cradle_elev());
  bowl = BOWL + Sway::lean_at(ground, bowl_elev());
  colour = mean_color(restored, whole, _whole_show);

  if (_glow) {
    // The effect layer's white soft picture once one exists (the first map builds it after the
    // shrine); the shadows' blob until then.
    const auto& tex = Vfx::tex();
    auto soft = tex.find("soft");
    const std::shared_ptr<engine::Texture>& want = soft != tex.end() ? soft->second : Shadows::blob_tex();
    if (_glow->region().texture != want) _glow->set_texture(want);
    const Glow g = glow_for(clock, _whole_show, lit(), carrying, colour);
    _glow->set_position(cradle);
    _glow->set_modulate(g.col);
    _glow->set_scale({g.scale, g.scale});
  }
  if (_mark_holder) {
    _mark_holder->set_visible(carrying);
    _mark_holder->set_position(cradle + engine::Vec2{0, -34.0f - mark_rise(clock)});
  }

  // Motes.
  const engine::Color whole_col = engine::Color::hex(WHOLE_COL);
  if (_whole_show > 0.01) {
    // The chance is 14 per second scaled to the step, about 0.23 at 60 frames a second, and one
    // step adds at most one mote here.
    if (rng.randf() < 14 * dt) {
      Mote m;
      m.p = cradle + engine::Vec2{float(rng.range(-12.0, 12.0)), float(rng.range(-12.0, 8.0))};
      m.v = {float(rng.range(-8.0, 8.0)), -float(rng.range(14.0, 34.0))};
      m.life = float(rng.range(1.4, 2.8));
      m.col = whole_col;
      motes.push_back(m);
    }
  } else {
    for (int r : restored) {
      auto it = _show.find(r);
      // A crystal sheds motes only once it is more than half shown. They start near the point
      // orbit gives for this clock, which is also where the crystal is drawn.
      if (it == _show.end() || it->second <= 0.5) continue;
      if (rng.randf() >= 2.2 * dt) continue;
      const OrbitPoint o = orbit(cradle, r, clock, _gather);
      Mote m;
      m.p = o.p + engine::Vec2{float(rng.range(-3.0, 3.0)), float(rng.range(-3.0, 3.0))};
      m.v = {float(rng.range(-5.0, 5.0)), -float(rng.range(8.0, 20.0))};
      m.life = float(rng.range(1.0, 2.0));
      m.col = shard_col(r);
      motes.push_back(m);
    }
  }
  for (Mote& m : motes) {
    m.p += m.v * float(dt);
    m.age += float(dt);
  }
  // Removing motes at the end of their life also keeps the sine that sets their alpha from turning
  // negative.
  std::erase_if(motes, [](const Mote& m) { return m.age >= m.life; });
  queue_redraw();
  // The light child is a canvas item of its own, so redrawing the parent is requested separately
  // from redrawing it.
  if (_light) _light->queue_redraw();
}

// Painted in layers: face fills from far to near, the pale pulsing core, the edges over both, and
// last the glint.
void ShrineFx::_draw_crystal(engine::DrawList& list, engine::Vec2 c, float s, float rot, engine::Color col, float alpha,
                             bool radiant) const {
  if (s <= 0.001f || alpha <= 0.001f) return;
  const auto faces = crystal_faces(c, s, rot, col, alpha, radiant);
  for (const Face& f : faces) list.add_polygon(f.pts, std::span<const engine::Color>(&f.fill, 1));
  const engine::Vec2 core[4] = {c + engine::Vec2{0, -12 * s}, c + engine::Vec2{2.6f * s, -2 * s},
                                c + engine::Vec2{0, 9 * s}, c + engine::Vec2{-2.6f * s, -2 * s}};
  const engine::Color core_col = engine::Color::white().with_alpha(float((0.55 + 0.25 * std::sin(2.2 * clock)) * 0.55) * alpha);
  list.add_polygon(core, std::span<const engine::Color>(&core_col, 1));
  for (const Face& f : faces)
    list.add_polyline(f.pts, std::span<const engine::Color>(&f.edge, 1), 0.6f, engine::Antialias::on,
                      engine::Closed::yes);
  // Adding rot makes crystals glint at different moments, and also speeds the cycle up, because
  // rot grows with the clock. An orbiting crystal's sum advances 1.7 per second, so its glint
  // returns about every 1.9 s and lasts about 0.3 s. The test for zero or more covers the negative
  // remainders fmod gives for a negative sum.
  const double phase = std::fmod(clock + rot, 3.2);
  if (phase >= 0 && phase < 0.5) {
    const float k = float(std::sin(PI * phase / 0.5));
    const float radius = 7.5f * s;
    // While it swells and shrinks, the glint slides up the left of the gem, from the upper
    // corners' height at -7 * s to -11.4 * s.
    const float y = float(-7 * s + (-0.6 * 19 * s + 7 * s) * (phase / 0.5));
    const engine::Vec2 g = c + engine::Vec2{-0.45f * radius, y};
    const engine::Color w = engine::Color::white().with_alpha(0.9f * k);
    const float hx = 6 * s * k, hy = 7.8f * s * k;
    const engine::Vec2 h[2] = {g - engine::Vec2{hx, 0}, g + engine::Vec2{hx, 0}};
    const engine::Vec2 v[2] = {g - engine::Vec2{0, hy}, g + engine::Vec2{0, hy}};
    list.add_polyline(h, std::span<const engine::Color>(&w, 1), 1.0f, engine::Antialias::on);
    list.add_polyline(v, std::span<const engine::Color>(&w, 1), 1.0f, engine::Antialias::on);
  }
}

std::vector<ShrineFx::Shown> ShrineFx::shown_crystals() const {
  std::vector<Shown> out;
  // The small crystals fade out over the first 0.6 of the whole stone's growth: at 0.3 they are at
  // half strength. Returning here keeps fade above zero.
  if (_whole_show >= 0.6) return out;
  const float fade = float(1.0 - _whole_show / 0.6);
  std::vector<std::pair<float, Shown>> items;
  for (int r : restored) {
    auto it = _show.find(r);
    if (it == _show.end() || it->second <= 0.01) continue;
    const OrbitPoint o = orbit(cradle, r, clock, _gather);
    // Depth sets size and strength: a fully shown crystal is 0.76 in size at the front and 0.48 at
    // the back, with alpha going from 1 down to 0.6.
    items.push_back({o.depth, Shown{r, o.p, float((0.62 + 0.14 * o.depth) * it->second), fade * (0.8f + 0.2f * o.depth),
                                    float(0.7 * clock + r)}});
  }
  // Far crystals come first so that nearer ones are painted over them.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [depth, shown] : items) out.push_back(shown);
  return out;
}

void ShrineFx::_draw(engine::DrawList& list) {
  for (const Shown& c : shown_crystals()) _draw_crystal(list, c.p, c.size, c.rot, shard_col(c.region), c.alpha, false);
  // The whole stone is painted over the orbiting crystals and grows with _whole_show, so both are
  // visible while that value is between 0.01 and 0.6.
  if (_whole_show > 0.01) {
    const engine::Vec2 c = cradle + engine::Vec2{0, 12 + float(3 * std::sin(1.25 * clock))};
    _draw_crystal(list, c, float(1.35 * _whole_show), float(0.5 * clock), engine::Color::hex(WHOLE_COL), 1.0f, true);
  }
}

}  // namespace nadrel
