#pragma once
// Runs the main queue until a condition holds or a deadline passes, as the frame loop would.
#include "engine/core/main_queue.h"

#include <chrono>
#include <thread>

namespace net_test {

template <class Done>
bool pump_until(Done done, double timeout_s = 5.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    engine::drain_main_queue();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  engine::drain_main_queue();
  return done();
}

// Waits without draining: for what other threads do.
template <class Done>
bool wait_until(Done done, double timeout_s = 5.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Keeps draining for a while (to show that something does NOT happen).
inline void pump_for(double seconds) {
  pump_until([] { return false; }, seconds);
}

}  // namespace net_test
