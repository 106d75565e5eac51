#pragma once
// A scene tree on a hand-stepped clock with its own Settings (in a temporary user folder), a
// mixer with no device that the test pulls, and the worker pool held in manual mode, so sound
// rendering runs exactly when the test says.
#include "client/settings.h"
#include "tests/support/temp_dir.h"

#include "engine/audio/mixer.h"
#include "engine/core/env.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/user_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace nadrel::test {

class SoundFixture : public ::testing::Test {
 protected:
  SoundFixture() {
    engine::set_user_data_dir(dir.path());
    engine::env_override("NADREL_MOBILE", std::nullopt);
    engine::Mixer::set_current(&mixer);
    engine::WorkerPool::shared().set_manual(true);
    tree = std::make_unique<engine::SceneTree>(clock);
    tree->rng().set_seed(7);
    settings = tree->root()->make_child<Settings>();
    tree->step();
  }
  ~SoundFixture() override {
    tree.reset();
    engine::WorkerPool::shared().run_queued();
    engine::WorkerPool::shared().set_manual(false);
    engine::Mixer::set_current(nullptr);
    engine::env_clear_override("NADREL_MOBILE");
    engine::set_user_data_dir({});
  }

  // One frame: time, the tree, then the mixer's frame work. Renders stay queued.
  void step(double s = 1.0 / 60.0) {
    clock.advance_s(s);
    tree->step();
    mixer.update(s);
  }
  // Runs the queued renders and the frame that delivers them.
  void finish_renders() {
    engine::WorkerPool::shared().run_queued();
    step(0);
  }
  void run(double seconds, double frame_s = 1.0 / 60.0) {
    for (double t = 0; t < seconds - 1e-9; t += frame_s) step(frame_s);
  }
  // Mixes `seconds` of output as the device would, with the frame work between pulls.
  std::vector<float> pull(double seconds) {
    std::vector<float> out(std::size_t(seconds * mixer.rate()) * 2);
    std::size_t at = 0;
    while (at < out.size() / 2) {
      mixer.update();
      engine::WorkerPool::shared().run_queued();
      const int n = int(std::min<std::size_t>(1024, out.size() / 2 - at));
      mixer.render(out.data() + 2 * at, n);
      at += std::size_t(n);
    }
    return out;
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  engine::Mixer mixer{48000};
  std::unique_ptr<engine::SceneTree> tree;
  Settings* settings = nullptr;
};

}  // namespace nadrel::test
