#include "tests/engine/ui/ui_fixture.h"

#include "engine/render/canvas_layer.h"
#include "engine/ui/button.h"
#include "engine/ui/panel.h"

#include <string>
#include <vector>

namespace engine::test {
namespace {

// Records what reaches it and, when told, takes it.
struct Probe : Control {
  Probe(std::string n, MouseFilter f, bool takes = false) : Control(std::move(n)), takes(takes) {
    set_mouse_filter(f);
  }
  void _gui_input(const InputEvent& e) override {
    if (e.type != InputEventType::mouse_button || !e.pressed) return;
    log->push_back(name() + "@" + std::to_string(int(e.x)) + "," + std::to_string(int(e.y)));
    if (takes) accept_event();
  }
  std::vector<std::string>* log = nullptr;
  bool takes;
};

using InputRoutingTest = UiTest;

TEST_F(InputRoutingTest, MouseFiltersStopPassAndIgnore) {
  std::vector<std::string> log;
  struct Case {
    MouseFilter outer, inner;
    bool inner_takes;
    std::vector<std::string> want;
    Consumed consumed;
  };
  const std::vector<Case> cases = {
      {MouseFilter::stop, MouseFilter::stop, false, {"inner@5,5"}, Consumed::yes},
      {MouseFilter::stop, MouseFilter::pass, false, {"inner@5,5", "outer@15,15"}, Consumed::yes},
      {MouseFilter::pass, MouseFilter::pass, false, {"inner@5,5", "outer@15,15"}, Consumed::no},
      {MouseFilter::stop, MouseFilter::pass, true, {"inner@5,5"}, Consumed::yes},
      {MouseFilter::stop, MouseFilter::ignore, false, {"outer@15,15"}, Consumed::yes},
      {MouseFilter::ignore, MouseFilter::ignore, false, {}, Consumed::no},
  };
  for (const Case& c : cases) {
    log.clear();
    auto* outer = root->make_child<Probe>("outer", c.outer);
    outer->log = &log;
    outer->set_rect({100, 100, 100, 100});
    auto* inner = outer->make_child<Probe>("inner", c.inner, c.inner_takes);
    inner->log = &log;
    inner->set_rect({10, 10, 20, 20});
    EXPECT_EQ(press(115, 115), c.consumed);
    release(115, 115);
    EXPECT_EQ(log, c.want);
    root->remove_child(outer);
  }
}

TEST_F(InputRoutingTest, ScaledSubtreeHitsAndHoverSignals) {
  auto* panel = root->make_child<Panel>();
  panel->set_rect({100, 100, 200, 100});
  panel->set_pivot_offset({100, 50});
  panel->set_scale({2, 2});               // now covers 0..400 x 50..250 on screen
  auto* b = panel->make_child<Button>();  // no text: its minimum stays below the rectangle
  b->set_rect({150, 60, 40, 30});         // on screen: 300..380 x 170..230
  EXPECT_EQ(b->get_root_rect(), (Rect2{300, 170, 80, 60}));
  int entered = 0, exited = 0, presses = 0;
  b->mouse_entered.connect([&] { ++entered; });
  b->mouse_exited.connect([&] { ++exited; });
  b->pressed.connect([&] { ++presses; });
  move(310, 180);
  EXPECT_EQ(entered, 1);
  click(370, 220);
  EXPECT_EQ(presses, 1);
  move(250, 180);  // unscaled it would have been inside; scaled it is not
  EXPECT_EQ(exited, 1);
  EXPECT_EQ(root->control_at({250, 180}), panel);
  EXPECT_EQ(root->control_at({20, 60}), panel);  // the grown panel's corner
}

TEST_F(InputRoutingTest, TopmostRootTakesEventsFirst) {
  auto* layer = tree.root()->make_child<CanvasLayer>(10);
  auto* top = layer->make_child<UiRoot>("top");
  top->set_viewport_size({800, 600});
  auto* over = top->make_child<Button>("over");
  over->set_rect({0, 0, 100, 100});
  auto* under = root->make_child<Button>("under");
  under->set_rect({0, 0, 300, 300});
  int over_n = 0, under_n = 0;
  over->pressed.connect([&] { ++over_n; });
  under->pressed.connect([&] { ++under_n; });
  auto send = [&](InputEvent e) { return UiRoot::route(e); };
  InputEvent down = InputEvent::mouse_button_event(MOUSE_LEFT, true, 50, 50);
  down.button_mask = 1;
  InputEvent up = InputEvent::mouse_button_event(MOUSE_LEFT, false, 50, 50);
  send(InputEvent::mouse_motion(50, 50));
  send(down);
  send(up);
  EXPECT_EQ(over_n, 1);
  EXPECT_EQ(under_n, 0);
  EXPECT_FALSE(under->is_hovered());
  // Outside the top root's controls the lower root gets it.
  InputEvent down2 = InputEvent::mouse_button_event(MOUSE_LEFT, true, 200, 200);
  down2.button_mask = 1;
  send(InputEvent::mouse_motion(200, 200));
  send(down2);
  send(InputEvent::mouse_button_event(MOUSE_LEFT, false, 200, 200));
  EXPECT_EQ(under_n, 1);
  // Nothing anywhere: the event goes on to the unhandled stage.
  EXPECT_EQ(send(InputEvent::mouse_button_event(MOUSE_LEFT, true, 700, 500)), Consumed::no);
}

TEST_F(InputRoutingTest, ThePointerTakesTheShapeOfWhatItIsOver) {
  UiRoot::route(InputEvent::mouse_motion(500, 500));  // start from the arrow, whatever ran before
  std::vector<CursorShape> told;
  UiRoot::set_cursor_sink([&](CursorShape s) { told.push_back(s); });
  auto* card = root->make_child<Panel>("card");
  card->set_rect({0, 0, 200, 200});
  card->set_cursor_shape(CursorShape::pointing_hand);
  auto* inside = card->make_child<Panel>("inside");  // inherits the card's hand
  inside->set_rect({10, 10, 50, 50});
  auto* text = card->make_child<Panel>("text");  // asks for the arrow again
  text->set_rect({100, 10, 50, 50});
  text->set_cursor_shape(CursorShape::arrow);
  auto* layer = tree.root()->make_child<CanvasLayer>(10);
  auto* top = layer->make_child<UiRoot>("top");
  top->set_viewport_size({800, 600});
  auto* cover = top->make_child<Panel>("cover");  // an arrow window over the card's corner
  cover->set_rect({150, 150, 100, 100});

  const struct {
    float x, y;
    CursorShape want;
  } cases[] = {
      {5, 5, CursorShape::pointing_hand},     // the card itself
      {20, 20, CursorShape::pointing_hand},   // a child that inherits
      {120, 20, CursorShape::arrow},          // a child with its own shape
      {30, 120, CursorShape::pointing_hand},  // back on the card
      {160, 160, CursorShape::arrow},         // a higher root covers the card here
      {500, 500, CursorShape::arrow},         // nothing under the pointer
  };
  for (const auto& c : cases) {
    UiRoot::route(InputEvent::mouse_motion(c.x, c.y));
    EXPECT_EQ(UiRoot::cursor_shape(), c.want) << c.x << "," << c.y;
  }
  // The sink hears each change once, not each motion.
  EXPECT_EQ(told, (std::vector<CursorShape>{CursorShape::pointing_hand, CursorShape::arrow,
                                            CursorShape::pointing_hand, CursorShape::arrow}));
  UiRoot::set_cursor_sink(nullptr);
}

TEST_F(InputRoutingTest, FocusSignalsAndNeighbours) {
  auto* a = root->make_child<Button>("a");
  auto* b = root->make_child<Button>("b");
  a->set_rect({0, 0, 50, 30});
  b->set_rect({100, 0, 50, 30});
  a->set_focus_neighbor(Side::right, b);
  std::vector<std::string> log;
  a->focus_entered.connect([&] { log.push_back("a in"); });
  a->focus_exited.connect([&] { log.push_back("a out"); });
  b->focus_entered.connect([&] { log.push_back("b in"); });
  a->grab_focus();
  EXPECT_EQ(key(SDLK_RIGHT), Consumed::yes);
  EXPECT_TRUE(b->has_focus());
  EXPECT_EQ(key(SDLK_RIGHT), Consumed::no);  // no neighbour that way
  EXPECT_EQ(log, (std::vector<std::string>{"a in", "a out", "b in"}));
  // A focused button fires on Enter.
  int n = 0;
  b->pressed.connect([&] { ++n; });
  key(SDLK_RETURN);
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// A press whose own side effects free the control under the pointer: its hover handler, or the
// focus change it causes (the control losing focus tears the pressed one down). The press must
// stop there, never reach the freed control, and leave the root working.
TEST_F(InputRoutingTest, APressWhoseHoverOrFocusHandlerFreesTheTargetStopsThere) {
  enum class FreedBy { hover, focus };
  for (FreedBy by : {FreedBy::hover, FreedBy::focus}) {
    auto* holder = root->make_child<Control>("holder");
    holder->set_rect({0, 0, 800, 600});
    auto* field = holder->make_child<Control>("field");
    field->set_focus_mode(FocusMode::click);
    field->set_rect({0, 0, 50, 50});
    field->grab_focus();
    auto* target = holder->make_child<Control>("target");
    target->set_focus_mode(FocusMode::click);
    target->set_rect({100, 100, 50, 50});
    bool target_saw_input = false;
    target->gui_input.connect([&](const InputEvent&) { target_saw_input = true; });
    auto free_target = [holder, w = Weak<Control>(target)] {
      if (Control* t = w.get()) holder->remove_child(t);  // freed at once, not at the frame's end
    };
    if (by == FreedBy::hover)
      target->mouse_entered.connect(free_target);
    else
      field->focus_exited.connect(free_target);
    EXPECT_EQ(root->handle_input(InputEvent::mouse_button_event(MOUSE_LEFT, true, 120, 120)), Consumed::yes);
    root->handle_input(InputEvent::mouse_button_event(MOUSE_LEFT, false, 120, 120));
    EXPECT_EQ(holder->find_child("target"), nullptr);
    EXPECT_FALSE(target_saw_input);
    // The root goes on: a press on the field reaches it.
    bool field_pressed = false;
    field->gui_input.connect([&](const InputEvent& e) { field_pressed |= e.type == InputEventType::mouse_button; });
    press(10, 10);
    release(10, 10);
    EXPECT_TRUE(field_pressed);
    root->remove_child(holder);
  }
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// Tooltips stay inside the screen: one of a control at the right edge, or at the bottom, or one
// wider than what is left of the screen, keeps every edge on screen. While a pop-up is open on any
// root (a menu opened over the page) no tooltip shows, and one showing goes.
TEST_F(InputRoutingTest, TooltipsStayOnScreenAndHideWhileAPopupIsOpen) {
  const std::string long_text =
      "Menu: options, switch character, log out and exit, with a description long enough to wrap";
  struct Case {
    Rect2 at;
  };
  for (const Rect2 at : {Rect2{770, 5, 30, 30}, Rect2{770, 565, 30, 30}, Rect2{0, 565, 30, 30}}) {
    auto* b = root->make_child<Control>("tipped");
    b->set_rect(at);
    b->set_tooltip_text(long_text);
    const Vec2 mid = at.position + at.size * 0.5f;
    move(mid.x, mid.y);
    for (int i = 0; i < 40; ++i) step();
    Control* tip = root->tooltip();
    ASSERT_NE(tip, nullptr);
    const Rect2 r = tip->get_root_rect();
    EXPECT_GE(r.position.x, 0.0f);
    EXPECT_GE(r.position.y, 0.0f);
    EXPECT_LE(r.position.x + r.size.x, 800.0f + 0.5f);
    EXPECT_LE(r.position.y + r.size.y, 600.0f + 0.5f);
    move(400, 300);
    step();
    root->remove_child(b);
  }

  // A second root above (a window layer) opens a pop-up: the page's tooltip goes and stays away.
  auto* b = root->make_child<Control>("tipped");
  b->set_rect({100, 100, 40, 40});
  b->set_tooltip_text("Menu");
  move(120, 120);
  for (int i = 0; i < 40; ++i) step();
  ASSERT_NE(root->tooltip(), nullptr);
  auto* upper = tree.root()->make_child<UiRoot>("upper");
  upper->set_viewport_size({800, 600});
  auto pop = std::make_unique<Control>("popup");
  pop->set_custom_minimum_size({100, 100});
  Control* shown = upper->show_popup(std::move(pop), {300, 300});
  ASSERT_NE(shown, nullptr);
  step();
  EXPECT_EQ(root->tooltip(), nullptr);
  for (int i = 0; i < 40; ++i) step();
  EXPECT_EQ(root->tooltip(), nullptr) << "a tooltip came back over the open pop-up";
  upper->close_popup(shown);
  for (int i = 0; i < 40; ++i) step();
  EXPECT_NE(root->tooltip(), nullptr) << "the tooltip should come again once the pop-up is closed";
}

}  // namespace
}  // namespace engine::test
