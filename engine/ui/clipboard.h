#pragma once
// The system clipboard as text fields use it. By default it is the SDL clipboard when SDL video
// is running and a process-wide string otherwise (headless tests); set_backend replaces both
// (a test double, another platform). Static functions; main thread only.
#include <functional>
#include <string>

namespace engine {

class Clipboard {
 public:
  static std::string get();
  static void set(const std::string& text);
  // Both null: back to the default.
  static void set_backend(std::function<std::string()> get, std::function<void(const std::string&)> set);
};

}  // namespace engine
