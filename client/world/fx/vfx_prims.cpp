// The small operations every effect is made of: flash, shock ring, rune, pillar, camera shake,
// delayed call, arc, crack, bolt, mover, slash and ring.
#include "client/world/fx/dust.h"
#include "client/world/fx/vfx.h"
#include "client/world/world_screen.h"
#include "engine/core/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Color;
using engine::Vec2;

namespace {
// Builds the small parts that larger effects are assembled from. Flash, shock, rune and pillar
// fill a SprOpts and hand it to spr, while arc, crack, bolt, slash and ring append records to
// lists of the layer. Those lists stop growing at MAX_RECORDS, and a request beyond that is
// dropped without an error. later and move carry the timing: they take callbacks through which an
// effect starts its next stage.
constexpr double PI = std::numbers::pi;

SprOpts glow_opts(const std::string& element) {
  SprOpts o;
  o.color = Vfx::pal(element).glow;
  return o;
}
}  // namespace

void Vfx::flash(const std::string& element, float x, float y, double radius, double ms) {
  SprOpts g = glow_opts(element);
  // Scales follow the radius linearly: radius 44 grows from 1.1 to 2.0 over ms.
  g.s0 = radius / 40.0, g.s1 = radius / 22.0, g.a0 = 0.95, g.dur = ms;
  spr(VfxTex::soft, x, y, g);
  // The second sprite keeps the default colour, stays under half as large and ends after 70% of
  // the time, so the coloured one outlasts it.
  SprOpts w;
  w.s0 = radius / 90.0, w.s1 = radius / 50.0, w.a0 = 1.0, w.dur = ms * 0.7;
  spr(VfxTex::soft, x, y, w);
  light(x, y, 2.2 * radius, ms / 1000.0 + 0.25);
}

void Vfx::shock(const std::string& element, float x, float y, double radius, double ms, bool ground) {
  SprOpts g = glow_opts(element);
  // The start scale is fixed and the end depends on the radius: 112 ends at 2.0.
  g.s0 = 0.12, g.s1 = radius / 56.0, g.a0 = 1.0, g.dur = ms, g.ground = ground;
  spr(VfxTex::ring, x, y, g);
}

void Vfx::rune(const std::string& element, float x, float y, double radius, double ms, double spin) {
  SprOpts g = glow_opts(element);
  g.s0 = 0.4 * radius / 64.0, g.s1 = radius / 64.0, g.a0 = 0.95, g.dur = ms, g.spin = spin, g.ground = true;
  g.ease = "quad_out";
  spr(VfxTex::rune, x, y, g);
}

void Vfx::pillar(const std::string& element, float x, float y, double s) {
  SprOpts g = glow_opts(element);
  // Anchored at the middle of the bottom edge, so the pillar grows upwards and its foot stays at
  // y.
  g.origin = {0.5f, 1.0f}, g.ease = "quad_out";
  g.sx = 0.3 * s, g.sy = 0.2 * s, g.sx1 = 1.1 * s, g.sy1 = 1.4 * s, g.a0 = 1.0, g.dur = 700;
  spr(VfxTex::pillar, x, y, g);
  SprOpts w;
  w.origin = {0.5f, 1.0f}, w.ease = "quad_out";
  w.sx = 0.12 * s, w.sy = 0.3 * s, w.sx1 = 0.35 * s, w.sy1 = 1.5 * s, w.a0 = 1.0, w.dur = 520;
  spr(VfxTex::pillar, x, y, w);
  light(x, y - 60.0f, 220.0 * s, 0.8);
}

void Vfx::shake(float x, float y, double ms, double amplitude) {
  if (!_world || !_world->me) return;
  const double d = std::hypot(double(x) - _world->me->x, double(y) - _world->me->y);
  // The range decides whether the camera shakes at all; the amplitude isn't weakened by distance.
  if (d < SHAKE_RANGE) Dust::shake_cam(ms / 1000.0, amplitude);
}

void Vfx::later(double ms, std::function<void()> fn) {
  auto* tree = engine::SceneTree::current();
  // With no current tree the call is dropped and fn never runs, so the later stages of an effect
  // simply don't appear.
  if (!tree || !fn) return;
  tree->scheduler().after(this, std::max(0.0, ms) / 1000.0, std::move(fn));
}

void Vfx::arc(const std::string& element, float x, float y, double radius, double angle, double sweep, double seconds,
              double width, double spins) {
  if (_arcs.size() >= MAX_RECORDS) return;
  _arcs.push_back({element, {x, y}, float(radius), float(angle), float(sweep), float(seconds), float(width), float(spins)});
}

void Vfx::crack(float x, float y, double radius) {
  // NaN has to be refused here, because it compares false with both bounds and clamp would pass it
  // on.
  if (_cracks.size() >= MAX_RECORDS || !std::isfinite(radius)) return;
  radius = std::clamp(radius, 0.0, MAX_RADIUS);
  Crack c;
  for (int i = 0; i < 7; ++i) {
    double ang = i * (2.0 * PI / 7.0) + rng.range(-0.3, 0.3);
    const double len = radius * rng.range(0.6, 1.1);
    std::vector<Vec2> line{{x, y}};
    Vec2 at{x, y};
    double covered = 0.0;
    // Steps of 12 run until the length is reached, so a branch of 42 gets four steps and covers
    // 48. The angle carries over, which lets bends add up.
    while (covered < len) {
      ang += rng.range(-0.5, 0.5);
      at += Vec2{float(std::cos(ang)), float(std::sin(ang))} * 12.0f;
      line.push_back(at);
      covered += 12.0;
    }
    c.lines.push_back(std::move(line));
  }
  _cracks.push_back(std::move(c));
}

void Vfx::bolt(const std::string& element, float x0, float y0, float x1, float y1) {
  if (_bolts.size() < MAX_RECORDS) {
    Bolt b;
    b.el = element;
    b.a = {x0, y0};
    b.b = {x1, y1};
    _bolts.push_back(std::move(b));
  }
  // The light is lit even when the bolt list is full.
  light(x1, y1, 260.0, 0.3);
}

void Vfx::move(std::vector<std::shared_ptr<VfxSprite>> sprites, float x0, float y0, float x1, float y1, double ms,
               std::function<void(float, float)> step, std::function<void()> done) {
  if (_movers.size() >= MAX_RECORDS) {
    // Callers rely on done to remove their sprites. As a refused mover never calls it, they are
    // removed here instead.
    for (auto& s : sprites) {
      if (s) s->removed = true;
    }
    return;
  }
  auto m = std::make_shared<Mover>();
  m->sprites = std::move(sprites);
  m->a = {x0, y0};
  m->b = {x1, y1};
  m->dur = float(std::max(0.0, ms) / 1000.0);
  m->step = std::move(step);
  m->done = std::move(done);
  for (auto& s : m->sprites) {
    if (s) s->pos = m->a;
  }
  _movers.push_back(std::move(m));
}

void Vfx::slash(float x, float y, const std::string& facing, const std::string& col) {
  if (_slashes.size() >= MAX_RECORDS) return;
  _slashes.push_back({{x, y}, facing, Color::hex(col)});
}

void Vfx::ring(float x, float y, const std::string& col, double radius, double opacity) {
  // Finite checks come before the clamp, which would let a NaN radius through.
  if (_rings.size() >= MAX_RECORDS || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return;
  _rings.push_back({{x, y}, Color::hex(col), float(std::clamp(radius, 0.0, MAX_RADIUS)), float(opacity)});
}

}  // namespace nadrel
