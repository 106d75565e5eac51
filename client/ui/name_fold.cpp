/*
 * Folds case through a decode, map and encode loop over UTF-8: fold reads one code point at a
 * time, passes it through the range table in lower and writes the result back with put. Code
 * points outside the table pass through unchanged, so scripts without an entry compare exactly.
 * starts_with folds both sides in full before it compares bytes, and nothing is kept between
 * calls.
 */
#include "client/ui/name_fold.h"

#include <cstdint>

namespace nadrel {
namespace {

char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c < 0xC0) return c;
  // Latin-1 capitals, the multiplication sign excepted.
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  // Latin Extended-A: capitals at even places, each followed by its small letter, with two runs
  // that pair odd with even and the few that stand alone.
  if (c >= 0x100 && c <= 0x137) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  // Greek capitals (with the gap at U+03A2) and the accented ones.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  // Cyrillic.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x460 && c <= 0x481) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x48A && c <= 0x4BF) return (c % 2 == 0) ? c + 1 : c;
  return c;
}

void put(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string NameFold::fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // The lead byte gives the sequence length, and 0 marks a byte that cannot start one. For "Ö"
    // (C3 96) the length is 2, the bits join to 0xD6, lower gives 0xF6 and put writes C3 B6.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + size_t(len) <= text.size();
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<std::uint8_t>(text[i + size_t(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Only one byte is copied, so the next byte gets its own chance to start a valid sequence.
    if (!ok) {
      out += text[i];
      ++i;
      continue;
    }
    put(out, lower(c));
    i += size_t(len);
  }
  return out;
}

bool NameFold::starts_with(std::string_view text, std::string_view prefix) {
  const std::string t = fold(text);
  const std::string p = fold(prefix);
  // A text shorter than the prefix compares unequal, and an empty prefix matches every text.
  return t.compare(0, p.size(), p) == 0;
}

}  // namespace nadrel
