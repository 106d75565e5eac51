// The trade house: its price rules (the share of a stack, the fee, the price per unit, the days
// left, the browse query), and the window headless against a scripted server: browsing with the
// pager and the filters, an older search overtaken by a newer one, buying part of a stack through
// the quantity dialog, listing (the total cap, a material, gear), and cancelling with a DELETE.
#include "client/ui/item_cell.h"
#include "client/ui/windows/broker_window.h"
#include "client/ui/windows/quantity_dialog.h"
#include "tests/client/http_window_fixture.h"

#include "engine/platform/json.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/number_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::http_reply;

// Covers the static price helpers, which need neither a window nor a server.
TEST(BrokerRules, PartialCostFeeEachAndDays) {
  struct Split {
    std::int64_t price, total, n, want;
  };
  // A share is expected rounded up, and -1 means it would cost as much as the whole stack: 9 of 10
  // at 3 g is 2.7, rounded up to 3, so no split. Asking for more than the stack holds, 14 of 10,
  // costs the full price.
  const Split parts[] = {{100, 10, 3, 30},
                        {5, 10, 1, 1},
                        {3, 10, 9, -1},
                        {1, 5, 1, -1},
                        {100, 10, 10, 100},
                        {100, 10, 14, 100},
                        {9'999'999, 7, 3, 4'285'714}};
  for (const Split& p : parts)
    EXPECT_EQ(BrokerWindow::partial_cost(p.price, p.total, p.n), p.want)
        << p.price << " " << p.total << " " << p.n;

  // The values follow 5% rounded up to whole gold: 30 gives 1.5 and so 2, and even 1 g costs a fee
  // of 1.
  const std::pair<std::int64_t, std::int64_t> fees[] = {
      {10, 1}, {1, 1}, {30, 2}, {50, 3}, {9'999'999, 500'000}};
  for (auto [total, want] : fees) EXPECT_EQ(BrokerWindow::fee(total), want) << total;

  // Below 100 one decimal is kept, but a trailing .0 is dropped. Halves go up: 12.25 is exact in
  // binary and must become 12.3, where rounding to even would give 12.2. 99.96 rounds to 100 and
  // loses its decimal.
  const std::pair<double, const char*> each[] = {{1234.5, "1,235"}, {100.0, "100"}, {99.96, "100"},
                                                 {12.34, "12.3"},   {12.0, "12"},   {12.25, "12.3"},
                                                 {0.04, "0"},       {0.05, "0.1"}};
  for (auto [v, want] : each) EXPECT_EQ(BrokerWindow::fmt_each(v), want) << v;

  const std::int64_t now = 1'767'225'600;  // 2026-01-01T00:00:00Z
  const std::pair<const char*, std::int64_t> days[] = {
      {"2026-01-02T01:00:00", 2},        // 25 hours: two days
      {"2026-01-02T00:00:00.123Z", 1},   // a fraction and a zone are ignored
      {"2026-01-01T00:00:01+05:00", 1},  // read as UTC
      {"2025-12-31T23:00:00", 0},        // expired
      {"", 0},
      {"tomorrow", 0},
      {"2026-13-01T00:00:00", 0},
  };
  // A day that has begun counts in full, so one second left still reads as 1, while expired or
  // unreadable times give 0.
  for (auto [iso, want] : days) EXPECT_EQ(BrokerWindow::_days(iso, now), want) << iso;

  // The search text is trimmed and percent-encoded; otherwise its & would start a new parameter.
  // Filters without a value are left out, as is a search made up of blanks.
  EXPECT_EQ(BrokerWindow::query(3, "  iron & ore ", "material", ""),
            "page=3&search=iron%20%26%20ore&type=material");
  EXPECT_EQ(BrokerWindow::query(1, "   ", "", "rare"), "page=1&tier=rare");
}

TEST(BrokerRules, ListableSetBodiesAndTheQuestion) {
  InventoryReply inv = InventoryReply::from(
      Json{{"items",
            Json::array(
                {Json{{"inv_idx", 0}, {"name", "Silver Ring"}, {"item_type", "ring"}},
                 Json{{"inv_idx", 1}, {"name", "Frost Aura"}, {"item_type", "cosmetic"}},
                 Json{{"inv_idx", 2}, {"name", "Health Potion"}, {"item_type", "potion"}, {"quantity", 5}}})},
           {"materials", Json::array({Json{{"name", "Iron Ore"}, {"quantity", 12}}})}});
  // Materials come after the items and have no inventory slot, so they get a made-up inv_idx of
  // "mat:" and their name.
  const auto items = BrokerWindow::listable_items(inv);
  ASSERT_EQ(items.size(), 3u) << "the cosmetic is not listable";
  EXPECT_EQ(engine::jstr(items[2], "inv_idx"), "mat:Iron Ore");
  EXPECT_EQ(engine::jstr(items[2], "item_type"), "material");
  // The price sent is the total, not the price per piece. A material is identified by name, where
  // gear goes by its inv_idx.
  EXPECT_EQ(BrokerWindow::list_body(items[2], 20, 2),
            (Json{{"material", "Iron Ore"}, {"price", 20}, {"quantity", 2}}));
  EXPECT_EQ(BrokerWindow::list_body(items[0], 50, 1), (Json{{"inv_idx", 0}, {"price", 50}, {"quantity", 1}}));
  // The arguments after the item are quantity, price each and total: 5 × 1,999,999 = 9,999,995,
  // whose 5% of 499,999.75 rounds up to 500000. With a single piece, as below, the count and the
  // price each drop out of the text.
  EXPECT_EQ(BrokerWindow::list_question(items[1], 5, 1'999'999, 9'999'995),
            "List \"Health Potion\" \u00d75 for 9,999,995 g (1,999,999 g each)?\nBroker fee: 500000 g "
            "(deducted now).\n"
            "Buyers can buy part of the stack.");
  EXPECT_EQ(
      BrokerWindow::list_question(items[0], 1, 50, 50),
      "List \"Silver Ring\" for 50 g?\nBroker fee: 3 g (deducted now).\nBuyers can buy part of the stack.");
}

// Builds one listing as the server would send it. The price is for the whole stack, and the expiry
// lies 25 hours after the fixture's fixed clock, which the window shows as 2d remaining.
Json listing(std::int64_t id, const std::string& name, std::int64_t qty, std::int64_t price,
             const char* type = "potion") {
  return Json{{"id", id},
              {"item", Json{{"name", name}, {"tier", "common"}, {"item_type", type}, {"quantity", qty}}},
              {"seller", "Marla"},
              {"price", price},
              {"expires_at", "2026-01-02T01:00:00Z"},
              {"status", "active"}};
}

// Runs the window against recorded HTTP calls that wait until a test answers them. Tests can
// therefore choose the order of the replies and look at the window while a request is still under
// way.
class BrokerWindowTest : public test::HttpWindowFixture {
 protected:
  // The clock is replaced before setup() so that whatever the window draws from then on uses the
  // fixed time and the days left do not depend on the day of the run. The UI owns the window; win
  // only points to it and must not be used after close().
  void open() {
    win = ui->open(std::make_unique<BrokerWindow>(), "broker");
    win->clock = [] { return std::int64_t(1'767'225'600); };
    win->setup();
    settle();
  }
  // The oldest waiting request whose address contains `part` (browse queries differ by their query).
  std::shared_ptr<testing_support::FakeHttpCall> url_with(const std::string& part) {
    for (auto& c : http.calls)
      if (!c->answered && c->request.url.find(part) != std::string::npos) return c;
    return nullptr;
  }
  void answer_url(const std::string& part, const Json& body) {
    auto c = url_with(part);
    // An ASSERT in a helper leaves just the helper; the test itself carries on with the failure
    // recorded.
    ASSERT_TRUE(c) << part;
    c->answer(http_reply(200, {"Content-Type: application/json"}, body.dump()));
    settle();
  }
  // Presses a button as a click would (the pager may lie below the scrolled part).
  void press(engine::Button* b) {
    ASSERT_TRUE(b);
    b->pressed.emit();
    settle();
  }
  // The confirmation shown last (it stands on the UI's root, over the windows).
  engine::Node* dialog() { return ui->root->children().back().get(); }
  // The shown label texts under a node, one a line.
  static std::string joined(engine::Node* n) {
    std::string out;
    // Hidden labels are skipped, so text missing from the result may still exist in the tree.
    if (auto* l = dynamic_cast<engine::Label*>(n); l && l->is_visible_in_tree()) out += l->text() + "\n";
    for (const auto& c : n->children()) out += joined(c.get());
    return out;
  }
  std::string body_text() const { return joined(win->body); }

  BrokerWindow* win = nullptr;
};

TEST_F(BrokerWindowTest, BrowsePagesFiltersAndAnOverlookedOlderSearch) {
  open();
  auto first = url_with("/api/broker?");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->request.url, "https://play.test/api/broker?page=1");
  EXPECT_EQ(win->status_text, "Loading\u2026");
  Json many = Json::array();
  // 300 g for a stack of 10 is what the 30g each below comes from.
  for (int i = 0; i < 20; ++i) many.push_back(listing(100 + i, "Health Potion", 10, 300));
  answer_url("/api/broker?", Json{{"listings", many}, {"total", 41}, {"per_page", 20}});
  EXPECT_EQ(win->status_text, "");
  EXPECT_EQ(win->buy_buttons().size(), 20u);
  ASSERT_TRUE(win->page_label());
  // 41 listings at 20 a page need a third page for the last one.
  EXPECT_EQ(win->page_label()->text(), "Page 1 / 3");
  // At either end of the range the pager button is absent, not merely disabled, so the accessor
  // gives null.
  EXPECT_FALSE(win->prev_button());
  EXPECT_TRUE(win->filter_row()->is_visible_in_tree());
  const std::string shown = body_text();
  EXPECT_NE(shown.find("Health Potion  \u00d710"), std::string::npos);
  EXPECT_NE(shown.find("Seller: Marla   \u00b7   2d remaining"), std::string::npos);
  EXPECT_NE(shown.find("\u2248 30g each"), std::string::npos);
  EXPECT_NE(shown.find("GOLD total"), std::string::npos);

  press(win->next_button());
  answer_url("/api/broker?page=2", Json{{"listings", many}, {"total", 41}, {"per_page", 20}});
  press(win->next_button());
  // This reply leaves out per_page, and page 3 must still count as the last.
  answer_url("/api/broker?page=3", Json{{"listings", Json::array({listing(1, "Oak Log", 1, 5)})}, {"total", 41}});
  EXPECT_EQ(win->page, 3);
  EXPECT_TRUE(win->prev_button());
  EXPECT_FALSE(win->next_button());

  // Typing goes back to page 1; the slower reply of the first letter never replaces the newer one.
  win->search_field()->set_text("i");
  // Typing again before the first reply puts two searches under way at once.
  win->search_field()->set_text("ir");
  // "search=i" is also part of the "search=ir" address; the right call is found because the oldest
  // waiting one comes first. Holding on to it allows the reply to be sent late, after the newer
  // one.
  auto older = url_with("search=i");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->request.url, "https://play.test/api/broker?page=1&search=i");
  answer_url("search=ir",
         Json{{"listings", Json::array({listing(7, "Iron Ore", 25, 200, "material")})}, {"total", 1}});
  older->answer(
      http_reply(200, {"Content-Type: application/json"},
                 Json{{"listings", Json::array({listing(8, "Silverleaf", 1, 9)})}, {"total", 1}}.dump()));
  settle();
  EXPECT_NE(body_text().find("Iron Ore"), std::string::npos);
  EXPECT_EQ(body_text().find("Silverleaf"), std::string::npos);
  EXPECT_FALSE(win->page_label()) << "one page: no pager";

  win->type_list()->select(8);
  // The signal is emitted by hand to stand for a user's pick. The new request keeps the typed text
  // next to the type.
  win->type_list()->item_selected.emit(8);
  auto typed = url_with("/api/broker?");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->request.url, "https://play.test/api/broker?page=1&search=ir&type=material");
  // A reply that is not JSON ends up as an empty list rather than leaving the old rows on screen.
  typed->answer(http_reply(502, {"Content-Type: text/html"}, "<html>"));
  settle();
  EXPECT_NE(body_text().find("No listings found."), std::string::npos);

  // Another tab hides the filter row and drops a late browse reply.
  win->search_field()->set_text("iro");
  // The tab changes while the search is still waiting, so its reply reaches a window that now
  // shows other content.
  win->show_tab(BrokerWindow::MINE);
  answer_url("search=iro", Json{{"listings", Json::array({listing(9, "Late", 1, 9)})}, {"total", 1}});
  EXPECT_FALSE(win->filter_row()->is_visible_in_tree());
  answer("/api/broker/mine", Json{{"listings", Json::array()}});
  EXPECT_NE(body_text().find("You have no active listings."), std::string::npos);
  EXPECT_EQ(body_text().find("Late"), std::string::npos);
}

TEST_F(BrokerWindowTest, BuyingPartOfAStackAndASinglePiece) {
  open();
  answer_url("/api/broker?", Json{{"listings", Json::array({listing(41, "Health Potion", 10, 3),
                                                        listing(42, "Silver Ring", 1, 640, "ring")})},
                              {"total", 2}});
  // A stack goes through two steps before anything is sent: the quantity dialog, then a
  // confirmation.
  press(win->buy_buttons()[0]);
  auto* q = dynamic_cast<QuantityDialog*>(top());
  ASSERT_TRUE(q);
  EXPECT_EQ(q->title_label->text(), "BUY HOW MANY?");
  EXPECT_EQ(q->value(), 10) << "the whole stack first";
  EXPECT_EQ(q->total_line->text(), "Cost: 3 g");
  // 9 of 10 at 3 g comes to 2.7, rounded up to the full 3 g, so the split is refused.
  q->set_value(9);
  EXPECT_EQ(q->total_line->text(), "Too cheap to split \u2014 buy all 10");
  press(q->ok_button);
  ASSERT_EQ(top(), q) << "a stack too cheap to split keeps the dialog open";
  EXPECT_EQ(q->total_line->text(), "This stack is too cheap to split \u2014 buy all 10.");
  // Three pieces cost 0.9, rounded up to 1 g, which is below the stack's price and therefore
  // allowed.
  q->set_value(3);
  EXPECT_EQ(q->total_line->text(), "Cost: 1 g");
  press(q->ok_button);
  engine::Node* ask = dialog();
  EXPECT_NE(joined(ask).find("CONFIRM PURCHASE"), std::string::npos);
  EXPECT_NE(joined(ask).find("Buy 3\u00d7 Health Potion from Marla for 1 g?"), std::string::npos);
  press(button_named(ask, "Buy"));
  EXPECT_EQ(win->status_text, "Processing\u2026");
  auto buy = waiting("/api/broker/buy/41");
  ASSERT_TRUE(buy);
  EXPECT_EQ(engine::json_parse(buy->request.body).value_or(Json()), (Json{{"quantity", 3}}));
  // The gold label and the message are taken from this reply; "inventory+stash" turns into the
  // note about the split delivery.
  answer(
      "/api/broker/buy/41",
      Json{{"ok", true}, {"gold", 12499}, {"quantity", 3}, {"cost", 1}, {"delivered_to", "inventory+stash"}});
  EXPECT_EQ(win->status_text, "Purchased Health Potion \u00d73 for 1 g! (split: inventory + stash)");
  EXPECT_EQ(win->gold_label()->text(), "Gold: 12,499 g");
  auto reload = url_with("/api/broker?page=1");
  ASSERT_TRUE(reload) << "Browse reloads after a purchase";
  answer_url("/api/broker?page=1",
         Json{{"listings", Json::array({listing(42, "Silver Ring", 1, 640, "ring")})}, {"total", 1}});
  // Unlike the first load, which cleared the status line, this reload has to keep it, or the buyer
  // would lose the message at once.
  EXPECT_EQ(win->status_text, "Purchased Health Potion \u00d73 for 1 g! (split: inventory + stash)")
      << "the reload leaves the purchase message";

  // One piece: a confirmation, an empty body, and a refusal that changes nothing.
  press(win->buy_buttons()[0]);
  ask = dialog();
  EXPECT_NE(joined(ask).find("Buy Silver Ring from Marla for 640 g?"), std::string::npos);
  press(button_named(ask, "Buy"));
  buy = waiting("/api/broker/buy/42");
  ASSERT_TRUE(buy);
  EXPECT_EQ(buy->request.body, "{}");
  // The server's own error text is shown as it stands, and the gold label keeps the amount from
  // the last purchase.
  answer("/api/broker/buy/42", Json{{"error", "Not enough gold."}});
  EXPECT_EQ(win->status_text, "Not enough gold.");
  EXPECT_TRUE(win->status_bad);
  EXPECT_EQ(win->gold_label()->text(), "Gold: 12,499 g");
  EXPECT_FALSE(url_with("/api/broker?")) << "a refusal reloads nothing";

  press(win->buy_buttons()[0]);
  press(button_named(dialog(), "Buy"));
  // This body holds no JSON and so no error text to show, hence the general message.
  waiting("/api/broker/buy/42")->answer(http_reply(500, {"Content-Type: text/plain"}, "oops"));
  settle();
  EXPECT_EQ(win->status_text, "Network error");

  // A dialog answered after the trade house closed sends nothing.
  press(win->buy_buttons()[0]);
  const std::size_t before = http.calls.size();
  // The window closes with its confirmation still open. Had the dialog stayed, its Buy button
  // could act for a window that is gone.
  win->close();
  settle();
  EXPECT_FALSE(button_named(ui->root, "Buy")) << "the confirmation closes with the trade house";
  EXPECT_EQ(http.calls.size(), before);
}

TEST_F(BrokerWindowTest, ListingAndCancelling) {
  open();
  answer_url("/api/broker?", Json{{"listings", Json::array()}});
  win->show_tab(BrokerWindow::SELL);
  answer(
      "/api/inventory",
      Json{{"gold", 5000},
           {"items",
            Json::array(
                {Json{{"inv_idx", 0}, {"name", "Silver Ring"}, {"item_type", "ring"}, {"value", 40}},
                 Json{{"inv_idx", 1}, {"name", "Health Potion"}, {"item_type", "potion"}, {"quantity", 5}}})},
           {"materials", Json::array({Json{{"name", "Iron Ore"}, {"quantity", 12}}})}});
  EXPECT_EQ(win->gold_label()->text(), "Gold: 5,000 g");
  ASSERT_EQ(win->sell_cells().size(), 3u);
  EXPECT_FALSE(win->filter_row()->is_visible_in_tree());

  // A potion stack: 5 × 2,000,000 is over the cap, 5 × 1,999,999 may go.
  click(mid(win->sell_cells()[1]));
  settle();
  ASSERT_TRUE(win->qty_box() && win->price_box());
  EXPECT_EQ(win->qty_box()->value(), 5);
  EXPECT_TRUE(win->sell_cells()[1]->selected());
  win->price_box()->set_value(2'000'000);
  EXPECT_EQ(win->total_line()->text(), "Total: 10,000,000 g");
  const std::size_t before = http.calls.size();
  // Over the cap, the press must stop before the confirmation: no dialog opens and no request goes
  // out.
  press(win->list_button());
  EXPECT_EQ(win->status_text, "The total can be at most 9,999,999g");
  EXPECT_EQ(http.calls.size(), before);
  EXPECT_FALSE(button_named(ui->root, "List"));
  win->price_box()->set_value(1'999'999);
  press(win->list_button());
  engine::Node* ask = dialog();
  EXPECT_NE(joined(ask).find("CONFIRM LISTING"), std::string::npos);
  press(button_named(ask, "List"));
  EXPECT_EQ(win->status_text, "Listing\u2026");
  auto list = waiting("/api/broker/list");
  ASSERT_TRUE(list);
  EXPECT_EQ(engine::json_parse(list->request.body).value_or(Json()),
            (Json{{"inv_idx", 1}, {"price", 9'999'995}, {"quantity", 5}}));
  // The success message uses the quantity label and the fee from this reply.
  answer("/api/broker/list", Json{{"ok", true}, {"qty_label", " \u00d75"}, {"fee", 500000}});
  EXPECT_EQ(win->status_text, "Item listed \u00d75! Fee: 500000 g");
  EXPECT_FALSE(win->sel);
  // The reloaded inventory no longer has the potion, so the ore moves up to the second cell, the
  // one clicked further down.
  answer("/api/inventory",
         Json{{"gold", 4000},
              {"items", Json::array({Json{{"inv_idx", 0}, {"name", "Silver Ring"}, {"item_type", "ring"}}})},
              {"materials", Json::array({Json{{"name", "Iron Ore"}, {"quantity", 12}}})}});

  // A ring: no quantity box, one piece; a material names itself.
  click(mid(win->sell_cells()[0]));
  settle();
  // A single piece has nothing to divide, so qty_box() gives null and the price label drops the
  // word "each".
  EXPECT_FALSE(win->qty_box());
  EXPECT_NE(body_text().find("Price (gold):"), std::string::npos);
  click(mid(win->sell_cells()[1]));
  settle();
  EXPECT_NE(body_text().find("Price each (gold):"), std::string::npos);
  win->qty_box()->set_value(2);
  win->price_box()->set_value(10);
  press(win->list_button());
  press(button_named(dialog(), "List"));
  // The first listing call has been answered already, so this finds the new one. Its price is 2 ×
  // 10 = 20, the total.
  EXPECT_EQ(engine::json_parse(waiting("/api/broker/list")->request.body).value_or(Json()),
            (Json{{"material", "Iron Ore"}, {"price", 20}, {"quantity", 2}}));
  answer("/api/broker/list", Json{{"error", "Not enough gold for the fee."}});
  EXPECT_EQ(win->status_text, "Not enough gold for the fee.");
  EXPECT_TRUE(win->sel) << "a refusal keeps the pick";

  // Browse and back forgets the pick.
  win->show_tab(BrokerWindow::BROWSE);
  win->show_tab(BrokerWindow::SELL);
  EXPECT_FALSE(win->sel);

  // My listings: an active one cancels with a DELETE, a sold one shows its buyer.
  win->show_tab(BrokerWindow::MINE);
  // Starts as an active listing and is then overwritten with the sale, so only the status and the
  // buyer set it apart.
  Json sold = listing(6, "Oak Log", 4, 20, "material");
  sold["status"] = "sold";
  sold["buyer"] = "Osk";
  answer("/api/broker/mine", Json{{"listings", Json::array({listing(5, "Health Potion", 5, 900), sold})}});
  EXPECT_NE(body_text().find("Sold to Osk for 20 g"), std::string::npos);
  EXPECT_NE(body_text().find("2d remaining"), std::string::npos);
  // One button for two rows: the sold listing offers no cancelling.
  ASSERT_EQ(win->cancel_buttons().size(), 1u);
  press(win->cancel_buttons()[0]);
  ask = dialog();
  EXPECT_NE(joined(ask).find("The 5% fee is not refunded."), std::string::npos);
  press(button_named(ask, "Cancel Listing"));
  auto del = waiting("/api/broker/cancel/5");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->request.method, "DELETE");
  // The listing's id travels in the address alone, whereas buying a single piece sends "{}" as its
  // body.
  EXPECT_TRUE(del->request.body.empty());
  answer("/api/broker/cancel/5", Json{{"ok", true}, {"returned_to", "mail"}});
  EXPECT_EQ(win->status_text, "Listing cancelled. Item returned to your mailbox.");
  ASSERT_TRUE(waiting("/api/broker/mine")) << "My Listings reloads";
}

}  // namespace
}  // namespace nadrel
