#include "client/patch.h"

#include "engine/platform/files.h"
#include "engine/platform/json.h"

#include <climits>
#include <cstdint>
#include <system_error>

namespace nadrel {

namespace {

Patch* g_inst = nullptr;

std::filesystem::path executable_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

Patch::Patch() : Patch(build_file()) {}

Patch::Patch(const std::filesystem::path& build_json)
    : engine::Node("Patch"), _apk_build(read_build(build_json)) {}

Patch::~Patch() {
  if (g_inst == this) g_inst = nullptr;
}

Patch* Patch::inst() { return g_inst; }

void Patch::_enter_tree() { g_inst = this; }

void Patch::_exit_tree() {
  if (g_inst == this) g_inst = nullptr;
}

std::filesystem::path Patch::build_file() {
  const std::filesystem::path rel = std::filesystem::path("data") / "build.json";
  std::filesystem::path dir = executable_dir();
  if (!dir.empty() && engine::files::is_file(dir / rel)) return dir / rel;
#ifdef NADREL_SOURCE_DIR
  return std::filesystem::path(NADREL_SOURCE_DIR) / rel;
#else
  return rel;
#endif
}

int Patch::read_build(const std::filesystem::path& build_json) {
  auto text = engine::files::read_file(build_json);
  if (!text) return 0;
  auto doc = engine::json_parse(*text);
  if (!doc || !doc->is_object()) return 0;
  // Numbers are taken as whole numbers; a text, a negative number or one past int is no build.
  const std::int64_t build = engine::jint(*doc, "build", 0);
  return build >= 1 && build <= INT_MAX ? static_cast<int>(build) : 0;
}

}  // namespace nadrel
