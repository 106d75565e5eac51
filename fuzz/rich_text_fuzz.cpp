// Rich-text markup from the server and from players: the forgiving parser and a layout at a fixed
// width, reflowed narrower, grown at its end and cut at its front. Offsets the layout reports stay
// inside the plain text, and escaped text reads back as exactly the text it was.
#include "fuzz/fuzz_lines.h"

#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/ui/rich_text_layout.h"
#include "engine/ui/rich_text_markup.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr float WIDTH_PX = 180.0f;
constexpr float NARROW_PX = 23.0f;

const engine::RichTextFonts& fonts() {
  static engine::FontCache cache;
  static const engine::RichTextFonts f = [] {
    engine::RichTextFonts out;
    out.normal = cache.packaged(engine::FontFiles::UI).font;
    out.mono = cache.packaged(engine::FontFiles::MONO).font;
    out.normal_px = 14.0f;
    if (!out.normal.valid()) fuzzing::fail("the packaged interface font is missing");
    return out;
  }();
  return f;
}

void check_layout(const engine::RichTextLayout& layout, std::size_t plain_size) {
  for (const engine::RichLineBox& box : layout.line_boxes()) {
    if (box.begin > box.end || box.end > plain_size) {
      std::fprintf(stderr, "line box %u..%u, text of %zu bytes\n", box.begin, box.end, plain_size);
      fuzzing::fail("a line box lies outside the text");
    }
  }
  const float w = layout.width();
  const float h = layout.height();
  const float xs[] = {-5.0f, 0.0f, w * 0.5f, w + 5.0f};
  const float ys[] = {-5.0f, 0.0f, h * 0.5f, h + 5.0f};
  for (float x : xs) {
    for (float y : ys) {
      fuzzing::check(layout.offset_at(x, y) <= plain_size, "a caret offset lies past the text");
      const int link = layout.link_at(x, y);
      fuzzing::check(link >= -1, "a link index below -1");
    }
  }
  const auto size = static_cast<std::uint32_t>(plain_size);
  layout.selection_rects(0, size);
  layout.selection_rects(size, size / 2);
  layout.selection_rects(size + 10, 1);
  layout.rects(engine::RichDecoration::background);
  layout.rects(engine::RichDecoration::underline, 0.0f, h * 0.5f);
  layout.link_boxes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markup(reinterpret_cast<const char*>(data), size);

  engine::RichDocument doc = engine::RichTextMarkup::parse(markup);
  const std::string plain = doc.plain_text();
  fuzzing::check(!doc.paragraphs.empty(), "a parsed document has no paragraph");
  fuzzing::check(engine::RichTextMarkup::strip(markup) == plain, "strip differs from the parsed plain text");
  for (const engine::RichParagraph& para : doc.paragraphs) {
    for (const engine::RichSpan& span : para.spans) {
      fuzzing::check(!span.text.empty(), "a parsed span is empty");
      fuzzing::check(span.text.find('\n') == std::string::npos, "a span holds a line feed");
      fuzzing::check(span.style.link < static_cast<int>(doc.links.size()),
                     "a span names a link that is not there");
    }
  }

  // Escaped text shows as itself, also inside a link's value.
  // (Carriage returns are dropped on purpose: "\r\n" ends a paragraph as "\n" does.)
  if (markup.find('\r') == std::string_view::npos) {
    fuzzing::check(engine::RichTextMarkup::strip(engine::rich_escape(markup)) == markup,
                   "escaped text did not read back as itself");
  }
  // Values travel whole when they fit in one tag, hold no line feed and are not themselves quoted
  // (a value in quotes loses them: that is how a tag quotes its value).
  const bool quoted = markup.size() >= 2 && markup.front() == '"' && markup.back() == '"';
  if (!markup.empty() && markup.size() < 256 && !quoted &&
      markup.find_first_of("\r\n") == std::string_view::npos) {
    const engine::RichDocument link =
        engine::RichTextMarkup::parse("[url=" + engine::rich_escape_value(markup) + "]x[/url]");
    fuzzing::check(link.links.size() == 1 && link.links[0] == markup,
                   "an escaped link value did not read back");
  }

  engine::RichLayoutOptions options;
  options.max_width = WIDTH_PX;
  engine::RichTextLayout layout = engine::RichTextLayout::build(doc, fonts(), options);
  check_layout(layout, plain.size());

  options.max_width = NARROW_PX;
  layout.reflow(options);
  check_layout(layout, plain.size());

  // A log that grows by the same text again, then forgets its first paragraph.
  const std::size_t first_new = doc.paragraphs.size();
  engine::RichDocument more = engine::RichTextMarkup::parse(markup);
  for (engine::RichParagraph& para : more.paragraphs) {
    for (engine::RichSpan& span : para.spans) {
      if (span.style.link >= 0) span.style.link += static_cast<int>(doc.links.size());
    }
    doc.paragraphs.push_back(std::move(para));
  }
  doc.links.insert(doc.links.end(), more.links.begin(), more.links.end());
  layout.update(doc, first_new);
  check_layout(layout, doc.plain_text().size());
  doc.paragraphs.erase(doc.paragraphs.begin());
  layout.drop_front(1);
  check_layout(layout, doc.plain_text().size());
  return 0;
}
