#pragma once
// Boot is the first screen of every run. It asks the game server for the update manifest
// ("/static/client/version.json"), decides whether the client is current and, when it is not,
// downloads, verifies and installs the newer content pack and runs it, or tells the player that a
// new client must be downloaded; unless it ends the process or waits on a notice it then starts
// the game (the `start_game` signal, at the end of the frame). With NADREL_CHECK set it runs one
// of two self-checks instead and ends the process.
//
// The screen part only shows Boot's state (status line, progress bar, buttons): a view connects
// to `changed` and reads the public fields, and calls press() for a button. The outside world is
// reached through `BootPlatform` (processes, the browser, the executable's path, standard
// output), which tests replace; downloads go through the engine's HTTP transport.
//
// Safety rules kept here: a digest is compared only when it is 64 hex digits (letter case aside)
// and an empty one never matches; a pack is checked for size and digest before it is installed
// and again before every load; the manifest's pack path must be a path on the server's own
// origin; the update folder is never emptied of the running executable or a mounted pack.
//
// Lifetime: a node for the start of the run, freed with the switch to the main screen. Its waits
// (manifest, download, timers) belong to it and stop when it dies. Main thread only.
#include "client/platform_family.h"

#include "engine/core/future.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/net/http_client.h"
#include "engine/platform/json.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nadrel {

struct InstalledPack;

// The update manifest; every key but `build` is optional.
struct VersionInfo {
  int build = 0;
  int min_ios = 0;
  int min_exe = 0;
  int min_apk = 0;
  std::string sha256;
  std::string pck;
  std::int64_t size = 0;
  std::string notes;
  std::string download = "/static/downloads/client.zip";
  std::string download_mac = "/static/downloads/client-mac.zip";
  std::string download_android = "/static/downloads/client-android.apk";
  std::string download_ios;

  // Nothing when the value is no JSON object or has no integer `build`.
  static std::optional<VersionInfo> from_json(const engine::Json& doc);
};

// What the check does once the manifest is in.
enum class BootDecision {
  up_to_date,         // empty the update folder and start the game
  start_game,         // iOS with a client that is new enough: no pack, just play
  store_notice,       // iOS: the client must be replaced from the store
  new_client_notice,  // every other platform: a fresh download of the whole client is needed
  launch_installed,   // the installed pack is the newest: run it
  download,           // fetch the newest pack
};

// The platform edge of the boot screen. Every member has a working default; tests replace them.
struct BootPlatform {
  std::function<std::filesystem::path()> executable_path;
  // A new process with these arguments; its process id, or 0 or below when it did not start.
  std::function<long(const std::filesystem::path&, const std::vector<std::string>&)> start_process;
  std::function<void(int)> exit_process;
  std::function<void(const std::string&)> open_url;
  std::function<void()> go_fullscreen;
  std::function<void(const std::string&)> print_line;  // self-check output
  std::function<bool()> from_editor;
  // The server of the remembered login, when one is saved (the login screen owns that file).
  std::function<std::optional<std::string>()> remembered_server;

  static BootPlatform defaults();
};

struct BootButton {
  std::string label;
  bool primary = false;
  std::function<void()> on_press;
};

class Boot : public engine::Node {
 public:
  static constexpr double CHECK_TIMEOUT_S = 8.0;
  static constexpr double DOWNLOAD_TIMEOUT_S = 600.0;
  static constexpr double NOTICE_S = 1.0;
  static constexpr const char* MANIFEST_PATH = "/static/client/version.json";

  static constexpr const char* CHECKING_TEXT = "Checking for updates…";
  static constexpr const char* NO_CHECK_TEXT = "Couldn't check for updates.";
  static constexpr const char* NO_DOWNLOAD_TEXT = "The update couldn't be downloaded.";
  static constexpr const char* DAMAGED_TEXT = "The update was damaged in transit.";
  static constexpr const char* NO_INSTALL_TEXT = "The update couldn't be installed.";
  static constexpr const char* STARTING_GAME_TEXT = " Starting the game…";
  static constexpr const char* STARTING_TEXT = "Starting…";
  static constexpr const char* NO_START_TEXT = "Couldn't start the update — using the built-in game.";

  explicit Boot(BootPlatform platform = BootPlatform::defaults());
  ~Boot() override;

  // The packaged build number.
  static int local_build();
  // The origin the update check asks: the first "--server=" among the client's own arguments,
  // then among all; else NADREL_SERVER; else the remembered login's server; else the default.
  // Trailing "/" removed; an empty value counts as absent.
  static std::string server(const BootPlatform& platform);
  std::string server() const { return server(_platform); }

  static BootDecision decide(PlatformFamily family, int current, const VersionInfo& info,
                             bool installed_is_newest);
  // A path on the server's own origin: one "/" first, no blanks, controls or backslashes.
  static bool pck_path_ok(const std::string& pck);
  // The arguments of a relaunched copy: "--", this run's own arguments without "--server=",
  // the resolved origin, "--updated".
  static std::vector<std::string> relaunch_args(const std::vector<std::string>& own_args,
                                                const std::string& origin);

  // Self-checks; each prints its lines and gives the exit status.
  static int run_synth_check(const std::function<void(const std::string&)>& print);
  static int run_data_check(const std::function<void(const std::string&)>& print);

  // State for the view.
  std::string status;
  bool status_notice = false;  // shown in the pale accent colour
  bool progress_visible = false;
  double progress_value = 0;
  double progress_max = 1;
  std::vector<BootButton> buttons;
  bool buttons_visible = true;
  int current_build = 0;
  bool game_started = false;

  engine::Signal<> changed;
  // The switch to the main screen is due (emitted once, at the end of a frame).
  engine::Signal<> start_game;

  void press(std::size_t index);

 protected:
  void _ready() override;

 private:
  engine::Task<void> _run();
  engine::Task<void> _check();
  engine::Task<void> _fallback(std::string reason);
  engine::Task<void> _launch();
  engine::Task<void> _launch_mac();
  engine::Task<void> _no_start();
  engine::Future<engine::HttpResponse> _download(std::string url, std::filesystem::path part,
                                                 std::int64_t size);
  void _need_new_exe(const VersionInfo& info);
  void _reopen(int build);
  void _start_game();
  void _set_status(std::string text, bool notice = false);
  void _empty_update_dir();
  bool _is_mobile() const { return is_mobile(_family); }

  BootPlatform _platform;
  PlatformFamily _family = PlatformFamily::linux_desktop;
  std::filesystem::path _dir;
  std::string _origin;
  engine::HttpHandle _transfer;
  bool _start_queued = false;
};

}  // namespace nadrel
