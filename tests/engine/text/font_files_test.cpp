#include "engine/text/font_files.h"

#include "engine/text/font_cache.h"
#include "engine/text/font_face.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace engine {
namespace {

TEST(FontFiles, PrefersTheCopyNextToTheExecutableThenTheSystemOne) {
  testing_support::TempDir dir;
  const auto system = FontFiles::resolve_from(dir.path(), FontFiles::UI);
  ASSERT_FALSE(system.empty());
  EXPECT_EQ(system, FontFiles::system_paths(FontFiles::UI).front());

  std::filesystem::create_directories(dir / "fonts");
  std::filesystem::copy_file(system, dir / "fonts/Inter.ttf");
  EXPECT_EQ(FontFiles::resolve_from(dir.path(), FontFiles::UI), dir / "fonts/Inter.ttf");
  for (auto name : {FontFiles::DISPLAY, FontFiles::MONO, FontFiles::MONO_BOLD}) {
    EXPECT_FALSE(FontFiles::resolve_from(dir.path(), name).empty()) << name;
  }
}

TEST(FontFiles, AnInstalledClientFindsItsFontsInShare) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "share/nadrel/fonts");
  std::filesystem::copy_file(FontFiles::system_paths(FontFiles::UI).front(), dir / "share/nadrel/fonts/Inter.ttf");
  EXPECT_EQ(FontFiles::resolve_from(dir / "bin", FontFiles::UI), dir / "share/nadrel/fonts/Inter.ttf");
}

TEST(FontFiles, OnlyPlainNamesResolve) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "secret");
  std::ofstream(dir / "secret/x.ttf") << "x";
  for (const char* name : {"", ".", "..", "../secret/x.ttf", "/etc/passwd", "sub/Inter.ttf", "..\\x.ttf"}) {
    EXPECT_TRUE(FontFiles::resolve_from(dir / "fonts", name).empty()) << name;
  }
  EXPECT_TRUE(FontFiles::resolve_from(dir.path(), "NotShipped.ttf").empty());
}

TEST(FontCache, LoadsAFileOnceAndRetriesFailures) {
  testing_support::TempDir dir;
  FontCache cache;
  FontResult a = cache.packaged(FontFiles::UI);
  FontResult b = cache.load(FontFiles::resolve(FontFiles::UI));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.font.face(), b.font.face());
  EXPECT_EQ(cache.face_count(), 1u);

  const auto path = dir / "late.ttf";
  EXPECT_FALSE(cache.load(path).ok());
  std::filesystem::copy_file(FontFiles::resolve(FontFiles::MONO), path);
  EXPECT_TRUE(cache.load(path).ok());  // the failure was not remembered
  EXPECT_EQ(cache.face_count(), 2u);

  FontResult unknown = cache.packaged("Nope.ttf");
  EXPECT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error.find("Nope.ttf"), std::string::npos);
}

TEST(FontCache, SystemFallbacksFollowTheFamilyOrder) {
  FontCache cache;
  auto chain = cache.system_fallbacks({"Apple Color Emoji", "Noto Color Emoji", "Symbola", "DejaVu Sans"});
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].family(), "Noto Color Emoji");
  EXPECT_TRUE(chain[0].face()->is_color());
  EXPECT_EQ(chain[1].family(), "DejaVu Sans");
}

}  // namespace
}  // namespace engine
