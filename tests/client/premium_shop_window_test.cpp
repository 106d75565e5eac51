// The shop of paid items: the gem tier of a name, the approval address the browser may open (and
// the ones refused), the pictures of an offer, and the window headless against a scripted server
// on a manual clock: the cards, an order opened in the recording browser, its poll loop to its end
// (300 polls, each end status, a new order or closing stopping it) and "I've paid".
#include "client/game.h"
#include "client/ui/browser.h"
#include "client/ui/windows/premium_shop_window.h"
#include "source_paths.h"
#include "tests/client/http_window_fixture.h"

#include "engine/platform/base64.h"
#include "engine/platform/json.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nadrel {
namespace {

using engine::Json;

TEST(PremiumShopRules, GemTierApprovalAddressAndPictures) {
  // "Uncommon" contains "common", so the longer word has to be recognised first. Case does not
  // matter, a name with two tiers takes the higher one ("Uncommon or Epic?" is epic), and a name
  // without a tier word gives an empty string.
  const std::pair<const char*, const char*> tiers[] = {
      {"Epic Gem Pouch", "epic"}, {"Uncommon Gem", "uncommon"}, {"LEGENDARY crate", "legendary"},
      {"Common Gem", "common"},   {"Founder's Cape", ""},       {"Uncommon or Epic?", "epic"}};
  for (auto [name, want] : tiers) EXPECT_EQ(PremiumShopWindow::gem_tier(name), want) << name;

  const std::string pp = "https://www.paypal.com", own = "https://play.test";
  // The given address is Json, because a server may send null as well as an empty string, and both
  // lead to the address built from the order id.
  struct Case {
    Json given;
    std::string server, want;
  };
  const Case cases[] = {
      {"https://www.paypal.com/checkoutnow?token=A1", own, "https://www.paypal.com/checkoutnow?token=A1"},
      {"https://www.paypal.com:443/x", own, "https://www.paypal.com:443/x"},
      {"https://play.test/checkoutnow?token=A1", own, "https://play.test/checkoutnow?token=A1"},
      {"http://127.0.0.1:4293/checkoutnow?token=A1", "http://127.0.0.1:4293",
       "http://127.0.0.1:4293/checkoutnow?token=A1"},
      {nullptr, own, "https://www.paypal.com/checkoutnow?token=A%2F1%26x%3D2"},  // none: the provider's page
      {"", own, "https://www.paypal.com/checkoutnow?token=A%2F1%26x%3D2"},
      {"http://www.paypal.com/checkoutnow", own, ""},     // not https on the provider
      {"https://www.paypal.com.evil.example/", own, ""},  // another host
      {"https://evil.example/checkoutnow", own, ""},
      {"http://play.test/checkoutnow", own, ""},  // the server is https: http is another origin
      {"javascript:alert(1)", own, ""},
      {"file:///etc/passwd", own, ""},
  };
  // Rows without an address use an order id with reserved characters. "A/1&x=2" has to become
  // "A%2F1%26x%3D2", or the "&" would end the token and start another query parameter.
  for (const Case& c : cases)
    EXPECT_EQ(PremiumShopWindow::approval_address(
                  c.given, c.given.is_null() || c.given == "" ? "A/1&x=2" : "A1", pp, c.server),
              c.want)
        << c.given.dump();
  EXPECT_EQ(PremiumShopWindow::approval_address(nullptr, "A1", "http://pay.example", own), "")
      << "an http provider page never opens";

  // Binary mode keeps the JPEG bytes unchanged. A stream that failed to open would leave the text
  // empty, which the assertion below reports before the picture is tried.
  std::ifstream in(std::string(NADREL_SOURCE_DIR) + "/fuzz/corpus/image/small.jpg", std::ios::binary);
  std::stringstream jpeg;
  jpeg << in.rdbuf();
  ASSERT_FALSE(jpeg.str().empty());
  EXPECT_TRUE(PremiumShopWindow::picture_of("data:image/jpeg;base64," + engine::base64_encode(jpeg.str())))
      << "a JPEG picture is read after PNG fails";
  EXPECT_FALSE(PremiumShopWindow::picture_of("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAA"));
  EXPECT_FALSE(PremiumShopWindow::picture_of("https://example.com/a.png"));
  EXPECT_FALSE(PremiumShopWindow::picture_of("data:image/png;base64,%%%"));
}

class PremiumShopWindowTest : public test::HttpWindowFixture {
 protected:
  // The opener is set for the whole process, not for one window, and this one captures the
  // fixture. The destructor has to clear it, or a later test could call into a destroyed object.
  PremiumShopWindowTest() {
    Browser::set_opener([this](const std::string& url) { opened.push_back(url); });
  }
  ~PremiumShopWindowTest() override { Browser::set_opener({}); }

  // The window asks for its items in setup, and settle lets that request go out before it is
  // answered. The second item's picture data cannot be read as an image, yet its card and buttons
  // are expected all the same.
  void open(bool closed = false) {
    win = ui->open(std::make_unique<PremiumShopWindow>(), "premium-shop");
    win->setup();
    settle();
    answer("/api/premium-shop",
           Json{{"items", Json::array({Json{{"id", 1}, {"name", "Epic Gem Pouch"}, {"price_usd", 4.99}},
                                       Json{{"id", 2},
                                            {"name", "Cape"},
                                            {"price_usd", 9.5},
                                            {"image_data", "data:image/png;base64,xx"}}})},
                {"closed", closed}});
  }
  // Needs open() first, since it buys the first item of the list, the one with id 1. The reply
  // decides whether an order begins; no browser address is given by the test itself.
  void order(const Json& reply) {
    win->buy(win->items[0]);
    settle();
    answer("/api/paypal/create-order", reply);
  }
  // One poll period passes; the status request that follows is answered with `status`.
  void poll(const std::string& status) {
    // Without a waiting request nothing is answered and nothing fails here, so a test has to check
    // the count of requests or the status text afterwards. The path carries the id "ORD/1" with
    // its slash encoded, as otherwise it would be split into two path segments.
    step(PremiumShopWindow::POLL_S);
    settle(2);
    if (auto c = waiting("/api/shop/order/ORD%2F1"))
      c->answer(testing_support::http_reply(200, {"Content-Type: application/json"},
                                            Json{{"status", status}, {"delivery_note", "3 gems"}}.dump()));
    settle(2);
  }
  // Counts requests for ORD/1 alone, which is what lets a test show that a second order silences
  // the first.
  std::size_t status_requests() const { return bodies("/api/shop/order/ORD%2F1").size(); }

  PremiumShopWindow* win = nullptr;
  std::vector<std::string> opened;
};

TEST_F(PremiumShopWindowTest, CardsAnOrderInTheBrowserAndItsPollLoop) {
  open();
  EXPECT_EQ(win->status_text, "");
  ASSERT_EQ(win->buy_buttons().size(), 2u);
  EXPECT_TRUE(win->test_buttons().empty()) << "no test delivery for a player";
  const auto shown = texts(static_cast<const engine::Node*>(win->body));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "$4.99 USD"), shown.end());

  // A refused address opens nothing.
  order(Json{{"order_id", "ORD/1"}, {"approve_url", "https://evil.example/pay"}});
  EXPECT_EQ(win->status_text, PremiumShopWindow::CREATE_FAILED_TEXT);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(bodies("/api/paypal/create-order")[0], (Json{{"item_id", 1}}));

  order(Json{{"order_id", "ORD/1"}, {"approve_url", nullptr}});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://www.paypal.com/checkoutnow?token=ORD%2F1");
  EXPECT_EQ(win->status_text, PremiumShopWindow::WAITING_TEXT);
  ASSERT_TRUE(win->paid_button());

  // Pending for the whole 900 s: 300 requests 3 s apart, then none; "I've paid" still works.
  for (int i = 0; i < 300; ++i) poll("pending");
  EXPECT_EQ(status_requests(), 300u);
  // Thirty seconds would hold ten more polls of 3 s, so an unchanged count shows that the loop is
  // over and not just between two requests.
  run(30, 1.0);
  EXPECT_EQ(status_requests(), 300u) << "the loop has ended";
  EXPECT_EQ(win->status_text, PremiumShopWindow::WAITING_TEXT);
  win->paid_button()->pressed.emit();
  settle();
  EXPECT_EQ(bodies("/api/paypal/capture-order").back(), (Json{{"order_id", "ORD/1"}}));
  // The error text is shown and the order is kept, so the same button can send the capture again.
  // Success then drops the order together with the button, and the empty delivery note is replaced
  // by "Item delivered."
  answer("/api/paypal/capture-order", Json{{"error", "Not approved yet."}});
  EXPECT_EQ(win->status_text, "Not approved yet.");
  ASSERT_TRUE(win->paid_button()) << "a failed capture keeps the order";
  win->paid_button()->pressed.emit();
  settle();
  answer("/api/paypal/capture-order", Json{{"ok", true}, {"delivery_note", ""}});
  EXPECT_EQ(win->status_text, "\u2726 Thank you! Item delivered. \u2014 it's in your stash.");
  EXPECT_FALSE(win->paid_button());
  EXPECT_TRUE(win->_order.empty());
}

TEST_F(PremiumShopWindowTest, EachEndOfTheLoopAndWhatStopsIt) {
  open();
  // A reply that leaves out the approval address is treated like one with null: the order starts
  // and is polled.
  order(Json{{"order_id", "ORD/1"}});
  poll("pending");
  poll("completed");
  EXPECT_EQ(win->status_text, "\u2726 Thank you! 3 gems \u2014 it's in your stash.");
  const std::size_t after_done = status_requests();
  run(10, 1.0);
  EXPECT_EQ(status_requests(), after_done);

  for (const char* end : {"failed", "refunded", "reversed"}) {
    // An order that has ended takes its button with it, so each end status needs an order of its
    // own.
    order(Json{{"order_id", "ORD/1"}});
    poll(end);
    EXPECT_EQ(win->status_text, PremiumShopWindow::NOT_THROUGH_TEXT) << end;
    EXPECT_FALSE(win->paid_button()) << end;
  }

  // A new order stops the old loop: only the new one asks.
  order(Json{{"order_id", "ORD/1"}});
  order(Json{{"order_id", "ORD/2"}});
  // Earlier orders in this test used the same id, so the comparison is with the count just before
  // the period and not with a fixed number.
  const std::size_t old_before = status_requests();
  step(PremiumShopWindow::POLL_S);
  settle(2);
  EXPECT_EQ(status_requests(), old_before) << "the replaced order is no longer polled";
  EXPECT_TRUE(waiting("/api/shop/order/ORD%2F2"));

  // Closing stops it too; the server's late answer changes nothing.
  auto late = waiting("/api/shop/order/ORD%2F2");
  win->close();
  settle();
  late->answer(
      testing_support::http_reply(200, {"Content-Type: application/json"}, R"({"status":"completed"})"));
  run(10, 1.0);
  EXPECT_FALSE(waiting("/api/shop/order/ORD%2F2"));
}

TEST_F(PremiumShopWindowTest, AdministratorsTestDeliverAndTheClosedShop) {
  Game* game = tree->root()->make_child<Game>();
  // Set before the window opens, so that the administrator's buttons are there when the cards are
  // drawn.
  game->is_admin = true;
  open(true);
  EXPECT_EQ(
      win->status_text,
      "Admin preview \u2014 the shop is closed to players (Admin panel \u2192 Tools \u2192 Premium shop).");
  ASSERT_EQ(win->test_buttons().size(), 2u);
  // The second button belongs to the item with id 2, as the path of the request shows. A success
  // without a delivery note reads "Done".
  win->test_buttons()[1]->pressed.emit();
  settle();
  answer("/api/admin/premium-shop/2/test-deliver", Json{{"ok", true}});
  EXPECT_EQ(win->status_text, "\u2726 Test delivery: Done");
  win->test_buttons()[1]->pressed.emit();
  settle();
  answer("/api/admin/premium-shop/2/test-deliver", Json{{"error", "Administrators only."}}, 403);
  EXPECT_EQ(win->status_text, "Error: Administrators only.");

  win->close();
  settle();
  win = ui->open(std::make_unique<PremiumShopWindow>(), "premium-shop");
  win->setup();
  settle();
  // The body is not JSON, so there is no error text to show and the status code stands in for it.
  answer_text("/api/premium-shop", 502, "<html>");
  EXPECT_EQ(win->status_text, "Error 502");
}

}  // namespace
}  // namespace nadrel
