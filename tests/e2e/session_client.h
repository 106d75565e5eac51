#pragma once
// The real client's HTTP service (and, when asked, its session controller) on a scene tree with the
// system clock, talking to the development server over real HTTP and Socket.IO. Each rig has its own
// per-user folder; pump_until() runs frames until a condition holds or the time is up.
#include "client/game.h"
#include "client/net/api.h"
#include "tests/support/temp_dir.h"

#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/future.h"
#include "engine/core/main_queue.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/user_dir.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

enum class WithGame { no, yes };

class SessionClient {
 public:
  SessionClient(const std::string& origin, WithGame with_game) {
    engine::set_user_data_dir(dir.path());
    engine::CommandLine::set(std::vector<std::string>{});
    engine::env_override("NADREL_SERVER", origin);
    tree = std::make_unique<engine::SceneTree>();
    api = tree->root()->make_child<nadrel::Api>();
    if (with_game == WithGame::yes) game = tree->root()->make_child<nadrel::Game>();
  }
  ~SessionClient() {
    if (game) game->shutdown();
    tree.reset();
    engine::drain_main_queue();
    engine::env_clear_override("NADREL_SERVER");
    engine::set_user_data_dir({});
  }
  SessionClient(const SessionClient&) = delete;
  SessionClient& operator=(const SessionClient&) = delete;

  template <class Pred>
  bool pump_until(Pred pred, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      tree->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  template <class T>
  std::optional<T> wait(const engine::Future<T>& f,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
    if (!pump_until([&] { return f.ready(); }, timeout) || f.failed()) return std::nullopt;
    return f.value();
  }

  TempDir dir;
  std::unique_ptr<engine::SceneTree> tree;
  nadrel::Api* api = nullptr;
  nadrel::Game* game = nullptr;
};

}  // namespace testing_support
