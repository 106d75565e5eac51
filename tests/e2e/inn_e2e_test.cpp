// The inn in the whole client against the development server: opened by "open_inn", a rest
// clicked twice answers the prompt once, the server's new payload refills the window with the
// healed party, leaving answers "3" once, and "close_inn" closes a reopened inn without an answer.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/inn_window.h"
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

nadrel::InnWindow* inn_of(nadrel::UI* ui) {
  nadrel::GameWindow* w = ui->get_window_by_key("inn");
  return w && !w->is_closing() ? dynamic_cast<nadrel::InnWindow*>(w) : nullptr;
}

TEST(InnE2E, ARestDoubleClickedAnswersOnce) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  std::int64_t gold = 0;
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
        nadrel::InnWindow* win = inn_of(ui);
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
            wait_frames = 20;  // the portraits arrive
            stage = 3;
            break;
          case 3:
            driver->_save_shot("inn");
            wait_frames = 5;
            stage = 4;
            break;
          case 4:
            win->close();
            stage = 40;
            wait_frames = 10;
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
            done = Clock::now();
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
  EXPECT_EQ(std::count(choices.begin(), choices.end(), "3"), 1) << "one leave; the server's closing answers nothing";
  EXPECT_TRUE(std::filesystem::exists(shots / "ui_inn.png"));
  if (std::filesystem::exists(shots)) {
    for (const auto& e : std::filesystem::directory_iterator(shots))
      std::filesystem::copy_file(e.path(), std::filesystem::path("/tmp") / ("inn_e2e_" + e.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
