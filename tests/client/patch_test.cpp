/*
 * Checks that a build file gives a positive whole number or else 0, and that a Patch node can be
 * reached through inst() only while it is in the scene tree. With nothing mounted, the current
 * build is the packaged one.
 */
#include "client/patch.h"

#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nadrel::Patch;

TEST(PatchTest, BuildNumberFromTheBuildFile) {
  testing_support::TempDir dir;
  const auto file = dir / "build.json";
  struct Case {
    const char* text;  // nullptr: no file
    int build;
  };
  // A fraction is cut, so 12.9 gives 12. Text, negative numbers and 99999999999, too large for a
  // 32-bit int, give 0, as does valid JSON with more text after it.
  const std::vector<Case> cases = {
      {R"({"build": 42})", 42},
      {R"({"build": 7, "notes": "x"})", 7},
      {R"({"build": 12.9})", 12},
      {nullptr, 0},
      {"", 0},
      {"not json", 0},
      {R"([1, 2])", 0},
      {R"({"other": 3})", 0},
      {R"({"build": "9"})", 0},
      {R"({"build": -4})", 0},
      {R"({"build": 99999999999})", 0},
      {R"({"build": 3})"
       "\n{",
       0},
  };
  for (const Case& c : cases) {
    engine::files::remove_file(file);
    if (c.text) {
      ASSERT_TRUE(engine::files::write_atomic(file, c.text).ok);
    }
    EXPECT_EQ(Patch::read_build(file), c.build) << (c.text ? c.text : "(no file)");
  }
}

TEST(PatchTest, PackagedBuildAndNothingMounted) {
  engine::ManualClock clock;
  engine::SceneTree tree(clock);
  EXPECT_EQ(Patch::inst(), nullptr);
  auto* patch = tree.root()->make_child<Patch>();
  EXPECT_EQ(Patch::inst(), patch);
  EXPECT_EQ(patch->apk_build(), 1) << "data/build.json of the source tree";
  EXPECT_EQ(patch->mounted(), 0);
  EXPECT_EQ(patch->current_build(), 1);
  tree.root()->remove_child(patch);
  EXPECT_EQ(Patch::inst(), nullptr);
}

}  // namespace
