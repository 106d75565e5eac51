#pragma once
// Helpers the fuzz targets share to read their input as a small script: lines, numbers and hex.
// FuzzLines splits the bytes at line feeds and hands the lines out one at a time; the views point
// into the fuzzer's buffer and live as long as it. No state beyond the read position.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzzing {

class FuzzLines {
 public:
  FuzzLines(const std::uint8_t* data, std::size_t size) : _rest(reinterpret_cast<const char*>(data), size) {}

  bool done() const { return _done; }
  // The next line without its line feed; nothing once the input is used up.
  std::optional<std::string_view> next();
  // Everything not yet handed out, line feeds included.
  std::string_view rest() const { return _done ? std::string_view() : _rest; }

 private:
  std::string_view _rest;
  bool _done = false;
};

// The leading decimal digits of `text` (at most 9 of them), or `def` when it starts otherwise.
std::int64_t leading_number(std::string_view text, std::int64_t def = 0);
// Pairs of hex digits as bytes; anything else is skipped.
std::string from_hex(std::string_view text);
// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);
// Stops the run with a message: the fuzzer keeps the input that got here.
[[noreturn]] void fail(const char* what);
// fail() unless `ok`.
inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace fuzzing
