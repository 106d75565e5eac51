// Inputs that fuzzing found to break rich-text layout, kept as fixed cases.
#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/ui/rich_text_layout.h"
#include "engine/ui/rich_text_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

RichTextFonts regression_fonts() {
  static FontCache cache;
  RichTextFonts f;
  f.normal = cache.packaged(FontFiles::UI).font;
  f.mono = cache.packaged(FontFiles::MONO).font;
  f.normal_px = 14.0f;
  return f;
}

// Right-to-left text (Hebrew, N'Ko) laid out at a fixed width reported line boxes whose begin lay
// after their end (for "שלום": 6..2 of 8 bytes), so a caller taking end - begin for a selection
// or a copy got a huge count. A line's range is the extent of its clusters' text offsets.
TEST(RichTextRegression, RightToLeftLineBoxesRunForward) {
  const std::vector<std::string> inputs = {
      "\u05e9\u05dc\u05d5\u05dd",                                  // Hebrew word alone
      "ab \u05e9\u05dc\u05d5\u05dd cd",                            // inside left-to-right text
      std::string("\xdf\x8f\x04\x00", 4),                          // N'Ko letter, a control byte and a NUL
      "[b]\u05e9\u05dc\u05d5\u05dd[/b] \u05e2\u05d5\u05dc\u05dd",  // across spans
  };
  RichLayoutOptions options;
  options.max_width = 180.0f;
  for (const std::string& markup : inputs) {
    SCOPED_TRACE(markup);
    const RichDocument doc = RichTextMarkup::parse(markup);
    const size_t plain = doc.plain_text().size();
    const RichTextLayout layout = RichTextLayout::build(doc, regression_fonts(), options);
    for (const RichLineBox& box : layout.line_boxes()) {
      EXPECT_LE(box.begin, box.end);
      EXPECT_LE(box.end, plain);
    }
  }
}

}  // namespace
}  // namespace engine
