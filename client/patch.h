#pragma once
// Patch records which build of the packaged content this run uses: `apk_build`, the integer `build`
// of the packaged "data/build.json" (0 when the file or the key is missing or unusable), and
// `mounted`, the build of a downloaded content pack loaded at start (0 while none is). Both are
// read once, when the service is made, and never change afterwards. The update check itself lives
// in the boot screen.
//
// Lifetime: one instance for the whole run, created at start-up; inst() is the live one while it is
// in the tree. Main thread only.
#include "engine/core/node.h"

#include <filesystem>

namespace nadrel {

class Patch : public engine::Node {
 public:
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
  // The file's `build` as a whole number (a fraction is cut); 0 when the file does not read, is not
  // a JSON object, or holds no number from 1 up to the largest int.
  static int read_build(const std::filesystem::path& build_json);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  int _apk_build = 0;
  int _mounted = 0;
};

}  // namespace nadrel
