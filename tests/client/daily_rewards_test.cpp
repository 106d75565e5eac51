// The daily chest and the login reward: the day circles, tier labels and toasts as tables, and
// both windows headless against a scripted server: the chest's shake before its one request, the
// gold and item rewards (a mythic item in its colour with its tier word as it stands), a failure
// offered again, closing during the shake sending nothing; the claim of day 7 and a failed claim.
#include "client/net/api.h"
#include "client/ui/items.h"
#include "client/ui/windows/daily_chest_window.h"
#include "client/ui/windows/login_reward_window.h"
#include "tests/client/http_window_fixture.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/platform/json.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::http_reply;
using Look = LoginRewardWindow::DayLook;

// Tests the daily chest and login reward, first their static rules on plain values and then both
// windows over a scripted HTTP layer. A window test presses a button or calls its handler, lets
// time and pending work run, counts the requests made for a path and answers the waiting one by
// hand. Widget texts and states are then compared. The chest sends its request only when its shake
// is over, so its tests must advance the clock before they answer; the login claim goes out
// without such a wait.
TEST(LoginRewardRules, CirclesTiersAndToasts) {
  struct Case {
    std::int64_t streak, next_day;
    std::string marks;  // a letter per day: c claimed, t today, l later
  };
  // The offered day decides, not the streak alone: with a streak of 5 and day 3 on offer, days 1
  // and 2 are claimed, 3 is today, and 4 and 5 are later although the streak covers them. A streak
  // of 7 with day 1 on offer starts a new week with nothing claimed.
  const Case cases[] = {{3, 4, "ccctlll"}, {7, 1, "tllllll"}, {5, 3, "cctllll"}, {0, 1, "tllllll"}, {6, 7, "cccccct"}};
  for (const Case& c : cases) {
    std::string got;
    for (int i = 1; i <= 7; ++i) {
      const auto d = LoginRewardWindow::day(i, c.streak, c.next_day);
      got += d.look == Look::claimed ? 'c' : d.look == Look::today ? 't' : 'l';
    }
    EXPECT_EQ(got, c.marks) << c.streak << " " << c.next_day;
  }
  EXPECT_EQ(LoginRewardWindow::day(1, 3, 4).mark, "\u2713");
  EXPECT_EQ(LoginRewardWindow::day(4, 3, 4).mark, "4");
  // The last day shows a star in place of its number.
  EXPECT_EQ(LoginRewardWindow::day(7, 3, 4).mark, "\u2605");
  EXPECT_EQ(LoginRewardWindow::day(4, 5, 3).mark, "4") << "past the offered day: a plain number";

  EXPECT_EQ(LoginRewardWindow::claimed_toast(Json{{"day", 7}, {"reward", {{"gold", 1000}, {"item", "Epic Gem"}}}}),
            "\u2726 Day 7 reward: +1000g + Epic Gem!");
  // A missing day counts as day 1, and a null item leaves out the "+ item" part instead of
  // printing an empty name.
  EXPECT_EQ(LoginRewardWindow::claimed_toast(Json{{"reward", {{"gold", 5}, {"item", nullptr}}}}),
            "\u2726 Day 1 reward: +5g!");
  EXPECT_EQ(DailyChestWindow::tier_label("legendary"), "Legendary");
  EXPECT_EQ(DailyChestWindow::tier_label("mythic"), "mythic");
}

// Adds counting and answering of requests by a part of their URL to the HTTP window fixture.
class RewardWindowTest : public test::HttpWindowFixture {
 protected:
  // Counts answered requests as well as waiting ones, from every window in the test, so expected
  // numbers grow as the test goes on.
  std::size_t calls(const std::string& path) const {
    std::size_t n = 0;
    for (auto& c : http.calls) n += c->request.url.find(path) != std::string::npos;
    return n;
  }
  // Replies to the oldest matching request still waiting, then lets the window take the reply in.
  // With nothing waiting the test fails here, so a request that was never sent cannot go
  // unnoticed.
  void answer(const std::string& path, const Json& body, int code = 200) {
    for (auto& c : http.calls) {
      if (c->answered || c->request.url.find(path) == std::string::npos) continue;
      c->answer(http_reply(code, {"Content-Type: application/json"}, body.dump()));
      settle();
      return;
    }
    ADD_FAILURE() << "no request for " << path;
  }
};

TEST_F(RewardWindowTest, TheChestShakesThenOpensOnce) {
  auto* win = ui->open(std::make_unique<DailyChestWindow>(), "daily-chest");
  win->setup();
  settle();
  EXPECT_FALSE(win->reward->visible());
  click(mid(win->open_button));
  step(0.04);
  EXPECT_EQ(win->open_button->text(), "...");
  EXPECT_TRUE(win->open_button->is_disabled());
  EXPECT_GT(win->tilt(), 0.0f) << "the first swing tilts one way";
  step(0.1);
  EXPECT_LT(win->tilt(), 0.0f) << "then the other";
  // A second press while the chest shakes must neither send early nor start another opening; the
  // count of exactly one after the shake proves both.
  win->_open();
  EXPECT_EQ(calls("/api/daily-chest/open"), 0u) << "no request during the shake";
  // With the 0.14 seconds already passed, eight steps of 0.05 bring the total to 0.54, beyond the
  // end of the shake.
  for (int i = 0; i < 8; ++i) step(0.05);
  settle();
  EXPECT_FLOAT_EQ(win->tilt(), 0.0f);
  ASSERT_EQ(calls("/api/daily-chest/open"), 1u);

  answer("/api/daily-chest/open", Json::object(), 500);
  EXPECT_EQ(win->line->text(), DailyChestWindow::FAILED_TEXT);
  EXPECT_EQ(win->open_button->text(), "OPEN CHEST");
  EXPECT_FALSE(win->open_button->is_disabled());

  win->_open();
  run(0.6);
  settle();
  // This failure comes with status 200 and an error field, so the server's own words are shown
  // instead of the fixed text for the 500 above.
  answer("/api/daily-chest/open", Json{{"error", "The lock is stuck."}});
  EXPECT_EQ(win->line->text(), "The lock is stuck.");

  win->_open();
  run(0.6);
  settle();
  answer("/api/daily-chest/open", Json{{"reward", {{"name", "Ashen Crown"}, {"tier", "mythic"}, {"description", "Old."}}}});
  EXPECT_EQ(win->chest->text(), "\U0001F381");
  EXPECT_EQ(win->reward->text(), "\u25c7 Ashen Crown");
  EXPECT_EQ(win->reward_sub->text(), "mythic \u00b7 Old.");
  EXPECT_EQ(win->line->text(), "You found an item!");
  EXPECT_EQ(win->open_button->text(), "CLAIMED!");
  EXPECT_TRUE(win->open_button->is_disabled());
  EXPECT_EQ(win->later_button->text(), "CLOSE");
  // One request for each of the three shakes: the two that failed and the one that paid out.
  EXPECT_EQ(calls("/api/daily-chest/open"), 3u);
}

TEST_F(RewardWindowTest, GoldAndClosingDuringTheShake) {
  auto* win = ui->open(std::make_unique<DailyChestWindow>(), "daily-chest");
  win->setup();
  settle();
  win->_open();
  run(0.6);
  settle();
  answer("/api/daily-chest/open", Json{{"reward", {{"type", "gold"}, {"amount", 250}}}});
  EXPECT_EQ(win->reward->text(), "+250 Gold \U0001FA99");
  EXPECT_EQ(win->line->text(), "You found gold!");
  // Gold has no tier or description, so the second line stays hidden.
  EXPECT_FALSE(win->reward_sub->visible());

  auto* again = ui->open(std::make_unique<DailyChestWindow>(), "daily-chest2");
  again->setup();
  settle();
  again->_open();
  step(0.1);
  again->close();
  // Runs well past the time the shake would have taken, so an opening still pending after the
  // close would show up as a second request. The one counted belongs to the first window.
  run(1.0);
  settle();
  EXPECT_EQ(calls("/api/daily-chest/open"), 1u) << "closed during the shake: nothing sent";
}

TEST_F(RewardWindowTest, TheLoginRewardClaimsTheWeeksLastDay) {
  auto* win = ui->open(std::make_unique<LoginRewardWindow>(), "login-reward");
  win->setup(Json{{"available", true}, {"streak", 6}, {"next_day", 7}, {"reward", {{"gold", 1000}, {"item", "Epic Gem"}}}});
  settle();
  EXPECT_EQ(win->symbol->text(), "\U0001F381");
  EXPECT_EQ(win->day_line->text(), "Day 7 Reward");
  click(mid(win->claim_button));
  settle();
  EXPECT_EQ(win->claim_button->text(), "...");
  answer("/api/login-reward/claim", Json{{"error", "Try later."}});
  EXPECT_EQ(win->claim_button->text(), "CLAIM") << "a failed claim is offered again";
  EXPECT_FALSE(win->claim_button->is_disabled());
  win->_claim_pressed();
  // Pressed again while the first claim waits. The total of 2 is the failed claim plus one of
  // these two presses.
  win->_claim_pressed();
  settle();
  EXPECT_EQ(calls("/api/login-reward/claim"), 2u) << "one claim per press while one waits";
  // The day in the answer is what turns the heading into the week's end.
  answer("/api/login-reward/claim", Json{{"day", 7}, {"reward", {{"gold", 1000}, {"item", "Epic Gem"}}}});
  EXPECT_EQ(win->symbol->text(), "\u2728");
  EXPECT_EQ(win->day_line->text(), "\u2605 Week Complete! \u2605");
  EXPECT_EQ(win->claim_button->text(), "CLAIMED!");
  EXPECT_TRUE(win->claim_button->is_disabled());
  EXPECT_EQ(win->later_button->text(), "CLOSE");

  auto* plain = ui->open(std::make_unique<LoginRewardWindow>(), "login-reward2");
  // Without a next_day the window falls back to day 1.
  plain->setup(Json{{"streak", 0}, {"reward", {{"gold", 100}}}});
  settle();
  EXPECT_EQ(plain->symbol->text(), "\U0001FA99") << "no item: the coin";
  EXPECT_EQ(plain->day_line->text(), "Day 1 Reward");
}

}  // namespace
}  // namespace nadrel
