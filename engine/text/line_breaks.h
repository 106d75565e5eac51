// Where a line of shaped text may end: the UTF-8 reading and break rules that the plain and the
// rich layout share, so both wrap the same text at the same places. Internal to the layouts; free
// functions with no state, nothing to own or outlive.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace engine::line_breaks {

// First code point at `i` (U+FFFD for a broken sequence); advances `i`.
inline char32_t decode(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

inline bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0x200B; }

// Scripts written without spaces: a line may break before or after any of their characters.
inline bool breaks_anywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFF);
}

inline bool is_dash(char32_t c) { return c == '-' || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == '/'; }

// Sets `space` and `break_after` on each unit (a cluster with byte range `begin`..`end` in `text`):
// a line may end after a run of spaces, after a dash inside a word, or next to a character of a
// script written without spaces.
template <class Unit>
void mark_breaks(std::string_view text, std::vector<Unit>& units) {
  auto first_char = [&](const Unit& u) {
    size_t j = u.begin;
    return j < text.size() ? decode(text, j) : char32_t{0};
  };
  for (size_t k = 0; k < units.size(); ++k) {
    Unit& u = units[k];
    size_t j = u.begin;
    const char32_t first = j < text.size() ? decode(text, j) : 0;
    char32_t last = first;
    while (j < u.end && j < text.size()) last = decode(text, j);
    u.space = is_space(first);
    const bool next_space = k + 1 < units.size() && is_space(first_char(units[k + 1]));
    const bool next_cjk = k + 1 < units.size() && breaks_anywhere(first_char(units[k + 1]));
    u.break_after = (u.space && !next_space) ||
                    (is_dash(last) && !next_space && k > 0 && !units[k - 1].space) || breaks_anywhere(last) ||
                    next_cjk;
  }
}

}  // namespace engine::line_breaks
