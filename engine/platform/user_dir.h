#pragma once
// The per-user data folder: where settings, the remembered login, the download cache, the run
// log and updates live.
//
// Where it is, first match wins:
//   1. the folder given to set_user_data_dir (tests point it at a temporary folder);
//   2. the environment variable NADREL_USER_DIR, when set and not empty (a second profile, or a
//      test run of the whole client);
//   3. $XDG_DATA_HOME/nadrel when XDG_DATA_HOME is an absolute path;
//   4. ~/.local/share/nadrel (the home folder from HOME, else from the user database);
//   on systems other than Linux, the platform's own per-user folder.
// user_data_dir() creates the folder when it is missing (a failure shows up later, when a file
// in it cannot be written). Safe from any thread; the folder may change only through
// set_user_data_dir, so callers read it each time rather than keep a copy across tests.
#include <filesystem>

namespace engine {

std::filesystem::path user_data_dir();

// An empty path drops the override and goes back to the rules above.
void set_user_data_dir(const std::filesystem::path& path);

}  // namespace engine
