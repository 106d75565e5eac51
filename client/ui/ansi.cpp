/*
 * Converts text with ANSI colour escapes into label markup or plain text. Both conversions rely on
 * escape_length to recognise a sequence. to_bbcode first removes U+0002 and item tokens, then
 * copies the text between escapes while a stack of closing tags tracks what is open, so the markup
 * ends balanced. strip works in one pass and leaves item tokens and brackets alone.
 */
#include "client/ui/ansi.h"

#include <array>
#include <utility>
#include <vector>

namespace nadrel {
namespace {

constexpr char ESC = '\x1b';
constexpr std::string_view STX = "\x02";
constexpr std::string_view ITEM_TOKEN = "ITEMIMG:";
constexpr std::string_view FAINT_COLOR = "#8b8fa0";

// Keys are compared with the whole parameter text, so a combined code such as "1;31" matches
// nothing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> COLORS = {{
    {"31", "#e05555"},
    {"32", "#6fcf8a"},
    {"33", "#e8913a"},
    {"34", "#6a9fd8"},
    {"35", "#c77dff"},
    {"36", "#5fc4cf"},
    {"37", "#e6dfcf"},
    {"38;5;43", "#3fc9a8"},
    {"90", "#8b8fa0"},
    {"91", "#ff6b6b"},
    {"92", "#7ee08a"},
    {"93", "#f0c46a"},
    {"94", "#7fb4e0"},
    {"95", "#d38cf0"},
    {"96", "#6fd6e0"},
    {"97", "#fbf5e6"},
}};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the escape sequence at s[i] (ESC "[" digits/semicolons letter), or 0 when there is none.
std::size_t escape_length(std::string_view s, std::size_t i) {
  // The index i must be inside s. ESC "[31m" gives 5; a sequence cut off before its letter gives 0
  // and is treated as text.
  if (s[i] != ESC || i + 1 >= s.size() || s[i + 1] != '[') return 0;
  std::size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
  if (j < s.size() && is_letter(s[j])) return j + 1 - i;
  return 0;
}

// `what` must not be empty, or the search would find it at the same position forever.
std::string remove_all(std::string_view s, std::string_view what) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(what, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    pos = hit + what.size();
  }
  out.append(s.substr(pos));
  return out;
}

// Drops "ITEMIMG:" and the run of non-blank characters after it.
std::string remove_item_tokens(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = s.find(ITEM_TOKEN, pos);
    if (hit == std::string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    std::size_t end = hit + ITEM_TOKEN.size();
    while (end < s.size() && !is_space(s[end])) ++end;
    pos = end;
  }
  out.append(s.substr(pos));
  return out;
}

void append_plain(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '[') {
      out += "[lb]";
    } else if (c != '\0') {
      out += c;
    }
  }
}

}  // namespace

std::string_view Ansi::color_of(std::string_view code) {
  for (const auto& [k, v] : COLORS) {
    if (k == code) return v;
  }
  return {};
}

std::string Ansi::to_bbcode(std::string_view input) {
  // U+0002 goes first, so a marker inside a token cannot hide it from the search. The views below
  // point into this string, which must outlive them.
  const std::string text = remove_item_tokens(remove_all(input, STX));
  const std::string_view s = text;
  std::string out;
  out.reserve(s.size() + 16);
  std::vector<std::string_view> open;  // closing tags, innermost last
  auto close_all = [&] {
    while (!open.empty()) {
      out += open.back();
      open.pop_back();
    }
  };

  // A new colour replaces the one in effect: close it (and whatever opened after it, reopened
  // afterwards), so a line with many colour changes never nests deeper than one colour.
  auto open_color = [&](std::string_view color) {
    std::size_t at = open.size();
    while (at > 0 && open[at - 1] != "[/color]") --at;
    if (at > 0) {
      std::vector<std::string_view> above(open.begin() + static_cast<std::ptrdiff_t>(at), open.end());
      // `at` is one past the old colour's index, so the loop closes that colour too. With colour
      // then bold open, it writes [/b][/color], reopens [b], and the new colour ends up inside the
      // bold.
      while (open.size() >= at) {
        out += open.back();
        open.pop_back();
      }
      for (std::string_view tag : above) {
        if (tag == "[/b]") out += "[b]";
        open.push_back(tag);
      }
    }
    out += "[color=";
    out += color;
    out += "]";
    open.push_back("[/color]");
  };

  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::size_t len = escape_length(s, i);
    if (len == 0) continue;
    append_plain(out, s.substr(plain_from, i - plain_from));
    // Text is copied in runs: this marks where the next one starts, just after the escape.
    plain_from = i + len;
    const char letter = s[i + len - 1];
    if (letter == 'm') {
      // Drops ESC, "[" and the final letter: a length of 5 leaves the two characters "31".
      // Sequences ending in another letter vanish without markup.
      const std::string_view code = s.substr(i + 2, len - 3);
      if (code.empty() || code == "0") {
        close_all();
      } else if (code == "1") {
        out += "[b]";
        open.push_back("[/b]");
      } else if (code == "2") {
        open_color(FAINT_COLOR);
      } else if (auto color = color_of(code); !color.empty()) {
        open_color(color);
      }
    }
    // The loop's own ++i supplies the last step past the sequence.
    i += len - 1;
  }
  append_plain(out, s.substr(plain_from));
  // Closes whatever the text left open, innermost first.
  close_all();
  return out;
}

std::string Ansi::strip(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    if (input[i] == '\x02') {
      ++i;
      continue;
    }
    if (std::size_t len = escape_length(input, i)) {
      i += len;
      continue;
    }
    out += input[i++];
  }
  return out;
}

}  // namespace nadrel
