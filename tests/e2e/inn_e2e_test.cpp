// The inn in the whole client against the development server: opened by "open_inn", a rest
// clicked twice answers the prompt once, the server's new payload refills the window with the
// healed party, leaving answers "3" once, and "close_inn" closes a reopened inn without an answer.
#include "client/ui/ui.h"
#include "client/ui/windows/inn_window.h"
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

TEST(InnE2E, ARestDoubleClickedAnswersOnce) {
  testing_support::WindowRun r("inn_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  int stage = 0;
  std::int64_t gold = 0;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* driver = &f.driver;
    nadrel::InnWindow* win = testing_support::shown_window<nadrel::InnWindow>(ui, "inn");
    switch (stage) {
      case 0:
        server.post_json("/__test/emit", R"({"event": "open_inn"})");
        stage = 1;
        break;
      case 1:
        if (!win || win->option_buttons().size() < 2) break;
        gold = engine::jint(win->d, "gold");
        EXPECT_FALSE(engine::jbool(engine::jarr(win->d, "party")[2], "alive", true));
        // The night's rest, pressed twice in one frame.
        win->option_buttons()[1]->pressed.emit();
        win->option_buttons()[1]->pressed.emit();
        stage = 2;
        break;
      case 2:
        if (!win || !engine::jfind(win->d, "result")) break;
        EXPECT_EQ(engine::jint(win->d, "gold"), gold - 120);
        EXPECT_TRUE(engine::jbool(win->d, "rested"));
        r.wait(20);  // the portraits arrive
        stage = 3;
        break;
      case 3:
        driver->_save_shot("inn");
        r.wait(5);
        stage = 4;
        break;
      case 4:
        win->close();
        stage = 40;
        r.wait(10);
        break;
      case 40:
        server.post_json("/__test/emit", R"({"event": "open_inn"})");
        stage = 5;
        break;
      case 5:
        if (!win) break;
        server.post_json("/__test/emit", R"({"event": "close_inn"})");
        stage = 6;
        break;
      case 6:
        if (win) break;
        stage = 7;
        r.finish();
        break;
      default:
        break;
    }
  });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 7) << run.out;
  std::this_thread::sleep_for(500ms);
  std::vector<std::string> choices;
  for (const auto& c : server.wait_received("kind=choice", 2000ms)) choices.push_back(c.value("choice", "?"));
  // The character menu answered first; the inn's answers follow.
  ASSERT_GE(choices.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(choices.end() - 2, choices.end()), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(std::count(choices.begin(), choices.end(), "2"), 1) << "one rest, however often clicked";
  EXPECT_EQ(std::count(choices.begin(), choices.end(), "3"), 1)
      << "one leave; the server's closing answers nothing";
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_inn.png"));
}

}  // namespace
