// The town shop in the whole client against the development server: opened by "open_shop", three
// potions bought at the merchant's price, a selection with a mythic piece sold with its warning, a
// second "open_shop" replacing the counter, and the player closing it: the server hears one empty
// answer in all.
#include "client/ui/item_cell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/ui/windows/shop_window.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::top_window;

// The last shown button with that label, and the text of the last shown label containing `part`.
engine::Button* shown_button(engine::Node* n, const std::string& label) {
  engine::Button* found = nullptr;
  // Children are searched before the node itself and a later match replaces an earlier one, so
  // among siblings the last wins. A node is considered on its own only when nothing below it
  // matched.
  for (const auto& c : n->children())
    if (engine::Button* b = shown_button(c.get(), label)) found = b;
  if (found) return found;
  auto* b = dynamic_cast<engine::Button*>(n);
  return b && b->text() == label && b->is_visible_in_tree() ? b : nullptr;
}
// Tests the node before its children and stops at the first match in tree order, visible or not.
// The whole label text comes back, and an empty string means nothing was found, which is why an
// empty result from one child lets the loop go on.
std::string label_with(engine::Node* n, const std::string& part) {
  if (auto* l = dynamic_cast<engine::Label*>(n); l && l->text().find(part) != std::string::npos)
    return l->text();
  for (const auto& c : n->children()) {
    std::string t = label_with(c.get(), part);
    if (!t.empty()) return t;
  }
  return {};
}

// Looks up the place by name at the moment of use, since buying and selling change the list. The
// -1 for a missing name also serves as the check that a piece has been sold.
int place_of(const nadrel::ShopWindow* w, const std::string& name) {
  const engine::Json& mine = engine::jarr(w->d, "my_items");
  for (std::size_t i = 0; i < mine.size(); ++i)
    if (engine::jstr(mine[i], "name") == name) return int(i);
  return -1;
}

TEST(ShopE2E, BuyThreeSellASelectionAndLeaveOnce) {
  testing_support::WindowRun r("shop_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  // The callback is a state machine: a stage whose condition does not hold yet breaks without
  // changing `stage`, and is tried again the next time the callback runs.
  int stage = 0;
  std::int64_t gold = 0;
  std::string confirm_text;
  nadrel::ShopWindow* first = nullptr;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* driver = &f.driver;
    // Looked up afresh on every call, because the second "open_shop" puts another window under the
    // same key.
    auto* win = dynamic_cast<nadrel::ShopWindow*>(ui->get_window_by_key("shop"));
    switch (stage) {
      case 0:
        server.post_json("/__test/emit", R"({"event": "open_shop"})");
        stage = 1;
        break;
      case 1: {
        if (!win || engine::jarr(win->d, "shop_items").empty()) break;
        // Taken before the purchase, so that stage 3 can check the difference: three potions at 25
        // make 75.
        gold = engine::jint(win->d, "gold");
        const engine::Json& stock = engine::jarr(win->d, "shop_items");
        EXPECT_EQ(engine::jstr(stock[0], "name"), "Health Potion");
        win->_buy_item(0, stock[0]);
        stage = 2;
        break;
      }
      case 2:
        if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) {
          q->set_value(3);
          q->accept();
          stage = 3;
        }
        break;
      case 3:
        if (win->status_text.empty()) break;
        EXPECT_EQ(win->status_text, "\u2713 Bought 3\u00d7 Health Potion!");
        EXPECT_EQ(engine::jint(win->d, "gold"), gold - 3 * 25) << "the merchant's price";
        win->_toggle_select();
        win->_pick(place_of(win, "Ashen Crown"));
        win->_pick(place_of(win, "Mana Potion"));
        r.wait(20);  // the item pictures arrive
        stage = 4;
        break;
      case 4:
        // Two places were picked but the button says 4, so it counts pieces and not places.
        EXPECT_EQ(win->sell_button()->text(), "Sell 4");
        driver->_save_shot("shop_select");
        r.wait(5);
        stage = 5;
        break;
      case 5:
        // Clears the purchase message. Stage 7 takes any non-empty status as the answer to the
        // sale and would otherwise read the old one.
        win->status("", true);
        win->_sell_selected();
        stage = 6;
        break;
      case 6:
        // Read before the press, while the prompt is still up; the text is checked after the run.
        confirm_text = label_with(ui->root, "This action is permanent.");
        if (engine::Button* b = shown_button(ui->root, "Sell 4")) {
          b->pressed.emit();
          stage = 7;
        }
        break;
      case 7:
        if (win->status_text.empty()) break;
        EXPECT_TRUE(win->status_success) << win->status_text;
        EXPECT_EQ(place_of(win, "Ashen Crown"), -1);
        // Kept for its address alone: stage 8 compares it with the current window to tell the new
        // counter from the old, and does not read through it.
        first = win;
        server.post_json("/__test/emit", R"({"event": "open_shop"})");
        stage = 8;
        break;
      case 8:
        if (!win || win == first) break;
        win->close();
        stage = 9;
        r.finish();
        break;
      default:
        break;
    }
  });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 9) << run.out;
  EXPECT_NE(confirm_text.find("Includes 1 valuable item:\n\u2022 Ashen Crown"), std::string::npos)
      << confirm_text;

  const auto buys = server.wait_received("kind=shop&event=shop_buy", 2000ms);
  ASSERT_EQ(buys.size(), 1u) << server.output();
  EXPECT_EQ(buys[0]["data"].value("qty", 0), 3);
  const auto sales = server.wait_received("kind=shop&event=shop_sell_many", 2000ms);
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["reply"].value("sold", 0), 4);
  // Gives a second, unwanted empty answer time to reach the server; without the pause the count of
  // one could be taken too early.
  std::this_thread::sleep_for(500ms);
  int empty_answers = 0;
  // The "?" default keeps a record without a choice from counting as an empty one.
  for (const auto& c : server.wait_received("kind=choice", 2000ms))
    empty_answers += c.value("choice", "?") == "";
  EXPECT_EQ(empty_answers, 1) << "only the player's closing leaves the merchant";

  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_shop_select.png"));
}

}  // namespace
