/*
 * Draws an animated fountain from four pictures, three scrolling water surfaces and small
 * particles for drops, ripples and glints. Build stacks pictures, surfaces and three drawers from
 * back to front. Each frame, step moves the clock, scrolls the surfaces, spawns particles, moves
 * them and asks the drawers to repaint; they read the shared lists and change nothing. Particle
 * positions are relative to the fountain's centre with y pointing down, so heights above it are
 * negative. A drop's kind says which stage it is in: a jet drop may become a spill, and a landing
 * spill may throw up a splash.
 */
#include "client/world/fx/fountain.h"

#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"
#include "engine/core/log.h"
#include "engine/platform/data_files.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace nadrel {

namespace {

constexpr double PI = 3.14159265358979323846;

constexpr const char* WAVE = R"(
uniform sampler2D wave;
uniform vec2 uOff;
uniform float uMirror;
uniform float uAlpha;
uniform vec2 res;
vec4 shade(vec2 uv, vec4 color) {
  vec2 p = uv * res;
  vec2 c = 0.5 * res;
  vec2 r = max(c - vec2(2.0), vec2(1.0));
  vec2 d = (p - c) / r;
  if (dot(d, d) > 1.0) return vec4(0.0);
  vec2 q = floor(p) + 0.5;
  if (uMirror > 0.5) q.x = res.x - q.x;
  vec2 size = vec2(textureSize(wave, 0));
  vec4 w = texture(wave, (q + floor(uOff)) / size);
  return vec4(w.rgb * color.rgb, w.a * color.a * uAlpha);
}
)";

engine::Color rgb(int r, int g, int b, float a) { return engine::Color::from_rgba8(r, g, b, int(std::lround(a * 255.0f))); }

// A rectangle drawn with its own material (a water surface).
class WaveRect : public engine::CanvasItem {
 public:
  explicit WaveRect(engine::Rect2 r) : engine::CanvasItem("water"), _r(r) { set_culling(engine::Culling::off); }

 protected:
  void _draw(engine::DrawList& list) override { list.add_rect(_r, engine::Color::white()); }

 private:
  engine::Rect2 _r;
};

}  // namespace

const std::shared_ptr<engine::Shader> Fountain::WAVE_SHADER = engine::Shader::create(WAVE);

// One of the three drawers: the lower ripples and glints, the upper ripples, or the curtain,
// bubbles and drops. In map coordinates.
class Fountain::Drawer : public engine::CanvasItem {
 public:
  // which selects the pass: 0 lower ripples and glints, 1 upper ripples, 2 everything that falls
  // or bubbles.
  Drawer(const Fountain& f, int which) : engine::CanvasItem("fountain drawer"), _f(f), _which(which) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const engine::Vec2 c = _f.centre();
    if (_which < 2) {
      const bool upper = _which == 1;
      for (const Ripple& r : _f.ripples()) {
        if (r.upper != upper) continue;
        const float k = std::clamp(r.age / std::max(1e-3f, r.dur), 0.0f, 1.0f);
        // Upper ripples widen from 2 to 6 pixels and lower ones from 2 to 15, fading as they go.
        const float rad = upper ? 2.0f + k * 4.0f : 2.0f + k * 13.0f;
        const float a = (upper ? 0.28f : 0.55f) * (1.0f - k);
        engine::Vec2 pts[20];
        for (int i = 0; i < 20; ++i) {
          const double t = 2.0 * PI * i / 20;
          // Squashing the height to 0.45 lays the circle flat on the water.
          pts[i] = {c.x + r.p.x + float(std::cos(t)) * rad, c.y + r.p.y + float(std::sin(t)) * rad * 0.45f};
        }
        const engine::Color col = rgb(223, 246, 255, a);
        list.add_polyline(pts, std::span<const engine::Color>(&col, 1), 1.0f, engine::Antialias::off,
                          engine::Closed::yes);
      }
      if (upper) return;
      for (const Glint& g : _f.glints()) {
        // Half a sine over the glint's life of 0.45 s: it swells, peaks at 0.225 s and dies away.
        // The number must match the age at which _move removes glints.
        const float a = float(std::sin(PI * g.age / 0.45));
        if (a <= 0) continue;
        const float w = a > 0.6f ? 2.0f : 1.0f;
        list.add_rect({std::round(c.x + g.p.x), std::round(c.y + g.p.y), w, 1}, rgb(255, 255, 255, 0.9f * a));
      }
      return;
    }
    const double t = _f.clock();
    // The curtain over the upper bowl's rim.
    for (int i = 0; i < 25; ++i) {
      // f runs from 0.08 to 0.92, a share of the half turn along the front of the rim; its two
      // ends are left out.
      const double f = 0.08 + 0.035 * i;
      const double s = std::sin(PI * f);
      const float x = std::round(c.x + float(24.5 * std::cos(PI * f)));
      // Each thread hangs from the upper rim to the lower water. In the middle, where s = 1, it
      // runs from 27 pixels above the centre to about 16.5 below.
      const float y0 = float(c.y - 38 + 10 * s + 1), y1 = float(c.y + 3 + 21 * 0.55 * s + 2);
      // The phase depends on f, so the brightness, 0.1 to 0.22, travels along the curtain instead
      // of blinking as a whole.
      const float a = float(0.1 + 0.12 * (0.5 + 0.5 * std::sin(9 * t + 23 * f)));
      list.add_rect({x, y0, 1, y1 - y0}, rgb(205, 238, 250, a));
    }
    // Bubbles at the top of the jet.
    for (int i = 0; i < 3; ++i) {
      const float x = std::round(c.x + float(2.5 * std::sin(11 * t + 2.1 * i)));
      const float y = std::round(c.y - 51 - 2.0f * float(i) - float(2 * std::abs(std::sin(7 * t + i))));
      list.add_rect({x, y, 2, 1}, rgb(238, 250, 255, 0.8f));
    }
    for (const Drop& d : _f.drops()) {
      const float x = std::round(c.x + d.p.x), y = std::round(c.y + d.p.y);
      switch (d.kind) {
        case Kind::jet: list.add_rect({x, y, 1, 2}, rgb(232, 248, 255, 0.9f)); break;
        case Kind::spill: list.add_rect({x, y, 1, 3}, rgb(191, 232, 248, 0.7f)); break;
        case Kind::splash: list.add_rect({x, y, 1, 1}, rgb(255, 255, 255, 0.85f)); break;
      }
    }
  }

 private:
  const Fountain& _f;
  int _which;
};

Fountain::Fountain() : engine::CanvasItem("Fountain") { rng.randomize(); }

// Loads a picture on first use and shares it among all fountains. An empty slot means not tried
// yet, while a slot holding a null pointer means the load failed.
std::shared_ptr<engine::Texture> Fountain::picture(int index) {
  static std::array<std::optional<std::shared_ptr<engine::Texture>>, 4> cache;
  if (index < 0 || index > 3) return nullptr;
  auto& slot = cache[std::size_t(index)];
  if (slot) return *slot;
  // Marks the slot as tried before the early returns below, so a missing or broken picture is read
  // and logged once, not on each request.
  slot = std::shared_ptr<engine::Texture>();
  auto bytes = engine::data_files::read(std::string("data/") + PICTURES[index]);
  if (!bytes) {
    ENGINE_LOG_WARNING(std::string("[fountain] missing picture ") + PICTURES[index]);
    return nullptr;
  }
  auto img = engine::Image::decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!img) {
    ENGINE_LOG_WARNING(std::string("[fountain] the picture does not decode: ") + PICTURES[index]);
    return nullptr;
  }
  auto tex = engine::Texture::from_image(std::move(*img), engine::TextureFilter::nearest);
  // Pictures 2 and 3 are the water patterns; they must repeat because the scrolling offset samples
  // past their edges.
  if (tex && index >= 2) tex->set_wrap(engine::TextureWrap::repeat);
  slot = tex;
  return tex;
}

void Fountain::build(WorldScreen* world, MapView* map, const engine::Json& obj) {
  (void)map;
  StandInLog::record("Fountain.build");  // the build-order check reads it
  _world = world;
  cx = float(engine::jnum(obj, "x") + 31.0);
  cy = float(engine::jnum(obj, "y") + 40.0);
  // The node stands 32 pixels below the centre and the content is shifted back by the same amount,
  // so the children can work in map coordinates. Both offsets must change together.
  set_position({0, cy + 32.0f});
  auto* content = make_child<engine::CanvasItem>("fountain content");
  content->set_position({0, -(cy + 32.0f)});
  const engine::Vec2 at{cx - OX, cy - OY};

  auto picture_sprite = [&](int index, const char* name) {
    auto* s = content->make_child<engine::Sprite>(name);
    s->set_texture(picture(index));
    s->set_centered(engine::Centered::no);
    s->set_position(at);
  };
  auto wave_layer = [&](int slot, engine::Vec2 ec, engine::Vec2 er, int pic, bool mirror, float alpha) {
    // The extra 4 pixels answer the shader, which takes 2 off each half: a radius of 40 gives a
    // size of 84, half of it is 42, and the ellipse drawn is 40 again.
    const engine::Vec2 size{2 * er.x + 4, 2 * er.y + 4};
    const engine::Rect2 r{cx + ec.x - size.x / 2, cy + ec.y - size.y / 2, size.x, size.y};
    auto* w = static_cast<engine::CanvasItem*>(content->add_child(std::make_unique<WaveRect>(r)));
    auto m = engine::Material::create(WAVE_SHADER);
    // A picture that failed to load leaves the parameter unset; the surface is built all the same.
    if (auto tex = picture(pic)) m->set_param("wave", tex);
    m->set_param("uOff", engine::Vec2{0, 0});
    m->set_param("uMirror", mirror ? 1.0f : 0.0f);
    m->set_param("uAlpha", alpha);
    m->set_param("res", size);
    w->set_material(m);
    // Kept so that step can scroll the surface.
    _waves[std::size_t(slot)] = m;
  };
  auto drawer = [&](int which) {
    _drawers[std::size_t(which)] =
        static_cast<engine::CanvasItem*>(content->add_child(std::make_unique<Drawer>(*this, which)));
  };

  // The order is back to front: the lower water and its ripples lie between the back and front
  // pictures, then the upper bowl's water and ripples follow, and the falling drops come last. The
  // second lower layer is mirrored and scrolls differently, so the two do not look like one moving
  // picture.
  picture_sprite(0, "fountain back");
  wave_layer(0, LOW_C, LOW_R, 2, false, 0.75f);
  wave_layer(1, LOW_C, LOW_R, 3, true, 0.45f);
  drawer(0);
  picture_sprite(1, "fountain front");
  wave_layer(2, UP_C, UP_R, 2, false, 0.6f);
  drawer(1);
  drawer(2);
  set_process(true);
}

// The box reaches 90 pixels to each side, 120 up and 60 down from the centre; merely touching the
// view counts as visible.
bool Fountain::on_screen(const engine::Rect2& v) const {
  return !(cx + 90 < v.position.x || cx - 90 > v.end().x || cy + 60 < v.position.y || cy - 120 > v.end().y);
}

void Fountain::_process(double delta_s) {
  std::optional<engine::Rect2> view;
  // With no usable view rectangle the view stays empty, and step then animates without testing
  // visibility.
  if (_world && _world->view_rect.size.x > 0) view = _world->view_rect;
  step(delta_s, view);
}

void Fountain::step(double delta_s, std::optional<engine::Rect2> view) {
  const double dt = std::clamp(delta_s, 0.0, FRAME_CAP_S);
  _t += dt;
  const float t = float(_t);
  // Each surface scrolls at its own speed and direction, in pixels a second. The offsets come from
  // the total time, so they do not gather rounding errors frame by frame.
  _off = {engine::Vec2{7 * t, 2.5f * t}, engine::Vec2{-5 * t, 3.5f * t}, engine::Vec2{11 * t, -4 * t}};
  for (std::size_t i = 0; i < 3; ++i) {
    // Wrapped to one picture's repeat, so the offsets keep their precision over a long stay.
    const engine::Vec2 o{float(std::fmod(double(_off[i].x), 64.0)), float(std::fmod(double(_off[i].y), 32.0))};
    if (_waves[i]) _waves[i]->set_param("uOff", o);
  }
  if (view && !on_screen(*view)) {
    // Out of view the particles are dropped and one last repaint clears the drawers; later frames
    // find the lists empty and ask for none. The clock and the surfaces run on.
    const bool had = !_drops.empty() || !_ripples.empty() || !_glints.empty();
    _drops.clear();
    _ripples.clear();
    _glints.clear();
    if (had)
      for (auto* d : _drawers)
        if (d) d->queue_redraw();
    return;
  }
  _spawn(dt);
  _move(dt);
  for (auto* d : _drawers)
    if (d) d->queue_redraw();
}

void Fountain::_spawn(double dt) {
  // The fraction is carried between frames, so the jet keeps its rate at different frame rates: at
  // 1.7 one drop is born and 0.7 stays for later.
  _jet_acc += JET_RATE * dt;
  while (_jet_acc >= 1.0) {
    _jet_acc -= 1.0;
    Drop d;
    d.kind = Kind::jet;
    d.p = {float(rng.range(-2.0, 2.0)), -51.0f};
    // Against the jet's gravity of 230 these speeds lift a drop about 11 to 19 pixels before it
    // falls.
    d.v = {float(rng.range(-23.0, 23.0)), -float(rng.range(70.0, 94.0))};
    _drops.push_back(d);
  }
  if (rng.randf() < UP_SPILL_CHANCE * dt) {
    // Angles within the front half turn, where the sine is positive, so the water runs down the
    // side facing the viewer.
    const double th = PI * rng.range(0.1, 0.9);
    Drop d;
    d.kind = Kind::spill;
    d.upper = true;
    d.p = {float(11 * std::cos(th)), float(-50 + 4 * std::sin(th))};
    d.v = {float(6 * std::cos(th)), 3.0f};
    // The same curve as the start, 12 pixels lower, so each drop falls equally far.
    d.land = float(-38 + 4 * std::sin(th));
    _drops.push_back(d);
  }
  _spill_acc += LOW_SPILL_RATE * dt;
  while (_spill_acc >= 1.0) {
    _spill_acc -= 1.0;
    const double th = PI * rng.range(0.06, 0.94);
    Drop d;
    d.kind = Kind::spill;
    d.p = {float(25 * std::cos(th)), float(-38 + 10 * std::sin(th))};
    d.v = {float(rng.range(9.0, 15.0) * std::cos(th)), float(rng.range(4.0, 10.0))};
    // Lands at a random depth within the front of the basin: in the middle, where the sine is 1,
    // between about 12 and 23 pixels below the centre.
    d.land = float(3 + 21 * std::sin(th) * rng.range(0.35, 0.85) + 2);
    _drops.push_back(d);
  }
  if (rng.randf() < GLINT_CHANCE * dt) {
    // Evenly over the shrunk ellipse: the square root of a uniform radius.
    const double a = 2 * PI * rng.randf();
    const double r = std::sqrt(rng.randf());
    Glint g;
    g.p = {float(LOW_C.x + 0.85 * LOW_R.x * r * std::cos(a)), float(LOW_C.y + 0.85 * LOW_R.y * r * std::sin(a))};
    _glints.push_back(g);
  }
}

void Fountain::_move(double dt) {
  const float fdt = float(dt);
  // Splashes are gathered here, because adding to _drops inside the loop could move its storage
  // under the iteration.
  std::vector<Drop> born;
  for (Drop& d : _drops) {
    const float g = d.kind == Kind::jet ? 230.0f : d.kind == Kind::spill ? 330.0f : 320.0f;
    d.v.y += g * fdt;
    d.p += d.v * fdt;
    d.life += fdt;
    if (d.kind == Kind::jet) {
      // The check on the speed limits this to falling drops; rising ones pass untouched.
      if (d.v.y > 0 && d.p.y >= -39.0f) {
        if (std::abs(d.p.x) < 20.0f) {
          if (rng.randf() < 0.25) {
            Ripple r;
            r.p = {d.p.x, -38.0f + float(rng.range(-3.0, 3.0))};
            r.upper = true;
            r.dur = 0.6f;
            _ripples.push_back(r);
          }
          // A negative life is the mark that the sweep after the loop removes.
          d.life = -1;  // gone
        } else {
          // Over the bowl's rim: on down into the basin.
          d.kind = Kind::spill;
          d.upper = false;
          // The drop keeps its position and speed and just gets a new landing height; from the
          // next frame the spill branch handles it.
          d.land = float(rng.range(9.0, 19.0));
        }
      }
    } else if (d.kind == Kind::spill) {
      // Ripple and splash are separate rolls, so a landing can give both, one or neither. A splash
      // does not splash again, which ends the chain.
      if (d.p.y >= d.land) {
        if (rng.randf() < 0.3) {
          Ripple r;
          r.p = {d.p.x, d.land};
          r.upper = d.upper;
          r.dur = float(d.upper ? rng.range(0.5, 1.0) : rng.range(0.9, 1.4));
          _ripples.push_back(r);
        }
        if (rng.randf() < 0.12) {
          Drop s;
          s.kind = Kind::splash;
          s.p = {d.p.x, d.land};
          s.v = {float(rng.range(-15.0, 15.0)), -float(rng.range(25.0, 50.0))};
          s.land = d.land;
          s.upper = d.upper;
          born.push_back(s);
        }
        d.life = -1;
      }
    } else if (d.life > 0.05f && d.p.y >= d.land) {
      // A splash starts exactly at its landing height, so the landing counts only after 0.05 s,
      // once it has had time to rise.
      d.life = -1;
    }
  }
  // The age limit also removes drops that have not landed. New splashes join after the sweep and
  // first move in the next frame.
  std::erase_if(_drops, [](const Drop& d) { return d.life < 0 || d.life > MAX_AGE_S; });
  _drops.insert(_drops.end(), born.begin(), born.end());
  for (Ripple& r : _ripples) r.age += fdt;
  std::erase_if(_ripples, [](const Ripple& r) { return r.age >= r.dur; });
  for (Glint& g : _glints) g.age += fdt;
  std::erase_if(_glints, [](const Glint& g) { return g.age >= 0.45f; });
}

}  // namespace nadrel
