#pragma once
// The time source of a scene tree. Monotonic time drives frames, timers, tasks and tweens; wall-clock
// time is for what the player sees and for logs. Production uses SystemClock; tests use ManualClock and
// step it by hand so that everything time-based is deterministic.
//
// Lifetime: a clock given to a SceneTree by reference must outlive it.
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never goes back.
  virtual std::int64_t monotonic_ms() const = 0;
  // Milliseconds since the Unix epoch.
  virtual std::int64_t wall_ms() const = 0;
};

}  // namespace engine
