// Server text with ANSI colour escapes, turned into rich-text markup and into plain text. The
// markup must never carry a tag the server did not mean (no links), and the stripped text has
// no U+0002 left.
#include "fuzz/fuzz_lines.h"

#include "client/ui/ansi.h"
#include "engine/ui/rich_text_markup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string markup = nadrel::Ansi::to_bbcode(text);
  const engine::RichDocument doc = engine::RichTextMarkup::parse(markup);
  fuzzing::check(doc.links.empty(), "server text opened a link through the colour markup");
  for (const engine::RichParagraph& para : doc.paragraphs) {
    for (const engine::RichSpan& span : para.spans) {
      fuzzing::check(span.style.link < 0, "server text opened a link through the colour markup");
    }
  }
  const std::string plain = nadrel::Ansi::strip(text);
  fuzzing::check(plain.find('\x02') == std::string::npos, "stripped text still holds U+0002");
  nadrel::Ansi::color_of(text);
  return 0;
}
