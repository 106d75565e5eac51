/*
 * Turns bytes into Base64 text and back, four characters for three bytes. Both directions gather a
 * group in a 24-bit number and split it again by shifts. The table in which the decoder looks
 * characters up is built at compile time from the encoder's alphabet, so the two cannot disagree.
 */
#include "engine/platform/base64.h"

#include <array>
#include <cstdint>

namespace engine {

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t INVALID = -1;

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> t{};
  // Zero is the value of 'A', so entries outside the alphabet need -1 to be told apart.
  for (auto& v : t) v = INVALID;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
  return t;
}

constexpr auto TABLE = make_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                      static_cast<unsigned char>(bytes[i + 1]) << 8 |
                      static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(ALPHABET[v >> 18]);
    out.push_back(ALPHABET[(v >> 12) & 63]);
    out.push_back(ALPHABET[(v >> 6) & 63]);
    out.push_back(ALPHABET[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // With two bytes left, 4D 61 gives v = 0x4D6100 and the indexes 19, 22 and 4, so the text is
    // "TWE=".
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(ALPHABET[v >> 18]);
    out.push_back(ALPHABET[(v >> 12) & 63]);
    out.push_back(rest == 2 ? ALPHABET[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    // Only at the end of the last group does '=' count as padding; elsewhere the table has it as
    // INVALID, so "TQ=A" fails.
    if (last) {
      if (text[i + 3] == '=') pad = text[i + 2] == '=' ? 2 : 1;
    }
    std::uint32_t v = 0;
    for (int k = 0; k < 4 - pad; ++k) {
      std::int8_t d = TABLE[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
      if (d == INVALID) return std::nullopt;
      v |= static_cast<std::uint32_t>(d) << (18 - 6 * k);
    }
    out.push_back(static_cast<char>(v >> 16));
    if (pad == 2) {
      if ((v & 0xFFFF) != 0) return std::nullopt;
    } else {
      out.push_back(static_cast<char>((v >> 8) & 0xFF));
      if (pad == 1) {
        // "TWF=" leaves 0x40 in the low byte and is refused; "TWE=" is the one text for those two
        // bytes.
        if ((v & 0xFF) != 0) return std::nullopt;
      } else {
        out.push_back(static_cast<char>(v & 0xFF));
      }
    }
  }
  return out;
}

}  // namespace engine
