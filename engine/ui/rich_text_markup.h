#pragma once
// Reads the bracket markup every rich-text label shows into a RichDocument. The markup is
// forgiving by design: anything that is not a well-formed known tag (an unknown name, a bad
// colour, a close tag with nothing open, a "[" that never closes) stays in the text as written,
// so a typo or a hostile chat line shows as characters and never throws. Static calls, no state.
//
// Tags: [b] [i] [u] [s] [code] [color=#rrggbb] [bgcolor=#rrggbb] [font_size=N] [url] [url=value]
// [left] [center] [right], each closed by its "[/name]"; [lb] and [rb] are a literal "[" and "]".
// Colours take "#rgb", "#rrggbb", "#rrggbbaa" or a few common names. A close tag ends the most
// recent open tag of its name, so nested colours stack and unwind one at a time, and tags closed
// out of order only end themselves. Tags still open at the end of the text are closed there.
#include "engine/ui/rich_text_document.h"

#include <string>
#include <string_view>

namespace engine {

class RichTextMarkup {
 public:
  // Deeper nesting than this shows the extra tags as text.
  static constexpr int MAX_DEPTH = 64;
  // A "[" with no valid tag end within this many bytes is text (keeps "[[[[..." linear).
  static constexpr size_t MAX_TAG_BYTES = 2048;
  static constexpr float MIN_FONT_SIZE_PX = 4.0f;
  static constexpr float MAX_FONT_SIZE_PX = 128.0f;

  static RichDocument parse(std::string_view markup);
  // The text as a label would show it, markup removed.
  static std::string strip(std::string_view markup) { return parse(markup).plain_text(); }
};

// Text from players or the server made safe to place in markup: every "[" becomes "[lb]".
std::string rich_escape(std::string_view text);
// The same for text placed inside a tag's value ([url=...]), where a "]" would end the tag early:
// "]" becomes "[rb]" too. The parser turns both back into brackets in the value it reports.
std::string rich_escape_value(std::string_view text);

}  // namespace engine
