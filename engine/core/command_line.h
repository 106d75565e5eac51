#pragma once
// The program's arguments, set once by main(). all_args() are every argument after the program name;
// user_args() are the ones after the first "--" (the client's own arguments, as opposed to those meant
// for the engine or the platform).
//
// Lifetime: process-wide; set() is called on the main thread before other threads start.
#include <string>
#include <vector>

namespace engine {

class CommandLine {
 public:
  static void set(int argc, const char* const* argv);
  static void set(std::vector<std::string> args);  // without the program name (tests)
  static const std::vector<std::string>& all_args();
  static std::vector<std::string> user_args();
  static const std::string& program();
};

}  // namespace engine
