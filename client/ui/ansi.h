#pragma once
// Server text carries ANSI colour codes (SGR escapes). Ansi turns them into the colour markup of
// rich-text labels, or strips them for plain labels. Static functions only; never instantiated.
#include <string>
#include <string_view>

namespace nadrel {

class Ansi {
 public:
  Ansi() = delete;

  // The markup colour of an SGR code ("31", "38;5;43", ...), or "" when the code has none.
  static std::string_view color_of(std::string_view code);

  // Markup for a rich-text label: colours and bold from the escapes; "[" in the text is escaped,
  // so server text can never open a tag of its own.
  static std::string to_bbcode(std::string_view s);
  // Plain text: every escape sequence and every U+0002 removed.
  static std::string strip(std::string_view s);
};

}  // namespace nadrel
