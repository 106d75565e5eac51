#pragma once
// The packaged data files (data/, images, fonts) as the running client sees them: content packs
// mounted in front of the packaged folder replace its files for everything read afterwards. Packs
// are zip archives read in place through PhysicsFS; nothing in a pack is ever unpacked to disk, so
// no name inside a pack can reach a path of the file system.
//
// Names are relative with "/" between parts ("data/build.json"); a name that is absolute, holds
// "." or ".." parts, a backslash, a colon or a NUL is refused, so a caller's or a pack's name
// never leaves the packaged folder either. The newest mounted pack wins; a name no pack holds is
// read from the packaged folder.
//
// Lifetime: process-wide. Mounts stay until unmount_pack or unmount_all_packs. Safe from any
// thread (PhysicsFS locks its own state; the packaged folder is read with plain file calls).
#include "engine/platform/files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::data_files {

// A pack's entry larger than this is not read: a hostile pack cannot exhaust memory.
constexpr std::int64_t MAX_ENTRY_BYTES = std::int64_t{256} << 20;

// The folder that holds the packaged files ("data/..." below it). Unset: the first of these that
// holds "data/build.json": the executable's folder, an installed "../share/nadrel" beside it, the
// folder above it (programs built into a sub-folder of the build, such as tests and tools); else
// the executable's folder.
void set_packaged_dir(const std::filesystem::path& dir);
std::filesystem::path find_packaged_dir(const std::filesystem::path& exe_dir);
std::filesystem::path packaged_dir();

// True for a name of the form above.
bool valid_name(std::string_view name);

// Mounts the pack in front of everything mounted before. Fails (and mounts nothing) when the file
// is missing or is no archive PhysicsFS can read. Mounting a pack that is mounted already is ok.
FileResult mount_pack(const std::filesystem::path& pack);
FileResult unmount_pack(const std::filesystem::path& pack);
void unmount_all_packs();
// Newest first.
std::vector<std::filesystem::path> mounted_packs();
// Whether `path` is a mounted pack, or a folder one of them lies in (at any depth).
bool pack_lives_in(const std::filesystem::path& dir);

// The file's bytes, from the newest pack that holds it, else from the packaged folder.
std::optional<std::string> read(std::string_view name);
bool exists(std::string_view name);
// The pack a name is read from; nothing when it comes from the packaged folder or nowhere.
std::optional<std::filesystem::path> pack_of(std::string_view name);
// The entries of a folder in every pack and the packaged folder together, sorted by name.
std::vector<DirEntry> list(std::string_view dir);

}  // namespace engine::data_files
