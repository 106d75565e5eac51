// The shop of paid items in the whole client against the development server: the cards (gem
// pictures, a PNG, a JPEG, a broken picture), an order whose approval page goes to the recording
// browser, the payment made on the devserver's checkout page by a post from the test, and the
// "Thank you" that the poll loop brings.
#include "client/ui/ui.h"
#include "client/ui/browser.h"
#include "client/ui/windows/premium_shop_window.h"
#include "client/ui/windows_host.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(PremiumShopE2E, OrderPayOnTheCheckoutPageAndThePollSaysThankYou) {
  testing_support::WindowRun r("premium_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  std::vector<std::string> opened;
  nadrel::Browser::set_opener([&](const std::string& url) { opened.push_back(url); });
  int stage = 0;
  std::string order_id;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* win = testing_support::shown_window<nadrel::PremiumShopWindow>(ui, "premium-shop");
    switch (stage) {
      case 0:
        if (f.shell.windows) f.shell.windows->open("premium-shop");
        stage = 1;
        break;
      case 1:
        if (!win || win->buy_buttons().empty()) break;
        EXPECT_TRUE(win->test_buttons().empty()) << "the test account is no administrator";
        r.wait(10);
        stage = 2;
        break;
      case 2:
        f.driver._save_shot("premium_cards");
        r.wait(5);
        stage = 3;
        break;
      case 3:
        win->buy_buttons()[0]->pressed.emit();
        stage = 4;
        break;
      case 4:
        if (opened.empty()) break;
        order_id = win->_order;
        EXPECT_EQ(opened[0], server.origin() + "/checkoutnow?token=" + order_id);
        EXPECT_TRUE(win->paid_button());
        // The player pays in the browser: here the test posts the checkout page's form.
        server.request("POST", "/checkoutnow/pay", "token=" + order_id,
                       {"Content-Type: application/x-www-form-urlencoded"});
        stage = 5;
        break;
      case 5:
        if (win->status_text.rfind("\u2726 Thank you!", 0) != 0) break;
        EXPECT_EQ(win->status_text,
                  "\u2726 Thank you! Epic Gem Pouch \u00d73 delivered. \u2014 it's in your stash.");
        EXPECT_FALSE(win->paid_button());
        win->close();
        stage = 6;
        r.finish();
        break;
      default:
        break;
    }
  });
  nadrel::Browser::set_opener({});
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 6) << run.out;
  EXPECT_EQ(opened.size(), 1u);
  const auto polls = server.wait_received("kind=premium&event=status", 2000ms);
  ASSERT_FALSE(polls.empty()) << server.output();
  EXPECT_EQ(polls.back().value("status", ""), "completed");
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_premium_cards.png"));
}

}  // namespace
