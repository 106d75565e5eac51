#pragma once
// The client's Api in a tree of its own on a hand-stepped clock, over a scripted HTTP transport
// (`http`, whose responder the test sets), with a user folder of its own and no server named by
// the environment.
#include "client/net/api.h"
#include "tests/client/api_fake_http.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/future.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/core/worker_pool.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nadrel::test {

// The bytes of a PNG file of the picture, written in `dir` and read back.
inline std::string png_bytes(const engine::Image& img, const std::filesystem::path& dir) {
  auto path = dir / "picture.png";
  EXPECT_TRUE(img.save_png(path.string()));
  return engine::files::read_file(path).value_or("");
}

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_user_data_dir(dir.path());
    engine::CommandLine::set(std::vector<std::string>{});
    engine::env_override("NADREL_SERVER", std::nullopt);
    tree = std::make_unique<engine::SceneTree>(clock);
    api = tree->root()->make_child<Api>();
    api->base = "https://play.test";
  }
  void TearDown() override {
    tree.reset();
    engine::drain_main_queue();
    engine::env_clear_overrides();
    engine::set_user_data_dir({});
  }

  // What the future settles to, stepping frames (without moving the clock) for at most `frames`.
  template <class T>
  T wait(const engine::Future<T>& f, int frames = 30) {
    for (int i = 0; i < frames && !f.ready(); ++i) {
      engine::WorkerPool::shared().wait_idle();  // pictures decode on the workers
      tree->step();
    }
    EXPECT_TRUE(f.ready());
    return f.ready() && !f.failed() ? f.value() : T{};
  }

  testing_support::TempDir dir;
  engine::ManualClock clock;
  testing_support::FakeHttp http;
  std::unique_ptr<engine::SceneTree> tree;
  Api* api = nullptr;
};

}  // namespace nadrel::test
