/*
 * Looks up font families by name and checks which file the system offers for them. The results
 * depend on the machine: the Noto and DejaVu families named here must be installed, while the
 * Segoe, Apple and Symbola ones must be absent.
 */
#include "engine/text/system_fonts.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(SystemFonts, TakesTheFirstFamilyTheSystemHas) {
  // The first two names are absent, so the third is taken, and DejaVu Sans is not reached although
  // it is installed.
  auto hit = SystemFonts::find({"Segoe UI Symbol", "Apple Color Emoji", "Noto Sans Symbols2", "DejaVu Sans"});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->family, "Noto Sans Symbols2");
  EXPECT_NE(hit->path.find("NotoSansSymbols2"), std::string::npos);
}

TEST(SystemFonts, ASubstituteForAMissingFamilyIsNotAMatch) {
  // fontconfig would answer these with DejaVu or Noto Sans: that must not count.
  EXPECT_FALSE(SystemFonts::find({"Segoe UI Symbol"}).has_value());
  EXPECT_FALSE(SystemFonts::find({"No Such Family Anywhere", "sans-serif-not-a-family"}).has_value());
  // An empty list and an empty name give no result, not a default font.
  EXPECT_FALSE(SystemFonts::find({}).has_value());
  EXPECT_FALSE(SystemFonts::find({""}).has_value());
}

TEST(SystemFonts, FamilyNamesMatchWhateverTheirCase) {
  auto hit = SystemFonts::find({"dejavu sans"});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NE(hit->path.find("DejaVuSans"), std::string::npos);
}

TEST(SystemFonts, FindEachKeepsTheOrderAndSkipsWhatIsMissing) {
  auto all = SystemFonts::find_each({"Segoe UI Emoji", "Noto Sans Symbols", "Noto Color Emoji", "Symbola",
                                     "DejaVu Sans", "Noto Sans Symbols"});
  // Six names give three fonts: two are not installed, and the repeated Noto Sans Symbols is kept
  // only at its first place.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].family, "Noto Sans Symbols");
  EXPECT_EQ(all[1].family, "Noto Color Emoji");
  EXPECT_EQ(all[2].family, "DejaVu Sans");
  // The regular style, not a bold or oblique one.
  EXPECT_NE(all[2].path.find("DejaVuSans.ttf"), std::string::npos);
}

}  // namespace
}  // namespace engine
