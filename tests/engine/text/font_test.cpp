#include "engine/text/font.h"
#include "engine/text/font_face.h"
#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/text/shaper.h"
#include "tests/engine/text/text_fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Font, BadBytesAreAnErrorNotACrash) {
  const std::string inter = file_bytes(FontFiles::resolve(FontFiles::UI));
  ASSERT_GT(inter.size(), 1000u);
  struct Case {
    const char* what;
    std::string bytes;
    int index;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"text", "this is not a font at all", 0},
      {"truncated header", inter.substr(0, 64), 0},
      {"negative face index", inter, -1},
      {"face index past the end", inter, 5},
      {"woff2 signature with junk", std::string("wOF2") + std::string(200, '\x7f'), 0},
  };
  for (const Case& c : cases) {
    FontResult r = Font::from_bytes(c.bytes, c.index, c.what);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
  FontResult missing = Font::from_file("/nonexistent/dir/font.ttf");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("/nonexistent/dir/font.ttf"), std::string::npos);
}

TEST(Font, TruncatedTablesStillNeverCrashWhenUsed) {
  // A font cut short past its header may load; shaping and drawing it must stay safe.
  const std::string inter = file_bytes(FontFiles::resolve(FontFiles::UI));
  for (size_t len : {size_t{2000}, inter.size() / 2, inter.size() - 1}) {
    FontResult r = Font::from_bytes(inter.substr(0, len), 0, "cut");
    if (!r.ok()) continue;
    ShapedRun run = shape("Hello", r.font, 16);
    EXPECT_LE(run.glyphs.size(), 5u);
  }
}

TEST(Font, PackagedUiFontHasWeightAxis) {
  Font f = test::ui_font();
  ASSERT_TRUE(f.valid());
  EXPECT_EQ(f.family(), "Inter");
  EXPECT_TRUE(f.face()->has_weight_axis());
  EXPECT_FLOAT_EQ(f.face()->weight_min(), 100.0f);
  EXPECT_FLOAT_EQ(f.face()->weight_max(), 900.0f);
}

TEST(Font, WeightChangesTheShapeOfTheText) {
  Font regular = test::ui_font();
  const float w400 = regular.with_weight(400).text_width("Weighty Words", 20);
  const float w900 = regular.with_weight(900).text_width("Weighty Words", 20);
  const float w100 = regular.with_weight(100).text_width("Weighty Words", 20);
  EXPECT_GT(w900, w400 + 2.0f);
  EXPECT_LT(w100, w400 - 1.0f);
  // Out of the axis range: clamped, not refused.
  EXPECT_FLOAT_EQ(regular.with_weight(5000).text_width("Weighty Words", 20), w900);
}

TEST(Font, ExtraSpacingIsAddedOncePerCluster) {
  Font f = test::ui_font();
  const float plain = f.text_width("SHOP", 19);
  EXPECT_NEAR(f.with_extra_spacing(3).text_width("SHOP", 19), plain + 4 * 3, 0.01);
  // "e" plus a combining acute is one cluster: one gap, not two.
  const float accented = f.text_width("e\xCC\x81", 19);
  EXPECT_NEAR(f.with_extra_spacing(3).text_width("e\xCC\x81", 19), accented + 3, 0.01);
}

TEST(Font, SizeScalesMetricsAndSillySizesGiveNothing) {
  Font f = test::ui_font();
  FaceMetrics m15 = f.metrics(15), m30 = f.metrics(30);
  EXPECT_GT(m15.ascent, 10.0f);
  EXPECT_GT(m15.descent, 2.0f);
  EXPECT_NEAR(m30.ascent, 2 * m15.ascent, 1.0);
  EXPECT_NEAR(f.text_width("abc", 30), 2 * f.text_width("abc", 15), 0.5);
  for (float bad :
       {0.0f, -4.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(f.instance(bad), nullptr) << bad;
    EXPECT_TRUE(shape("abc", f, bad).glyphs.empty()) << bad;
  }
  EXPECT_TRUE(shape("abc", Font(), 15).glyphs.empty());
}

TEST(Font, SlantLeansGlyphsWithoutChangingAdvances) {
  Font f = test::ui_font();
  EXPECT_FLOAT_EQ(f.with_slant(0.25f).text_width("lean", 24), f.text_width("lean", 24));
  FaceInstance* upright = f.instance(40);
  FaceInstance* leaning = f.with_slant(0.25f).instance(40);
  ASSERT_NE(upright, leaning);
  ShapedRun run = shape("l", f, 40);
  ASSERT_EQ(run.glyphs.size(), 1u);
  GlyphBitmap a = upright->render(run.glyphs[0].glyph, 0, GlyphMode::normal);
  GlyphBitmap b = leaning->render(run.glyphs[0].glyph, 0, GlyphMode::normal);
  // A sheared stem is wider than the upright one.
  EXPECT_GT(b.width, a.width + 4);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// One cache for the process: the same file asked for twice (by the engine's fallback theme and by
// the client's look) is one face, and a fallback chain asked for again is the same faces, with no
// second load.
TEST(FontCacheShared, OneFacePerFileAndOneChainPerFamilyList) {
  FontCache& cache = FontCache::shared();
  EXPECT_EQ(&cache, &FontCache::shared());
  FontResult a = cache.packaged(FontFiles::UI);
  ASSERT_TRUE(a.ok()) << a.error;
  const size_t faces = cache.face_count();
  FontResult b = cache.packaged(FontFiles::UI);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(a.font.shared_face(), b.font.shared_face());
  const std::vector<std::string> families{"DejaVu Sans", "Noto Sans Symbols2"};
  std::vector<Font> first = cache.system_fallbacks(families);
  const size_t after_first = cache.face_count();
  std::vector<Font> again = cache.system_fallbacks(families);
  EXPECT_EQ(cache.face_count(), after_first);
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].shared_face(), again[i].shared_face());
  EXPECT_GE(after_first, faces);
}

// A font file is mapped, not copied: the face shapes from it, goes on working after the file is
// removed (the mapping holds it), and an empty file, a folder or a file that is not a font is
// refused with a message naming it.
TEST(FontFile, MappedFaceWorksAndFilesThatAreNotFontsAreRefused) {
  const std::filesystem::path ui = FontFiles::resolve(FontFiles::UI);
  ASSERT_FALSE(ui.empty());
  FontResult r = Font::from_file(ui);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_FALSE(r.font.family().empty());

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nadrel_font_file_test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path copy = dir / "copy.ttf";
  std::filesystem::copy_file(ui, copy);
  FontResult mapped = Font::from_file(copy);
  ASSERT_TRUE(mapped.ok()) << mapped.error;
  std::filesystem::remove(copy);
  ShapedRun run = shape("Hello", mapped.font, 16);
  EXPECT_EQ(run.glyphs.size(), 5u);
  EXPECT_EQ(mapped.font.family(), r.font.family());

  struct Case {
    std::string what;
    std::filesystem::path path;
    std::string bytes;  // written first unless the path is the folder
  };
  const std::vector<Case> cases = {
      {"empty", dir / "empty.ttf", ""},
      {"junk", dir / "junk.ttf", std::string(4096, 'x')},
      {"folder", dir, ""},
  };
  for (const Case& c : cases) {
    if (c.path != dir) std::ofstream(c.path, std::ios::binary) << c.bytes;
    FontResult bad = Font::from_file(c.path);
    EXPECT_FALSE(bad.ok()) << c.what;
    EXPECT_NE(bad.error.find(c.path.string()), std::string::npos) << c.what << ": " << bad.error;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine
