/*
 * Cuts fuzzer input into lines, reads numbers, hex and UTF-8 from text, and aborts the process on
 * a failed check. Only the line reader keeps state between calls. Malformed text stops nothing
 * here: it yields a default, a shorter result or false.
 */
#include "fuzz/fuzz_lines.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

std::optional<std::string_view> FuzzLines::next() {
  if (_done) return std::nullopt;
  const std::size_t end = _rest.find('\n');
  std::string_view line = _rest.substr(0, end);
  // What follows the last line feed counts as a line even when empty: "a\n" gives "a", then "",
  // then nothing.
  if (end == std::string_view::npos) {
    _done = true;
    _rest = {};
  } else {
    _rest.remove_prefix(end + 1);
  }
  return line;
}

std::int64_t leading_number(std::string_view text, std::int64_t def) {
  std::int64_t n = 0;
  std::size_t digits = 0;
  // Stopping at nine digits rules out overflow: "1234567890" gives 123456789, while "-5" gives
  // `def`.
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') {
    n = n * 10 + (text[digits] - '0');
    ++digits;
  }
  return digits == 0 ? def : n;
}

std::string from_hex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  int high = -1;
  for (char c : text) {
    const int v = nibble(c);
    // A skipped character does not break a pair: "4 1z5" gives the single byte 0x41, and the
    // unpaired 5 is dropped.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > text.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by sequence length: C0 80 decodes to 0, under the 0x80 minimum for two bytes, so it
    // is refused.
    static constexpr std::uint32_t MIN_OF_LEN[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN_OF_LEN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
