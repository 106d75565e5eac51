/*
 * A ring of timed positions; push() keeps times strictly rising, which at() relies on when it
 * searches backwards from the newest sample.
 */
#include "client/world/entities/interp_buffer.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

void InterpBuffer::push(double t, engine::Vec2 p) {
  if (!std::isfinite(t) || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (_count > 0 && t <= time(_count - 1)) return;
  if (_count == CAPACITY) {
    _head = (_head + 1) % CAPACITY;
    --_count;
  }
  const std::size_t i = _index(_count);
  _t[i] = t;
  _p[i] = p;
  ++_count;
}

std::optional<engine::Vec2> InterpBuffer::newest() const {
  if (_count == 0) return std::nullopt;
  return pos(_count - 1);
}

std::optional<engine::Vec2> InterpBuffer::at(double t, double delay) const {
  if (_count == 0) return std::nullopt;
  const double rt = t - delay;
  // The negated test also sends a NaN time to the oldest sample.
  if (!(rt > time(0))) return pos(0);
  std::size_t i = _count - 1;
  while (i > 0 && time(i) > rt) --i;
  if (i + 1 >= _count) return pos(i);
  const double t0 = time(i), t1 = time(i + 1);
  // With samples at 1.0 and 1.1, rt 1.05 gives k 0.5, the midpoint.
  const double k = std::clamp((rt - t0) / std::max(0.001, t1 - t0), 0.0, 1.0);
  const engine::Vec2 a = pos(i), b = pos(i + 1);
  return engine::Vec2{float(a.x + (b.x - a.x) * k), float(a.y + (b.y - a.y) * k)};
}

}  // namespace nadrel
