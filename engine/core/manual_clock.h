#pragma once
// A clock that moves only when told: tests advance it between SceneTree::step() calls. Advancing moves
// monotonic and wall-clock time together; set_wall_ms() moves the wall clock alone (as a user changing
// the system time would).
#include "engine/core/clock.h"

namespace engine {

class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t monotonic_ms = 0, std::int64_t wall_ms = 1'700'000'000'000)
      : _monotonic_ms(monotonic_ms), _wall_ms(wall_ms) {}

  std::int64_t monotonic_ms() const override { return _monotonic_ms; }
  std::int64_t wall_ms() const override { return _wall_ms; }

  // Negative steps are ignored: monotonic time never goes back.
  void advance_ms(std::int64_t ms);
  void advance_s(double s);
  void set_wall_ms(std::int64_t ms) { _wall_ms = ms; }

 private:
  std::int64_t _monotonic_ms = 0;
  std::int64_t _wall_ms = 0;
};

}  // namespace engine
