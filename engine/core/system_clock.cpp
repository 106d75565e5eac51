/*
 * Reads the standard clocks as whole milliseconds, cutting fractions (1.9 ms gives 1);
 * steady_clock's epoch is arbitrary, so only differences count.
 */
#include "engine/core/system_clock.h"

#include <chrono>

namespace engine {

std::int64_t SystemClock::monotonic_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::wall_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace engine
