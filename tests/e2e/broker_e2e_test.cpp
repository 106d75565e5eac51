// The trade house in the whole client against the development server: opened by "open_broker",
// three pages of other sellers' listings, part of a potion stack bought through the quantity
// dialog at the server's price, a potion stack of the player's listed with its fee, and that
// listing cancelled from My Listings.
#include "client/ui/item_cell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows/broker_window.h"
#include "client/ui/windows/quantity_dialog.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testing_support::top_window;

// Gives the index of the first listing with this item name, or -1, hence the signed type. The
// index also serves for buy_buttons(), which runs parallel to the listings.
std::int64_t place_of(const nadrel::BrokerWindow* w, const std::string& name) {
  const engine::Json& l = w->listings();
  for (std::size_t i = 0; i < l.size(); ++i)
    if (engine::jstr(engine::jobj(l[i], "item"), "name") == name) return std::int64_t(i);
  return -1;
}

TEST(BrokerE2E, BuyPartOfAStackListAStackAndCancelIt) {
  testing_support::WindowRun r("broker_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  // Each call of the callback handles one stage, and a stage that finds its condition unmet is
  // tried again on the next call. The final value, 16, is checked after the run.
  int stage = 0;
  std::int64_t listed_id = 0;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* win = testing_support::shown_window<nadrel::BrokerWindow>(ui, "broker");
    switch (stage) {
      case 0:
        server.post_json("/__test/emit", R"({"event": "open_broker"})");
        stage = 1;
        break;
      case 1:
        if (!win || win->loading() || win->buy_buttons().empty()) break;
        // A missing label is read as "", so the comparison fails with a message instead of
        // following a null pointer.
        EXPECT_EQ(win->page_label() ? win->page_label()->text() : "", "Page 1 / 3");
        win->search_field()->set_text("health potion");
        stage = 2;
        break;
      case 2: {
        // Both conditions matter: while a page is loading, the listings and the buttons are not to
        // be relied on, and a negative place must not be turned into an index.
        if (win->loading() || place_of(win, "Health Potion") < 0) break;
        win->buy_buttons()[std::size_t(place_of(win, "Health Potion"))]->pressed.emit();
        stage = 3;
        break;
      }
      case 3:
        if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) {
          // The dialog starts at 10, so 4 buys only part of the stack. At 30 g each that makes the
          // 120 g expected in the status text and in the server's reply.
          EXPECT_EQ(q->value(), 10);
          q->set_value(4);
          r.wait(20);  // the item picture arrives
          stage = 4;
        }
        break;
      case 4:
        f.driver._save_shot("broker_buy");
        r.wait(5);
        stage = 5;
        break;
      case 5:
        if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) q->accept();
        stage = 6;
        break;
      case 6:
        if (testing_support::confirm_with(ui, "Buy")) stage = 7;
        break;
      case 7:
        // The stage waits for the prefix only and then compares the whole text, so a wrong amount
        // or price is reported at once as a mismatch instead of leaving the run stuck here.
        if (win->status_text.rfind("Purchased", 0) != 0) break;
        EXPECT_EQ(win->status_text, "Purchased Health Potion \u00d74 for 120 g! \u2192 stash");
        win->show_tab(nadrel::BrokerWindow::SELL);
        stage = 8;
        break;
      case 8: {
        if (win->loading() || win->sell_cells().empty()) break;
        // The stack is found by name, as its place in the bag is not fixed, and picked by its
        // inventory index.
        for (nadrel::ItemCell* c : win->sell_cells())
          if (engine::jstr(*c->item, "name") == "Health Potion") {
            win->_pick(nadrel::AckedRequest::id_text(*c->item, "inv_idx"));
            break;
          }
        // The quantity box comes with a picked item. If it is not there yet, the next call picks
        // again before anything is filled in.
        if (!win->qty_box()) break;
        win->qty_box()->set_value(6);
        // The box takes the price of one piece, while the request carries the total: 6 at 25 g is
        // the 150 checked in the server's record.
        win->price_box()->set_value(25);
        win->list_button()->pressed.emit();
        stage = 9;
        break;
      }
      case 9:
        if (testing_support::confirm_with(ui, "List")) stage = 10;
        break;
      case 10:
        if (win->status_text.rfind("Item listed", 0) != 0) break;
        EXPECT_EQ(win->status_text, "Item listed \u00d76! Fee: 8 g");
        win->show_tab(nadrel::BrokerWindow::MINE);
        stage = 11;
        break;
      case 11:
        if (win->loading() || win->cancel_buttons().empty()) break;
        // Kept now because the listing is gone after the cancellation; the server's record is
        // compared with it to show that the first button cancelled the first listing.
        listed_id = engine::jint(win->listings()[0], "id");
        r.wait(10);
        stage = 12;
        break;
      case 12:
        f.driver._save_shot("broker_mine");
        r.wait(5);
        stage = 13;
        break;
      case 13:
        win->cancel_buttons()[0]->pressed.emit();
        stage = 14;
        break;
      case 14:
        if (testing_support::confirm_with(ui, "Cancel Listing")) stage = 15;
        break;
      case 15:
        // Waits for the answer before closing, so the run does not end with the cancellation still
        // under way.
        if (win->status_text.rfind("Listing cancelled", 0) != 0) break;
        EXPECT_EQ(win->status_text, "Listing cancelled. Item returned to your stash.");
        win->close();
        stage = 16;
        r.finish();
        break;
      default:
        break;
    }
  });
  // These two do not stop the test, so after a stuck run the server's records below still show how
  // far the trade got.
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 16) << run.out;
  const auto buys = server.wait_received("kind=broker&event=buy", 2000ms);
  // Fatal, because buys[0] is read next. Exactly one record also shows that the dialog and its
  // confirmation sent a single purchase.
  ASSERT_EQ(buys.size(), 1u) << server.output();
  EXPECT_EQ(buys[0]["data"].value("quantity", 0), 4);
  EXPECT_EQ(buys[0]["reply"].value("cost", 0), 120);
  const auto lists = server.wait_received("kind=broker&event=list", 2000ms);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["data"].value("price", 0), 150);
  EXPECT_EQ(lists[0]["data"].value("quantity", 0), 6);
  const auto cancels = server.wait_received("kind=broker&event=cancel", 2000ms);
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["data"].value("id", 0), listed_id);
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_broker_buy.png"));
}

}  // namespace
