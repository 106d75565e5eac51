/*
 * Resolves relative data names against the mounted PhysicsFS packs first and the packaged folder
 * second. A lookup checks the name, asks the packs when at least one is mounted, and otherwise
 * falls through to plain file calls. g_mutex guards the folder setting and g_packs, whose order
 * mirrors the PhysicsFS search order because both change together under the lock. PhysicsFS is
 * started by the first mount, so lookups test any_pack before calling into it.
 */
#include "engine/platform/data_files.h"

#include <physfs.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

namespace engine::data_files {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
fs::path g_packaged_dir;
// Paths are stored as normal() returned them, so one pack named in two ways is found again.
std::vector<fs::path> g_packs;  // newest first

// PhysicsFS clears the last error code when it is read, so call this once, right after the failing
// call.
std::string physfs_error() {
  const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
  return text ? text : "unknown error";
}

bool ensure_init() {
  if (PHYSFS_isInit()) return true;
  return PHYSFS_init(nullptr) != 0;
}

fs::path executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

fs::path normal(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  return (ec ? p : abs).lexically_normal();
}

// The pack's bytes of `name`, when the newest pack holding it reads whole.
std::optional<std::string> read_from_packs(const std::string& name) {
  PHYSFS_File* file = PHYSFS_openRead(name.c_str());
  if (!file) return std::nullopt;
  std::string out;
  const PHYSFS_sint64 length = PHYSFS_fileLength(file);
  // The length is -1 when PhysicsFS cannot tell it; that passes here, and the running total in the
  // loop enforces the limit instead.
  if (length > MAX_ENTRY_BYTES) {
    PHYSFS_close(file);
    return std::nullopt;
  }
  if (length > 0) out.reserve(static_cast<std::size_t>(length));
  char block[64 * 1024];
  bool ok = true;
  for (;;) {
    const PHYSFS_sint64 got = PHYSFS_readBytes(file, block, sizeof block);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (static_cast<std::int64_t>(out.size()) + got > MAX_ENTRY_BYTES) {
      ok = false;
      break;
    }
    out.append(block, static_cast<std::size_t>(got));
    if (got < static_cast<PHYSFS_sint64>(sizeof block) && PHYSFS_eof(file)) break;
  }
  PHYSFS_close(file);
  if (!ok) return std::nullopt;
  return out;
}

bool any_pack() {
  std::lock_guard lock(g_mutex);
  return !g_packs.empty();
}

}  // namespace

void set_packaged_dir(const fs::path& dir) {
  std::lock_guard lock(g_mutex);
  g_packaged_dir = dir;
}

fs::path find_packaged_dir(const fs::path& exe_dir) {
  if (exe_dir.empty()) return exe_dir;
  const fs::path marker = fs::path("data") / "build.json";
  for (const fs::path& dir : {exe_dir, exe_dir / ".." / "share" / "nadrel", exe_dir / ".."}) {
    if (files::is_file(dir / marker)) {
      fs::path found = normal(dir);
      // For /opt/app/bin the candidate /opt/app/bin/.. normalises to /opt/app/ with a trailing
      // slash, which parent_path strips. A bare root is left alone.
      if (found.has_relative_path() && !found.has_filename()) found = found.parent_path();  // "a/b/" -> "a/b"
      return found;
    }
  }
  return exe_dir;
}

// The lock ends before the search, which touches the disk. The folder found is not stored, so
// while none is set each call searches again.
fs::path packaged_dir() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_packaged_dir.empty()) return g_packaged_dir;
  }
  return find_packaged_dir(executable_dir());
}

bool valid_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // The explicit length 3 keeps the NUL in the set; without it the view would stop before it.
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // An empty part refuses data//x and also a trailing slash: for data/ the last round starts at
    // 5 and sees nothing.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

FileResult mount_pack(const fs::path& pack) {
  const fs::path path = normal(pack);
  if (!files::is_file(path)) return FileResult::failure("no pack at " + path.string());
  std::lock_guard lock(g_mutex);
  // The lock covers the start too, so two first mounts cannot both initialise PhysicsFS.
  if (!ensure_init()) return FileResult::failure("the pack reader did not start: " + physfs_error());
  if (std::find(g_packs.begin(), g_packs.end(), path) != g_packs.end()) return FileResult::success();
  // Not appended: the new pack goes in front of every earlier one.
  if (PHYSFS_mount(path.c_str(), "/", 0) == 0) {
    return FileResult::failure("the pack " + path.string() + " could not be read: " + physfs_error());
  }
  g_packs.insert(g_packs.begin(), path);
  return FileResult::success();
}

FileResult unmount_pack(const fs::path& pack) {
  const fs::path path = normal(pack);
  std::lock_guard lock(g_mutex);
  auto it = std::find(g_packs.begin(), g_packs.end(), path);
  if (it == g_packs.end()) return FileResult::success();
  // PhysicsFS refuses to unmount while a file from the pack is open and goes on searching it, so
  // the entry then stays in g_packs.
  if (PHYSFS_unmount(path.c_str()) == 0) {
    return FileResult::failure("the pack " + path.string() + " is still in use: " + physfs_error());
  }
  g_packs.erase(it);
  return FileResult::success();
}

void unmount_all_packs() {
  // Walks a copy of the list, because unmount_pack takes the mutex itself and erases from g_packs.
  for (const fs::path& pack : mounted_packs()) unmount_pack(pack);
}

std::vector<fs::path> mounted_packs() {
  std::lock_guard lock(g_mutex);
  return g_packs;
}

bool pack_lives_in(const fs::path& dir) {
  const fs::path base = normal(dir);
  for (const fs::path& pack : mounted_packs()) {
    // Compares whole path parts, so /a/mod does not match /a/mods/x.zip although the text begins
    // alike.
    auto [b, p] = std::mismatch(base.begin(), base.end(), pack.begin(), pack.end());
    if (b == base.end()) return true;
  }
  return false;
}

std::optional<std::string> read(std::string_view name) {
  if (!valid_name(name)) return std::nullopt;
  const std::string key(name);
  if (any_pack()) {
    if (auto bytes = read_from_packs(key)) return bytes;
  }
  return files::read_file(packaged_dir() / key);
}

bool exists(std::string_view name) {
  if (!valid_name(name)) return false;
  const std::string key(name);
  if (any_pack() && PHYSFS_exists(key.c_str())) return true;
  return files::exists(packaged_dir() / key);
}

std::optional<fs::path> pack_of(std::string_view name) {
  if (!valid_name(name) || !any_pack()) return std::nullopt;
  const std::string key(name);
  const char* real = PHYSFS_getRealDir(key.c_str());
  if (!real) return std::nullopt;
  return fs::path(real);
}

std::vector<DirEntry> list(std::string_view dir) {
  std::vector<DirEntry> out;
  std::set<std::string> seen;
  if (!valid_name(dir)) return out;
  const std::string key(dir);
  if (any_pack()) {
    if (char** names = PHYSFS_enumerateFiles(key.c_str())) {
      for (char** n = names; *n; ++n) {
        const std::string name = *n;
        PHYSFS_Stat st{};
        const std::string full = key + "/" + name;
        if (!valid_name(full) || !PHYSFS_stat(full.c_str(), &st)) continue;
        DirEntry e;
        e.name = name;
        e.kind = st.filetype == PHYSFS_FILETYPE_DIRECTORY ? EntryKind::dir
                 : st.filetype == PHYSFS_FILETYPE_REGULAR ? EntryKind::file
                                                          : EntryKind::other;
        // The first entry of a name wins, so a pack's entry hides the packaged one of the same
        // name.
        if (seen.insert(name).second) out.push_back(std::move(e));
      }
      PHYSFS_freeList(names);
    }
  }
  if (auto local = files::list_dir(packaged_dir() / key)) {
    for (DirEntry& e : *local) {
      if (seen.insert(e.name).second) out.push_back(std::move(e));
    }
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace engine::data_files
