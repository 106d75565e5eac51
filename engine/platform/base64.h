#pragma once
// Base64 with the standard alphabet and padding (RFC 4648, section 4).
//
// Decoding is strict so that two different texts never decode to the same bytes: the length is a
// multiple of four, padding appears only at the end, the unused bits of the last group are zero,
// and no blank, line break or other character is allowed anywhere.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace engine
