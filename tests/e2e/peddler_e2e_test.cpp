// The homestead peddler in the whole client against the development server: opened by
// "open_peddler", a stack of seeds bought through the quantity dialog at the peddler's price, the
// answer's payload shown, and a second "open_peddler" showing a fresh window.
#include "client/ui/ui.h"
#include "client/ui/windows/peddler_window.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/world/hud/world_hud.h"
#include "tests/e2e/window_run.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using testing_support::top_window;

// Gives the "have" count of the item whose id matches, or -1 when the payload doesn't list it, so
// a missing item can't be mistaken for one the player owns none of.
std::int64_t have_of(const engine::Json& d, const std::string& id) {
  for (const auto& w : engine::jarr(d, "items"))
    if (nadrel::AckedRequest::id_text(w) == id) return engine::jint(w, "have");
  return -1;
}

TEST(PeddlerE2E, BuyAStackOfSeeds) {
  testing_support::WindowRun r("peddler_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  // The callback below runs frame by frame and handles one stage per call. A stage that breaks
  // without changing this number is simply tried again on a later call.
  int stage = 0;
  std::int64_t gold = 0;
  nadrel::PeddlerWindow* first = nullptr;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* driver = &f.driver;
    auto* win = dynamic_cast<nadrel::PeddlerWindow*>(ui->get_window_by_key("peddler"));
    switch (stage) {
      case 0:
        server.post_json("/__test/emit", R"({"event": "open_peddler"})");
        stage = 1;
        break;
      case 1:
        // The window can be there before its items are. Gold has to be read before the purchase,
        // since the later checks subtract the price from it.
        if (!win || engine::jarr(win->d, "items").empty()) break;
        gold = engine::jint(win->d, "gold");
        r.wait(20);  // the icons arrive
        stage = 2;
        break;
      case 2:
        driver->_save_shot("peddler");
        win->_buy(0);
        stage = 3;
        break;
      case 3:
        if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) {
          // The dialog opens at 5; choosing 7 shows that the picked quantity, not the preset one,
          // reaches the server.
          EXPECT_EQ(q->value(), 5);
          q->set_value(7);
          q->accept();
          stage = 4;
        }
        break;
      case 4:
        // An empty status means the answer to the purchase hasn't been shown yet.
        if (win->busy() || win->status_text.empty()) break;
        EXPECT_TRUE(win->status_success) << win->status_text;
        // Seven seeds at 12 gold each cost 84, so 500 gold would become 416.
        EXPECT_EQ(engine::jint(win->d, "gold"), gold - 7 * 12);
        EXPECT_EQ(have_of(win->d, "seed_healroot"), 7);
        EXPECT_EQ(win->gold_label()->text(), nadrel::WorldHud::_thousands(gold - 84) + " g");
        // Kept only to compare addresses: the next stage waits until the key leads to a different
        // window.
        first = win;
        server.post_json("/__test/emit", R"({"event": "open_peddler"})");
        stage = 5;
        break;
      case 5:
        if (!win || win == first) break;
        EXPECT_TRUE(win->status_text.empty()) << "a fresh window";
        win->close();
        stage = 6;
        r.finish();
        break;
      default:
        break;
    }
  });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 6) << run.out;
  const auto buys = server.wait_received("kind=peddler&event=plot_buy", 2000ms);
  // Stops the test here unless exactly one purchase arrived, because the lines below index into
  // the list.
  ASSERT_EQ(buys.size(), 1u) << server.output();
  EXPECT_EQ(buys[0]["data"].value("qty", 0), 7);
  EXPECT_EQ(buys[0]["data"].value("id", ""), "seed_healroot");
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_peddler.png"));
}

}  // namespace
