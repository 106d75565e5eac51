#pragma once
// A scene tree on a hand-stepped clock, and a log sink that records errors, for the core tests.
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core_test {

struct LogCapture {
  LogCapture() {
    id = engine::add_log_sink(
        [this](engine::LogKind kind, const std::string& text, const engine::SourceLocation&) {
          if (kind == engine::LogKind::ERROR) errors.push_back(text);
        });
  }
  ~LogCapture() { engine::remove_log_sink(id); }
  engine::LogSinkId id = 0;
  std::vector<std::string> errors;
};

class TreeTest : public ::testing::Test {
 protected:
  // One frame, after moving the clock on.
  void frame(std::int64_t ms = 16) {
    clock.advance_ms(ms);
    tree.step();
  }
  engine::Node* root() { return tree.root(); }

  engine::ManualClock clock;
  engine::SceneTree tree{clock};
};

}  // namespace core_test
