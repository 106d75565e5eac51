/*
 * Steps both stored times by the same positive amount; advance_s() rounds to whole milliseconds,
 * so 0.0004 s moves nothing.
 */
#include "engine/core/manual_clock.h"

#include <cmath>

namespace engine {

void ManualClock::advance_ms(std::int64_t ms) {
  if (ms <= 0) return;
  _monotonic_ms += ms;
  _wall_ms += ms;
}

void ManualClock::advance_s(double s) {
  if (!(s > 0)) return;
  advance_ms(static_cast<std::int64_t>(std::llround(s * 1000.0)));
}

}  // namespace engine
