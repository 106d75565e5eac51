// The window stack: keys, Escape, any_open and close_all, driven by real input events.
#include "tests/client/ui_fixture.h"

#include "engine/ui/panel_container.h"

#include <SDL_keycode.h>

#include <vector>

namespace nadrel::test {
namespace {

using UiStack = UiFixture;

TEST_F(UiStack, OpeningUnderATakenKeyClosesTheOldWindowOnce) {
  int old_closed = 0;
  auto first = window("Shop");
  first->on_close = [&] { ++old_closed; };
  GameWindow* a = ui->open(std::move(first), "shop");
  engine::Weak<GameWindow> a_handle(a);
  ASSERT_EQ(ui->get_window_by_key("shop"), a);
  EXPECT_EQ(a->name(), "window:shop");

  GameWindow* b = ui->open(window("Shop again"), "shop");
  EXPECT_EQ(old_closed, 1);
  EXPECT_EQ(ui->get_window_by_key("shop"), b);
  EXPECT_EQ(ui->open_windows(), std::vector<GameWindow*>{b});
  step();
  EXPECT_TRUE(a_handle.expired()) << "the replaced window is freed at the end of the frame";
  EXPECT_EQ(old_closed, 1);

  // Windows without a key stack up beside it; a missing key finds nothing.
  GameWindow* c = ui->open(window("Plain"));
  EXPECT_EQ(ui->open_windows(), (std::vector<GameWindow*>{b, c}));
  EXPECT_FALSE(ui->is_open("inn"));
  EXPECT_TRUE(ui->is_open("shop"));
}

TEST_F(UiStack, EscapeClosesTheTopmostClosableWindow) {
  GameWindow* bottom = ui->open(window("Bottom"), "bottom");
  GameWindow* middle = ui->open(window("Middle"), "middle");
  GameWindow* top = ui->open(window("Top"), "top");
  top->esc_closes = false;

  // A held key's repeats never close anything.
  key(SDLK_ESCAPE, /*repeat=*/true);
  EXPECT_EQ(ui->open_windows().size(), 3u);

  // The top window refuses Escape, so the one under it goes.
  key(SDLK_ESCAPE);
  EXPECT_TRUE(middle->is_closing());
  EXPECT_FALSE(top->is_closing());
  EXPECT_FALSE(bottom->is_closing());
  step();
  key(SDLK_ESCAPE);
  EXPECT_TRUE(bottom->is_closing());
  step();
  // Only the refusing window is left: Escape passes on to the rest of the client.
  EXPECT_EQ(push(engine::InputEvent::key(int(SDL_GetScancodeFromKey(SDLK_ESCAPE)), SDLK_ESCAPE, true)),
            engine::Consumed::no);
  EXPECT_EQ(ui->open_windows(), std::vector<GameWindow*>{top});
  // Other keys are never taken by the stack.
  EXPECT_EQ(push(engine::InputEvent::key(int(SDL_GetScancodeFromKey(SDLK_a)), SDLK_a, true)),
            engine::Consumed::no);
}

TEST_F(UiStack, AnyOpenCountsVisibleBlockingWindowsAndCloseAllEndsThemAll) {
  EXPECT_FALSE(ui->any_open());
  GameWindow* hud_like = ui->open(window("Side"), "side");
  hud_like->blocks_world = false;
  EXPECT_FALSE(ui->any_open());
  GameWindow* shop = ui->open(window("Shop"), "shop");
  EXPECT_TRUE(ui->any_open());
  shop->hide();
  EXPECT_FALSE(ui->any_open()) << "a hidden window holds nothing back";
  shop->show();
  EXPECT_TRUE(ui->any_open());

  std::vector<std::string> order;
  hud_like->on_close = [&] { order.push_back("side"); };
  // A close hook that closes another window must not trip the walk.
  shop->on_close = [&] {
    order.push_back("shop");
    if (GameWindow* s = ui->get_window_by_key("side")) s->close();
  };
  ui->open(window("Third"))->on_close = [&] { order.push_back("third"); };
  ui->close_all();
  EXPECT_EQ(order, (std::vector<std::string>{"side", "shop", "third"}));
  EXPECT_FALSE(ui->any_open());
  EXPECT_TRUE(ui->open_windows().empty());
  EXPECT_FALSE(ui->is_open("shop"));
}

TEST_F(UiStack, TheCloseButtonRunsTheHookOnceAndFreesTheKey) {
  int closes = 0;
  auto w = window("Inn");
  w->on_close = [&] { ++closes; };
  GameWindow* inn = ui->open(std::move(w), "inn");
  step();
  click(mid(inn->close_button));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(ui->is_open("inn"));
  inn->close();  // a late second close from the window's own code does nothing
  EXPECT_EQ(closes, 1);
  step();
  GameWindow* again = ui->open(window("Inn"), "inn");
  EXPECT_EQ(ui->get_window_by_key("inn"), again);
}

TEST_F(UiStack, AClickBesideThePanelGoesNowhere) {
  GameWindow* w = ui->open(window("Shop"), "shop");
  step();
  // The window fills the screen and stops the mouse: the page under it never hears of the click.
  EXPECT_EQ(push(engine::InputEvent::mouse_button_event(engine::MOUSE_LEFT, true, 5, 5)),
            engine::Consumed::yes);
  EXPECT_FALSE(w->is_closing());
  const engine::Rect2 r = w->panel->get_root_rect();
  EXPECT_FALSE(r.has_point({5, 5}));
}

}  // namespace
}  // namespace nadrel::test
