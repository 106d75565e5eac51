#include "client/command_options.h"

#include <ostream>
#include <string_view>

namespace nadrel {

std::string CommandOptions::usage() {
  return R"(Usage: nadrel [options] [-- arguments for the client]

Options:
  --server=ORIGIN      the game server, for example https://play.example.org or
                       http://127.0.0.1:8765 (also accepted after "--")
  --updated            the updated copy was just started: no update check (the updater adds it)
  -h, --help           print this help and exit
  --version            print the build number and exit

Environment:
  NADREL_SERVER        the game server when no --server= is given
  NADREL_USER_DIR      the per-user folder (settings, remembered login, cache, logs, updates)
  NADREL_NO_UPDATE     skip the update check at start
  NADREL_FORCE_UPDATE  check for updates also where the check is normally skipped
  NADREL_CHECK         check the packaged data ("synth": the sound synthesiser) and exit
  NADREL_MOBILE        lay out and default the settings as on a phone or tablet
  NADREL_NO_RICH       ask the server for menu text without colours
  NADREL_DEBUG_NET     print connection details to standard output
  NADREL_AUTOTEST      run the automation driver (no full screen)
  NADREL_DROP_TITLE    ignore the first hero selection (tests its retry)
)";
}

std::optional<int> CommandOptions::answer(const std::vector<std::string>& args, int build, std::ostream& out,
                                          std::ostream& err) {
  for (const std::string& arg : args) {
    if (arg == "--") break;  // the rest is the client's own
    if (arg == "--help" || arg == "-h") {
      out << usage();
      return 0;
    }
    if (arg == "--version") {
      out << "nadrel build " << build << "\n";
      return 0;
    }
  }
  for (const std::string& arg : args) {
    if (arg == "--") break;
    const std::string_view a = arg;
    if (a.starts_with("--server=") && a.size() > std::string_view("--server=").size()) continue;
    if (a == "--updated") continue;
    if (a == "--server" || a == "--server=") {
      err << "nadrel: --server needs an origin, as in --server=https://play.example.org\n\n" << usage();
      return 2;
    }
    err << "nadrel: unknown " << (a.starts_with("-") ? "option" : "argument") << " \"" << arg << "\"\n\n"
        << usage();
    return 2;
  }
  return std::nullopt;
}

}  // namespace nadrel
