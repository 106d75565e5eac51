#pragma once
// Frames of a tree on the real clock, for tests against the development server, where answers
// arrive in real time.
#include "engine/core/scene_tree.h"

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Steps the tree, with a short sleep between frames, until `done` holds or `limit` has passed;
// whether it holds.
inline bool step_until(engine::SceneTree& tree, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    tree.step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace testing_support
