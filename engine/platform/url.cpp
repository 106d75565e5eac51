/*
 * Turns bytes into percent-encoded text and back, with one loop for each direction that the public
 * functions wrap. Both loops work byte by byte, so a multi-byte UTF-8 character becomes several
 * escapes, and decoded text may hold any byte value, zero included. The two decoders differ only
 * in how they read a bare "+".
 */
#include "engine/platform/url.h"

namespace engine {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string encode(std::string_view text) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // A negative char would give a negative index into DIGITS, hence the unsigned value. Byte 0xE9
    // splits into 14 and 9 and comes out as "%E9".
    auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(DIGITS[c >> 4]);
      out.push_back(DIGITS[c & 15]);
    }
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: at i = 0, "%41" passes (2 < 3) and "%4" is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi << 4 | lo));
      // A decoded byte is not looked at again: "%2B" stays "+" even in a form, and "%2541" gives
      // "%41".
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string percent_encode_segment(std::string_view text) { return encode(text); }
std::string percent_encode_form(std::string_view text) { return encode(text); }
std::optional<std::string> percent_decode(std::string_view text) { return decode(text, false); }
std::optional<std::string> percent_decode_form(std::string_view text) { return decode(text, true); }

}  // namespace engine
