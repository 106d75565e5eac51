#pragma once
// InterpBuffer keeps the last few server positions of an entity, (server time, position) with
// times strictly rising, and answers where the entity stands at a server time a little in the
// past: linearly between the two samples around it, never beyond the newest one.
//
// Lifetime: a plain value held by its entity. Not thread-safe.
#include "engine/render/geometry.h"

#include <array>
#include <cstddef>
#include <optional>

namespace nadrel {

class InterpBuffer {
 public:
  static constexpr std::size_t CAPACITY = 20;

  // Appends when the buffer is empty or t is later than the newest sample; the oldest sample
  // beyond CAPACITY goes.
  void push(double t, engine::Vec2 p);
  void clear() { _count = 0; _head = 0; }
  std::size_t size() const { return _count; }
  bool empty() const { return _count == 0; }
  // The position at t minus the delay, or nothing on an empty buffer.
  std::optional<engine::Vec2> at(double t, double delay) const;
  // The newest sample's position, or nothing on an empty buffer.
  std::optional<engine::Vec2> newest() const;
  // Sample i, 0 the oldest.
  double time(std::size_t i) const { return _t[_index(i)]; }
  engine::Vec2 pos(std::size_t i) const { return _p[_index(i)]; }

 private:
  std::size_t _index(std::size_t i) const { return (_head + i) % CAPACITY; }
  std::array<double, CAPACITY> _t{};
  std::array<engine::Vec2, CAPACITY> _p{};
  std::size_t _head = 0;
  std::size_t _count = 0;
};

}  // namespace nadrel
