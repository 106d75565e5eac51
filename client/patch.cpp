#include "client/patch.h"

#include "client/platform_family.h"
#include "engine/core/log.h"
#include "engine/platform/crypto.h"
#include "engine/platform/data_files.h"
#include "engine/platform/json.h"
#include "engine/platform/user_dir.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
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

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

Patch::Patch() : Patch(build_file()) {
  // The default service reads the client's own packaged folder; the data overlay falls back to it.
  engine::data_files::set_packaged_dir(packaged_dir());
}

Patch::Patch(const std::filesystem::path& build_json)
    : engine::Node("Patch"), _apk_build(read_build(build_json)) {
  // Only a phone loads a downloaded pack at start: desktops load theirs when the boot screen
  // launches it, and iOS never downloads one.
  if (platform_family() != PlatformFamily::android) return;
  const std::filesystem::path dir = update_dir();
  const InstalledPack installed = read_installed(dir);
  if (installed.build <= _apk_build) return;
  if (engine::FileResult r = load_installed(dir); r.ok) {
    _mounted = installed.build;
  } else {
    ENGINE_LOG_WARNING("the installed pack was not loaded: " + r.error);
  }
}

Patch::~Patch() {
  if (g_inst == this) g_inst = nullptr;
}

Patch* Patch::inst() { return g_inst; }

void Patch::_enter_tree() { g_inst = this; }

void Patch::_exit_tree() {
  if (g_inst == this) g_inst = nullptr;
}

std::filesystem::path Patch::build_file() { return packaged_dir() / "data" / "build.json"; }

std::filesystem::path Patch::packaged_dir() { return engine::data_files::find_packaged_dir(executable_dir()); }

int Patch::read_build(const std::filesystem::path& build_json) {
  auto text = engine::files::read_file(build_json);
  if (!text) return 0;
  auto doc = engine::json_parse(*text);
  if (!doc || !doc->is_object()) return 0;
  // Numbers are taken as whole numbers; a text, a negative number or one past int is no build.
  const std::int64_t build = engine::jint(*doc, "build", 0);
  return build >= 1 && build <= INT_MAX ? static_cast<int>(build) : 0;
}

std::filesystem::path Patch::update_dir() { return engine::user_data_dir() / "update"; }

std::filesystem::path Patch::pack_path(const std::filesystem::path& dir) {
  return dir / (std::string(RUN_NAME) + ".pck");
}

std::filesystem::path Patch::exe_copy_path(const std::filesystem::path& dir) {
  return dir / (std::string(RUN_NAME) + ".exe");
}

std::filesystem::path Patch::bundle_copy_path(const std::filesystem::path& dir) {
  return dir / (std::string(RUN_NAME) + ".app");
}

std::filesystem::path Patch::part_path(const std::filesystem::path& dir, int build) {
  return dir / fmt::format("game-{}.pck.part", build);
}

InstalledPack Patch::read_installed(const std::filesystem::path& dir) {
  InstalledPack out;
  out.build = read_build(dir / INSTALLED_FILE);
  if (out.build == 0) return out;
  auto doc = engine::json_parse(engine::files::read_file(dir / INSTALLED_FILE).value_or(""));
  if (!doc || !doc->is_object()) return out;
  out.size = engine::jint(*doc, "size", -1);
  const std::string digest = engine::jstr(*doc, "sha256", "");
  if (digest_valid(digest)) out.sha256 = lower(digest);
  return out;
}

bool Patch::digest_valid(std::string_view digest) {
  return digest.size() == 64 &&
         std::all_of(digest.begin(), digest.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool Patch::digest_matches(std::string_view a, std::string_view b) {
  return digest_valid(a) && digest_valid(b) && lower(a) == lower(b);
}

std::string Patch::file_sha256(const std::filesystem::path& file) {
  return engine::sha256_file_hex(file).value_or("");
}

bool Patch::installed_intact(const std::filesystem::path& dir, const InstalledPack& installed) {
  if (installed.build <= 0 || installed.size < 0 || installed.sha256.empty()) return false;
  const std::filesystem::path pack = pack_path(dir);
  if (engine::files::file_size(pack) != installed.size) return false;
  return digest_matches(file_sha256(pack), installed.sha256);
}

engine::FileResult Patch::install(const std::filesystem::path& dir, const std::filesystem::path& part,
                                  int build) {
  const auto size = engine::files::file_size(part);
  const std::string digest = file_sha256(part);
  if (!size || digest.empty())
    return engine::FileResult::failure("the download " + part.string() + " does not read");
  const std::filesystem::path pack = pack_path(dir);
  // The record goes first, so a crash between the two steps leaves a record that the old pack no
  // longer matches, never an old record that vouches for the new pack.
  engine::files::remove_file(dir / INSTALLED_FILE);
  if (auto r = engine::files::remove_file(pack); !r.ok) return r;
  if (auto r = engine::files::rename(part, pack); !r.ok) return r;
  engine::Json record = engine::Json::object();
  record["build"] = build;
  record["size"] = *size;
  record["sha256"] = digest;
  return engine::files::write_atomic(dir / INSTALLED_FILE, engine::json_dump(record));
}

engine::FileResult Patch::load_installed(const std::filesystem::path& dir) {
  const InstalledPack installed = read_installed(dir);
  if (!engine::files::is_file(pack_path(dir))) return engine::FileResult::failure("no installed pack");
  if (!installed_intact(dir, installed)) {
    return engine::FileResult::failure("the installed pack is not the one that was installed");
  }
  return engine::data_files::mount_pack(pack_path(dir));
}

}  // namespace nadrel
