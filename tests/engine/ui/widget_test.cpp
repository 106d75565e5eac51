#include "tests/engine/ui/ui_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/clipboard.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"
#include "engine/ui/popup_menu.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <string>
#include <vector>

namespace engine::test {
namespace {

using WidgetTest = UiTest;

Vec2 mid(Control* c) {
  Rect2 r = c->get_root_rect();
  return r.position + r.size * 0.5f;
}

TEST_F(WidgetTest, ButtonFiresOnReleaseInsideOnly) {
  auto* b = root->make_child<Button>("OK");
  b->set_rect({100, 100, 80, 30});
  int presses = 0, downs = 0;
  b->pressed.connect([&] { ++presses; });
  b->button_down.connect([&] { ++downs; });
  EXPECT_EQ(click(120, 110), Consumed::yes);
  EXPECT_EQ(presses, 1);
  // Pressed, then dragged off before release: no firing.
  press(120, 110);
  EXPECT_EQ(b->draw_state(), "pressed");
  move(400, 400, 1);
  EXPECT_NE(b->draw_state(), "pressed");
  release(400, 400);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(downs, 2);
  // Right clicks only when asked for, and the button says which.
  click(120, 110, MOUSE_RIGHT);
  EXPECT_EQ(presses, 1);
  b->set_button_mask(MASK_LEFT | MASK_RIGHT);
  click(120, 110, MOUSE_RIGHT);
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(b->last_button(), MOUSE_RIGHT);
  // Disabled: nothing fires, but the press does not fall through either.
  b->set_disabled(true);
  EXPECT_EQ(click(120, 110), Consumed::yes);
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(b->draw_state(), "disabled");
  // Empty space: not consumed, so the world gets it.
  EXPECT_EQ(click(500, 500), Consumed::no);
}

TEST_F(WidgetTest, ToggleButtonsAndCheckBoxes) {
  auto* t = root->make_child<Button>("Tab");
  t->set_toggle_mode(ToggleMode::yes);
  t->set_rect({0, 0, 80, 30});
  std::vector<bool> seen;
  t->toggled.connect([&](bool on) { seen.push_back(on); });
  click(10, 10);
  click(10, 10);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  t->set_button_pressed(true);  // from code: toggled, not pressed
  EXPECT_EQ(seen.back(), true);

  auto* check = root->make_child<CheckBox>("Mute");
  check->set_rect({0, 100, 120, 30});
  auto* sw = root->make_child<CheckBox>("Music", CheckLook::toggle_switch);
  sw->set_rect({0, 200, 120, 30});
  EXPECT_EQ(sw->theme_kind(), "switch");
  click(10, 110);
  EXPECT_TRUE(check->is_checked());
  press(10, 110);
  EXPECT_EQ(check->check_state(), "hover_pressed");
  release(10, 110);
  EXPECT_FALSE(check->is_checked());
  check->set_disabled(true);
  EXPECT_EQ(check->check_state(), "disabled");
}

TEST_F(WidgetTest, NeverFocusButtonsLeaveFocusAndTabSkipsThem) {
  auto* col = root->make_child<BoxContainer>();
  col->set_rect({0, 0, 300, 400});
  auto* field = col->make_child<TextField>();
  auto* quiet = col->make_child<Button>("Send");
  quiet->set_focus_mode(FocusMode::none);
  auto* a = col->make_child<Button>("A");
  auto* b = col->make_child<Button>("B");
  field->grab_focus();
  ASSERT_TRUE(field->has_focus());
  int sent = 0;
  quiet->pressed.connect([&] { ++sent; });
  Vec2 q = mid(quiet);
  click(q.x, q.y);
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(field->has_focus());  // the chat field keeps focus

  key(SDLK_TAB);
  EXPECT_TRUE(a->has_focus());
  key(SDLK_TAB);
  EXPECT_TRUE(b->has_focus());
  key(SDLK_TAB);
  EXPECT_TRUE(field->has_focus());  // wraps, skipping the never-focus button
  key(SDLK_TAB, MOD_SHIFT);
  EXPECT_TRUE(b->has_focus());
  // Explicit neighbours win over tree order.
  b->set_focus_next(a);
  key(SDLK_TAB);
  EXPECT_TRUE(a->has_focus());
  // Hiding the focused control drops focus.
  a->hide();
  EXPECT_EQ(root->focus_owner(), nullptr);
  // A press on nothing drops focus too.
  field->grab_focus();
  click(700, 500);
  EXPECT_FALSE(field->has_focus());
}

TEST_F(WidgetTest, DeferredFocusLandsAtTheEndOfTheFrame) {
  auto* field = root->make_child<TextField>();
  field->set_rect({0, 0, 200, 30});
  field->grab_focus_deferred();
  EXPECT_FALSE(field->has_focus());
  step();
  EXPECT_TRUE(field->has_focus());
  // A field freed before its frame ends never takes focus (and nothing crashes).
  auto* gone = root->make_child<TextField>();
  gone->grab_focus_deferred();
  gone->queue_free();
  step();
  EXPECT_TRUE(field->has_focus());
}

TEST_F(WidgetTest, TextFieldEditsWithLimitsSecretsAndSubmit) {
  auto* f = root->make_child<TextField>();
  f->set_rect({0, 0, 300, 34});
  f->set_max_length(5);
  f->grab_focus();
  std::vector<std::string> changes, submits;
  f->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
  f->text_submitted.connect([&](const std::string& t) { submits.push_back(t); });
  type("h\xC3\xA9llo world");  // é is one character of two bytes
  EXPECT_EQ(f->text(), "h\xC3\xA9llo");
  key(SDLK_BACKSPACE);
  EXPECT_EQ(f->text(), "h\xC3\xA9ll");
  key(SDLK_LEFT);
  key(SDLK_LEFT);
  key(SDLK_BACKSPACE);  // after the é: removes both its bytes
  EXPECT_EQ(f->text(), "hll");
  key(SDLK_HOME);
  key(SDLK_END, MOD_SHIFT);
  EXPECT_EQ(f->selected_text(), "hll");
  type("ok");
  EXPECT_EQ(f->text(), "ok");
  EXPECT_EQ(key(SDLK_RETURN), Consumed::yes);
  EXPECT_EQ(submits, (std::vector<std::string>{"ok"}));
  EXPECT_FALSE(changes.empty());

  // Clipboard, with a secret field that never gives its text away.
  std::string board;
  Clipboard::set_backend([&] { return board; }, [&](const std::string& t) { board = t; });
  key(SDLK_a, MOD_CTRL);
  key(SDLK_c, MOD_CTRL);
  EXPECT_EQ(board, "ok");
  f->set_secret(Secret::yes);
  EXPECT_EQ(f->shown_text(), "\u2022\u2022");
  board = "x";
  key(SDLK_a, MOD_CTRL);
  key(SDLK_c, MOD_CTRL);
  EXPECT_EQ(board, "x");
  board = "line one\nline two";
  f->set_text("");
  key(SDLK_v, MOD_CTRL);
  EXPECT_EQ(f->text(), "line ");  // first line only, cut to five characters
  Clipboard::set_backend(nullptr, nullptr);

  // Read-only fields take no typing.
  f->set_editable(false);
  type("zz");
  EXPECT_EQ(f->text(), "line ");
}

TEST_F(WidgetTest, TabAndEscapeCanBeCaughtByTheCaller) {
  auto* f = root->make_child<TextField>();
  f->set_rect({0, 0, 300, 34});
  auto* other = root->make_child<Button>("x");
  other->set_rect({0, 50, 50, 30});
  f->grab_focus();
  // Not caught: Tab moves focus, Escape goes on to the unhandled stage.
  EXPECT_EQ(key(SDLK_ESCAPE), Consumed::no);
  key(SDLK_TAB);
  EXPECT_TRUE(other->has_focus());
  f->grab_focus();
  int tabs = 0;
  f->gui_input.connect([&](const InputEvent& e) {
    if (e.type == InputEventType::key && e.pressed && e.logical == SDLK_TAB) {
      ++tabs;
      f->accept_event();
    }
  });
  EXPECT_EQ(key(SDLK_TAB), Consumed::yes);
  EXPECT_EQ(tabs, 1);
  EXPECT_TRUE(f->has_focus());
}

// The press of a key that types a character belongs to the focused field (its text comes as a
// text event), so it reaches no key binding; keys that type nothing, shortcuts and read-only
// fields leave it to go on.
TEST_F(WidgetTest, FocusedFieldsTakeTheKeysThatType) {
  auto* f = root->make_child<TextField>();
  f->set_rect({0, 0, 300, 34});
  auto* box = root->make_child<TextBox>();
  box->set_rect({0, 40, 300, 90});
  for (Control* c : std::vector<Control*>{f, box}) {
    SCOPED_TRACE(c == f ? "text field" : "text box");
    c->grab_focus();
    for (int typing :
         {int(SDLK_c), int(SDLK_a), int(SDLK_v), int(SDLK_SPACE), int(SDLK_1), 0xe9 /* é */, int(SDLK_KP_5)})
      EXPECT_EQ(key(typing), Consumed::yes) << typing;
    for (int other : {int(SDLK_F5), int(SDLK_ESCAPE), int(SDLK_LSHIFT)})
      EXPECT_EQ(key(other), Consumed::no) << other;
    EXPECT_EQ(key(SDLK_g, MOD_ALT), Consumed::no) << "a shortcut is not typing";
  }
  f->set_editable(false);
  f->grab_focus();
  EXPECT_EQ(key(SDLK_c), Consumed::no);
  f->release_focus();
  box->release_focus();
  EXPECT_EQ(key(SDLK_c), Consumed::no);
}

TEST_F(WidgetTest, NumberBoxAppliesTypedDigitsAtOnce) {
  auto* n = root->make_child<NumberBox>(1, 250, 1);
  n->set_rect({0, 0, 120, 34});
  n->grab_focus();
  std::vector<int64_t> seen;
  n->value_changed.connect([&](int64_t v) { seen.push_back(v); });
  n->select_all();
  type("4");
  EXPECT_EQ(n->value(), 4);
  type("2");
  EXPECT_EQ(n->value(), 42);
  type("x-");  // refused: not a digit, and no minus with a positive range
  EXPECT_EQ(n->text(), "42");
  type("9");
  EXPECT_EQ(n->value(), 250);  // 429 clamps
  EXPECT_EQ(seen, (std::vector<int64_t>{4, 42, 250}));
  key(SDLK_RETURN);
  EXPECT_EQ(n->text(), "250");
  key(SDLK_DOWN);
  EXPECT_EQ(n->value(), 249);
  // Digits past what 64 bits hold stop at the maximum rather than overflowing.
  n->select_all();
  type("99999999999999999999999");
  EXPECT_EQ(n->value(), 250);
}

TEST_F(WidgetTest, SliderTellsADragFromAClick) {
  auto* s = root->make_child<Slider>();
  s->set_rect({0, 0, 216, 20});
  s->set_range(0, 100, 5);
  int drags = 0;
  std::vector<bool> ends;
  std::vector<double> values;
  s->drag_started.connect([&] { ++drags; });
  s->drag_ended.connect([&](bool changed) { ends.push_back(changed); });
  s->value_changed.connect([&](double v) { values.push_back(v); });
  // A click on the track jumps there: a change, no drag.
  click(108, 10);
  EXPECT_EQ(s->value(), 50);
  EXPECT_EQ(drags, 0);
  // A drag from the grabber.
  Vec2 g = s->grabber_center();
  press(g.x, g.y);
  drag_to(g.x + 60, g.y);
  EXPECT_TRUE(s->is_dragging());
  release(g.x + 60, g.y);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(ends, (std::vector<bool>{true}));
  EXPECT_EQ(s->value(), 80);  // 50 + 60 px of 200 = 30, snapped to the step
  // Wheel steps are changes, not drags.
  wheel(108, 10, 1);
  EXPECT_EQ(s->value(), 85);
  EXPECT_EQ(drags, 1);
}

TEST_F(WidgetTest, DropDownOpensChoosesAndClosesOnOutsidePressWithoutEatingIt) {
  auto* dd = root->make_child<DropDown>();
  dd->set_rect({100, 100, 200, 32});
  dd->add_item("Inter \u2014 Clean (default)", "ui", "The interface font");
  dd->add_item("Display", "display");
  dd->add_item("Mono", "mono");
  dd->set_item_disabled(2, true);
  dd->select_key("display");
  EXPECT_EQ(dd->selected(), 1);
  EXPECT_EQ(dd->text(), "Display");
  std::vector<int> chosen;
  dd->item_selected.connect([&](int i) { chosen.push_back(i); });

  click(150, 116);
  ASSERT_TRUE(dd->is_open());
  auto* menu = dynamic_cast<PopupMenu*>(root->top_popup());
  ASSERT_NE(menu, nullptr);
  EXPECT_GE(menu->get_root_rect().size.x, 200);
  EXPECT_EQ(menu->tooltip_text_at(menu->item_rect(0).position + Vec2{2, 2}), "The interface font");
  // A disabled entry does nothing.
  Rect2 r2 = menu->get_root_rect();
  Vec2 third = r2.position + menu->item_rect(2).position + Vec2{5, 5};
  click(third.x, third.y);
  EXPECT_TRUE(chosen.empty());
  Vec2 first = r2.position + menu->item_rect(0).position + Vec2{5, 5};
  click(first.x, first.y);
  EXPECT_EQ(chosen, (std::vector<int>{0}));
  EXPECT_EQ(dd->selected_key(), "ui");
  EXPECT_FALSE(dd->is_open());
  step();

  // Open again, then press another button outside: the list closes and the button still fires.
  auto* other = root->make_child<Button>("Other");
  other->set_rect({500, 500, 80, 30});
  int other_presses = 0;
  other->pressed.connect([&] { ++other_presses; });
  click(150, 116);
  ASSERT_TRUE(dd->is_open());
  click(510, 510);
  EXPECT_FALSE(dd->is_open());
  EXPECT_EQ(other_presses, 1);
  step();
  // Pressing the drop-down while open closes it (and does not reopen it).
  click(150, 116);
  ASSERT_TRUE(dd->is_open());
  click(150, 116);
  EXPECT_FALSE(dd->is_open());
}

TEST_F(WidgetTest, DropDownIsAsWideAsItsWidestEntryForItsFont) {
  auto* dd = root->make_child<DropDown>();
  dd->add_item("a");
  const float narrow = dd->get_minimum_size().x;
  dd->add_item("a much longer entry than the first");
  dd->add_item("b");
  const float wide = dd->get_minimum_size().x;
  EXPECT_GT(wide, narrow) << "a wider entry added later widens it";
  dd->set_font_size_override("font_size", dd->theme_font_size() * 2);
  dd->update_minimum_size();
  EXPECT_GT(dd->get_minimum_size().x, wide * 1.5f) << "another size measures the entries again";
  dd->clear_items();
  dd->add_item("a");
  dd->set_font_size_override("font_size", dd->theme_font_size() / 2);
  dd->update_minimum_size();
  EXPECT_LE(dd->get_minimum_size().x, narrow + 0.5f) << "cleared entries no longer count";
}

TEST_F(WidgetTest, PopupMenuClosesBeforeItsCallbackRunsAndEscapeCloses) {
  auto menu = std::make_unique<PopupMenu>();
  menu->add_item("Whisper", 7);
  bool closed_first = false;
  menu->id_pressed.connect([&](int id) {
    EXPECT_EQ(id, 7);
    closed_first = root->top_popup() == nullptr;
  });
  PopupMenu* m = PopupMenu::popup(root, std::move(menu), {790, 590});
  ASSERT_NE(m, nullptr);
  // Kept inside the root.
  Rect2 r = m->get_root_rect();
  EXPECT_LE(r.position.x + r.size.x, 800 - 6 + 0.5f);
  Vec2 p = r.position + m->item_rect(0).position + Vec2{4, 4};
  click(p.x, p.y);
  EXPECT_TRUE(closed_first);
  step();

  auto second = std::make_unique<PopupMenu>();
  second->add_item("Item");
  PopupMenu::popup(root, std::move(second), {10, 10});
  EXPECT_EQ(key(SDLK_ESCAPE), Consumed::yes);
  EXPECT_EQ(root->top_popup(), nullptr);
  EXPECT_EQ(key(SDLK_ESCAPE), Consumed::no);  // nothing left to close: the window stack decides
}

TEST_F(WidgetTest, TooltipIsBuiltOnlyWhenAboutToShow) {
  auto* b = root->make_child<Button>("Hover me");
  b->set_rect({10, 10, 100, 30});
  int built = 0;
  b->set_tooltip_builder([&] {
    ++built;
    auto l = std::make_unique<Label>("rich tip");
    return l;
  });
  step();
  move(20, 20);
  EXPECT_EQ(built, 0);
  for (int i = 0; i < 10; ++i) step(0.1);
  EXPECT_EQ(built, 1);
  ASSERT_NE(root->tooltip(), nullptr);
  EXPECT_EQ(root->tooltip()->mouse_filter(), MouseFilter::ignore);
  move(600, 500);  // leaving hides it
  EXPECT_EQ(root->tooltip(), nullptr);

  auto* plain = root->make_child<Button>("Plain");
  plain->set_rect({200, 10, 100, 30});
  plain->set_tooltip_text("Plain words");
  move(210, 20);
  step(0.3);
  EXPECT_EQ(root->tooltip(), nullptr);  // not yet
  step(0.3);
  ASSERT_NE(root->tooltip(), nullptr);
  press(210, 20);  // a press hides it
  EXPECT_EQ(root->tooltip(), nullptr);
  release(210, 20);
}

TEST_F(WidgetTest, LabelCaseWrapAndEllipsis) {
  auto* l = root->make_child<Label>("Shop");
  l->set_letter_case(LetterCase::upper);
  EXPECT_EQ(l->shown_text(), "SHOP");
  EXPECT_EQ(to_upper_utf8("\xC3\xA9t\xC3\xA9 \xD0\xB4"), "\xC3\x89T\xC3\x89 \xD0\x94");
  const float one_line = l->get_minimum_size().y;
  EXPECT_GT(l->get_minimum_size().x, 10);

  // A word longer than the line is split, and a wrapped label is as tall as its lines.
  auto* w = root->make_child<Label>("Supercalifragilisticexpialidocious words");
  w->set_wrap(TextWrap::word);
  w->set_rect({0, 100, 60, 0});
  EXPECT_GE(w->line_count(), 4);
  EXPECT_GE(w->get_size().y, one_line * 4 - 1);
  for (const LayoutLine& line : w->layout().lines()) EXPECT_LE(line.width, 60.5f);

  auto* e = root->make_child<Label>("A long line that does not fit");
  e->set_overflow(TextOverflow::ellipsis);
  e->set_rect({0, 300, 80, 0});
  EXPECT_EQ(e->get_minimum_size().x, 0);
  EXPECT_TRUE(e->is_truncated());
  EXPECT_EQ(e->line_count(), 1);
}

TEST_F(WidgetTest, ProgressAndMultiLineText) {
  auto* p = root->make_child<ProgressBar>();
  p->set_range(0, 10);
  p->set_value(5);
  EXPECT_EQ(p->percent_text(), "50%");
  p->set_value(99);
  EXPECT_EQ(p->ratio(), 1.0);

  auto* t = root->make_child<TextBox>();
  t->set_rect({0, 0, 300, 120});
  t->grab_focus();
  type("one");
  key(SDLK_RETURN);
  type("two");
  EXPECT_EQ(t->text(), "one\ntwo");
  key(SDLK_UP);
  EXPECT_EQ(t->caret_line_column(), (std::pair<int, std::size_t>{0, 3}));
  EXPECT_EQ(t->line_count(), 2);
}

// A long paragraph wraps at blanks to the field's width without changing the text, a word wider
// than the field breaks between characters, and the caret moves over the lines as shown.
TEST_F(WidgetTest, MultiLineTextWrapsToItsWidth) {
  auto* t = root->make_child<TextBox>();
  t->set_rect({0, 0, 160, 200});
  t->grab_focus();
  const std::string words = "the quick brown fox jumps over the lazy dog again and again";
  type(words);
  EXPECT_EQ(t->text(), words) << "no line ends are added";
  const int wrapped = t->line_count();
  EXPECT_GT(wrapped, 2);
  key(SDLK_HOME);
  const auto [line, col] = t->caret_line_column();
  EXPECT_EQ(line, wrapped - 1);
  EXPECT_EQ(col, 0u);
  EXPECT_EQ(t->text()[t->caret() - 1], ' ') << "a wrapped line starts after the blank it broke at";
  key(SDLK_UP);
  EXPECT_EQ(t->caret_line_column().first, wrapped - 2);

  t->set_text(std::string(80, 'w'));
  EXPECT_GT(t->line_count(), 2) << "one word wider than the field";
  t->set_wrap(TextWrap::none);
  EXPECT_EQ(t->line_count(), 1);
}

}  // namespace
}  // namespace engine::test
