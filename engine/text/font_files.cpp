/*
 * Turns a packaged font's file name into the path of an existing file, trying a fonts folder under
 * a base directory, then an installed share folder, then a fixed table of system paths. resolve
 * supplies the executable's folder as the base and resolve_from does the search, where the first
 * regular file wins. No result is kept, so a font added later is found by the next call.
 */
#include "engine/text/font_files.h"

#include <SDL.h>

#include <system_error>

namespace engine {

namespace {

// The system paths are in order of preference, since the search stops at the first that exists.
struct Packaged {
  std::string_view name;
  std::vector<const char*> system;
};

const std::vector<Packaged>& packaged() {
  static const std::vector<Packaged> table = {
      {FontFiles::UI,
       {"/usr/share/fonts/truetype/inter-vf/Inter.var.ttf",
        "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"}},
      {FontFiles::DISPLAY,
       {"/usr/share/fonts/truetype/inter-vf/InterDisplay.var.ttf",
        "/usr/share/fonts/truetype/inter-vf/InterDisplay-roman.var.ttf"}},
      {FontFiles::MONO,
       {"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}},
      {FontFiles::MONO_BOLD,
       {"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"}},
  };
  return table;
}

bool is_file(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code overload makes an unreadable or missing path count as no file instead of
  // throwing.
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

std::filesystem::path FontFiles::executable_dir() {
  std::error_code ec;
  // On Linux this link names the running binary, whatever the current folder is.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.parent_path();
  if (char* base = SDL_GetBasePath()) {
    std::filesystem::path p(base);
    // SDL allocates the string and the caller must free it, so it is copied into the path first.
    SDL_free(base);
    return p;
  }
  return std::filesystem::current_path(ec);
}

std::filesystem::path FontFiles::resolve(std::string_view file_name) {
  return resolve_from(executable_dir(), file_name);
}

std::filesystem::path FontFiles::resolve_from(const std::filesystem::path& base_dir,
                                              std::string_view file_name) {
  // Only plain names: a packaged name never reaches outside the fonts folder.
  if (file_name.empty() || file_name.find('/') != std::string_view::npos ||
      file_name.find('\\') != std::string_view::npos || file_name == "." || file_name == "..") {
    return {};
  }
  auto local = base_dir / "fonts" / std::filesystem::path(file_name);
  if (is_file(local)) return local;
  // An installed client keeps its fonts in share/nadrel beside its bin folder.
  auto installed = base_dir / ".." / "share" / "nadrel" / "fonts" / std::filesystem::path(file_name);
  // Normalising removes the "..": base /opt/x/bin gives /opt/x/share/nadrel/fonts/Mono.ttf.
  if (is_file(installed)) return installed.lexically_normal();
  for (const auto& p : system_paths(file_name)) {
    if (is_file(p)) return p;
  }
  return {};
}

std::vector<std::filesystem::path> FontFiles::system_paths(std::string_view file_name) {
  for (const Packaged& p : packaged()) {
    // Names must match exactly; an unknown one yields an empty list, which leaves only the two
    // folders to search.
    if (p.name == file_name) return {p.system.begin(), p.system.end()};
  }
  return {};
}

}  // namespace engine
