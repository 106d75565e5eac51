#pragma once
// Patch records which build of the packaged content this run uses: `apk_build`, the integer `build`
// of the packaged "data/build.json" (0 when the file or the key is missing or unusable), and
// `mounted`, the build of a downloaded content pack loaded at start (0 while none is; only Android
// loads one here, since its player reopens the client to take an update). Both are read once, when
// the service is made, and never change afterwards. It also knows the update folder ("update" in
// the per-user data folder) and its files: the installed pack, "installed.json" that records the
// pack's build, size and digest, and the part files of downloads. The update check itself lives in
// the boot screen.
//
// An installed pack is only ever loaded after its size and SHA-256 match what was recorded when it
// was installed, so a pack changed or cut on disk since is never read. Pack contents are read
// through the data overlay (engine/platform/data_files.h), never unpacked to disk.
//
// Lifetime: one instance for the whole run, created at start-up; inst() is the live one while it is
// in the tree. Main thread only; the static helpers are safe from any thread.
#include "engine/core/node.h"
#include "engine/platform/files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nadrel {

// What "installed.json" says; build 0 when it is missing or unusable.
struct InstalledPack {
  int build = 0;
  std::int64_t size = -1;  // -1: not recorded
  std::string sha256;      // lower-case hex; empty: not recorded
};

class Patch : public engine::Node {
 public:
  static constexpr const char* RUN_NAME = "NadrelOnline";
  static constexpr const char* INSTALLED_FILE = "installed.json";

  // Reads the packaged build file (build_file()).
  Patch();
  // Reads the given file instead: tests and tools.
  explicit Patch(const std::filesystem::path& build_json);
  ~Patch() override;

  static Patch* inst();

  int apk_build() const { return _apk_build; }
  int mounted() const { return _mounted; }
  // The build that is running: the mounted pack's when one is mounted, else the packaged one.
  int current_build() const { return _mounted > 0 ? _mounted : _apk_build; }

  // The packaged "data/build.json": beside the executable, else in the source tree.
  static std::filesystem::path build_file();
  // The folder the packaged files sit in (the one holding "data").
  static std::filesystem::path packaged_dir();
  // The file's `build` as a whole number (a fraction is cut); 0 when the file does not read, is not
  // a JSON object, or holds no number from 1 up to the largest int.
  static int read_build(const std::filesystem::path& build_json);

  // The update folder and its files.
  static std::filesystem::path update_dir();
  static std::filesystem::path pack_path(const std::filesystem::path& dir);             // RUN_NAME ".pck"
  static std::filesystem::path exe_copy_path(const std::filesystem::path& dir);         // RUN_NAME ".exe"
  static std::filesystem::path bundle_copy_path(const std::filesystem::path& dir);      // RUN_NAME ".app"
  static std::filesystem::path part_path(const std::filesystem::path& dir, int build);  // "game-%d.pck.part"

  static InstalledPack read_installed(const std::filesystem::path& dir);
  // True for exactly 64 hexadecimal digits (either case).
  static bool digest_valid(std::string_view digest);
  // Both digests valid and equal, letter case aside. An empty or malformed digest never matches.
  static bool digest_matches(std::string_view a, std::string_view b);
  // The lower-case digest of a file, read in 1 MiB blocks; "" when it cannot be read.
  static std::string file_sha256(const std::filesystem::path& file);
  // The installed pack exists and its size and digest are the ones recorded at install.
  static bool installed_intact(const std::filesystem::path& dir, const InstalledPack& installed);
  // Replaces the installed pack by the part file and records its build, size and digest (atomic).
  static engine::FileResult install(const std::filesystem::path& dir, const std::filesystem::path& part,
                                    int build);
  // Loads the installed pack in front of the packaged data, after checking it as above.
  static engine::FileResult load_installed(const std::filesystem::path& dir);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  int _apk_build = 0;
  int _mounted = 0;
};

}  // namespace nadrel
