/*
 * Supplies the shared test fonts from one cache, created on first use.
 */
#include "tests/engine/text/text_fonts.h"

#include "engine/text/font_files.h"

#include <gtest/gtest.h>

namespace engine::test {

FontCache& font_cache() {
  static FontCache cache;
  return cache;
}

Font ui_font() {
  FontResult r = font_cache().packaged(FontFiles::UI);
  // Not fatal: the test is marked as failed but still receives a Font.
  EXPECT_TRUE(r.ok()) << r.error;
  return r.font;
}

Font ui_font_with_fallbacks() {
  return ui_font().with_fallbacks(font_cache().system_fallbacks(symbol_families()));
}

Font emoji_font() {
  auto chain = font_cache().system_fallbacks({"Noto Color Emoji"});
  // Fails when the emoji font isn't installed.
  EXPECT_EQ(chain.size(), 1u);
  return chain.empty() ? Font() : chain.front();
}

}  // namespace engine::test
