#pragma once
// NameFold is how the client compares player names the player typed with the names the server
// sends: code point by code point with upper case folded to lower case (Latin, Greek and Cyrillic
// letters), so "BOB", "Bob" and "bob" are one name and "Ölaf" matches "ölaf". Chat look-ups, name
// completion and the guild and admin searches all go through it.
//
// Lifetime: static functions only. Any thread.
#include <string>
#include <string_view>

namespace nadrel {

class NameFold {
 public:
  NameFold() = delete;

  // The folded form of a UTF-8 text; a broken byte sequence is kept as it is.
  static std::string fold(std::string_view text);
  // Whether two names are the same name once folded.
  static bool same(std::string_view a, std::string_view b) { return fold(a) == fold(b); }
  // Whether the folded text begins with the folded prefix.
  static bool starts_with(std::string_view text, std::string_view prefix);
};

}  // namespace nadrel
