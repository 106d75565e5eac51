// The self-update against the development server on Linux: the server offers a newer pack built
// from the client's own data folder; the client downloads it with progress, checks it, mounts it
// and reads a changed data file from it, or refuses a damaged one and starts the built-in game.
#include "source_paths.h"
#include "client/boot.h"
#include "client/net/api.h"
#include "client/patch.h"
#include "client/platform_family.h"
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nadrel::Boot;
using nadrel::Patch;
namespace data_files = engine::data_files;

// Runs the Boot node in a bare scene tree against one development server shared by the suite. A
// test first tells the server what to offer or how to fail, then start_boot() adds the node and
// run_until_started() steps the tree until the game starts, an exit is asked for or time runs out.
// Meanwhile the fixture records statuses, progress and exit codes for the checks. Packs,
// overrides, user folder and platform family are process-wide, so SetUp and TearDown set and undo
// them as a pair, and tests also call that pair by hand to play a second start.
class UpdateE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new testing_support::DevServer();
    ASSERT_TRUE(server->start());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    // The server outlives each test, so offers and faults left by the previous one are reset
    // first.
    ASSERT_TRUE(server->post_json("/__test/reset", "{}").ok());
    engine::set_user_data_dir(dir.path());
    engine::CommandLine::set(std::vector<std::string>{"--", "--server=" + server->origin()});
    for (const char* name : {"NADREL_SERVER", "NADREL_CHECK", "NADREL_NO_UPDATE", "NADREL_FORCE_UPDATE"}) {
      engine::env_override(name, std::nullopt);
    }
    nadrel::set_platform_family(nadrel::PlatformFamily::linux_desktop);
    data_files::unmount_all_packs();
    // The source tree plays the part of the built-in data, which lets tests compare what is read
    // with the files on disk.
    data_files::set_packaged_dir(NADREL_SOURCE_DIR);
    tree = std::make_unique<engine::SceneTree>();
    tree->root()->make_child<Patch>();
    api = tree->root()->make_child<nadrel::Api>();
    api->base = server->origin();
  }

  void TearDown() override {
    // The tree goes first, so its nodes are gone before the main queue is drained and the packs
    // are unmounted.
    tree.reset();
    engine::drain_main_queue();
    data_files::unmount_all_packs();
    data_files::set_packaged_dir({});
    engine::env_clear_overrides();
    engine::set_user_data_dir({});
    nadrel::set_platform_family(std::nullopt);
  }

  Boot* start_boot() {
    nadrel::BootPlatform platform = nadrel::BootPlatform::defaults();
    // An exit request is only recorded, so the test process survives it and run_until_started()
    // can stop on it.
    platform.exit_process = [this](int code) { exits.push_back(code); };
    // Nothing is launched: a request to start a process just gets 0 back.
    platform.start_process = [](const std::filesystem::path&, const std::vector<std::string>&) { return 0L; };
    platform.print_line = [](const std::string&) {};
    boot = tree->root()->make_child<Boot>(platform);
    boot->changed.connect([this] {
      statuses.push_back(boot->status);
      // Values count only while the bar is shown, so progress stays empty when no download was
      // displayed.
      if (boot->progress_visible) progress.push_back(boot->progress_value);
    });
    return boot;
  }

  bool run_until_started(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Three ways out: started, exit requested, or the limit passed. The last two both return
    // false, and callers print the status to tell why.
    while (!boot->game_started && exits.empty() && std::chrono::steady_clock::now() < end) {
      tree->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return boot->game_started;
  }

  // Looks through the whole history, since a passing status is overwritten by the next. The text
  // must match in full.
  bool saw(const std::string& status) const {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }

  static inline testing_support::DevServer* server = nullptr;
  // Lives as long as the test object, so files in it survive a TearDown and SetUp called by hand.
  // The second start relies on that to find the installed pack.
  testing_support::TempDir dir;
  std::unique_ptr<engine::SceneTree> tree;
  nadrel::Api* api = nullptr;
  // Owned by the tree, like api: the pointer is dead once TearDown resets the tree, until
  // start_boot() sets it again.
  Boot* boot = nullptr;
  std::vector<int> exits;
  std::vector<std::string> statuses;
  std::vector<double> progress;
};

TEST_F(UpdateE2E, NewerPackIsDownloadedCheckedMountedAndRead) {
  const int current = Boot::local_build();
  // One above the local build is enough to count as newer: a local build of 41 is offered 42.
  const std::string offer =
      R"({"build": )" + std::to_string(current + 1) +
      R"(, "files": {"data/icons.json": "{\"from\": \"the pack\"}"}, "manifest": {"notes": "e2e"}})";
  ASSERT_TRUE(server->post_json("/__test/update", offer).ok());
  start_boot();
  // Guards the test itself: if the source file already held the pack's text, reading that text
  // later would prove nothing about the mount.
  ASSERT_NE(engine::files::read_file(std::filesystem::path(NADREL_SOURCE_DIR) / "data/icons.json"),
            R"({"from": "the pack"})");
  ASSERT_TRUE(run_until_started()) << boot->status;
  EXPECT_TRUE(saw("Downloading update (build " + std::to_string(current + 1) + ")…\ne2e"));
  ASSERT_FALSE(progress.empty());
  EXPECT_GT(progress.back(), 0.0);
  EXPECT_EQ(boot->progress_max, progress.back()) << "the whole declared length arrived";
  EXPECT_EQ(data_files::read("data/icons.json"), R"({"from": "the pack"})");
  EXPECT_EQ(Patch::read_build(dir / "update/installed.json"), current + 1);
  EXPECT_EQ(data_files::pack_of("data/icons.json"), Patch::pack_path(Patch::update_dir()));
  const auto records =
      server->wait_received("kind=http&path=/static/client/game-" + std::to_string(current + 1) + ".pck",
                            std::chrono::milliseconds(2000));
  // Exactly one request, so a repeated download fails here too.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["user_agent"], nadrel::Api::USER_AGENT);
  EXPECT_TRUE(records[0]["cookie_names"].empty());

  // The next start finds the installed pack current and loads it without a download.
  TearDown();
  SetUp();
  // SetUp has reset the server, so the same offer must be posted again for the second start to see
  // it.
  ASSERT_TRUE(server->post_json("/__test/update", offer).ok());
  start_boot();
  ASSERT_TRUE(run_until_started());
  EXPECT_EQ(data_files::read("data/icons.json"), R"({"from": "the pack"})");
  EXPECT_TRUE(
      server
          ->wait_received("kind=http&path=/static/client/game-" + std::to_string(current + 1) + ".pck",
                          std::chrono::milliseconds(200))
          .empty());
}

TEST_F(UpdateE2E, DamagedOrMissingPacksAreRefusedAndTheBuiltInGameStarts) {
  const int newest = Boot::local_build() + 1;
  const std::string pck = "/static/client/game-" + std::to_string(newest) + ".pck";
  struct Case {
    const char* what;
    std::string manifest;  // laid over the generated manifest
    std::string fault;     // a fault on the pack's path, or ""
    const char* reason;
  };
  // The first case spoils only the digest, with 64 characters as a SHA-256 in hex has. The other
  // two leave the generated manifest alone and break the transfer, hence the different reason
  // text.
  const std::vector<Case> cases = {
      {"wrong digest", R"({"sha256": ")" + std::string(64, 'a') + R"("})", "", Boot::DAMAGED_TEXT},
      {"truncated pack", "{}", R"({"kind": "truncate"})", Boot::NO_DOWNLOAD_TEXT},
      {"error status", "{}", R"({"kind": "status", "status": 503})", Boot::NO_DOWNLOAD_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The test framework has already run SetUp before the first case, so each round closes the
    // previous state before opening a new one. The last round is closed by the framework.
    TearDown();
    SetUp();
    // The temporary folder is kept between rounds, so the update folder is emptied to keep one
    // case from seeing another's files.
    engine::files::remove_tree(Patch::update_dir());
    ASSERT_TRUE(
        server
            ->post_json("/__test/update", R"({"build": )" + std::to_string(newest) +
                                              R"(, "files": {"data/icons.json": "{}"}, "manifest": )" +
                                              c.manifest + "}")
            .ok());
    if (!c.fault.empty()) {
      std::string fault = c.fault;
      // Position 1 is just after the opening brace: {"kind": "truncate"} becomes {"path": "...",
      // "kind": "truncate"}.
      fault.insert(1, R"("path": ")" + pck + R"(", )");
      ASSERT_TRUE(server->post_json("/__test/fault", fault).ok());
    }
    start_boot();
    ASSERT_TRUE(run_until_started()) << boot->status;
    EXPECT_EQ(boot->status, std::string(c.reason) + Boot::STARTING_GAME_TEXT);
    EXPECT_TRUE(data_files::mounted_packs().empty());
    EXPECT_EQ(data_files::read("data/icons.json"),
              engine::files::read_file(std::filesystem::path(NADREL_SOURCE_DIR) / "data/icons.json"))
        << "the built-in data only";
    // A refused pack must not be recorded as installed, or the next start could take it for
    // current.
    EXPECT_EQ(Patch::read_installed(Patch::update_dir()).build, 0);
  }
}

TEST_F(UpdateE2E, AManifestThatHangsIsGivenUpAfterItsTimeOut) {
  ASSERT_TRUE(
      server->post_json("/__test/fault", R"({"path": "/static/client/version.json", "kind": "hang"})").ok());
  // The clock starts before the node exists, so the measured time covers the whole wait for the
  // manifest.
  const auto t0 = std::chrono::steady_clock::now();
  start_boot();
  ASSERT_TRUE(run_until_started(std::chrono::seconds(30)));
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(boot->status, std::string(Boot::NO_CHECK_TEXT) + Boot::STARTING_GAME_TEXT);
  // The lower bound shows that the start really waited for the time-out rather than failing at
  // once. The upper one leaves 6 s for the rest of the start.
  EXPECT_GE(waited, Boot::CHECK_TIMEOUT_S);
  EXPECT_LT(waited, Boot::CHECK_TIMEOUT_S + 6);
  server->post_json("/__test/clear_faults", "{}");
}

}  // namespace
