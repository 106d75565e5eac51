/*
 * Keeps short-lived puffs and rings in two lists, ages them each frame and draws them as fading,
 * growing circles. puff and ring reach the node through _inst, which is set while a Dust is in the
 * tree; without one their calls do nothing. Both lists share the lifetime LIFE_S.
 */
#include "client/world/fx/dust.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

namespace {
constexpr float PI = std::numbers::pi_v<float>;
const engine::Color PUFF_COL = engine::Color::from_rgba8(217, 199, 161);

bool finite(engine::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

Dust::Dust() : engine::CanvasItem("Dust") {
  set_z_index(2);
  set_culling(engine::Culling::off);
  set_process(true);
}

Dust::~Dust() {
  // Clears the pointer only if it is still this node's, so a Dust that entered the tree later
  // stays reachable.
  if (_inst == this) _inst = nullptr;
}

void Dust::_enter_tree() { _inst = this; }

void Dust::_exit_tree() {
  if (_inst == this) _inst = nullptr;
}

void Dust::puff(engine::Vec2 at, float radius) {
  Dust* d = _inst;
  // At the cap the new puff is dropped and those already showing run on.
  if (!d || !finite(at) || !std::isfinite(radius) || d->_puffs.size() >= MAX_PUFFS) return;
  d->_puffs.push_back({at, std::clamp(radius, 0.0f, MAX_RADIUS), 0.0f});
  d->queue_redraw();
}

void Dust::ring(engine::Vec2 at, engine::Color col, float radius, float opacity) {
  Dust* d = _inst;
  if (!d || !finite(at) || !std::isfinite(radius) || d->_rings.size() >= MAX_RINGS) return;
  d->_rings.push_back({at, col, std::clamp(radius, 0.0f, MAX_RADIUS), opacity, 0.0f});
  d->queue_redraw();
}

void Dust::shake_cam(double seconds, double amplitude) {
  // A shorter request never cuts a longer shake, but the latest finite amplitude replaces the old
  // one.
  if (std::isfinite(seconds)) shake = std::max(shake, seconds);
  if (std::isfinite(amplitude)) shake_k = amplitude;
}

void Dust::step(double dt) {
  // A stall ages them by a quarter second at most, like the effect layer.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  dt = std::min(dt, 0.25);
  // With nothing alive no redraw is asked for; the step that erases the last item still redraws,
  // which clears it from the screen.
  if (_puffs.empty() && _rings.empty()) return;
  for (auto& p : _puffs) p.age += float(dt);
  for (auto& r : _rings) r.age += float(dt);
  std::erase_if(_puffs, [](const Puff& p) { return p.age >= LIFE_S; });
  std::erase_if(_rings, [](const Ring& r) { return r.age >= LIFE_S; });
  queue_redraw();
}

void Dust::_process(double delta_s) { step(delta_s); }

void Dust::_draw(engine::DrawList& list) {
  for (const Ring& r : _rings) {
    // k runs from 0 to 1 over the lifetime. At 0.5 a ring has 0.7 of its radius and a fill alpha
    // of 0.06.
    const float k = std::clamp(r.age / float(LIFE_S), 0.0f, 1.0f);
    const float rad = r.r * (0.4f + 0.6f * k);
    engine::Color fill = r.col;
    fill.a = 0.12f * (1.0f - k);
    list.add_circle(r.at, rad, fill);
    std::vector<engine::Vec2> pts;
    pts.reserve(48);
    for (int i = 0; i < 48; ++i) {
      const float a = 2.0f * PI * float(i) / 48.0f;
      pts.push_back(r.at + engine::Vec2{std::cos(a), std::sin(a)} * rad);
    }
    engine::Color line = r.col;
    line.a = std::clamp(r.a * (1.0f - k), 0.0f, 1.0f);
    if (line.a > 0)
      list.add_polyline(pts, std::span<const engine::Color>(&line, 1), 3.0f, engine::Antialias::on,
                        engine::Closed::yes);
  }
  // Puffs come after the rings and so lie over them. At k 0.5 one has risen 2.5 px, grown to 1.6
  // times its radius and faded to alpha 0.2.
  for (const Puff& p : _puffs) {
    const float k = std::clamp(p.age / float(LIFE_S), 0.0f, 1.0f);
    engine::Color c = PUFF_COL;
    c.a = 0.4f * (1.0f - k);
    list.add_circle({p.at.x, p.at.y - 5.0f * k}, p.r * (1.0f + 1.2f * k), c);
  }
}

}  // namespace nadrel
