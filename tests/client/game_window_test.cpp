// The window base class: layout, tabs, the foot row, closing, and the small row builders.
#include "tests/client/ui_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/flow_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"

#include <string>
#include <vector>

namespace nadrel::test {
namespace {

using GameWindowTest = UiFixture;

TEST_F(GameWindowTest, BuildLaysOutTitleBodyAndHiddenTabsAndFoot) {
  auto w = std::make_unique<GameWindow>("Bank", 500.0f);
  EXPECT_TRUE(w->is_built()) << "a width builds at once";
  GameWindow* bank = ui->open(std::move(w));
  // One frame runs before the checks so that the window has been laid out when its size is read
  // below.
  step();
  // The title is given as "Bank" and read back in capitals, and set_title() follows the same rule
  // as the constructor.
  EXPECT_EQ(bank->title_label->shown_text(), "BANK");
  bank->set_title("Vault");
  EXPECT_EQ(bank->title_label->shown_text(), "VAULT");
  EXPECT_FALSE(bank->tab_row->is_visible_in_tree());
  EXPECT_FALSE(bank->foot->is_visible_in_tree());
  EXPECT_EQ(bank->body->separation(), 10.0f);
  EXPECT_EQ(bank->get_size(), (engine::Vec2{1280, 720})) << "the window fills the interface root";
  EXPECT_EQ(bank->close_button->focus_mode(), engine::FocusMode::none);
  const engine::FrameBox frame = bank->panel->theme_frame("panel");
  EXPECT_EQ(frame.style.corner_radius[0], 14.0f);
  EXPECT_EQ(frame.style.shadow_size_px, 24.0f);

  int pressed = 0;
  engine::Button* ok = bank->add_foot_button(
      "Deposit", [&] { ++pressed; }, ButtonLook::primary);
  EXPECT_TRUE(bank->foot->is_visible_in_tree());
  // The foot row has only just become visible, so frames must pass before mid(ok) can give the
  // place where the button really sits.
  step();
  step();
  click(mid(ok));
  EXPECT_EQ(pressed, 1);

  // Without a scroll area the body sits in the panel itself.
  GameWindow* flat = ui->open(std::make_unique<GameWindow>("Flat", 300.0f, 0.0f, BodyScroll::no));
  // `scroll` is null in this mode, so code that reaches for it has to check first. `body` exists
  // either way.
  EXPECT_EQ(flat->scroll, nullptr);
  EXPECT_EQ(dynamic_cast<engine::ScrollContainer*>(flat->body->get_parent()), nullptr);
}

TEST_F(GameWindowTest, TabsRebuildAndShowTheSelectedOne) {
  GameWindow* w = ui->open(window("Guild"));
  std::vector<int> shown;
  // The callback runs inside set_tabs(), since `shown` already holds 1 before a frame is stepped.
  // It writes to w->body, so the window must be built by then. The last argument picks the
  // starting tab.
  w->set_tabs(
      {"Members", "Ranks", "Log"},
      [&](int i) {
        shown.push_back(i);
        w->body->add_child(Style::label("tab " + std::to_string(i)));
      },
      1);
  EXPECT_TRUE(w->tab_row->is_visible_in_tree());
  EXPECT_EQ(w->current_tab(), 1);
  EXPECT_EQ(shown, std::vector<int>{1});
  step();
  step();
  click(mid(w->tab_buttons()[2]));
  EXPECT_EQ(w->current_tab(), 2);
  EXPECT_EQ(w->body->child_count(), 1u) << "the body is cleared before the tab draws";
  EXPECT_TRUE(w->tab_buttons()[2]->button_pressed());
  EXPECT_FALSE(w->tab_buttons()[1]->button_pressed());
  // The selected tab differs from the others in its text colour and frame border, while an
  // unselected one brightens to TEXT under the mouse.
  EXPECT_EQ(w->tab_buttons()[2]->theme_color("font_color"), Style::ACCENT_WARM);
  EXPECT_EQ(w->tab_buttons()[1]->theme_color("font_color"), Style::DIM);
  EXPECT_EQ(w->tab_buttons()[1]->theme_color("font_hover_color"), Style::TEXT);
  EXPECT_EQ(w->tab_buttons()[2]->theme_frame("normal").style.border, Style::ACCENT);

  // A second set of tabs replaces the first at once.
  w->set_tabs({"A", "B"}, [&](int i) { shown.push_back(10 + i); });
  // No step() comes between set_tabs() and this count, so the three old buttons must leave the row
  // during the call and not at the end of a frame.
  EXPECT_EQ(w->tab_row->child_count(), 2u);
  EXPECT_EQ(w->tab_buttons().size(), 2u);
  EXPECT_TRUE(w->tab_buttons()[0]->button_pressed());
  // The new callback adds 10, which tells it from the old one: tab 0 gives 10 here, where the
  // first callback would have pushed 0. It also shows that the start tab defaults to 0.
  EXPECT_EQ(shown.back(), 10);

  // An index without a button selects none, still clears and still calls back.
  w->body->add_child(Style::label("stale"));
  w->show_tab(5);
  // The index reaches the callback as given, 10 + 5 = 15, so a callback that looks something up by
  // index must cope with one out of range.
  EXPECT_EQ(shown.back(), 15);
  // This callback adds no rows, so a count of 0 can only mean that the stale label was removed.
  EXPECT_EQ(w->body->child_count(), 0u);
  for (engine::Button* b : w->tab_buttons()) EXPECT_FALSE(b->button_pressed());
}

TEST_F(GameWindowTest, TabFrameHasOnlyABottomLine) {
  for (bool on : {false, true}) {
    for (bool hover : {false, true}) {
      // All four states share widths and margins, so hovering or selecting a tab can't shift its
      // text. Only `on` decides the line's colour; an unselected tab keeps a transparent line of
      // the same width.
      const engine::FrameBox f = GameWindow::_tab_box(on, hover);
      EXPECT_FALSE(f.style.draw_center);
      EXPECT_EQ(f.style.border_width, (std::array<float, 4>{0, 0, 0, 2}));
      EXPECT_EQ(f.style.border, on ? Style::ACCENT : engine::Color::transparent());
      EXPECT_EQ(f.margin, (std::array<float, 4>{12, 12, 12, 11}));
    }
  }
}

TEST_F(GameWindowTest, CloseRunsItsHookOnceEvenWhenTheHookClosesAgain) {
  GameWindow* w = ui->open(window("Inn"), "inn");
  int hooks = 0, signals = 0;
  // The hook calls close() while close() is still running. The window must count itself as closed
  // before it runs the hook, or the two would call each other without end.
  w->on_close = [&] {
    ++hooks;
    w->close();
  };
  w->window_closed.connect([&] { ++signals; });
  w->close();
  // `w` is used again after it closed, so close() may not destroy the window on the spot.
  w->close();
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(signals, 1);
  EXPECT_FALSE(ui->is_open("inn"));
}

TEST_F(GameWindowTest, SectionAndKeyValueRows) {
  auto s = GameWindow::section("Sent requests");
  EXPECT_EQ(s->shown_text(), "SENT REQUESTS");
  EXPECT_EQ(s->theme_font_size(), 11.0f);
  EXPECT_EQ(s->theme_color("font_color"), Style::ACCENT);

  // The colour applies to the value alone; the key stays DIM whatever is passed.
  auto row = GameWindow::kv("Gold", "1,200", Style::SUCCESS);
  ASSERT_EQ(row->child_count(), 2u);
  auto* k = dynamic_cast<engine::Label*>(row->child_at(0));
  auto* v = dynamic_cast<engine::Label*>(row->child_at(1));
  EXPECT_EQ(k->text(), "Gold");
  EXPECT_EQ(k->theme_color("font_color"), Style::DIM);
  // A minimum width for the key makes the values of stacked rows start at the same x as long as
  // the keys are short.
  EXPECT_GE(k->custom_minimum_size().x, 140.0f);
  EXPECT_EQ(v->theme_color("font_color"), Style::SUCCESS);
  EXPECT_EQ(v->theme_font_size(), 13.0f);
  EXPECT_EQ(GameWindow::kv("a", "b")->child_count(), 2u);
}

}  // namespace
}  // namespace nadrel::test
