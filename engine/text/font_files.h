#pragma once
// Where the client's own fonts are: the build copies the packaged fonts into a "fonts" folder next
// to the executable (cmake/fonts.cmake); when a file is not there, the same font is taken from
// where the system's font packages put it. Static calls with no state.
#include <filesystem>
#include <string_view>
#include <vector>

namespace engine {

class FontFiles {
 public:
  static constexpr std::string_view UI = "Inter.ttf";
  static constexpr std::string_view DISPLAY = "Display.ttf";
  static constexpr std::string_view MONO = "Mono.ttf";
  static constexpr std::string_view MONO_BOLD = "MonoBold.ttf";

  // The folder of the running executable; the current folder when it cannot be told.
  static std::filesystem::path executable_dir();
  // The file to load for a packaged font name; empty when neither copy exists.
  static std::filesystem::path resolve(std::string_view file_name);
  // The same, looking in `base_dir`/fonts instead of next to the executable.
  static std::filesystem::path resolve_from(const std::filesystem::path& base_dir,
                                            std::string_view file_name);
  // Where the system's packages keep the font a packaged name stands for (kept in step with
  // cmake/fonts.cmake).
  static std::vector<std::filesystem::path> system_paths(std::string_view file_name);
};

}  // namespace engine
