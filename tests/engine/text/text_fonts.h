#pragma once
// Fonts the text tests share: the packaged UI font and the system fallback chain the client uses,
// loaded once per test binary through one FontCache.
#include "engine/text/font.h"
#include "engine/text/font_cache.h"

#include <string>
#include <vector>

namespace engine::test {

// The families the client asks the system for, in its order.
inline const std::vector<std::string>& symbol_families() {
  static const std::vector<std::string> families = {
      "Segoe UI Symbol",  "Segoe UI Emoji",    "Noto Sans Symbols", "Noto Sans Symbols2",
      "Noto Color Emoji", "Apple Color Emoji", "DejaVu Sans",       "Symbola"};
  return families;
}

FontCache& font_cache();
Font ui_font();                 // Inter, no fallbacks
Font ui_font_with_fallbacks();  // Inter with the system chain
Font emoji_font();              // Noto Color Emoji

}  // namespace engine::test
