// The blacksmith in the whole client against the development server: opened by "open_blacksmith",
// the epic longsword at +5 previewed with its only gem, enhanced on a seeded roll that fails, the
// downgrade shown in the result dialog and the fresh lists, and the player leaving the smith once.
#include "client/ui/ui.h"
#include "client/ui/windows/blacksmith_window.h"
#include "client/world/hud/world_hud.h"
#include "tests/e2e/window_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::top_window;

TEST(BlacksmithE2E, EnhanceAtPlusFiveOnASeededRoll) {
  testing_support::WindowRun r("smith_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  int stage = 0;
  std::string result_title;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* driver = &f.driver;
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
        r.wait(20);  // the item and gem pictures arrive
        stage = 2;
        break;
      case 2:
        driver->_save_shot("blacksmith_preview");
        r.wait(5);
        stage = 3;
        break;
      case 3:
        win->enhance();
        stage = 4;
        break;
      case 4: {
        nadrel::GameWindow* t = top_window(ui);
        if (!t || t == win) break;
        result_title = t->title_label->text();
        EXPECT_EQ(engine::jint(win->equipment[1], "enhancement_level"), 4);
        t->close();
        stage = 5;
        r.wait(5);
        break;
      }
      case 5:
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
  EXPECT_EQ(result_title, "\u2726 ENHANCEMENT FAILED \u2726");
  const auto tries = server.wait_received("kind=blacksmith&event=enhance_item", 2000ms);
  ASSERT_EQ(tries.size(), 1u) << server.output();
  EXPECT_EQ(tries[0]["data"].value("gem_tier", ""), "epic");
  EXPECT_EQ(tries[0]["reply"].value("new_level", -1), 4);
  std::this_thread::sleep_for(500ms);
  int empty_answers = 0;
  for (const auto& c : server.wait_received("kind=choice", 2000ms))
    empty_answers += c.value("choice", "?") == "";
  EXPECT_EQ(empty_answers, 1);
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_blacksmith_preview.png"));
}

}  // namespace
