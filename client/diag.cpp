/*
 * Turns messages from the game, the engine's log hook and the frame tick into time-stamped rows,
 * which go to a bounded ring in memory and, while the file is open, to the run log. The first
 * entry into the tree rotates the old log and reads the leftover flag before writing a new one, so
 * a crash of the last run is known before anything can report it. A crash report is cut from the
 * rotated file and a network report from the ring; both pass through _report to the _upload
 * coroutine. File, ring and clock are shared between threads under _mutex; the rest belongs to the
 * main thread.
 */
#include "client/diag.h"

#include "client/net/api.h"
#include "client/patch.h"

#include "engine/core/clock.h"
#include "engine/core/env.h"
#include "engine/core/object.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/files.h"
#include "engine/platform/user_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <utility>

namespace nadrel {

namespace {

// Set on entering the tree and cleared only by the instance it still points to, so an old Diag
// leaving late does not wipe out its successor.
Diag* g_inst = nullptr;

constexpr std::string_view RUN_LOG = "run.log";
constexpr std::string_view PREV_LOG = "prev_run.log";
constexpr std::string_view FLAG = "running";
// Matched anywhere in an engine message; engine_row drops the whole message.
constexpr std::string_view IGNORED_ENGINE_TEXT = "Unexpected NUL character";

// Text made only of blanks gives an empty string, which device_model and engine_row test for to
// choose their fallbacks.
std::string trim(std::string_view s) {
  const char* blanks = " \t\r\n\v\f";
  std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(blanks);
  return std::string(s.substr(a, b - a + 1));
}

// UTF-8 continuation bytes have the bits 10xxxxxx. In "é" (C3 A9), A9 & C0 is 80, a continuation;
// C3 & C0 is C0, the start of a character.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last `chars` characters (code points, not bytes) of a text.
std::string_view tail_chars(std::string_view s, std::size_t chars) {
  // Walks back from the end and counts only first bytes, so the cut cannot split a character. For
  // "aé" and one character, A9 is passed uncounted, C3 counts, and "é" remains.
  std::size_t i = s.size();
  std::size_t n = 0;
  while (i > 0 && n < chars) {
    --i;
    if (!is_utf8_continuation(s[i])) ++n;
  }
  return s.substr(i);
}

// The last whole rows of a log within `chars` characters (a row cut at its start is left out,
// unless the tail holds no row break at all).
std::string_view tail_rows(std::string_view s, std::size_t chars) {
  std::string_view tail = tail_chars(s, chars);
  // The whole text fits, so its first row is uncut and must stay.
  if (tail.size() == s.size()) return tail;
  // With "ab\ncd\nef" and 4 characters the tail is "d\nef" and the result "ef". A cut that lands
  // exactly on a row's start drops that row too, since the tail alone cannot show it is whole.
  const std::size_t nl = tail.find('\n');
  return nl == std::string_view::npos ? tail : tail.substr(nl + 1);
}

std::string file_basename(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string os_name() {
  struct utsname u {};
  if (uname(&u) == 0 && u.sysname[0]) return u.sysname;
  return "unknown";
}

std::string device_model() {
  // A missing or blank product name falls through to the machine type from uname.
  if (auto product = engine::files::read_file("/sys/devices/virtual/dmi/id/product_name")) {
    std::string name = trim(*product);
    if (!name.empty()) return name;
  }
  struct utsname u {};
  if (uname(&u) == 0 && u.machine[0]) return u.machine;
  return "unknown";
}

// Built on first use, so the name can be set before a Diag exists. Only _start reads it: a name
// set after that does not reach the start row.
std::string& adapter_name() {
  static std::string name = "unknown";
  return name;
}

// The value of a "Name:   1234 kB" line of a /proc table, in kilobytes.
std::optional<long long> proc_kb(const std::optional<std::string>& table, std::string_view name) {
  if (!table) return std::nullopt;
  std::string_view t = *table;
  std::size_t at = 0;
  while (at < t.size()) {
    std::size_t end = t.find('\n', at);
    if (end == std::string_view::npos) end = t.size();
    std::string_view row = t.substr(at, end - at);
    // Names are passed with their colon and must match from the row's first character, so a longer
    // name that merely begins alike is not taken.
    if (row.substr(0, name.size()) == name) {
      std::string_view rest = row.substr(name.size());
      std::size_t d = rest.find_first_of("0123456789");
      if (d == std::string_view::npos) return std::nullopt;
      long long v = 0;
      for (std::size_t k = d; k < rest.size() && rest[k] >= '0' && rest[k] <= '9'; ++k) {
        // Checked before the multiplication: v is at most 2^50 here, so v * 10 + 9 stays far below
        // the limit of long long. A longer number counts as unknown.
        if (v > (1LL << 50)) return std::nullopt;
        v = v * 10 + (rest[k] - '0');
      }
      return v;
    }
    at = end + 1;
  }
  return std::nullopt;
}

// Whole megabytes, rounded down: 2047 kB reads as 1MB.
std::string mb_or_unknown(std::optional<long long> kb) { return kb ? fmt::format("{}MB", *kb / 1024) : "?"; }

// Counts the node itself too, so a node without children gives 1. The recursion goes as deep as
// the tree.
std::size_t count_nodes(const engine::Node* n) {
  std::size_t total = 1;
  for (const auto& c : n->children()) total += count_nodes(c.get());
  return total;
}

std::string wall_time_text(std::int64_t wall_ms) {
  std::time_t t = static_cast<std::time_t>(wall_ms / 1000);
  std::tm tm{};
  // The reentrant form, because rows are stamped on any thread and plain localtime shares one
  // buffer. The result is local time without a date.
  localtime_r(&t, &tm);
  return fmt::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::int64_t system_wall_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Diag::Diag() : engine::Node("Diag") {}

Diag::~Diag() {
  // The log is closed while the hook may still deliver rows; the null _file then keeps those late
  // rows out of the closed file. The hook must be gone before the members are, as it captures
  // this.
  clean_exit();
  // Outside our mutex: removing waits for a sink call in flight, which may be waiting for it.
  if (_sink) engine::remove_log_sink(_sink);
  _sink = 0;
  if (g_inst == this) g_inst = nullptr;
}

Diag* Diag::inst() { return g_inst; }

std::filesystem::path Diag::log_dir() { return engine::user_data_dir() / "logs"; }

void Diag::set_graphics_adapter(std::string name) { adapter_name() = std::move(name); }

namespace {
std::function<double()>& frame_rate_source() {
  static std::function<double()> source;
  return source;
}
}  // namespace

void Diag::set_frame_rate_source(std::function<double()> source) { frame_rate_source() = std::move(source); }

void Diag::_enter_tree() {
  g_inst = this;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Set under the mutex, since _row reads it on other threads, and before _start, so that the
    // start row already uses the tree's clock.
    _clock = &get_tree()->clock();
  }
  if (!_started) _start();
  set_process(true);
}

void Diag::_exit_tree() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _clock = nullptr;
  }
  // Time spent outside the tree is not a stall: -1 makes the next frame skip the check.
  _last_frame_ms = -1;
  if (g_inst == this) g_inst = nullptr;
}

void Diag::_start() {
  _started = true;
  // Fixed for the run: the rows of other threads must not look the folder up again.
  _dir = log_dir();
  const std::filesystem::path& dir = _dir;
  engine::files::make_dirs(dir);
  // Must be read before the flag is written again below, or each run would look like it followed a
  // crash.
  _crashed = engine::files::exists(dir / FLAG);
  // Moved aside before the open below, whose "wb" mode would empty it. The older previous log is
  // removed first to free the name.
  if (engine::files::exists(dir / RUN_LOG)) {
    engine::files::remove_file(dir / PREV_LOG);
    engine::files::rename(dir / RUN_LOG, dir / PREV_LOG);
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // If this fails, _file stays null and rows still reach the ring.
    _file = std::fopen((dir / RUN_LOG).c_str(), "wb");
    _file_bytes = 0;
  }
  const std::int64_t wall_ms = _clock ? _clock->wall_ms() : system_wall_ms();
  // Only the flag's being there counts, and it must outlast the process rather than the machine:
  // written without waiting for the disk (waiting cost the start tens of milliseconds on a busy
  // disk). Never through a link.
  const std::string started = std::to_string(wall_ms / 1000);
  if (const int fd = ::open((dir / FLAG).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
      fd >= 0) {
    if (::write(fd, started.data(), started.size()) < 0) engine::log_warning("the run flag was not written");
    ::close(fd);
  }

  // Without a live Patch the build number is read from its file and nothing counts as mounted.
  const Patch* patch = Patch::inst();
  const int apk = patch ? patch->apk_build() : Patch::read_build(Patch::build_file());
  const int mounted = patch ? patch->mounted() : 0;
  line(fmt::format("start build {} (mounted {}) {} {} {}", apk, mounted, os_name(), device_model(),
                   adapter_name()));

  // Added after the start row, so that row precedes what the engine reports through this hook.
  _sink = engine::add_log_sink(
      [this](engine::LogKind kind, const std::string& text, const engine::SourceLocation& where) {
        if (auto row = engine_row(kind, text, where)) line(*row);
      });
}

std::optional<std::string> Diag::engine_row(engine::LogKind kind, const std::string& text,
                                            const engine::SourceLocation& where) {
  // INFO is dropped here, so rows written by line() are the only way for plain information to
  // enter the log.
  if (kind == engine::LogKind::INFO) return std::nullopt;
  if (text.find(IGNORED_ENGINE_TEXT) != std::string::npos) return std::nullopt;
  const char* file = where.file ? where.file : "";
  // An error printed without a place in the source (a caught exception, a message of another layer)
  // is a printed error rather than an engine report.
  if (kind == engine::LogKind::ERROR && file[0] == '\0') return "E " + trim(text);
  std::string message = trim(text);
  if (message.empty()) message = fmt::format("{} reported without a message", engine::log_kind_name(kind));
  return fmt::format("{} {} ({}:{} {})", engine::log_kind_name(kind), message, file_basename(file),
                     where.line, where.function ? where.function : "");
}

// The caller must hold _mutex, which guards _clock; line() and clean_exit() both do.
std::string Diag::_row(std::string_view text) const {
  const std::int64_t wall_ms = _clock ? _clock->wall_ms() : system_wall_ms();
  std::string row = wall_time_text(wall_ms);
  row += ' ';
  row.append(text);
  // One row per line, whatever the text held.
  for (char& c : row) {
    // Needed because tail_rows and _trim_locked cut at line breaks and take what lies between two
    // of them for one row.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return row;
}

void Diag::line(std::string_view text) {
  // Not a recursive mutex: code that already holds it must not call line(), so clean_exit pushes
  // its row itself.
  std::lock_guard<std::mutex> lock(_mutex);
  std::string row = _row(text);
  _ring.push_back(row);
  while (_ring.size() > RECENT) _ring.pop_front();
  if (_file) _write_row_locked(row);
}

void Diag::_write_row_locked(const std::string& row) {
  std::string out = row;
  out += '\n';
  // Only a complete write is counted towards the limit that starts a trim.
  if (std::fwrite(out.data(), 1, out.size(), _file) == out.size()) _file_bytes += out.size();
  if (_file_bytes > MAX_LOG) _trim_locked();
}

// Needs _mutex held and _file open. _file may be null afterwards if reopening fails; line() then
// fills the ring only.
void Diag::_trim_locked() {
  const std::filesystem::path path = _dir / RUN_LOG;
  // Buffered rows must reach the file before it is read back, or the newest ones would be missing
  // from the kept half.
  std::fflush(_file);
  std::fclose(_file);
  _file = nullptr;
  std::string old = engine::files::read_file(path).value_or(std::string());
  // The newer half is kept from the first whole row after the middle.
  std::size_t mid = old.find('\n', old.size() / 2);
  // For 400,010 bytes the search starts at byte 200,005 and keeping starts after the next line
  // break. With no break there, only the mark remains.
  mid = mid == std::string::npos ? old.size() : mid + 1;
  std::string kept;
  kept.reserve(old.size() - mid + TRIMMED_MARK.size() + 1);
  kept.append(TRIMMED_MARK);
  kept += '\n';
  kept.append(old, mid, std::string::npos);
  // The halved log replaces the old one whole, so a crash now still leaves a readable log.
  if (engine::files::write_atomic(path, kept).ok) {
    // Appends behind the kept text. Counting resumes at its size, so the next trim comes after
    // roughly another half of MAX_LOG.
    _file = std::fopen(path.c_str(), "ab");
    _file_bytes = kept.size();
  } else {
    // The halved text could not be stored, so the log starts again from empty and stays within its
    // limit.
    _file = std::fopen(path.c_str(), "wb");
    _file_bytes = 0;
  }
}

void Diag::_flush() {
  std::lock_guard<std::mutex> lock(_mutex);
  // Rows wait in the C library's buffer until then, so a crash can lose those written since the
  // last flush.
  if (_file) std::fflush(_file);
}

bool Diag::log_open() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _file != nullptr;
}

std::vector<std::string> Diag::recent() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return {_ring.begin(), _ring.end()};
}

void Diag::clean_exit() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // A null _file marks the exit as done, so the close request followed by the destructor writes
    // the row once.
    if (!_file) return;
    std::string row = _row("clean exit");
    _ring.push_back(row);
    while (_ring.size() > RECENT) _ring.pop_front();
    std::string out = row + '\n';
    std::fwrite(out.data(), 1, out.size(), _file);
    std::fclose(_file);
    _file = nullptr;
  }
  // Removed only after the log is closed: a crash before this point still counts as an unclean
  // run.
  engine::files::remove_file(_dir / FLAG);
}

void Diag::_process(double delta_s) {
  const std::int64_t now_ms = get_tree()->clock().monotonic_ms();
  // Measured on the clock, not by delta_s. Frames at 1000 and 3500 ms log "2.5s"; a gap of exactly
  // 2000 ms logs nothing.
  if (_last_frame_ms >= 0 && now_ms - _last_frame_ms > static_cast<std::int64_t>(STALL_S * 1000)) {
    line(fmt::format("[stall] no frame for {:.1f}s (focused {})", (now_ms - _last_frame_ms) / 1000.0,
                     _focused ? "true" : "false"));
  }
  _last_frame_ms = now_ms;

  _mem_acc_s += delta_s;
  if (_mem_acc_s >= MEM_EVERY_S) {
    // Set to zero rather than reduced by the period, so one very long frame gives one memory line,
    // not several.
    _mem_acc_s = 0;
    std::string mem = mem_line();
    line(mem);
    if (engine::env_has("NADREL_AUTOTEST")) {
      std::fputs((mem + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
  }
  _flush_acc_s += delta_s;
  if (_flush_acc_s >= FLUSH_EVERY_S) {
    _flush_acc_s = 0;
    _flush();
  }
}

void Diag::_notification(int what) {
  switch (what) {
    case engine::NOTIFICATION_WM_CLOSE_REQUEST:
      clean_exit();
      break;
    case engine::NOTIFICATION_APP_PAUSED:
      line("app paused (background)");
      // A paused app may be ended without another frame, so the rows are not left to the timed
      // flush.
      _flush();
      break;
    case engine::NOTIFICATION_APP_RESUMED:
      line("app resumed");
      break;
    case engine::NOTIFICATION_WM_FOCUS_OUT:
      _focused = false;
      line("[focus] window lost focus");
      break;
    case engine::NOTIFICATION_WM_FOCUS_IN:
      _focused = true;
      line("[focus] window focused");
      break;
    default:
      break;
  }
}

std::string Diag::device_memory(const std::optional<std::string>& meminfo,
                                const std::optional<std::string>& self_status) {
  // A "MemAvailable:   2048000 kB" row becomes "2000MB".
  return fmt::format("device free {} of {}, game uses {}", mb_or_unknown(proc_kb(meminfo, "MemAvailable:")),
                     mb_or_unknown(proc_kb(meminfo, "MemTotal:")),
                     mb_or_unknown(proc_kb(self_status, "VmRSS:")));
}

std::string Diag::mem_line() {
  const std::string device =
      device_memory(engine::files::read_file("/proc/meminfo"), engine::files::read_file("/proc/self/status"));
  const engine::SceneTree* tree = engine::SceneTree::current();
  // Walks the whole tree on each call; without a current tree or root the count is 0.
  const std::size_t nodes = tree && tree->root() ? count_nodes(tree->root()) : 0;
  const double fps = frame_rate_source() ? frame_rate_source()() : 0.0;
  // The engine keeps no count of its own memory, video memory or orphan nodes yet: those read 0.
  return fmt::format(
      "[mem] {} | ram {}MB (peak {}) vid {}MB tex {}MB buf {}MB objs {} nodes {} orphans {} fps {} scene {}",
      device, 0, 0, 0, 0, 0, engine::Object::live_count(), nodes, 0, static_cast<long>(std::lround(fps)), "-");
}

engine::Json Diag::_report(ReportKind kind, std::string log) const {
  engine::Json body = engine::Json::object();
  // Only network reports carry "kind"; a crash report is the one without it.
  if (kind == ReportKind::NET) body["kind"] = "net";
  body["log"] = std::move(log);
  const Patch* patch = Patch::inst();
  body["build"] = patch ? patch->current_build() : Patch::read_build(Patch::build_file());
  body["os"] = os_name();
  body["model"] = device_model();
  return body;
}

void Diag::send_previous() {
  const std::filesystem::path prev = _dir / PREV_LOG;
  // _dir and _crashed are set by _start, so before the node has entered the tree this does
  // nothing.
  if (_sent || !_crashed || !engine::files::exists(prev)) return;
  _sent = true;  // one attempt per run, whatever the upload does
  std::string text = engine::files::read_file(prev).value_or(std::string());
  engine::spawn(this, _upload(_report(ReportKind::CRASH, std::string(tail_rows(text, SEND_TAIL))), ReportKind::CRASH));
}

void Diag::send_net_report(std::string_view why) {
  const std::int64_t now_ms = get_tree() ? get_tree()->clock().monotonic_ms() : steady_ms();
  // _last_report_ms starts at -1000000, so even at clock 0 the first report passes: 1000000 is
  // more than the gap of 120000.
  if (now_ms - _last_report_ms < NET_REPORT_GAP_MS) return;
  _last_report_ms = now_ms;
  // Logged before the ring is joined, so the report contains its own reason, and before the lock,
  // which line() takes itself.
  line(std::string("[net] report: ").append(why));
  std::string joined;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const std::string& row : _ring) {
      if (!joined.empty()) joined += '\n';
      joined += row;
    }
  }
  engine::spawn(this, _upload(_report(ReportKind::NET, std::move(joined)), ReportKind::NET));
}

// The body is taken by value: the coroutine outlives the call that spawned it. Without an Api, ok
// stays false, and a crash upload still logs that result.
engine::Task<void> Diag::_upload(engine::Json body, ReportKind kind) {
  bool ok = false;
  if (Api* api = Api::inst()) {
    engine::Future<RequestResult> reply = api->post_json(std::string(REPORT_PATH), std::move(body));
    try {
      RequestResult r = co_await reply;
      ok = r.ok;
    } catch (const std::exception&) {
      ok = false;  // the Api went away mid-transfer
    }
  }
  if (kind == ReportKind::CRASH) line(fmt::format("previous run's log sent: {}", ok ? "true" : "false"));
}

}  // namespace nadrel
