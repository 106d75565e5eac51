// The rich-text label drawn by the real GL path into an offscreen target.
#include "source_paths.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/canvas_renderer.h"
#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/ui_root.h"
#include "tests/engine/render/gl_fixture.h"

#include <filesystem>

namespace engine::test {
namespace {

using RichTextRender = GlTest;

TEST_F(RichTextRender, LabelDrawsColoursBoxesSelectionAndScrolledLines) {
  static FontCache cache;
  FontResult font = cache.packaged(FontFiles::UI);
  ASSERT_TRUE(font.ok()) << font.error;

  constexpr int SIZE = 256;
  ManualClock clock;
  SceneTree tree(clock);
  auto* root = tree.root()->make_child<UiRoot>();
  root->set_viewport_size({SIZE, SIZE});
  auto* label = root->make_child<RichTextLabel>();
  RichTextFonts f;
  f.normal = font.font;
  f.normal_px = 14.0f;
  label->set_fonts(f);
  label->set_default_color(Color::hex("#e6dfcf"));
  label->set_position({8, 8});
  label->set_size({SIZE - 16, 120});
  label->set_selectable(Selectable::yes);
  label->set_scroll_follow(ScrollFollow::yes);
  // Thirty lines of 14 px text need at least 420 px against a height of 120, so most of them
  // scroll out of view. Following is switched on before the first append, which keeps the view at
  // the newest line.
  for (int i = 0; i < 30; ++i)
    label->append_text("[color=#6d7285]older line " + std::to_string(i) + "[/color]\n");
  label->append_text(
      "[color=#4d3f24][lb]12:04][/color] [font_size=10][bgcolor=#1a1000][color=#ffdd66] Hero "
      "[/color][/bgcolor]"
      "[/font_size] [url=p:3|Ann][color=#44ff88]Ann[/color][/url]: [color=#ff0000]red [b]bold[/b][/color] "
      "[u]under[/u] [s]gone[/s]\n[i]a slanted line that wraps because it is long[/i]");
  // Without overflow the clipping checks below would pass with nothing to clip, so the test stops
  // here if the text fits.
  ASSERT_GT(label->max_scroll(), 0.0f);
  ASSERT_EQ(label->scroll_offset(), label->max_scroll());
  const std::string plain = label->get_parsed_text();
  // Selection offsets count in the parsed text, not in the markup. The search finds the coloured
  // word because no earlier text contains "red".
  const auto red_at = static_cast<uint32_t>(plain.find("red"));
  label->select(red_at, red_at + 3);

  CanvasRenderer cr;
  Batcher batch;
  // The canvas and the target have the same size, so one layout unit is one pixel, which the
  // sampling below relies on.
  cr.build(tree.root(), {float(SIZE), float(SIZE)}, batch);
  Image img = draw_to_target(batch, Color::hex("#0b0f1a"), SIZE);
  const auto dir = std::filesystem::path(NADREL_BINARY_DIR) / "test_output" / "ui";
  std::filesystem::create_directories(dir);
  img.save_png((dir / "rich_text_label.png").string());

  // Nothing is drawn outside the label's rectangle: older lines scrolled out stay clipped.
  for (int x = 0; x < SIZE; x += 3) {
    EXPECT_TRUE(near_color(img, x, 4, Color::hex("#0b0f1a"), 2)) << x;
    EXPECT_TRUE(near_color(img, x, 8 + 120 + 3, Color::hex("#0b0f1a"), 2)) << x;
  }
  // The badge's box is its dark brown, and the red word has pure red ink on its selection box.
  const RichRect badge = label->layout().rects(RichDecoration::background).at(0);
  // Layout rectangles start at the top of the whole text, so the label's position of 8 is added
  // and the scroll offset taken away. One pixel further in avoids the edge, and the badge text
  // begins with a blank, so no letter covers this corner.
  const int bx = int(8 + badge.rect.x + 1), by = int(8 + badge.rect.y - label->scroll_offset() + 1);
  EXPECT_TRUE(near_color(img, bx, by, Color::hex("#1a1000"), 3));
  int red = 0;
  for (const TextRect& r : label->layout().selection_rects(red_at, red_at + 3))
    for (int y = int(8 + r.y - label->scroll_offset()); y < int(8 + r.y + r.h - label->scroll_offset()); ++y)
      for (int x = int(8 + r.x); x < int(8 + r.x + r.w); ++x) {
        const Color c = img.get_pixel(x, y);
        // The limits leave room for glyph edges blended with the selection box, yet exclude the
        // default text colour, whose green is about 0.87.
        if (c.r > 0.8f && c.g < 0.3f && c.b < 0.4f) ++red;
      }
  EXPECT_GT(red, 5);
}

}  // namespace
}  // namespace engine::test
