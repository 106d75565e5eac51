/*
 * Works out the per-user data folder anew on each call, going from the override to the environment
 * to the system's default and stopping at the first path that is not empty. An empty path means
 * "no answer" at each step. The override is the shared state here, and its mutex is held for both
 * reading and writing it.
 */
#include "engine/platform/user_dir.h"

#include "engine/platform/files.h"

#if !defined(__linux__)
#include <SDL.h>
#endif

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace engine {

namespace {

constexpr const char* APP_FOLDER = "nadrel";

std::mutex override_mutex;
std::filesystem::path override_dir;

std::filesystem::path env_path(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

std::filesystem::path home_dir() {
  std::filesystem::path home = env_path("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  // With neither source the folder is relative to the working directory, but the result is still
  // not empty.
  return ".";
}

std::filesystem::path default_dir() {
#if defined(__linux__)
  std::filesystem::path xdg = env_path("XDG_DATA_HOME");
  // The base-directory rules say a relative value is to be ignored.
  if (!xdg.empty() && xdg.is_absolute()) return xdg / APP_FOLDER;
  return home_dir() / ".local" / "share" / APP_FOLDER;
#else
  if (char* p = SDL_GetPrefPath(APP_FOLDER, APP_FOLDER)) {
    std::filesystem::path out(p);
    // The path holds its own copy by now, and SDL leaves freeing its string to the caller.
    SDL_free(p);
    return out;
  }
  return home_dir() / ("." + std::string(APP_FOLDER));
#endif
}

}  // namespace

std::filesystem::path user_data_dir() {
  std::filesystem::path dir;
  {
    // Held just for the copy, so a setter does not wait while the folder is looked up and created.
    std::lock_guard lock(override_mutex);
    dir = override_dir;
  }
  if (dir.empty()) dir = env_path("NADREL_USER_DIR");
  if (dir.empty()) dir = default_dir();
  files::make_dirs(dir);
  return dir;
}

void set_user_data_dir(const std::filesystem::path& path) {
  std::lock_guard lock(override_mutex);
  override_dir = path;
}

}  // namespace engine
