/*
 * Writes each message to the console and then hands it to the registered sinks, both under one
 * lock. The lock is recursive because a sink may call back into this code on the same thread. A
 * per-thread depth count keeps such nested messages away from the sinks and puts off erasing
 * removed entries until the pass is over.
 */
#include "engine/core/log.h"

#include <fmt/core.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::recursive_mutex mutex;
  std::vector<std::pair<LogSinkId, LogSink>> sinks;
  LogSinkId next_id = 1;
  std::atomic<bool> console{true};
};

LogState& state() {
  static LogState* s = new LogState;  // usable from static destructors
  return *s;
}

// Above 0 only while this thread runs sinks and so holds the lock. Another thread's count is still
// 0, so its message waits for the lock and then reaches the sinks.
thread_local int t_sink_depth = 0;

void write_console(LogKind kind, std::string_view text, const SourceLocation& where) {
  if (!state().console.load(std::memory_order_relaxed)) return;
  if (kind == LogKind::INFO) {
    fmt::print(stdout, "{}\n", text);
    std::fflush(stdout);
    return;
  }
  if (where.file && where.file[0]) {
    fmt::print(stderr, "{}: {}\n   at: {} ({}:{})\n", log_kind_name(kind), text,
               where.function ? where.function : "", where.file, where.line);
  } else {
    fmt::print(stderr, "{}: {}\n", log_kind_name(kind), text);
  }
}

}  // namespace

const char* log_kind_name(LogKind kind) {
  switch (kind) {
    case LogKind::ERROR:
      return "ERROR";
    case LogKind::WARNING:
      return "WARNING";
    case LogKind::SCRIPT:
      return "SCRIPT";
    case LogKind::SHADER:
      return "SHADER";
    case LogKind::INFO:
      return "INFO";
  }
  return "INFO";
}

LogSinkId add_log_sink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  LogSinkId id = s.next_id++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void remove_log_sink(LogSinkId id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // A sink removing itself (or another) while sinks run: blank it now, erase it when the pass ends.
  for (auto& [sid, fn] : s.sinks) {
    if (sid == id) {
      // Id 0 marks the entry as dead: a pass in progress skips it if it has not reached it yet.
      sid = 0;
      if (t_sink_depth == 0) fn = nullptr;
    }
  }
  if (t_sink_depth == 0) std::erase_if(s.sinks, [](const auto& p) { return p.first == 0; });
}

void log_message(LogKind kind, std::string_view message, const SourceLocation& where) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  write_console(kind, message, where);
  if (t_sink_depth > 0) return;
  ++t_sink_depth;
  // Made once for all sinks, which take a std::string; null location pointers become empty strings
  // for them.
  const std::string text(message);
  const SourceLocation loc{where.file ? where.file : "", where.line, where.function ? where.function : ""};
  // Index loop: a sink may add sinks; new ones get the next line.
  const std::size_t count = s.sinks.size();
  // The vector can grow but not shrink during the pass, since erasing waits for depth 0, so every
  // index below count stays valid.
  for (std::size_t i = 0; i < count; ++i) {
    if (s.sinks[i].first == 0 || !s.sinks[i].second) continue;
    LogSink fn = s.sinks[i].second;  // a copy: the vector may grow under us
    try {
      fn(kind, text, loc);
    } catch (...) {
      // A failing sink must not take the caller down with it.
    }
  }
  --t_sink_depth;
  std::erase_if(s.sinks, [](const auto& p) { return p.first == 0; });
}

void log_info(std::string_view text) { log_message(LogKind::INFO, text, {}); }

void log_warning(std::string_view message, const char* file, int line, const char* function) {
  log_message(LogKind::WARNING, message, SourceLocation{file, line, function});
}

void log_error(std::string_view message, const char* file, int line, const char* function) {
  log_message(LogKind::ERROR, message, SourceLocation{file, line, function});
}

void set_console_log(ConsoleLog mode) { state().console.store(mode == ConsoleLog::ON); }

}  // namespace engine
