/*
 * Decides at start-up whether to run the client as it is, fetch a newer data pack, hand over to an
 * updated copy or ask the player for a new download. _run settles the platform family, current
 * build, update folder and server origin, which the later steps all read, and then _check fetches
 * the manifest and acts on what decide returns. A pack is downloaded to a part file, verified,
 * installed and then launched or left for the next opening. Failed steps end in _fallback or
 * _no_start, so an update problem does not keep the player from the game. Status, progress and
 * buttons are plain fields, announced through the changed signal.
 */
#include "client/boot.h"

#include "client/net/api.h"
#include "client/patch.h"
#include "client/settings.h"
#include "client/world/sound/sfx.h"
#include "client/ui/login_screen.h"
#include "engine/core/command_line.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"

#include <SDL.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

extern char** environ;

namespace nadrel {

namespace fs = std::filesystem;

namespace {

// Clamps instead of narrowing, so an oversized build such as 5000000000 becomes INT_MAX and does
// not wrap to some unrelated number.
int int_of(const engine::Json& doc, const char* key, int def) {
  const std::int64_t v = engine::jint(doc, key, def);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// Paths that begin with '/' are appended to the origin directly, so a trailing slash would double.
// A value of slashes alone becomes empty, which the callers treat as not given.
std::string trim_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::optional<std::string> first_server_arg(const std::vector<std::string>& args) {
  constexpr std::string_view PREFIX = "--server=";
  for (const std::string& a : args) {
    if (a.rfind(PREFIX, 0) != 0) continue;
    std::string value = trim_slashes(a.substr(PREFIX.size()));
    // An argument with an empty value does not end the search; a later one can still supply the
    // server.
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// Neither path has to exist, since the copy may not have been made yet. Where resolving links
// fails, the path is compared after a purely textual clean-up.
bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code ec1, ec2;
  const fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  return (ec1 ? a.lexically_normal() : ca) == (ec2 ? b.lexically_normal() : cb);
}

// Compares whole path components, so /a/bc does not lie inside /a/b although its text begins that
// way. A path counts as inside itself, which covers an entry that is the executable file.
bool inside(const fs::path& child, const fs::path& dir) {
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(child, ec);
  const fs::path d = fs::weakly_canonical(dir, ec);
  auto [di, ci] = std::mismatch(d.begin(), d.end(), c.begin(), c.end());
  return di == d.end();
}

// An empty digest never counts as a match, so two files that cannot be read are not taken for
// equal and the caller goes on to copy.
bool same_file(const fs::path& a, const fs::path& b) {
  const std::string da = Patch::file_sha256(a);
  return !da.empty() && da == Patch::file_sha256(b);
}

// Returns the child's process id, or 0 when it could not be started, and does not wait for it. The
// child gets this process's environment.
long spawn_process(const fs::path& exe, const std::vector<std::string>& args) {
  std::vector<std::string> all{exe.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of all, so that vector must be complete before they are
  // taken; growing it afterwards would leave them dangling. posix_spawn needs the null entry at
  // the end.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

// With a scene tree present control comes back to the caller, so code that ends the process must
// also stop its own work, as _run does with co_return.
void end_process(int code) {
  if (engine::SceneTree* tree = engine::SceneTree::current()) {
    tree->quit(code);
    return;
  }
  std::exit(code);
}

}  // namespace

// Only a numeric build is required. Without it the result is empty, which _check handles like a
// manifest that could not be fetched; the other fields fall back to defaults.
std::optional<VersionInfo> VersionInfo::from_json(const engine::Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("build");
  if (it == doc.end() || !it->is_number()) return std::nullopt;
  VersionInfo v;
  v.build = int_of(doc, "build", 0);
  v.min_ios = int_of(doc, "min_ios", 0);
  v.min_exe = int_of(doc, "min_exe", 0);
  v.min_apk = int_of(doc, "min_apk", 0);
  v.sha256 = engine::jstr(doc, "sha256", "");
  v.pck = engine::jstr(doc, "pck", "");
  // Zero stands for an unstated size and switches off the size checks during and after the
  // download, so a negative number is folded into it.
  v.size = std::max<std::int64_t>(0, engine::jint(doc, "size", 0));
  v.notes = engine::jstr(doc, "notes", "");
  // The member's own initial value serves as the default, so a manifest without these keys keeps
  // the built-in download pages. iOS has none and gets an empty link.
  v.download = engine::jstr(doc, "download", v.download);
  v.download_mac = engine::jstr(doc, "download_mac", v.download_mac);
  v.download_android = engine::jstr(doc, "download_android", v.download_android);
  v.download_ios = engine::jstr(doc, "download_ios", "");
  return v;
}

BootPlatform BootPlatform::defaults() {
  BootPlatform p;
  p.executable_path = [] {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An empty path means the executable is unknown; _empty_update_dir tests for that.
    return ec ? fs::path() : exe;
  };
  p.start_process = spawn_process;
  p.exit_process = end_process;
  p.open_url = [](const std::string& url) { SDL_OpenURL(url.c_str()); };
  p.go_fullscreen = [] {};
  p.print_line = [](const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed line by line, so the output of a check run is out before the process ends.
    std::fflush(stdout);
  };
  p.from_editor = [] { return false; };
  p.remembered_server = [] { return LoginScreen::remembered_server(); };
  return p;
}

// A caller may fill in just the hooks it wants to replace. The gaps are closed here, so the other
// methods call them without testing for an empty function.
Boot::Boot(BootPlatform platform) : engine::Node("Boot"), _platform(std::move(platform)) {
  const BootPlatform d = BootPlatform::defaults();
  if (!_platform.executable_path) _platform.executable_path = d.executable_path;
  if (!_platform.start_process) _platform.start_process = d.start_process;
  if (!_platform.exit_process) _platform.exit_process = d.exit_process;
  if (!_platform.open_url) _platform.open_url = d.open_url;
  if (!_platform.go_fullscreen) _platform.go_fullscreen = d.go_fullscreen;
  if (!_platform.print_line) _platform.print_line = d.print_line;
  if (!_platform.from_editor) _platform.from_editor = d.from_editor;
  if (!_platform.remembered_server) _platform.remembered_server = d.remembered_server;
}

Boot::~Boot() = default;

int Boot::local_build() { return Patch::read_build(Patch::build_file()); }

// The sources are tried from the most to the least explicit: user arguments, all arguments, the
// environment, the remembered server, then the built-in default. An empty value passes the choice
// on to the next source.
std::string Boot::server(const BootPlatform& platform) {
  if (auto s = first_server_arg(engine::CommandLine::user_args())) return *s;
  if (auto s = first_server_arg(engine::CommandLine::all_args())) return *s;
  if (auto env = engine::env_get("NADREL_SERVER")) {
    std::string s = trim_slashes(*env);
    if (!s.empty()) return s;
  }
  // This method is static and takes any BootPlatform, so the hook may be empty here, unlike in a
  // constructed Boot.
  if (platform.remembered_server) {
    if (auto s = platform.remembered_server(); s && !s->empty()) return *s;
  }
  return Api::DEFAULT_SERVER;
}

// The order of the tests matters. With current build 10 and manifest build 12, a min_exe of 11
// asks for a new client even if pack 12 is already installed, while a min_exe of 10 leads to
// launch or download.
BootDecision Boot::decide(PlatformFamily family, int current, const VersionInfo& info,
                          bool installed_is_newest) {
  // An equal or older manifest build ends the matter before the minimums are read, so a server
  // that lags behind never causes a downgrade.
  if (info.build <= current) return BootDecision::up_to_date;
  // iOS never gets a pack: it either plays on or is sent to the store.
  if (family == PlatformFamily::ios) {
    return info.min_ios > current ? BootDecision::store_notice : BootDecision::start_game;
  }
  if (info.min_exe > current || (family == PlatformFamily::android && info.min_apk > current)) {
    return BootDecision::new_client_notice;
  }
  return installed_is_newest ? BootDecision::launch_installed : BootDecision::download;
}

// The result is appended to the origin, so it must start with exactly one '/'; otherwise its text
// could run on into the host name. Blanks, control characters and backslashes are refused as well.
bool Boot::pck_path_ok(const std::string& pck) {
  if (pck.size() < 2 || pck[0] != '/' || pck[1] == '/') return false;
  // As plain char, bytes above 0x7f could be negative and would fail the test for control
  // characters.
  for (unsigned char c : pck) {
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  }
  return true;
}

// Own arguments "--server=a" and "--x" with origin "b" give "--", "--x", "--server=b",
// "--updated". The last one makes _run in the new process skip the check, so it does not hand over
// once more.
std::vector<std::string> Boot::relaunch_args(const std::vector<std::string>& own_args,
                                             const std::string& origin) {
  std::vector<std::string> out{"--"};
  for (const std::string& a : own_args) {
    // The copy must talk to the server this run checked, whatever order its readers use.
    if (a.rfind("--server=", 0) == 0) continue;
    out.push_back(a);
  }
  out.push_back("--server=" + origin);
  out.push_back("--updated");
  return out;
}

// Reports figures for someone to compare and judges nothing, so the exit code is 0 whatever the
// sounds are like. Peak and rms come from the first channel only.
int Boot::run_synth_check(const std::function<void(const std::string&)>& print) {
  using Json = engine::Json;
  const std::vector<std::pair<const char*, SoundRecipe>> recipes = {
      {"blade",
       {Sfx::N(0, "bandpass", 3600, 650, 0.9, 0.17, 0.55, 0.03),
        Sfx::N(0.02, "bandpass", 1800, 400, 1.2, 0.13, 0.25, 0.02)}},
      {"impact",
       {Sfx::T(0, "sine", 140, 55, 0.14, 0.9), Sfx::N(0, "lowpass", 1800, 600, 0.8, 0.07, 0.5, 0.002)}},
      {"boom", {Sfx::T(0, "sine", 90, 30, 0.9, 1), Sfx::N(0, "lowpass", 900, 120, 0.6, 0.8, 0.8, 0.005)}},
      {"door", {Json::array({"door", 0, 60, 25, 900, 1500, 0.45})}},
      {"warble", {Json::array({"warble", 0, 70, 140, 0.6})}},
  };
  for (const auto& [name, recipe] : recipes) {
    const auto t0 = std::chrono::steady_clock::now();
    const SampleBuffers out = Sfx::render(recipe);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    double peak = 0, sum = 0;
    for (float s : out[0]) {
      peak = std::max(peak, static_cast<double>(std::abs(s)));
      sum += static_cast<double>(s) * s;
    }
    // The lower bound of 1 keeps an empty buffer from dividing by zero; it then reports an rms of
    // 0.
    const double rms = std::sqrt(sum / std::max<double>(1.0, static_cast<double>(out[0].size())));
    print(fmt::format("[synth] {} samples={} peak={:.3f} rms={:.4f} ms={}", name, out[0].size(), peak, rms,
                      static_cast<long long>(ms)));
  }
  return 0;
}

int Boot::run_data_check(const std::function<void(const std::string&)>& print) {
  // Every packaged data file must read through the overlay, and JSON files must parse: a pack
  // that breaks one is caught before players meet it.
  int failed = 0;
  // Folders still to visit wait in this list, so the walk needs no recursion. Names are built from
  // "data" downwards, as in data/a/b.json, the form in which they are read and reported.
  std::vector<std::string> folders{"data"};
  while (!folders.empty()) {
    const std::string dir = folders.back();
    folders.pop_back();
    for (const engine::DirEntry& e : engine::data_files::list(dir)) {
      const std::string name = dir + "/" + e.name;
      if (e.kind == engine::EntryKind::dir) {
        folders.push_back(name);
        continue;
      }
      auto bytes = engine::data_files::read(name);
      bool ok = bytes.has_value();
      if (ok && name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) {
        ok = engine::json_parse(*bytes).has_value();
      }
      if (!ok) {
        // The walk goes on after a failure, so one run lists every broken file; the exit code is 1
        // if there was at least one.
        ++failed;
        print("[check] FAIL " + name);
      }
    }
  }
  print(fmt::format("[check] done, {} failed", failed));
  return failed > 0 ? 1 : 0;
}

void Boot::press(std::size_t index) {
  // Hiding the row also disables it: after "Play anyway" a second press ends here and does not
  // start a second _fallback.
  if (!buttons_visible || index >= buttons.size()) return;
  auto fn = buttons[index].on_press;  // the handler may replace the row
  if (fn) fn();
}

void Boot::_ready() { engine::spawn(this, _run()); }

engine::Task<void> Boot::_run() {
  // Check mode comes before any update work and ends the process with the check's result. Any
  // value other than "synth" selects the data check.
  if (auto check = engine::env_get("NADREL_CHECK")) {
    const int code =
        *check == "synth" ? run_synth_check(_platform.print_line) : run_data_check(_platform.print_line);
    _platform.exit_process(code);
    co_return;
  }
  _family = platform_family();
  if (!_is_mobile() && !engine::env_has("NADREL_AUTOTEST")) {
    if (Settings* settings = Settings::inst(); settings && settings->get_bool("fullscreen"))
      _platform.go_fullscreen();
  }
  if (_is_mobile()) {
    current_build = Patch::inst() ? Patch::inst()->apk_build() : local_build();
  } else {
    current_build = local_build();
  }
  _dir = Patch::update_dir();
  _origin = server();
  const auto own = engine::CommandLine::user_args();
  const bool updated = std::find(own.begin(), own.end(), "--updated") != own.end();
  // NADREL_FORCE_UPDATE only outweighs a start from the editor; "--updated" and NADREL_NO_UPDATE
  // still skip the check.
  if (updated || engine::env_has("NADREL_NO_UPDATE") ||
      (_platform.from_editor() && !engine::env_has("NADREL_FORCE_UPDATE"))) {
    _start_game();
    co_return;
  }
  _set_status(CHECKING_TEXT);
  // Gives the status text a frame before the check begins with its file and network work.
  co_await engine::next_frame();
  co_await _check();
}

// A missing Api, an exception, a failed request, unreadable JSON and a manifest without a build
// all leave info empty and share one way out through _fallback.
engine::Task<void> Boot::_check() {
  engine::files::make_dirs(_dir);
  std::optional<VersionInfo> info;
  if (Api* api = Api::inst()) {
    RequestResult r;
    try {
      r = co_await api->request("GET", _origin + MANIFEST_PATH, nullptr, BodyEncoding::json,
                                Redirects::follow, CHECK_TIMEOUT_S);
    } catch (const std::exception& e) {
      ENGINE_LOG_WARNING(std::string("update manifest request failed: ") + e.what());
    }
    if (r.ok) {
      if (auto doc = engine::json_parse(r.body)) info = VersionInfo::from_json(*doc);
    }
  }
  if (!info) {
    co_await _fallback(NO_CHECK_TEXT);
    co_return;
  }
  bool newest = false;
  // The installed pack is hashed only when its recorded build is the one offered. If the digest
  // then differs, newest stays false and decide asks for a fresh download.
  if (_family != PlatformFamily::ios && info->build > current_build &&
      Patch::read_installed(_dir).build == info->build) {
    newest = Patch::digest_matches(Patch::file_sha256(Patch::pack_path(_dir)), info->sha256);
  }
  switch (decide(_family, current_build, *info, newest)) {
    // The update folder is emptied only here, where nothing newer than the running build is on
    // offer. The other outcomes may still need the installed pack.
    case BootDecision::up_to_date:
      _empty_update_dir();
      _start_game();
      co_return;
    case BootDecision::start_game:
      _start_game();
      co_return;
    case BootDecision::store_notice:
    case BootDecision::new_client_notice:
      _need_new_exe(*info);
      co_return;
    case BootDecision::launch_installed:
      co_await _launch();
      co_return;
    case BootDecision::download:
      break;
  }
  std::string text = fmt::format("Downloading update (build {})…", info->build);
  if (!info->notes.empty()) text += "\n" + info->notes;
  _set_status(text);
  if (!pck_path_ok(info->pck)) {
    ENGINE_LOG_WARNING("the update manifest names no usable pack path");
    co_await _fallback(NO_DOWNLOAD_TEXT);
    co_return;
  }
  // The data goes to a part file of its own and reaches Patch::install only after the digest and
  // size agree, so a broken transfer is never installed.
  const fs::path part = Patch::part_path(_dir, info->build);
  engine::HttpResponse r;
  try {
    r = co_await _download(_origin + info->pck, part, info->size);
  } catch (const std::exception&) {
    // C++ does not allow co_await inside a handler, so the exception is turned into a failed
    // response and _fallback is awaited below.
    r.failure = engine::HttpFailure::other;
  }
  if (r.failure != engine::HttpFailure::none || r.code != 200) {
    co_await _fallback(NO_DOWNLOAD_TEXT);
    co_return;
  }
  const auto got = engine::files::file_size(part);
  if (!Patch::digest_matches(Patch::file_sha256(part), info->sha256) ||
      (info->size > 0 && got != info->size)) {
    engine::files::remove_file(part);
    co_await _fallback(DAMAGED_TEXT);
    co_return;
  }
  if (engine::FileResult installed = Patch::install(_dir, part, info->build); !installed.ok) {
    ENGINE_LOG_WARNING("the update was not installed: " + installed.error);
    co_await _fallback(NO_INSTALL_TEXT);
    co_return;
  }
  if (_is_mobile()) {
    _reopen(info->build);
    co_return;
  }
  co_await _launch();
}

// Turns the transport's callbacks into a future that _check can await. The promise lives in shared
// storage because both callbacks hold it and may run after this method has returned.
engine::Future<engine::HttpResponse> Boot::_download(std::string url, fs::path part, std::int64_t size) {
  struct Pending {
    engine::Promise<engine::HttpResponse> promise;
  };
  auto pending = std::make_shared<Pending>();
  auto future = pending->promise.get_future();
  engine::HttpRequest req;
  req.url = std::move(url);
  req.headers = {"User-Agent: " + Api::USER_AGENT};
  req.timeout_s = DOWNLOAD_TIMEOUT_S;
  req.download_path = part.string();
  // Progress may still be reported when the node is gone; the weak reference then yields null and
  // the report is dropped.
  engine::Weak<Boot> self(this);
  req.on_progress = [self, pending, size](std::int64_t received, std::int64_t declared) {
    Boot* boot = self.get();
    if (!boot) return;
    // A pack larger than the manifest says is not the pack it describes: stop writing it.
    if (size > 0 && (received > size || declared > size)) {
      engine::HttpResponse over;
      over.failure = engine::HttpFailure::other;
      over.error_text = "the pack is larger than the manifest says";
      pending->promise.set_value(std::move(over));
      boot->_transfer.cancel();
      return;
    }
    // Without a declared length the maximum taken from the manifest stays in place.
    if (declared > 0) boot->progress_max = static_cast<double>(declared);
    boot->progress_value = static_cast<double>(received);
    boot->changed.emit();
  };
  progress_visible = true;
  // At least 1, so a manifest without a size does not leave a zero maximum to divide by.
  progress_max = static_cast<double>(std::max<std::int64_t>(1, size));
  progress_value = 0;
  changed.emit();
  _transfer = engine::http_transport().start(
      std::move(req), [pending](engine::HttpResponse r) { pending->promise.set_value(std::move(r)); });
  return future;
}

// An intact installed pack newer than the running build takes precedence, and the reason is then
// not shown: build 10 with pack 12 installed launches 12 even when the server cannot be reached.
// The reason is taken by value because the coroutine outlives the call that passes it.
engine::Task<void> Boot::_fallback(std::string reason) {
  const InstalledPack installed = Patch::read_installed(_dir);
  if (installed.build > current_build && Patch::installed_intact(_dir, installed)) {
    co_await _launch();
    co_return;
  }
  _set_status(reason + STARTING_GAME_TEXT);
  co_await engine::wait_seconds(NOTICE_S);
  _start_game();
}

// How the installed pack comes into use depends on the family: mobile goes on or asks to be
// reopened, macOS and Windows start a copy, and the others load the pack into this process.
engine::Task<void> Boot::_launch() {
  _set_status(STARTING_TEXT);
  const InstalledPack installed = Patch::read_installed(_dir);
  if (_is_mobile()) {
    const int mounted = Patch::inst() ? Patch::inst()->mounted() : 0;
    // A mounted pack or one no newer than the current build leaves nothing to wait for; otherwise
    // the pack takes effect at the next opening.
    if (mounted > 0 || installed.build <= current_build) {
      _start_game();
    } else {
      _reopen(installed.build);
    }
    co_return;
  }
  if (_family == PlatformFamily::macos) {
    co_await _launch_mac();
    co_return;
  }
  const fs::path exe = _platform.executable_path();
  const fs::path copy = Patch::exe_copy_path(_dir);
  // When this process already is the copy, handing over again would only start the same file once
  // more.
  if (same_path(exe, copy)) {
    _start_game();
    co_return;
  }
  if (_family != PlatformFamily::windows) {
    if (engine::FileResult r = Patch::load_installed(_dir); !r.ok) {
      ENGINE_LOG_WARNING("the installed pack was not loaded: " + r.error);
      co_await _no_start();
      co_return;
    }
    _start_game();
    co_return;
  }
  bool ok = Patch::installed_intact(_dir, installed);
  // An identical copy is left alone. Each step runs only if the one before succeeded, and ok being
  // false skips the start.
  if (ok && !same_file(exe, copy)) ok = engine::files::copy_file(exe, copy).ok;
  const long pid =
      ok ? _platform.start_process(copy, relaunch_args(engine::CommandLine::user_args(), _origin)) : 0;
  if (pid <= 0) {
    co_await _no_start();
    co_return;
  }
  // Reached only with a running child. Leaving earlier would close the client without a successor
  // if the start failed.
  _platform.exit_process(0);
}

engine::Task<void> Boot::_launch_mac() {
  const fs::path exe = _platform.executable_path();
  // The executable sits in <bundle>/Contents/MacOS, so three steps up lead through MacOS and
  // Contents to the bundle itself.
  const fs::path bundle = exe.parent_path().parent_path().parent_path();
  const fs::path target = Patch::bundle_copy_path(_dir);
  const fs::path target_exe = target / "Contents" / "MacOS" / exe.filename();
  if (same_path(bundle, target)) {
    _start_game();
    co_return;
  }
  bool ok = Patch::installed_intact(_dir, Patch::read_installed(_dir));
  if (ok && !same_file(exe, target_exe)) {
    // The old tree goes first, so that no files of an earlier bundle remain among the new ones.
    engine::files::remove_tree(target);
    ok = engine::files::copy_tree(bundle, target).ok;
    std::error_code ec;
    // The copied program must be executable, or it could not be started below.
    if (ok) fs::permissions(target_exe, fs::perms(0755), fs::perm_options::replace, ec);
    ok = ok && !ec;
  }
  if (ok) {
    // The pack is copied on each launch, even when the bundle was kept, because a new pack can
    // arrive while the executable stays the same. It is named after the executable with ".pck"
    // added.
    const fs::path resources = target / "Contents" / "Resources";
    ok = engine::files::make_dirs(resources).ok &&
         engine::files::copy_file(Patch::pack_path(_dir), resources / (exe.filename().string() + ".pck")).ok;
  }
  const long pid =
      ok ? _platform.start_process(target_exe, relaunch_args(engine::CommandLine::user_args(), _origin)) : 0;
  if (pid <= 0) {
    co_await _no_start();
    co_return;
  }
  _platform.exit_process(0);
}

// Shows the notice for NOTICE_S seconds and then plays with what this process has; the launch is
// not tried again.
engine::Task<void> Boot::_no_start() {
  _set_status(NO_START_TEXT);
  co_await engine::wait_seconds(NOTICE_S);
  _start_game();
}

// The player's choice decides what follows, so the check ends here without starting the game. iOS
// gets no "Play anyway", and no button at all if the manifest gives no link.
void Boot::_need_new_exe(const VersionInfo& info) {
  buttons.clear();
  buttons_visible = true;
  if (_family == PlatformFamily::ios) {
    _set_status(
        fmt::format("A new version is out (build {}) — update NADREL Online in TestFlight or the App Store.",
                    info.build),
        true);
    if (!info.download_ios.empty()) {
      // The handler keeps its own copy, because info belongs to _check and is gone by the time the
      // button is pressed.
      const std::string link = info.download_ios;
      buttons.push_back({"Update", true, [this, link] { _platform.open_url(link); }});
    }
    changed.emit();
    return;
  }
  _set_status(
      fmt::format("A new version of the client is out (build {}) and needs a fresh download.", info.build),
      true);
  std::string path = _family == PlatformFamily::macos     ? info.download_mac
                     : _family == PlatformFamily::android ? info.download_android
                                                          : info.download;
  // The browser opens a page of the server's own origin, never one the manifest names elsewhere.
  if (!pck_path_ok(path))
    path = _family == PlatformFamily::macos     ? VersionInfo().download_mac
           : _family == PlatformFamily::android ? VersionInfo().download_android
                                                : VersionInfo().download;
  const std::string url = _origin + path;
  buttons.push_back({"Download", true, [this, url] { _platform.open_url(url); }});
  // Goes through _fallback with no reason to show, so an intact newer pack is still preferred to
  // the running build.
  buttons.push_back({"Play anyway", false, [this] {
                       buttons_visible = false;
                       changed.emit();
                       engine::spawn(this, _fallback(""));
                     }});
  // _set_status announced its change before the buttons were added, so listeners need this second
  // signal to see them.
  changed.emit();
}

// The running process does not take up the new pack, so the only button ends it. The buttons are
// in place before _set_status, whose signal then covers both.
void Boot::_reopen(int build) {
  progress_visible = false;
  buttons.clear();
  buttons_visible = true;
  buttons.push_back({"Close", true, [this] { _platform.exit_process(0); }});
  _set_status(fmt::format("Update ready (build {}).\nClose NADREL Online and open it again to play.", build),
              true);
}

void Boot::_start_game() {
  // Several paths can arrive here, and the game must start once; later calls have no effect.
  if (_start_queued) return;
  _start_queued = true;
  auto fire = [this] {
    // Set before the signal, so that listeners already see the game as started.
    game_started = true;
    start_game.emit();
  };
  if (engine::SceneTree* tree = get_tree()) {
    tree->scheduler().end_of_frame(this, fire);
  } else {
    fire();
  }
}

// Leaving out notice clears the flag, so an ordinary status after a notice does not keep its look.
void Boot::_set_status(std::string text, bool notice) {
  status = std::move(text);
  status_notice = notice;
  changed.emit();
}

void Boot::_empty_update_dir() {
  const fs::path exe = _platform.executable_path();
  auto entries = engine::files::list_dir(_dir);
  // A folder that cannot be listed is left as it is; the game starts all the same.
  if (!entries) return;
  for (const engine::DirEntry& e : *entries) {
    const fs::path p = _dir / e.name;
    // The running copy and a pack the overlay reads from stay until a run that uses neither.
    if (engine::data_files::pack_lives_in(p) || (!exe.empty() && inside(exe, p))) continue;
    engine::files::remove_tree(p);
  }
}

}  // namespace nadrel
