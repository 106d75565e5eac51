/*
 * Gives boot tests one order of work: SetUp resets the records, folders and process-wide settings
 * and builds the tree, a test shapes the server's answer with offer, then make_boot adds the Boot
 * and run or run_until steps frames. Requests are answered by respond from the manifest and pack
 * fields as they are when it is called. What the boot does ends up in public vectors for the test
 * to compare. TearDown undoes the global state, and restart joins both for a second start over the
 * same files.
 */
#pragma once
// A boot screen in a test tree: a temporary per-user folder and packaged folder, a scripted HTTP
// transport that serves a manifest and a pack (written to the download file as the real transport
// would), and a platform edge that records processes, exits and opened links.
#include "client/boot.h"
#include "client/net/api.h"
#include "client/patch.h"
#include "client/platform_family.h"
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/crypto.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"
#include "tests/client/api_fake_http.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boot_test {

// Has no trailing slash, because paths that begin with one are appended to it.
inline const char* ORIGIN = "https://play.test";

// The entry has the same path as the packaged icons file, so reading data/icons.json tells which
// of the two is in effect.
inline std::string test_pack(const std::string& icons = "icons from the pack") {
  return testing_support::make_zip({{"data/icons.json", icons}});
}

// Members are public because table rows reach them through a reference to this class, which
// protected access would refuse even inside a derived test.
class BootFixture : public ::testing::Test {
 public:
  // Also runs in the middle of a test through restart, so fields with initialisers are set again
  // here. The temporary folder is not renewed, and its files carry over.
  void SetUp() override {
    http.calls.clear();
    started.clear();
    exits.clear();
    opened.clear();
    printed.clear();
    statuses.clear();
    progress.clear();
    manifest = engine::Json::object();
    manifest_reply.reset();
    pack_status = 200;
    hold_downloads = false;
    pid = 4242;
    exe = "/opt/nadrel/nadrel";
    boot = nullptr;
    engine::set_user_data_dir(dir / "user");
    engine::CommandLine::set(std::vector<std::string>{"--", "--server=" + std::string(ORIGIN)});
    for (const char* name :
         {"NADREL_SERVER", "NADREL_CHECK", "NADREL_NO_UPDATE", "NADREL_FORCE_UPDATE", "NADREL_AUTOTEST"}) {
      engine::env_override(name, std::nullopt);
    }
    nadrel::set_platform_family(nadrel::PlatformFamily::linux_desktop);
    engine::data_files::unmount_all_packs();
    ASSERT_TRUE(engine::files::make_dirs(dir / "packaged/data").ok);
    ASSERT_TRUE(engine::files::write_atomic(dir / "packaged/data/icons.json", "packaged icons").ok);
    engine::data_files::set_packaged_dir(dir / "packaged");
    update = nadrel::Patch::update_dir();
    // Read for the Linux desktop family set above; a test that changes the family may have to read
    // it again.
    current = nadrel::Boot::local_build();
    platform.executable_path = [this] { return exe; };
    // Reads pid at the time of the call, so a test can set it to 0 beforehand to play a start that
    // failed.
    platform.start_process = [this](const std::filesystem::path& p, const std::vector<std::string>& args) {
      started.push_back({p, args});
      return pid;
    };
    platform.exit_process = [this](int code) { exits.push_back(code); };
    platform.open_url = [this](const std::string& url) { opened.push_back(url); };
    platform.print_line = [this](const std::string& line) { printed.push_back(line); };
    platform.from_editor = [] { return false; };
    platform.remembered_server = [] { return std::nullopt; };
    http.responder = [this](const engine::HttpRequest& req) { return respond(req); };
    tree = std::make_unique<engine::SceneTree>(clock);
    api = tree->root()->make_child<nadrel::Api>();
    api->base = ORIGIN;
  }

  void TearDown() override {
    tree.reset();
    // Emptied so that a progress call still queued does not reach the next case.
    engine::drain_main_queue();
    engine::data_files::unmount_all_packs();
    engine::data_files::set_packaged_dir({});
    engine::env_clear_overrides();
    engine::set_user_data_dir({});
    nadrel::set_platform_family(std::nullopt);
  }

  // The next start of the client: a new tree, the same per-user folder.
  void restart() {
    // The manifest, pid, exe, arguments and platform family are back at their defaults afterwards,
    // so a test sets its own again after this call.
    TearDown();
    SetUp();
  }
  // A new case of a table: a new tree and an empty update folder.
  void fresh_case() {
    // Comes first because it unmounts the packs, so none in the update folder is in use when the
    // folder is removed.
    restart();
    engine::files::remove_tree(update);
  }

  // A manifest offering `pack` as build `newest`, with its real digest unless told otherwise.
  void offer(int newest, const std::string& pack_bytes, std::optional<std::string> digest = std::nullopt) {
    pack = pack_bytes;
    manifest = engine::Json::object();
    manifest["build"] = newest;
    // Only an absent digest is computed; an empty text is written to the manifest as it is.
    manifest["sha256"] = digest ? *digest : engine::sha256_hex(pack_bytes);
    manifest["pck"] = "/static/client/game-" + std::to_string(newest) + ".pck";
    manifest["size"] = static_cast<std::int64_t>(pack_bytes.size());
  }

  std::optional<engine::HttpResponse> respond(const engine::HttpRequest& req) {
    if (req.url == std::string(ORIGIN) + nadrel::Boot::MANIFEST_PATH) {
      if (manifest_reply) return *manifest_reply;
      return testing_support::http_reply(200, {"Content-Type: application/json"}, manifest.dump());
    }
    if (!req.download_path.empty()) {
      // No response leaves the call open, and the test then reports progress itself.
      if (hold_downloads) return std::nullopt;
      // Written whatever pack_status says, so a reply of 500 leaves a part file behind, as the
      // failure table expects.
      engine::files::write_atomic(req.download_path, pack);
      if (req.on_progress) {
        // Copied because the posted calls run after this function has returned, when the request
        // may be gone. A pack of 101 bytes reports 50 and then 101.
        auto progress = req.on_progress;
        const auto n = static_cast<std::int64_t>(pack.size());
        engine::post_to_main([progress, n] { progress(n / 2, n); });
        engine::post_to_main([progress, n] { progress(n, n); });
      }
      engine::HttpResponse r = testing_support::http_reply(pack_status);
      r.received_bytes = static_cast<std::int64_t>(pack.size());
      return r;
    }
    return testing_support::http_reply(404);
  }

  nadrel::Boot* make_boot() {
    boot = tree->root()->make_child<nadrel::Boot>(platform);
    // Connected once the Boot exists, so a status it sets while being made is not recorded.
    // Progress is recorded only while the bar is visible.
    boot->changed.connect([this] {
      statuses.push_back(boot->status);
      if (boot->progress_visible) progress.push_back({boot->progress_value, boot->progress_max});
    });
    return boot;
  }

  // Steps frames of `dt` seconds until the game starts, the process ends or the frames run out.
  void run(int frames = 40, double dt = 0.1) {
    // Once an exit is recorded, further calls step nothing until restart clears it. The defaults
    // cover 4 seconds of manual time.
    for (int i = 0; i < frames && !(boot && boot->game_started) && exits.empty(); ++i) {
      clock.advance_s(dt);
      tree->step();
    }
  }

  // Steps frames until `done` holds; false when the frames ran out first.
  bool run_until(const std::function<bool()>& done, int frames = 40, double dt = 0.1) {
    // The condition is tested before each step, so one that already holds costs no frame. A game
    // start or an exit does not end this loop.
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      clock.advance_s(dt);
      tree->step();
    }
    return done();
  }

  // A download is told from a manifest request by its file path. The calls are shared, so a test
  // can see later whether one was cancelled.
  std::vector<std::shared_ptr<testing_support::FakeHttpCall>> downloads() const {
    std::vector<std::shared_ptr<testing_support::FakeHttpCall>> out;
    for (const auto& c : http.calls)
      if (!c->request.download_path.empty()) out.push_back(c);
    return out;
  }

  struct Started {
    std::filesystem::path exe;
    std::vector<std::string> args;
  };

  testing_support::TempDir dir;
  // The tree runs on this clock, which is declared first so that it is destroyed after the tree.
  engine::ManualClock clock;
  testing_support::FakeHttp http;
  std::unique_ptr<engine::SceneTree> tree;
  nadrel::Api* api = nullptr;
  nadrel::Boot* boot = nullptr;
  nadrel::BootPlatform platform;
  std::filesystem::path update;
  std::filesystem::path exe = "/opt/nadrel/nadrel";
  int current = 0;
  long pid = 4242;
  engine::Json manifest = engine::Json::object();
  std::optional<engine::HttpResponse> manifest_reply;
  std::string pack;
  int pack_status = 200;
  bool hold_downloads = false;
  std::vector<Started> started;
  std::vector<int> exits;
  std::vector<std::string> opened;
  std::vector<std::string> printed;
  std::vector<std::string> statuses;
  std::vector<std::pair<double, double>> progress;
};

}  // namespace boot_test
