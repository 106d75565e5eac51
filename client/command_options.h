#pragma once
// The client's own command-line options, answered before anything else starts: --help prints
// the options and environment variables the client reads, --version the packaged build number,
// and an option the client does not know is refused with the usage. The arguments after the
// first "--" are the client's own (the updater passes the first run's arguments there) and are
// left to the services that read them.
//
// Lifetime: plain functions, no state.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace nadrel {

class CommandOptions {
 public:
  CommandOptions() = delete;

  // The exit code when the arguments (those after the program name) ask for an answer instead
  // of a run, after printing it to `out` (help, version) or `err` (a refused option); nullopt
  // when the client should start.
  static std::optional<int> answer(const std::vector<std::string>& args, int build, std::ostream& out,
                                   std::ostream& err);
  static std::string usage();
};

}  // namespace nadrel
