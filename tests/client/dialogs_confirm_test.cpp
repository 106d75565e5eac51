// The confirmation overlay: its buttons, its looks, and callbacks that never reach a closed opener.
#include "tests/client/ui_fixture.h"

#include "client/ui/dialogs.h"

#include "engine/ui/label.h"

#include <SDL_keycode.h>

#include <string>
#include <vector>

namespace nadrel::test {
namespace {

using Confirm = UiFixture;

TEST_F(Confirm, OkAndCancelEachRemoveTheOverlayAndAnswerOnce) {
  std::vector<std::string> calls;
  engine::Control* o = ui->confirm(
      "Log out now?", [&] { calls.push_back("ok"); }, "LOG OUT", Danger::no,
      [&] { calls.push_back("cancel"); }, "LOG OUT");
  engine::Weak<engine::Control> handle(o);
  step();
  // The title is shown as the caller passed it, above the message.
  EXPECT_EQ(o->find_child_of_type<engine::Label>()->shown_text(), "LOG OUT");
  click(mid(button_named(o, "LOG OUT")));
  EXPECT_EQ(calls, std::vector<std::string>{"ok"});
  EXPECT_FALSE(o->visible());
  step();
  EXPECT_TRUE(handle.expired());

  o = ui->confirm(
      "Again?", [&] { calls.push_back("ok"); }, "OK", Danger::no, [&] { calls.push_back("cancel"); });
  step();
  engine::Button* cancel = button_named(o, "Cancel");
  const engine::Vec2 at = mid(cancel);
  click(at);
  click(at);  // the overlay is gone: a second click answers nothing
  EXPECT_EQ(calls, (std::vector<std::string>{"ok", "cancel"}));

  // Without on_cancel, "Cancel" only removes the overlay.
  o = ui->confirm("Quiet?", [&] { calls.push_back("ok"); });
  step();
  click(mid(button_named(o, "Cancel")));
  EXPECT_FALSE(o->visible());
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Confirm, IsNotAWindowEscapeAndTheShadeLeaveIt) {
  GameWindow* under = ui->open(window("Under"), "under");
  int ok = 0;
  engine::Control* o = ui->confirm("Sure?", [&] { ++ok; });
  step();
  EXPECT_EQ(o->z_index(), Dialogs::OVERLAY_Z);
  click({4, 4});  // the shade stops the click
  EXPECT_TRUE(o->visible());
  EXPECT_FALSE(under->is_closing());
  // Escape passes the overlay by and closes the window under it; the overlay stays.
  key(SDLK_ESCAPE);
  EXPECT_TRUE(under->is_closing());
  EXPECT_TRUE(o->visible());
  EXPECT_FALSE(ui->any_open());
  ui->close_all();
  EXPECT_TRUE(o->visible());
  EXPECT_EQ(ok, 0);
}

TEST_F(Confirm, DangerPaintsTheOkButtonRedOtherwiseItIsPrimary) {
  engine::Control* plain = ui->confirm(
      "Buy?", [] {}, "BUY");
  engine::Button* buy = button_named(plain, "BUY");
  const engine::FrameBox gold = buy->theme_frame("normal");
  EXPECT_EQ(gold.style.bg, rgb(0x5a4316));
  EXPECT_EQ(gold.style.border, Style::ACCENT);
  EXPECT_EQ(buy->theme_color("font_color"), Style::TEXT_BRIGHT);

  engine::Control* risky = ui->confirm(
      "Delete the hero?", [] {}, "DELETE", Danger::yes);
  engine::Button* del = button_named(risky, "DELETE");
  EXPECT_EQ(del->theme_frame("normal").style.bg, rgb(0x3a1414));
  EXPECT_EQ(del->theme_frame("normal").style.border, Style::DANGER);
  EXPECT_EQ(del->theme_frame("hover").style.bg, rgb(0x5a1c1c));
  EXPECT_EQ(del->theme_frame("hover").style.border, rgb(0xff7a7a));
  EXPECT_EQ(del->theme_frame("normal").style.corner_radius[0], 6.0f);
  EXPECT_EQ(del->theme_color("font_color"), rgb(0xffd6d6));
  EXPECT_EQ(del->theme_color("font_hover_color"), rgb(0xffd6d6));
}

TEST_F(Confirm, ClosesWithTheWindowThatAskedAndNeverCallsBackIntoIt) {
  GameWindow* shop = ui->open(window("Shop"), "shop");
  int sold = 0;
  engine::Control* o = ui->confirm(
      "Sell it?", [&] { ++sold; }, "SELL", Danger::no, {}, "", shop);
  engine::Weak<engine::Control> handle(o);
  step();
  const engine::Vec2 sell = mid(button_named(o, "SELL"));
  // The server closes the shop while the question is up.
  shop->close();
  EXPECT_FALSE(o->visible()) << "the overlay goes with its window";
  click(sell);
  step();
  EXPECT_EQ(sold, 0);
  EXPECT_TRUE(handle.expired());

  // An owner that is a plain node: leaving the tree takes the overlay along.
  auto* screen = ui->root->make_child<engine::Control>("screen");
  o = ui->confirm(
      "Leave?", [&] { ++sold; }, "OK", Danger::no, {}, "", screen);
  handle = engine::Weak<engine::Control>(o);
  screen->queue_free();
  step();
  step();
  EXPECT_TRUE(handle.expired());
  EXPECT_EQ(sold, 0);
}

TEST_F(Confirm, AnOwnerClosingBeforeTheAnswerIsDeliveredIsSkipped) {
  // Both handles checked at press time: a window queued for freeing gets no answer.
  GameWindow* w = ui->open(window("Mail"));
  engine::Weak<engine::Node> who(w);
  EXPECT_TRUE(Dialogs::owner_usable(who, true));
  w->queue_free();
  EXPECT_FALSE(Dialogs::owner_usable(who, true));
  EXPECT_TRUE(Dialogs::owner_usable({}, false)) << "no owner: always answered";
  step();
  EXPECT_FALSE(Dialogs::owner_usable(who, true));
}

}  // namespace
}  // namespace nadrel::test
