// The blacksmith in the whole client against the development server: opened by "open_blacksmith",
// the epic longsword at +5 previewed with its only gem, enhanced on a seeded roll that fails, the
// downgrade shown in the result dialog and the fresh lists, and the player leaving the smith once.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/blacksmith_window.h"
#include "client/world/hud/world_hud.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

nadrel::Main* shell_of(engine::SceneTree& tree) {
  for (const auto& c : tree.root()->children())
    if (auto* m = dynamic_cast<nadrel::Main*>(c.get())) return m;
  return nullptr;
}

nadrel::GameWindow* top(nadrel::UI* ui) {
  auto all = ui->open_windows();
  return all.empty() ? nullptr : all.back();
}


TEST(BlacksmithE2E, EnhanceAtPlusFiveOnASeededRoll) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  std::string result_title;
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
        auto* win = dynamic_cast<nadrel::BlacksmithWindow*>(ui->get_window_by_key("blacksmith"));
        switch (stage) {
          case 0:
            // Seed 4: the first roll comes out at 92, above the 90 % of +5 with an epic gem.
            server.post_json("/__test/blacksmith", R"({"seed": 4})");
            server.post_json("/__test/emit", R"({"event": "open_blacksmith"})");
            stage = 1;
            break;
          case 1:
            if (!win || win->cells().size() < 2) break;
            win->select(1);
            EXPECT_EQ(win->gem_tier, "epic");
            wait_frames = 20;  // the item and gem pictures arrive
            stage = 2;
            break;
          case 2:
            driver->_save_shot("blacksmith_preview");
            wait_frames = 5;
            stage = 3;
            break;
          case 3:
            win->enhance();
            stage = 4;
            break;
          case 4: {
            nadrel::GameWindow* t = top(ui);
            if (!t || t == win) break;
            result_title = t->title_label->text();
            EXPECT_EQ(engine::jint(win->equipment[1], "enhancement_level"), 4);
            t->close();
            stage = 5;
            wait_frames = 5;
            break;
          }
          case 5:
            win->close();
            stage = 6;
            done = Clock::now();
            break;
          default:
            break;
        }
      });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 6) << run.out;
  EXPECT_EQ(result_title, "\u2726 ENHANCEMENT FAILED \u2726");
  const auto tries = server.wait_received("kind=blacksmith&event=enhance_item", 2000ms);
  ASSERT_EQ(tries.size(), 1u) << server.output();
  EXPECT_EQ(tries[0]["data"].value("gem_tier", ""), "epic");
  EXPECT_EQ(tries[0]["reply"].value("new_level", -1), 4);
  std::this_thread::sleep_for(500ms);
  int empty_answers = 0;
  for (const auto& c : server.wait_received("kind=choice", 2000ms)) empty_answers += c.value("choice", "?") == "";
  EXPECT_EQ(empty_answers, 1);
  EXPECT_TRUE(std::filesystem::exists(shots / "ui_blacksmith_preview.png"));
  if (std::filesystem::exists(shots)) {
    for (const auto& e : std::filesystem::directory_iterator(shots))
      std::filesystem::copy_file(e.path(), std::filesystem::path("/tmp") / ("smith_e2e_" + e.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
