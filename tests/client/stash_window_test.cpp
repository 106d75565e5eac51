// The stash window: its rules over the two replies (maxima, padding, cells of gear entries, the lock
// after a reload), and the window headless with real clicks, drags and keys against a scripted
// server: the PIN asked before acting, the PIN answers, a 200 reply with `error`, setting a PIN,
// Shift+S, the destroy bin and the locked tabs.
#include "client/net/api.h"
#include "client/ui/item_cell.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/ui/windows/stash_window.h"
#include "tests/client/http_window_fixture.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::FakeHttp;
using testing_support::http_reply;

// Checks the stash window at two levels: static rule functions fed with hand-made JSON, then a
// whole window driven by clicks, drags and keys. In the window tests a request stays in the fake
// HTTP list until the test answers it, so the state between a click and its reply can be examined.
// Most steps are therefore a trio: act, settle so that the window reacts, then answer or look at
// the sent body. The two builders here supply the item records for both levels.
Json potion(std::int64_t n) { return Json{{"name", "Health Potion"}, {"item_type", "potion"}, {"quantity", n}}; }
// The type "weapon" makes this gear, which is shown piece by piece, while a potion entry stays one
// stack in one cell.
Json sword(std::int64_t n = 1) { return Json{{"name", "Iron Sword"}, {"item_type", "weapon"}, {"quantity", n}}; }

TEST(StashRules, MaximaPaddingAndCells) {
  StashReply s = StashReply::from(Json{{"stack_cap", 10}});
  // The stack cap from the reply cuts 25 potions to 10. The ore below passes at its full 40, as a
  // material is not held to that cap.
  EXPECT_EQ(StashWindow::deposit_most(potion(25), s), 10);
  EXPECT_EQ(StashWindow::deposit_most(Json{{"name", "Ore"}, {"item_type", "material"}, {"quantity", 40}}, s), 40);
  EXPECT_EQ(StashWindow::deposit_most(sword(), s), 1);

  // The five entries hold 10 + 10 + 10 + 10 + 5 = 45 potions. Against a limit of 50 there is room
  // for 5, so the stash's stack of 8 can't be taken whole.
  InventoryReply inv = InventoryReply::from(Json{{"items", Json::array({potion(10), potion(10), potion(10), potion(10), potion(5)})}});
  StashWindow::TakeRoom room = StashWindow::take_room(potion(8), inv, s);
  EXPECT_EQ(room.most, 5);
  EXPECT_EQ(room.limit, 50);
  inv.items.push_back(potion(5));
  room = StashWindow::take_room(potion(8), inv, s);
  // The sixth entry brings the bag to the limit of 50. Zero or a negative number both mean no
  // room, so the check accepts either.
  EXPECT_LE(room.most, 0);
  EXPECT_EQ(room.limit, 50);
  const Json ore{{"name", "Ore"}, {"item_type", "material"}, {"quantity", 30}};
  // 980 held plus 19 taken makes 999, so the 30 offered are cut to 19.
  inv.materials = {Json{{"name", "Ore"}, {"quantity", 980}}};
  EXPECT_EQ(StashWindow::take_room(ore, inv, s).most, 19) << "the pouch fills up to the material cap";

  std::vector<ItemRecord> tab;
  for (int i = 0; i < 10; ++i) tab.push_back(potion(i + 1));
  // The ten potion stacks fill cells 0 to 9, and the two sword entries of 3 pieces add six more,
  // 16 in all. Cell 10 is thus the first sword piece, and it must show 1 rather than the entry's
  // 3.
  tab.push_back(sword(3));
  tab.push_back(sword(3));
  const auto cells = StashWindow::tab_cells(tab);
  ASSERT_EQ(cells.size(), 16u);
  EXPECT_EQ(engine::jint(cells[10], "quantity"), 1) << "gear shows one piece per cell";

  // The bag shows at least 50 cells and beyond that fills up whole rows of ten: 51 items give 60
  // cells, 63 give 70.
  const std::pair<std::size_t, int> padding[] = {{0, 50}, {50, 50}, {51, 60}, {63, 70}};
  for (auto [shown, cells_n] : padding) EXPECT_EQ(StashWindow::bag_cell_count(shown), cells_n) << shown;

  // Bag entries of quantity 0 are hidden, pouch entries need a quantity.
  inv = InventoryReply::from(Json{{"items", Json::array({potion(0), sword()})},
                                  {"materials", Json::array({Json{{"name", "A"}}, Json{{"name", "B"}, {"quantity", 2}}})}});
  EXPECT_EQ(inv.items.size(), 1u);
  // Used slots are counted after the empty potion entry has been dropped, so two entries in the
  // reply make one slot.
  EXPECT_EQ(inv.slots_used, 1);
  ASSERT_EQ(inv.materials.size(), 1u);
  EXPECT_EQ(StashWindow::destroy_warning(Json{{"tier", "mythic"}}), "  This is a mythic item!");
  EXPECT_EQ(StashWindow::destroy_warning(Json{{"tier", "uncommon"}}), "");
}

TEST(StashRules, TheLockAfterAReload) {
  struct Case {
    // These are whether a PIN was set before the reload, whether one is set now, and the lock
    // state held so far. The second row is the telling one: the window was open just because no
    // PIN existed, and that must not carry over once one appears.
    bool before, now, unlocked, expect;
  };
  const Case cases[] = {
      {false, false, false, true},  // no PIN: open
      {false, true, true, false},   // a PIN appeared: locked
      {true, true, true, true},     // unlocked stays
      {true, true, false, false},   // locked stays
      {true, false, false, true},   // removed: open
  };
  for (const Case& c : cases)
    EXPECT_EQ(StashWindow::unlocked_after(c.before, c.now, c.unlocked), c.expect) << c.before << c.now << c.unlocked;
}

// Adds helpers that find requests by a piece of their URL and widgets by their text or item name,
// so the tests don't depend on request numbers or screen positions.
class StashWindowTest : public test::HttpWindowFixture {
 protected:
  // Both loads have to be answered before the window has anything to show. The answers go in one
  // after the other, and a request that was never sent fails inside answer().
  StashWindow* open(const Json& inv, const Json& stash) {
    win = ui->open(std::make_unique<StashWindow>(), "stash");
    win->setup();
    settle();
    answer("/api/inventory", inv);
    answer("/api/stash", stash);
    return win;
  }
  // Returns the oldest unanswered request whose URL contains the path. The match is by substring,
  // so "/api/stash" also fits "/api/stash/deposit"; answer the longer path first when both are
  // waiting.
  std::shared_ptr<testing_support::FakeHttpCall> waiting(const std::string& path) {
    for (auto& c : http.calls)
      if (!c->answered && c->request.url.find(path) != std::string::npos) return c;
    return nullptr;
  }
  // Replies with a JSON body and lets the window work through it before returning, so the caller
  // can check the result at once.
  void answer(const std::string& path, const Json& body, int code = 200) {
    auto c = waiting(path);
    ASSERT_TRUE(c) << path;
    c->answer(http_reply(code, {"Content-Type: application/json"}, body.dump()));
    settle();
  }
  // Counts answered and waiting requests alike, which lets a test prove that an action sent
  // nothing new.
  std::size_t calls(const std::string& path) const {
    std::size_t n = 0;
    for (auto& c : http.calls) n += c->request.url.find(path) != std::string::npos;
    return n;
  }
  // Searches from the newest request back, so after repeated actions it gives the latest body. No
  // match or an unreadable body yields a null Json, which then fails the caller's comparison.
  Json body_of(const std::string& path) {
    for (auto it = http.calls.rbegin(); it != http.calls.rend(); ++it)
      if ((*it)->request.url.find(path) != std::string::npos) return engine::json_parse((*it)->request.body).value_or(Json());
    return Json();
  }
  // Types into the topmost prompt and presses OK.
  void type_and_ok(const std::string& text) {
    GameWindow* p = top();
    // The prompt must lie above the stash window; otherwise the text would go into whatever field
    // the window itself has.
    ASSERT_TRUE(p && p != win);
    auto* field = p->find_child_of_type<engine::TextField>();
    ASSERT_TRUE(field);
    field->set_text(text);
    click(mid(button_named(p, "OK")));
    settle();
  }
  // Gives the first cell with that name, so of several stacks or sword pieces it is the front one,
  // and null when there is none.
  ItemCell* cell(const std::vector<ItemCell*>& cells, std::string_view name) {
    for (ItemCell* c : cells)
      if (engine::jstr(*c->item, "name") == name) return c;
    return nullptr;
  }

  // A plain pointer: the window itself was handed over to the UI in open().
  StashWindow* win = nullptr;
};

// One item of each kind that matters to a deposit: a stack, which asks for an amount, and a single
// piece, which goes at once.
const Json kBag{{"gold", 1234567}, {"items", Json::array({potion(10), sword()})}};

TEST_F(StashWindowTest, ALockedStashAsksForThePinAndReadsEveryAnswer) {
  open(kBag, Json{{"pin_set", true}, {"tabs", Json::array({Json::array({potion(3)})})}});
  EXPECT_TRUE(win->locked()) << "a stash with a PIN opens locked";
  EXPECT_EQ(win->lock_button()->text(), "\U0001f512 Locked");

  // No JSON at all: a network failure, not a wrong PIN; the act waits.
  click(mid(cell(win->inv_cells(), "Iron Sword")));
  settle();
  EXPECT_EQ(top()->title_label->text(), "STASH LOCKED");
  type_and_ok("1234");
  EXPECT_EQ(body_of("/api/stash/check-pin"), (Json{{"pin", "1234"}})) << "the PIN goes without a session id";
  // Answered by hand because answer() can send nothing but JSON. It also has to settle by itself
  // afterwards.
  waiting("/api/stash/check-pin")->answer(http_reply(502, {"Content-Type: text/html"}, "<html>"));
  settle();
  EXPECT_EQ(win->status_text, StashWindow::NETWORK_ERROR_TEXT);
  // The deposit must not slip out when the PIN could not be checked.
  EXPECT_EQ(calls("/api/stash/deposit"), 0u);

  // The earlier prompt was closed by its OK, so every new attempt starts with another click on the
  // item.
  click(mid(cell(win->inv_cells(), "Iron Sword")));
  settle();
  type_and_ok("1111");
  // This refusal comes with status 200, so the window has to read the `valid` field and can't go
  // by the status.
  answer("/api/stash/check-pin", Json{{"valid", false}});
  EXPECT_EQ(win->status_text, StashWindow::INCORRECT_PIN_TEXT);
  EXPECT_FALSE(win->status_success);

  click(mid(cell(win->inv_cells(), "Iron Sword")));
  settle();
  type_and_ok("1111");
  answer("/api/stash/check-pin", Json{{"error", "Too many wrong PINs."}}, 429);
  // The server's own words are shown here instead of the fixed text for a wrong PIN.
  EXPECT_EQ(win->status_text, "Too many wrong PINs.");

  // The right PIN unlocks and the act goes on: one sword deposited to the shown tab.
  click(mid(cell(win->inv_cells(), "Iron Sword")));
  settle();
  type_and_ok("4321");
  answer("/api/stash/check-pin", Json{{"valid", true}});
  EXPECT_FALSE(win->locked());
  // Four clicks on the sword have led to one deposit: the three failed PIN checks left nothing
  // behind that is sent later.
  ASSERT_EQ(calls("/api/stash/deposit"), 1u);
  const Json sent = body_of("/api/stash/deposit");
  EXPECT_EQ(sent["item_name"], "Iron Sword");
  EXPECT_EQ(sent["quantity"], 1);
  // Tabs are numbered from 0 in requests, while the buttons count from 1.
  EXPECT_EQ(sent["tab_index"], 0);
  EXPECT_TRUE(sent.contains("session_id"));

  // A refusal at status 200 is a failure: the error shows and nothing reloads.
  const std::size_t loads = calls("/api/inventory");
  answer("/api/stash/deposit", Json{{"error", "That tab is full."}});
  EXPECT_EQ(win->status_text, "That tab is full.");
  EXPECT_FALSE(win->status_success);
  EXPECT_EQ(calls("/api/inventory"), loads);

  // A stack asks how many: up to the stash's stack size.
  click(mid(cell(win->inv_cells(), "Health Potion")));
  settle();
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "DEPOSIT");
  // The amount starts at the most that can be deposited, here the whole stack of 10.
  EXPECT_EQ(q->value(), 10);
  EXPECT_EQ(q->ok_button->text(), "Deposit");
  // An amount other than the starting one shows that the request takes its quantity from the
  // dialog.
  q->set_value(4);
  click(mid(q->ok_button));
  settle();
  EXPECT_EQ(body_of("/api/stash/deposit")["quantity"], 4);
  answer("/api/stash/deposit", Json{{"ok", true}});
  // The first inventory request was answered in open(), so one that is still waiting must be new.
  EXPECT_TRUE(waiting("/api/inventory")) << "a success reloads";
}

TEST_F(StashWindowTest, SettingAPinChecksLengthAndTypingAndTakesAnErrorAsFailure) {
  open(kBag, Json{{"pin_set", false}});
  EXPECT_FALSE(win->locked());
  EXPECT_EQ(win->lock_button()->text(), "\U0001f513 Set PIN");
  click(mid(win->lock_button()));
  settle();
  EXPECT_EQ(top()->title_label->text(), "SET PIN");
  type_and_ok("");
  EXPECT_EQ(top(), win) << "with no PIN, a blank answer does nothing";

  click(mid(win->lock_button()));
  settle();
  // Each of these letters takes two bytes in UTF-8. A check on bytes would see 6 and accept the
  // PIN; a check on characters sees 3.
  type_and_ok("\u00e9\u00e9\u00e9");
  EXPECT_EQ(win->status_text, StashWindow::PIN_SHORT_TEXT) << "three characters, six bytes";
  click(mid(win->lock_button()));
  settle();
  type_and_ok("2468");
  EXPECT_EQ(top()->title_label->text(), "CONFIRM PIN");
  type_and_ok("2469");
  EXPECT_EQ(win->status_text, StashWindow::PIN_MISMATCH_TEXT);
  // Neither the short PIN nor the mismatch may reach the server.
  EXPECT_EQ(calls("/api/stash/set-pin"), 0u);

  click(mid(win->lock_button()));
  settle();
  type_and_ok("2468");
  // The second call types into the confirmation prompt that the first one opened.
  type_and_ok("2468");
  EXPECT_EQ(body_of("/api/stash/set-pin"), (Json{{"pin", "2468"}}));
  answer("/api/stash/set-pin", Json{{"error", "A PIN has 4 to 12 characters."}});
  EXPECT_EQ(win->status_text, "A PIN has 4 to 12 characters.") << "not \"PIN set\"";

  click(mid(win->lock_button()));
  settle();
  type_and_ok("2468");
  type_and_ok("2468");
  answer("/api/stash/set-pin", Json{{"ok", true}});
  EXPECT_EQ(win->status_text, StashWindow::PIN_SET_TEXT);
  // Success reloads both replies. The set-pin request is already answered, so the "/api/stash" on
  // the next line finds the reload and not that one.
  answer("/api/inventory", kBag);
  answer("/api/stash", Json{{"pin_set", true}});
  EXPECT_TRUE(win->locked()) << "setting a PIN locks the stash at once";
}

TEST_F(StashWindowTest, ShiftSBinAndTabsFollowTheLock) {
  open(Json{{"items", Json::array({potion(10), potion(2), sword()})}},
       Json{{"pin_set", true}, {"unlocked_tabs", 2}, {"tabs", Json::array({Json::array({potion(6), sword(3)})})}});
  // Two tabs are unlocked; the third carries the padlock and the fourth is disabled. The list size
  // is asserted first because the following lines index up to 3.
  ASSERT_EQ(win->tab_buttons().size(), 4u);
  EXPECT_EQ(win->tab_buttons()[1]->text(), "TAB 2");
  EXPECT_EQ(win->tab_buttons()[2]->text(), "TAB 3 \U0001f512");
  EXPECT_TRUE(win->tab_buttons()[3]->is_disabled());
  EXPECT_EQ(win->stash_cells().size(), 4u) << "a stack and three swords";

  // Shift+S over the bag's potions: the total of 12 splits up to 11, starting at 5.
  push(engine::InputEvent::mouse_motion(mid(cell(win->inv_cells(), "Health Potion")).x,
                                        mid(cell(win->inv_cells(), "Health Potion")).y));
  step();
  // The shortcut works on the hovered item, so the mouse motion and a frame must come before the
  // key press.
  ASSERT_TRUE(win->hovered_item);
  // The scancode is looked up from the key, since the position of S depends on the keyboard
  // layout.
  const int sc = int(SDL_GetScancodeFromKey(SDLK_s));
  input.push_event(engine::InputEvent::key(sc, SDLK_s, true, engine::MOD_SHIFT));
  input.dispatch_pending();
  settle();
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "SPLIT");
  // The most is one below the total of 10 + 2, so a split leaves at least one potion behind.
  EXPECT_EQ(q->number->max_value(), 11);
  EXPECT_EQ(q->value(), 5);
  // The dialog has to be gone before the sword is tried, as that check expects the stash window to
  // be on top.
  q->close();
  settle();

  // Over the single sword: nothing. On the stash side while locked: refused.
  push(engine::InputEvent::mouse_motion(mid(cell(win->inv_cells(), "Iron Sword")).x, mid(cell(win->inv_cells(), "Iron Sword")).y));
  step();
  input.push_event(engine::InputEvent::key(sc, SDLK_s, true, engine::MOD_SHIFT));
  input.dispatch_pending();
  settle();
  EXPECT_EQ(top(), win);
  win->_split("Health Potion", "stash");
  EXPECT_EQ(win->status_text, StashWindow::UNLOCK_FIRST_TEXT);

  // The bin: a stash item while locked is refused; a bag item asks to confirm.
  win->status("", true);
  // The refused split left the very same text in the status line. It was blanked just above, so
  // that the text found after this drag must come from the drag.
  drag(cell(win->stash_cells(), "Iron Sword"), win->bin());
  settle();
  EXPECT_EQ(win->status_text, StashWindow::UNLOCK_FIRST_TEXT);
  drag(cell(win->inv_cells(), "Iron Sword"), win->bin());
  settle();
  EXPECT_TRUE(button_named(ui->root, "Destroy")) << "the confirmation with its danger button";
  click(mid(button_named(ui->root, "Destroy")));
  settle();
  EXPECT_EQ(body_of("/api/inventory/delete"), (Json{{"item_name", "Iron Sword"}, {"quantity", 1}, {"session_id", ""}}));
  answer("/api/inventory/delete", Json{{"ok", true}});
  EXPECT_EQ(win->status_text, "Destroyed Iron Sword.");

  // Gold: letters read as no amount.
  win->unlocked = true;
  // The flag was set by hand to get past the PIN prompt; passing true selects the deposit, as the
  // title shows.
  win->_gold(true);
  settle();
  EXPECT_EQ(top()->title_label->text(), "DEPOSIT GOLD");
  type_and_ok("lots");
  EXPECT_EQ(win->status_text, StashWindow::BAD_AMOUNT_TEXT);
}

}  // namespace
}  // namespace nadrel
