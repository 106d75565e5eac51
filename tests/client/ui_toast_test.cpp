// Toasts: de-duplication, stacking, widths, expiry on the hand-stepped clock, sticky dismissal.
#include "tests/client/ui_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/rich_text_label.h"

#include <string>

namespace nadrel::test {
namespace {

using UiToast = UiFixture;

// Raises toasts through the UI fixture, moves the hand-stepped clock on, then reads the result
// back from toast_panels(), which lists the toasts still on screen. text_of digs the rich text
// label out of one panel, so tests can compare its parsed text or its wanted width. A panel
// pointer is good only while its toast lives, so the lifetime tests check the list before they
// touch a panel again.
engine::RichTextLabel* text_of(engine::Control* toast) {
  return toast->find_child_of_type<engine::RichTextLabel>();
}

TEST_F(UiToast, SameTextShowsOnceUntilItIsGone) {
  ui->toast("Game saved");
  ui->toast("Game saved");
  ui->toast("Quest accepted");
  ASSERT_EQ(ui->toast_panels().size(), 2u);
  // Stacked in arrival order, below one another, centred under the top edge.
  step();
  engine::Control* first = ui->toast_panels()[0];
  engine::Control* second = ui->toast_panels()[1];
  EXPECT_EQ(text_of(first)->get_parsed_text(), "Game saved");
  EXPECT_NEAR(first->get_root_rect().position.y, 70.0f, 0.5f);
  EXPECT_NEAR(second->get_root_rect().position.y, first->get_root_rect().end().y + 6.0f, 0.5f);
  EXPECT_NEAR(first->get_root_rect().position.x + first->get_root_rect().size.x / 2, 640.0f, 1.0f);

  // Fades in over 0.2 s, stays 4 s, fades out over 0.5 s.
  run(0.1);
  EXPECT_GT(first->modulate().a, 0.2f);
  EXPECT_LT(first->modulate().a, 0.8f);
  // Brings the total to 4.0 s, still inside the 0.2 s fade-in plus 4 s stay, so the panel is
  // opaque. The 0.8 s after that passes the end at 4.7 s.
  run(3.9);
  ASSERT_EQ(ui->toast_panels().size(), 2u);
  EXPECT_EQ(first->modulate().a, 1.0f);
  run(0.8);
  EXPECT_TRUE(ui->toast_panels().empty());
  // Only toasts still on screen count as duplicates, so the same text shows again now.
  ui->toast("Game saved");
  EXPECT_EQ(ui->toast_panels().size(), 1u);
}

TEST_F(UiToast, WidthGrowsWithTheTextUpTo560) {
  struct Case {
    std::string text;
    float min_width;
  };
  // The widths fit 40 px plus 7.5 px a character: 10 give 115 and 69 give 557.5. At 70 the sum
  // would be 565, so the 560 cap takes over.
  const Case cases[] = {
      {"0123456789", 115.0f},
      {std::string(69, 'x'), 557.5f},
      {std::string(70, 'y'), 560.0f},
      {std::string(300, 'z'), 560.0f},
  };
  for (const Case& c : cases) {
    ui->toast(c.text);
    engine::RichTextLabel* label = text_of(ui->toast_panels().back());
    EXPECT_FLOAT_EQ(label->custom_minimum_size().x, c.min_width) << c.text.size();
    EXPECT_GE(ui->toast_panels().back()->get_minimum_size().x, c.min_width);
  }
}

TEST_F(UiToast, AnsiColoursAreConvertedAndMarkupFromTheServerStaysText) {
  ui->toast("\x1b[31mRed\x1b[0m [b]not bold[/b]");
  engine::RichTextLabel* label = text_of(ui->toast_panels().back());
  EXPECT_EQ(label->get_parsed_text(), "Red [b]not bold[/b]");
  ui->toast("[b]ours[/b]", Sticky::no, {}, Markup::label);
  EXPECT_EQ(text_of(ui->toast_panels().back())->get_parsed_text(), "ours");
}

TEST_F(UiToast, StickyToastsStayLongerTakeTheMouseAndCloseByTheirButton) {
  ui->toast("Read me", Sticky::yes);
  ui->toast("Passing");
  engine::Control* sticky = ui->toast_panels()[0];
  EXPECT_EQ(sticky->mouse_filter(), engine::MouseFilter::stop);
  EXPECT_EQ(ui->toast_panels()[1]->mouse_filter(), engine::MouseFilter::ignore);
  // Six seconds outlast the plain toast's 4.7 s, so the one panel left is the sticky one.
  run(6);
  ASSERT_EQ(ui->toast_panels().size(), 1u);
  run(14);
  ASSERT_EQ(ui->toast_panels().size(), 1u) << "20 s on screen";
  engine::Button* x = button_named(sticky, "\u2715");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->focus_mode(), engine::FocusMode::none);
  click(mid(x));
  EXPECT_TRUE(ui->toast_panels().empty());
}

}  // namespace
}  // namespace nadrel::test
