// The daily rewards in the whole client against the development server: after "game_started" the
// chest opens by itself, is opened for its gold, and only once it is closed the login reward
// follows with the streak's circles and is claimed.
#include "client/ui/ui.h"
#include "client/ui/windows/daily_chest_window.h"
#include "client/ui/windows/login_reward_window.h"
#include "client/world/hud/world_hud.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The callback walks through stages 0 to 8, at most one per call, looking both windows up afresh
// each time and staying in a stage until the window or button text it needs appears. Stage 4
// relies on stage 3 having closed the chest before the login reward can show. After the run the
// server's record confirms both claims in that order.
TEST(DailyRewardsE2E, TheChestThenTheLoginReward) {
  testing_support::WindowRun r("daily_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  // Posted before r.run, so the setting is in place by the first frame the callback sees.
  server.post_json("/__test/config", R"({"daily_rewards": true})");
  int stage = 0;
  bool reward_seen_with_chest = false;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* driver = &f.driver;
    auto* chest = testing_support::shown_window<nadrel::DailyChestWindow>(ui, "daily-chest");
    auto* reward = testing_support::shown_window<nadrel::LoginRewardWindow>(ui, "login-reward");
    // Checked on each call ahead of the switch and never reset, so even a single frame with both
    // windows shown fails the test.
    if (chest && reward) reward_seen_with_chest = true;
    switch (stage) {
      case 0:
        if (!chest) break;
        chest->_open();
        stage = 1;
        break;
      case 1:
        if (!chest || chest->open_button->text() != "CLAIMED!") break;
        EXPECT_EQ(chest->reward->text(), "+250 Gold \U0001FA99");
        r.wait(5);
        stage = 2;
        break;
      case 2:
        driver->_save_shot("daily_chest");
        r.wait(5);
        stage = 3;
        break;
      case 3:
        chest->close();
        stage = 4;
        break;
      case 4:
        if (!reward) break;
        r.wait(5);
        stage = 5;
        break;
      case 5:
        driver->_save_shot("login_reward");
        r.wait(5);
        stage = 6;
        break;
      case 6:
        reward->_claim_pressed();
        stage = 7;
        break;
      case 7:
        if (!reward || reward->claim_button->text() != "CLAIMED!") break;
        EXPECT_EQ(reward->day_line->text(), "Day 4 Claimed!");
        reward->close();
        stage = 8;
        r.finish();
        break;
      default:
        break;
    }
  });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 8) << run.out;
  EXPECT_FALSE(reward_seen_with_chest) << "the login reward waits for the chest";
  const auto claims = server.wait_received("kind=daily", 2000ms);
  // A repeated claim would fail here, and the indexing below relies on both records being present.
  ASSERT_EQ(claims.size(), 2u) << server.output();
  EXPECT_EQ(claims[0].value("offer", ""), "chest");
  EXPECT_EQ(claims[1].value("offer", ""), "login");
  // The same day 4 that the window showed in stage 7, here taken from the server's reply.
  EXPECT_EQ(claims[1]["reply"].value("day", 0), 4);
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_login_reward.png"));
}

}  // namespace
