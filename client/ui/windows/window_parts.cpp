/*
 * Adds labels and buttons to a parent control, and cuts field text by surrounding blanks or by
 * UTF-8 characters.
 */
#include "client/ui/windows/window_parts.h"

#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <utility>

namespace nadrel::parts {

engine::Label* add_label(engine::Control* parent, std::string text, float size, engine::Color col, bool wrap) {
  auto* l = static_cast<engine::Label*>(parent->add_child(Style::label(std::move(text), size, col)));
  if (wrap) {
    l->set_wrap(engine::TextWrap::word);
    l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  }
  return l;
}

engine::Button* add_button(engine::Control* parent, std::string text, std::function<void()> cb, ButtonLook look) {
  return static_cast<engine::Button*>(parent->add_child(Style::button(std::move(text), std::move(cb), look)));
}

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  // Blanks alone give an empty text; past this test a last non-blank exists, so the length below
  // cannot wrap.
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

std::string first_chars(const std::string& s, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A continuation byte (10xxxxxx) starts no character, so the cut falls between characters:
    // "é€a" with n = 2 gives the first 5 bytes.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == n) return s.substr(0, i);
      ++seen;
    }
  }
  return s;
}

}  // namespace nadrel::parts
