#pragma once
// Percent-encoding for the two places the client puts outside text into a request: a segment of
// a URL path (names and ids from the server) and the pairs of a form body.
//
// Both keep only the unreserved characters of RFC 3986 (letters, digits, "-", ".", "_", "~") and
// write every other byte as "%" and two upper-case hexadecimal digits, so a "/", "?", "#", "&",
// "=" or "+" in a value can never change the meaning of the URL or the body. The form encoding
// writes a blank as "%20" as well (never "+"), which every form decoder reads back as a blank.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string percent_encode_segment(std::string_view text);
std::string percent_encode_form(std::string_view text);

// Undoes percent-encoding; nothing when a "%" is not followed by two hexadecimal digits. A "+"
// stays a "+" (see percent_decode_form).
std::optional<std::string> percent_decode(std::string_view text);
// The same for form bodies, where a "+" also stands for a blank.
std::optional<std::string> percent_decode_form(std::string_view text);

}  // namespace engine
