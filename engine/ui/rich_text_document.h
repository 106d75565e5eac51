#pragma once
// Rich text after its markup has been read: paragraphs (split at line feeds) of spans, each span a
// run of plain text with one style. RichTextMarkup::parse makes it; RichTextLayout lays it out.
// A plain value with no outside references: copy, keep and append freely.
#include "engine/text/text_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class RichAlign : uint8_t { left, center, right };

struct RichStyle {
  std::optional<TextColor> color;       // none: the label's default colour
  std::optional<TextColor> background;  // none: no box behind the text
  float font_size_px = 0.0f;            // 0: the label's size for this span's face
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool mono = false;
  int link = -1;  // index into RichDocument::links; -1: not a link

  bool operator==(const RichStyle&) const = default;
};

struct RichSpan {
  std::string text;  // plain UTF-8, never empty in a parsed document, no line feed
  RichStyle style;
};

struct RichParagraph {
  std::vector<RichSpan> spans;
  RichAlign align = RichAlign::left;

  size_t text_size() const {
    size_t n = 0;
    for (const RichSpan& s : spans) n += s.text.size();
    return n;
  }
};

struct RichDocument {
  // Never empty: even "" is one empty paragraph, as an empty line is.
  std::vector<RichParagraph> paragraphs{RichParagraph{}};
  std::vector<std::string> links;  // the value each link reports when clicked

  // The text without markup, paragraphs joined by line feeds. Byte offsets elsewhere (hit tests,
  // selections) count into this text.
  std::string plain_text() const {
    std::string out;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      if (i > 0) out += '\n';
      for (const RichSpan& s : paragraphs[i].spans) out += s.text;
    }
    return out;
  }

  // Continues this document with `more` as if their texts had been joined: the first paragraph of
  // `more` carries on the last one here. Styles never leak across the seam, and links are renumbered.
  void append(RichDocument more) {
    const int base = static_cast<int>(links.size());
    for (std::string& l : more.links) links.push_back(std::move(l));
    for (RichParagraph& p : more.paragraphs)
      for (RichSpan& s : p.spans)
        if (s.style.link >= 0) s.style.link += base;
    RichParagraph& last = paragraphs.back();
    RichParagraph& first = more.paragraphs.front();
    if (last.spans.empty()) last.align = first.align;
    for (RichSpan& s : first.spans) {
      if (!last.spans.empty() && last.spans.back().style == s.style)
        last.spans.back().text += s.text;
      else
        last.spans.push_back(std::move(s));
    }
    for (size_t i = 1; i < more.paragraphs.size(); ++i) paragraphs.push_back(std::move(more.paragraphs[i]));
  }
};

}  // namespace engine
