// The forge in the whole client against the development server: opened by "open_craft", an epic
// recipe crafted through its confirmation, the server's fresh payload shown, and the line in the
// chat dock's activity log.
#include "client/ui/chat_dock.h"
#include "client/ui/ui.h"
#include "client/ui/windows/craft_window.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/button.h"
#include "engine/ui/rich_text_label.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// Each test hands the client run a callback that acts as a state machine: `stage` selects the
// step, a call does at most one step, and a step that finds the window not ready breaks without
// advancing, so the next call tries it again. Results needed later are kept in locals outside the
// callback. The checks after the run read those locals and, for the forge, what the server
// received; a stalled run shows as a stage short of the last.
TEST(CraftE2E, AnEpicForgeRecipeThroughItsConfirmation) {
  testing_support::WindowRun r("craft_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  int stage = 0;
  std::int64_t gold = 0;
  std::string logged;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    auto* win = testing_support::shown_window<nadrel::CraftWindow>(ui, "craft");
    switch (stage) {
      case 0:
        server.post_json("/__test/emit", R"({"event": "open_craft"})");
        stage = 1;
        break;
      case 1:
        if (!win || win->recipe_buttons().empty()) break;
        EXPECT_EQ(win->headings(), (std::vector<std::string>{"COMMON", "UNCOMMON", "LEGENDARY", "EPIC"}));
        // Noted before the craft so that stage 5 can check the difference: a balance of 5000 here
        // must read 3800 there.
        gold = engine::jint(win->d, "gold");
        win->select("6");
        r.wait(20);  // the icons arrive
        stage = 2;
        break;
      case 2:
        f.driver._save_shot("forge");
        r.wait(5);
        stage = 3;
        break;
      case 3:
        win->craft();
        stage = 4;
        break;
      case 4:
        if (testing_support::confirm_with(ui, "Craft")) stage = 5;
        break;
      case 5:
        // The message is dereferenced below, so the step holds until no request is pending and a
        // message is there.
        if (win->requests.busy() || !win->msg) break;
        EXPECT_TRUE(win->msg->first) << win->msg->second;
        EXPECT_EQ(win->msg->second, "Crafted Steel Plate.");
        EXPECT_EQ(engine::jint(win->d, "gold"), gold - 1200);
        // Should the cast give null, `logged` stays empty and the search after the run fails.
        if (auto* chat = dynamic_cast<nadrel::ChatDock*>(ui->chat.get()))
          logged = chat->activity_log()->get_parsed_text();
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
  EXPECT_NE(logged.find("\u2692 Crafted Steel Plate"), std::string::npos) << logged;
  // Exactly one event shows that the confirmation sent the craft once; the size assertion also
  // keeps made[0] from being read on an empty result.
  const auto made = server.wait_received("kind=craft&event=craft_make", 2000ms);
  ASSERT_EQ(made.size(), 1u) << server.output();
  EXPECT_EQ(made[0]["data"].value("station", ""), "forge");
  EXPECT_EQ(made[0]["data"].value("id", 0), 6);
  EXPECT_EQ(made[0]["data"].value("qty", 0), 1);
  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_forge.png"));
}

// The workshop's furniture shows its prop from the map's sheet in the recipe list.
TEST(CraftE2E, TheWorkshopListsFurnitureWithItsPropPictures) {
  testing_support::WindowRun r("craft_e2e");
  ASSERT_TRUE(r.start());
  int stage = 0;
  bool chair_pictured = false;
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    auto* win = testing_support::shown_window<nadrel::CraftWindow>(&f.ui, "craft");
    switch (stage) {
      case 0:
        r.server.post_json("/__test/craft", R"({"station": "workshop"})");
        stage = 1;
        break;
      case 1:
        if (!win || win->recipe_buttons().empty()) break;
        // The flag stays false when no button text starts with "Chair", so a missing recipe fails
        // the test just as a missing picture does.
        for (const engine::Button* b : win->recipe_buttons())
          if (b->text().starts_with("Chair")) chair_pictured = b->icon_region().valid();
        r.wait(20);
        stage = 2;
        break;
      case 2:
        f.driver._save_shot("workshop");
        stage = 3;
        r.finish();
        break;
      default:
        break;
    }
  });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 3) << run.out;
  EXPECT_TRUE(chair_pictured) << "the chair's recipe shows the chair prop";
}

}  // namespace
