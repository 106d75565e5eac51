#pragma once
// The engine's log. Info lines go to standard output as they are (subsystems tag their own lines,
// "[net] connected"); warnings and errors go to standard error with their source location. Every line
// is also handed to each registered sink (the run log, tests), with its kind and location.
//
// Callable from any thread. Sinks run under the log's lock, one line at a time; a sink that logs
// does not re-enter the sinks (its line goes to the console only). remove_log_sink() returns once the
// sink is no longer running anywhere.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogKind { ERROR, WARNING, SCRIPT, SHADER, INFO };

struct SourceLocation {
  const char* file = "";
  int line = 0;
  const char* function = "";
};

using LogSink = std::function<void(LogKind kind, const std::string& text, const SourceLocation& where)>;
using LogSinkId = std::uint64_t;  // 0 is never a sink

LogSinkId add_log_sink(LogSink sink);
void remove_log_sink(LogSinkId id);

void log_info(std::string_view text);
void log_warning(std::string_view message, const char* file = "", int line = 0, const char* function = "");
void log_error(std::string_view message, const char* file = "", int line = 0, const char* function = "");
// Any kind, for errors reported by other layers (shader compiler, scripts).
void log_message(LogKind kind, std::string_view message, const SourceLocation& where = {});

// Tests silence the console without removing the sinks.
enum class ConsoleLog { ON, OFF };
void set_console_log(ConsoleLog mode);

const char* log_kind_name(LogKind kind);

}  // namespace engine

#define ENGINE_LOG_ERROR(message) ::engine::log_error((message), __FILE__, __LINE__, __func__)
#define ENGINE_LOG_WARNING(message) ::engine::log_warning((message), __FILE__, __LINE__, __func__)
