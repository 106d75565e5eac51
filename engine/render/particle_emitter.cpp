/*
 * Simulates and draws short-lived particles. Each frame _process passes the tree's random source
 * to step(), which ages and moves the living, drops the expired, adds new ones and asks for a
 * redraw; _draw then turns the survivors into quads. Both work from _particles and derive the
 * lifetime in the same way, so an age means the same fraction of life in each. A particle stores
 * only its state at birth and its motion; size and colour are worked out from its age when drawn.
 */
#include "engine/render/particle_emitter.h"

#include "engine/core/scene_tree.h"
#include "engine/render/image.h"
#include "engine/render/material.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
constexpr float DEG = std::numbers::pi_v<float> / 180.0f;

const std::shared_ptr<Material>& additive_material() {
  static const std::shared_ptr<Material> m = Material::create(nullptr, BlendMode::add);
  return m;
}
}  // namespace

ParticleEmitter::ParticleEmitter(ParticleParams params, std::shared_ptr<Texture> texture, std::string name)
    : CanvasItem(std::move(name)), _params(params), _texture(texture ? std::move(texture) : dot_texture()) {
  set_material(additive_material());
  set_process(true);
  // Births stop at amount, so this capacity is enough for good. A negative amount becomes 0 here,
  // as it would otherwise convert to a huge size.
  _particles.reserve(static_cast<std::size_t>(std::max(0, _params.amount)));
}

const std::shared_ptr<Texture>& ParticleEmitter::dot_texture() {
  static const std::shared_ptr<Texture> t = [] {
    const std::pair<float, Color> stops[] = {{0.0f, Color::white()}, {0.45f, Color(1, 1, 1, 0.85f)},
                                             {1.0f, Color(1, 1, 1, 0.0f)}};
    return Texture::from_image(Image::radial_gradient(8, stops));
  }();
  return t;
}

// Positions outside the ramp take the nearest end's colour. Between stops at 0.33 and 0.66, k =
// 0.5 gives f of about 0.52.
Color ParticleEmitter::ramp_at(const std::array<std::pair<float, Color>, 4>& ramp, float k) {
  if (k <= ramp[0].first) return ramp[0].second;
  for (std::size_t i = 1; i < ramp.size(); ++i) {
    if (k <= ramp[i].first) {
      const float span = ramp[i].first - ramp[i - 1].first;
      const float f = span > 0.0f ? (k - ramp[i - 1].first) / span : 1.0f;
      return ramp[i - 1].second.lerp(ramp[i].second, f);
    }
  }
  return ramp.back().second;
}

void ParticleEmitter::emit_one(Rng& rng) {
  Particle p;
  p.pos = {_params.box_center.x + rng.range(-_params.box_half.x, _params.box_half.x),
           _params.box_center.y + rng.range(-_params.box_half.y, _params.box_half.y)};
  const float base = std::atan2(_params.direction.y, _params.direction.x);
  const float a = base + rng.range(-_params.spread_deg, _params.spread_deg) * DEG;
  const float speed = rng.range(_params.speed_min, _params.speed_max);
  p.vel = {std::cos(a) * speed, std::sin(a) * speed};
  p.spin_deg = rng.range(_params.spin_min, _params.spin_max);
  p.angle_deg = rng.range(0.0f, 360.0f);
  p.scale = rng.range(_params.scale_min, _params.scale_max);
  _particles.push_back(p);
}

void ParticleEmitter::step(double dt, Rng& rng) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(dt > 0.0)) return;
  // The floor of one millisecond keeps the divisions by life finite when the lifetime is zero or
  // negative.
  const double life = std::max(1e-3, _params.lifetime_s);
  const float fdt = static_cast<float>(dt);
  for (Particle& p : _particles) {
    p.age_s += dt;
    p.vel = p.vel + _params.gravity * fdt;
    p.pos = p.pos + p.vel * fdt;
    p.angle_deg += p.spin_deg * fdt;
  }
  // Done before the births, so that places freed now can be filled in this same step.
  std::erase_if(_particles, [life](const Particle& p) { return p.age_s >= life; });
  if (_emitting && _params.amount > 0) {
    // Carries fractions of a birth between steps: with amount 8, a life of 1 s and steps of 0.05 s
    // it gains 0.4 each time, so the third step reaches 1.2, bears one and keeps 0.2.
    _carry += dt * _params.amount / life;
    while (_carry >= 1.0) {
      _carry -= 1.0;
      // A birth that finds no room is still paid for, so no backlog bursts out later.
      if (static_cast<int>(_particles.size()) < _params.amount) emit_one(rng);
    }
  } else {
    _carry = 0.0;
  }
  queue_redraw();
}

void ParticleEmitter::_process(double delta_s) {
  if (auto* tree = get_tree()) step(delta_s, tree->rng());
}

void ParticleEmitter::_draw(DrawList& list) {
  if (_particles.empty() || !_texture) return;
  const double life = std::max(1e-3, _params.lifetime_s);
  for (const Particle& p : _particles) {
    const float k = static_cast<float>(std::clamp(p.age_s / life, 0.0, 1.0));
    // A scale of 10 with scale_end 0.5 is 7.5 wide at half its life.
    const float side = p.scale * (1.0f + (_params.scale_end - 1.0f) * k);
    if (side <= 0.0f) continue;
    const Color c = ramp_at(_params.ramp, k);
    if (c.a <= 0.0f) continue;
    const float h = side * 0.5f;
    const float ca = std::cos(p.angle_deg * DEG) * h;
    const float sa = std::sin(p.angle_deg * DEG) * h;
    // Corners run in the order of uvs: at angle 0 they are (-h, -h), (h, -h), (h, h), (-h, h).
    const Vec2 pts[4] = {p.pos + Vec2{-ca + sa, -sa - ca}, p.pos + Vec2{ca + sa, sa - ca},
                         p.pos + Vec2{ca - sa, sa + ca}, p.pos + Vec2{-ca - sa, -sa + ca}};
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Color cols[1] = {c};
    list.add_polygon(pts, cols, uvs, _texture);
  }
}

}  // namespace engine
