#pragma once
// One unattended run of the whole client for end-to-end tests: the client's own frame loop on an
// offscreen window, the automation driver switched on with the given NADREL_* variables, no
// input at all, against a server origin. The run ends when the driver quits (NADREL_QUIT) or,
// as a guard, after `guard_s` seconds of wall time. What the client printed is returned.
// Header-only, so that it links with whichever client library the test executable has.
#include "client/app_main.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/app.h"
#include "engine/platform/user_dir.h"
#include "engine/render/renderer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct AutotestRun {
  int exit_code = -1;
  std::string out;     // standard output of the run
  bool guarded = false;  // the wall-time guard ended it, not the driver
  int frames = 0;
};

inline AutotestRun run_autotest(
    const std::string& origin, const std::filesystem::path& user_dir, const std::map<std::string, std::string>& vars,
    double guard_s = 60.0,
    std::function<void(engine::App&, engine::SceneTree&, engine::Renderer&)> each_frame = {}) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::set_user_data_dir(user_dir);
  engine::env_override("NADREL_AUTOTEST", "1");
  for (const auto& [k, v] : vars) engine::env_override(k, v);

  AutotestRun run;
  const auto start = std::chrono::steady_clock::now();
  nadrel::ClientHooks hooks;
  hooks.after_frame = [&](engine::App& app, engine::SceneTree& tree, engine::Renderer& renderer) {
    ++run.frames;
    if (each_frame) each_frame(app, tree, renderer);
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > guard_s) {
      run.guarded = true;
      app.request_quit();
    }
  };
  std::string server_arg = "--server=" + origin;
  std::vector<char*> argv = {const_cast<char*>("nadrel"), server_arg.data()};
  ::testing::internal::CaptureStdout();
  run.exit_code = nadrel::client_main(int(argv.size()), argv.data(), hooks);
  run.out = ::testing::internal::GetCapturedStdout();
  engine::env_override("NADREL_AUTOTEST", std::nullopt);
  for (const auto& kv : vars) engine::env_override(kv.first, std::nullopt);
  engine::set_user_data_dir({});
  return run;
}

}  // namespace testing_support
