// The daily rewards in the whole client against the development server: after "game_started" the
// chest opens by itself, is opened for its gold, and only once it is closed the login reward
// follows with the streak's circles and is claimed.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/daily_chest_window.h"
#include "client/ui/windows/login_reward_window.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/app.h"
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
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

nadrel::Main* shell_of(engine::SceneTree& tree) {
  for (const auto& c : tree.root()->children())
    if (auto* m = dynamic_cast<nadrel::Main*>(c.get())) return m;
  return nullptr;
}

template <class W>
W* shown(nadrel::UI* ui, const char* key) {
  nadrel::GameWindow* w = ui->get_window_by_key(key);
  return w && !w->is_closing() ? dynamic_cast<W*>(w) : nullptr;
}

TEST(DailyRewardsE2E, TheChestThenTheLoginReward) {
  DevServer server;
  ASSERT_TRUE(server.start());
  server.post_json("/__test/config", R"({"daily_rewards": true})");
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  bool reward_seen_with_chest = false;
  std::optional<Clock::time_point> done;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "150"}},
      200.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        if (done && Clock::now() - *done > 1s) app.request_quit();
        nadrel::Main* m = shell_of(tree);
        nadrel::UI* ui = nadrel::UI::inst();
        auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
        if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
        if (wait_frames > 0) {
          --wait_frames;
          return;
        }
        auto* chest = shown<nadrel::DailyChestWindow>(ui, "daily-chest");
        auto* reward = shown<nadrel::LoginRewardWindow>(ui, "login-reward");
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
            wait_frames = 5;
            stage = 2;
            break;
          case 2:
            driver->_save_shot("daily_chest");
            wait_frames = 5;
            stage = 3;
            break;
          case 3:
            chest->close();
            stage = 4;
            break;
          case 4:
            if (!reward) break;
            wait_frames = 5;
            stage = 5;
            break;
          case 5:
            driver->_save_shot("login_reward");
            wait_frames = 5;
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
            done = Clock::now();
            break;
          default:
            break;
        }
      });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 8) << run.out;
  EXPECT_FALSE(reward_seen_with_chest) << "the login reward waits for the chest";
  const auto claims = server.wait_received("kind=daily", 2000ms);
  ASSERT_EQ(claims.size(), 2u) << server.output();
  EXPECT_EQ(claims[0].value("offer", ""), "chest");
  EXPECT_EQ(claims[1].value("offer", ""), "login");
  EXPECT_EQ(claims[1]["reply"].value("day", 0), 4);
  EXPECT_TRUE(std::filesystem::exists(shots / "ui_login_reward.png"));
  if (std::filesystem::exists(shots)) {
    for (const auto& e : std::filesystem::directory_iterator(shots))
      std::filesystem::copy_file(e.path(), std::filesystem::path("/tmp") / ("daily_e2e_" + e.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
