#pragma once
// Diag keeps the run log "logs/run.log" in the per-user data folder, notices a run that did not end
// cleanly (the "running" flag it leaves until the clean exit) and uploads that run's log after the
// next login, sends short network reports after a reconnect, and writes frame stalls, periodic
// memory lines and focus changes into the log. It also takes the engine's errors and warnings,
// which may arrive from any thread: one mutex guards the file, the ring of recent rows and the
// trimming, and nothing else is called while it is held.
//
// Lifetime: the session controller makes it as its child "Diag". The log opens when the node first
// enters the tree; the close request, or the node being freed, is the clean exit (log "clean exit",
// close, remove the flag). After that, line() only reaches the ring. The engine hook is removed when
// the node is freed. inst() is the live instance while it is in the tree.
#include "engine/core/log.h"
#include "engine/core/node.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Clock;
}

namespace nadrel {

class Diag : public engine::Node {
 public:
  static constexpr double MEM_EVERY_S = 3.0;
  static constexpr std::size_t MAX_LOG = 400000;   // bytes of run.log before it is halved
  static constexpr std::size_t SEND_TAIL = 60000;  // characters of the previous log in a crash upload
  static constexpr std::size_t RECENT = 120;       // rows kept in memory
  static constexpr double STALL_S = 2.0;
  static constexpr std::int64_t NET_REPORT_GAP_MS = 120000;
  static constexpr double FLUSH_EVERY_S = 1.0;
  static constexpr std::string_view REPORT_PATH = "/api/client/crash";
  static constexpr std::string_view TRIMMED_MARK = "\u2026(trimmed)";

  Diag();
  ~Diag() override;

  static Diag* inst();

  // "logs" in the per-user data folder.
  static std::filesystem::path log_dir();

  // Adds a row (wall-clock time, a blank, the text) to the ring and to run.log. Any thread.
  void line(std::string_view text);
  // Uploads the previous run's log once per run, when that run did not end cleanly.
  void send_previous();
  // Logs the reason and uploads the recent rows, at most once per NET_REPORT_GAP_MS.
  void send_net_report(std::string_view why);
  // Writes "clean exit", closes run.log and removes the running flag; later calls do nothing.
  void clean_exit();

  // "[mem] device free .. of .., game uses .. | ram .." for the log.
  static std::string mem_line();
  // The device part of the memory line from the texts of /proc/meminfo and /proc/self/status;
  // "?" for each value whose table or line is missing.
  static std::string device_memory(const std::optional<std::string>& meminfo,
                                   const std::optional<std::string>& self_status);
  // The row an engine message becomes, or nothing when it is not logged.
  static std::optional<std::string> engine_row(engine::LogKind kind, const std::string& text,
                                               const engine::SourceLocation& where);

  // The graphics adapter's name for the start row; the render layer sets it once it knows.
  static void set_graphics_adapter(std::string name);
  // Where the memory line reads the frame rate from (the app's frame counter); unset reads 0.
  static void set_frame_rate_source(std::function<double()> source);

  bool previous_crashed() const { return _crashed; }
  bool log_open() const;
  // The ring's rows, oldest first.
  std::vector<std::string> recent() const;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;
  void _notification(int what) override;

 private:
  enum class ReportKind { CRASH, NET };

  void _start();
  void _write_row_locked(const std::string& row);
  void _trim_locked();
  void _flush();
  std::string _row(std::string_view text) const;
  engine::Json _report(ReportKind kind, std::string log) const;
  engine::Task<void> _upload(engine::Json body, ReportKind kind);

  mutable std::mutex _mutex;  // guards everything below up to _clock
  std::FILE* _file = nullptr;
  std::size_t _file_bytes = 0;
  std::deque<std::string> _ring;
  const engine::Clock* _clock = nullptr;  // the tree's clock while in the tree

  std::filesystem::path _dir;  // the log folder, fixed at start
  bool _started = false;
  bool _crashed = false;
  bool _sent = false;
  bool _focused = true;
  std::int64_t _last_frame_ms = -1;
  std::int64_t _last_report_ms = -1000000;
  double _mem_acc_s = 0;
  double _flush_acc_s = 0;
  engine::LogSinkId _sink = 0;
};

}  // namespace nadrel
