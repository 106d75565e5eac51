#pragma once
// Files and folders of the per-user data folder and the packaged data, as plain calls that
// report failure as values: none of them throws.
//
// Everything that matters on disk is written through write_atomic (or copy_file, which uses the
// same path): the new bytes go to a temporary file in the target's folder, are flushed to the
// disk, and only then replace the target by a rename, so a crash or a full disk leaves either the
// old file whole or the new one, never a mix, and a failed write leaves no temporary file behind.
// Where the file system allows, the temporary file has no name until it is complete, so even a
// killed process leaves nothing behind. The tree calls never follow symbolic links: a link is
// copied or removed as a link, never its target. Calls are safe from any thread; two writers of
// the same path at once each get a whole file, and the last rename wins.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FileResult {
  bool ok = false;
  std::string error;  // a sentence for logs and status lines; empty when ok

  static FileResult success() { return {true, {}}; }
  static FileResult failure(std::string why) { return {false, std::move(why)}; }
};

enum class EntryKind { file, dir, link, other };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::other;  // what the entry itself is; a link is a link
};

namespace files {

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes` (see above). Permission bits: `mode` when given (for
// instance 0600 for secrets), else those of the file being replaced, else the usual ones for a new
// file. The folder must exist. A symbolic link at `path` is replaced, not written through.
FileResult write_atomic(const std::filesystem::path& path, std::string_view bytes,
                        std::optional<unsigned> mode = std::nullopt);

// Creates the folder and any missing parents; ok when it is already a folder.
FileResult make_dirs(const std::filesystem::path& path);

// Copies the regular file `from` to `to` (replaced atomically as above), giving it the permission
// bits of `from`. The file is streamed, never held in memory whole.
FileResult copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a folder with everything below it into `to` (created with its parents; files already
// there are replaced). Each file and folder gets its source's permission bits; a symbolic link is
// recreated with the same target text. Entries that are neither files, folders nor links fail the
// copy, as does copying a folder into itself. The first failed step ends the copy.
FileResult copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path`, and everything below it when it is a folder. A link is removed, not followed,
// wherever it is in the tree. Ok when nothing was there.
FileResult remove_tree(const std::filesystem::path& path);

// Removes one file or link (never a folder). Ok when nothing was there.
FileResult remove_file(const std::filesystem::path& path);

// Renames within one file system, replacing a file at `to`.
FileResult rename(const std::filesystem::path& from, const std::filesystem::path& to);

// These follow links, like opening the path would: a dangling link does not exist.
bool exists(const std::filesystem::path& path);
bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);
// True for a symbolic link, whether or not its target exists.
bool is_link(const std::filesystem::path& path);

// The entries of a folder (without "." and ".."), sorted by name; nothing when it cannot be read.
std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& path);

// The size of a regular file in bytes; nothing for a folder or a missing file.
std::optional<std::int64_t> file_size(const std::filesystem::path& path);

}  // namespace files
}  // namespace engine
