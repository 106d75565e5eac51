#include "tests/engine/render/gl_fixture.h"

#include "engine/render/canvas_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_painter.h"
#include "engine/ui/ui_root.h"
#include "engine/text/font_cache.h"
#include "engine/text/font_files.h"

namespace engine::test {
namespace {

using UiRenderTest = GlTest;

// Frames reach the pixels: the state frame fills the button, the focus frame is drawn over its
// border, and text is drawn inside (some pixel of the label's colour appears in the middle).
TEST_F(UiRenderTest, ButtonFrameFocusFrameAndText) {
  Node page("page");
  auto* root = page.make_child<UiRoot>();
  root->set_viewport_size({64, 64});
  auto* b = root->make_child<Button>("Hi");
  b->set_frame_override("normal",
                        FrameBox::flat(Color(0, 0, 1), Color(1, 0, 0), 0, 2).with_margins(4, 4, 4, 4));
  FrameBox focus = FrameBox::flat(Color::transparent(), Color(0, 1, 0), 0, 2);
  focus.style.draw_center = false;
  b->set_frame_override("focus", focus);
  b->set_color_override("font_color", Color(1, 1, 1));
  b->set_rect({8, 8, 48, 48});

  CanvasRenderer cr;
  Batcher batch;
  cr.build(&page, {64, 64}, batch);
  Image img = draw_to_target(batch);
  keep(img, "ui_button");
  EXPECT_TRUE(near_color(img, 10, 30, Color(0, 0, 1), 8));  // inside, left of the text
  EXPECT_TRUE(near_color(img, 8, 30, Color(1, 0, 0), 8));   // border
  EXPECT_TRUE(near_color(img, 4, 4, Color::transparent(), 3));
  bool text = false;
  for (int y = 24; y < 40 && !text; ++y)
    for (int x = 20; x < 44 && !text; ++x)
      text = img.get_pixel(x, y).r > 0.8f && img.get_pixel(x, y).b > 0.8f;
  EXPECT_TRUE(text);

  b->grab_focus();
  cr.build(&page, {64, 64}, batch);
  Image focused = draw_to_target(batch);
  keep(focused, "ui_button_focus");
  EXPECT_TRUE(near_color(focused, 8, 30, Color(0, 1, 0), 8));  // the focus frame covers the border
  EXPECT_TRUE(near_color(focused, 10, 30, Color(0, 0, 1), 8));
}

// The glyph pages are shared by the whole process and keep no copy of what they uploaded: a second
// renderer (another window or GL context, as when a test program starts the client twice) must
// still draw the glyphs the first one already had, not only the ones rasterised since.
TEST_F(UiRenderTest, TextDrawnByOneRendererIsDrawnByTheNextToo) {
  Node page("page");
  auto* root = page.make_child<UiRoot>();
  root->set_viewport_size({64, 64});
  auto* label = root->make_child<Label>("Hm");
  label->set_color_override("font_color", Color(1, 1, 1));
  label->set_rect({4, 4, 56, 56});
  const auto lit = [](const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.get_pixel(x, y).a > 0.5f;
    return n;
  };
  CanvasRenderer cr;
  Batcher batch;
  cr.build(&page, {64, 64}, batch);
  const int first = lit(draw_to_target(batch));
  ASSERT_GT(first, 0);

  std::string error;
  auto other = std::make_unique<Renderer>();
  ASSERT_TRUE(other->init(error)) << error;
  auto target = RenderTarget::create(64, 64, TextureFilter::nearest);
  other->begin_frame();
  other->render(batch, target.get(), {}, Color::transparent());
  other->end_frame();
  Image second = other->capture(*target);
  second.unpremultiply_alpha();
  keep(second, "text_second_renderer");
  EXPECT_EQ(lit(second), first);
  other.reset();
  // Back on the first, whose backend the page left: drawn again whole.
  cr.build(&page, {64, 64}, batch);
  EXPECT_EQ(lit(draw_to_target(batch)), first);
}

// A glyph page that fills up grows taller rather than starting over: text recorded before the
// growth still draws from the texture it was recorded with, and text recorded after it (glyphs
// packed before and after the growth) draws as from a page that never had to grow.
TEST_F(UiRenderTest, TextDrawsTheSameBeforeAndAfterItsGlyphPageGrows) {
  static FontCache fonts;
  const FontResult loaded = fonts.packaged(FontFiles::UI);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  const Font font = loaded.font;
  const TextLayout early = TextLayout::build("Quiz", font, 14);
  const TextLayout late = TextLayout::build("Jmxyk", font, 14);
  auto draw = [&](const DrawList& text) {
    DrawList list;
    list.add_rect({0, 0, 64, 64}, Color::black());
    Batcher b;
    b.begin();
    b.add(list, {});
    b.add(text, {});
    return draw_to_target(b);
  };
  auto same = [](const Image& got, const Image& want) -> ::testing::AssertionResult {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (auto r = near_color(got, x, y, want.get_pixel(x, y), 2); !r) return r;
    return ::testing::AssertionSuccess();
  };

  TextPainter grown(256, 16);
  DrawList before;
  grown.draw(before, early, {4, 10}, {});
  ASSERT_EQ(grown.atlas().page_count(), 1u);
  const int first_rows = grown.atlas().page(0).height;
  const uint64_t generation = grown.generation();
  const Image want_before = draw(before);
  int lit = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) lit += want_before.get_pixel(x, y).r > 0.5f;
  ASSERT_GT(lit, 20) << "the text draws at all";

  // Other glyphs (another size: entries of their own) enough for several times the first rows.
  for (uint32_t g = 1; g < 120; ++g) grown.atlas().glyph(font, 13, g, 0, GlyphMode::normal);
  ASSERT_EQ(grown.atlas().page_count(), 1u);
  EXPECT_GE(grown.atlas().page(0).height, 4 * first_rows);
  EXPECT_EQ(grown.generation(), generation) << "growing is not starting over";

  TextPainter square(256, 256);
  DrawList after, want_list;
  for (auto [painter, list] : {std::pair{&grown, &after}, std::pair{&square, &want_list}}) {
    painter->draw(*list, early, {4, 10}, {});
    painter->draw(*list, late, {4, 36}, {});
  }
  ASSERT_EQ(square.atlas().page(0).height, 256) << "the reference page never grows";
  const Image got = draw(after);
  keep(got, "ui_text_after_page_growth");
  EXPECT_TRUE(same(got, draw(want_list))) << "recorded after the growth";
  EXPECT_TRUE(same(draw(before), want_before)) << "recorded before the growth";
}

// A piece of an atlas page as the icon: only that piece is drawn, fitted into the icon's box with
// its aspect kept (a 2:1 piece in a 16 px box is 16 by 8, centred), and it sizes the button.
TEST_F(UiRenderTest, ButtonIconFromAPieceOfAPage) {
  Image page_img(8, 4);
  page_img.fill_rect({0, 0, 4, 4}, Color(1, 0, 0));
  page_img.fill_rect({4, 0, 4, 4}, Color(0, 1, 0));
  auto page_tex = Texture::from_image(std::move(page_img), TextureFilter::nearest);

  Node page("page");
  auto* root = page.make_child<UiRoot>();
  root->set_viewport_size({32, 32});
  auto* b = root->make_child<Button>();
  b->set_frame_override("normal", FrameBox::flat(Color(0, 0, 1), Color(0, 0, 1), 0, 0));
  b->set_icon_region(AtlasRegion{page_tex, Rect2{4, 0, 4, 2}}, {16, 16});
  ASSERT_TRUE(b->icon_region().valid());
  EXPECT_GE(b->get_minimum_size().x, 16.0f);
  EXPECT_GE(b->get_minimum_size().y, 16.0f);
  b->set_rect({0, 0, 16, 16});

  CanvasRenderer cr;
  Batcher batch;
  cr.build(&page, {32, 32}, batch);
  Image img = draw_to_target(batch);
  keep(img, "ui_button_icon_region");
  EXPECT_TRUE(near_color(img, 8, 8, Color(0, 1, 0), 8)) << "the piece, in the middle";
  EXPECT_TRUE(near_color(img, 8, 2, Color(0, 0, 1), 8)) << "above the 16 by 8 piece: the frame";
  EXPECT_TRUE(near_color(img, 8, 13, Color(0, 0, 1), 8)) << "below it";
  bool red = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) red = red || img.get_pixel(x, y).r > 0.5f;
  EXPECT_FALSE(red) << "nothing of the page outside the piece";

  // A texture icon replaces the piece.
  b->set_icon(page_tex, {16, 16});
  EXPECT_FALSE(b->icon_region().valid());
}

}  // namespace
}  // namespace engine::test
