#pragma once
// The real clock: steady_clock for monotonic time, system_clock for wall-clock time.
// Stateless; any number may exist.
#include "engine/core/clock.h"

namespace engine {

class SystemClock : public Clock {
 public:
  std::int64_t monotonic_ms() const override;
  std::int64_t wall_ms() const override;
};

}  // namespace engine
