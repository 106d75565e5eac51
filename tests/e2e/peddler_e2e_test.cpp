// The homestead peddler in the whole client against the development server: opened by
// "open_peddler", a stack of seeds bought through the quantity dialog at the peddler's price, the
// answer's payload shown, and a second "open_peddler" showing a fresh window.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/peddler_window.h"
#include "client/ui/windows/quantity_dialog.h"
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

std::int64_t have_of(const engine::Json& d, const std::string& id) {
  for (const auto& w : engine::jarr(d, "items"))
    if (nadrel::AckedRequest::id_text(w) == id) return engine::jint(w, "have");
  return -1;
}

TEST(PeddlerE2E, BuyAStackOfSeeds) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  std::int64_t gold = 0;
  nadrel::PeddlerWindow* first = nullptr;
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
        auto* win = dynamic_cast<nadrel::PeddlerWindow*>(ui->get_window_by_key("peddler"));
        switch (stage) {
          case 0:
            server.post_json("/__test/emit", R"({"event": "open_peddler"})");
            stage = 1;
            break;
          case 1:
            if (!win || engine::jarr(win->d, "items").empty()) break;
            gold = engine::jint(win->d, "gold");
            wait_frames = 20;  // the icons arrive
            stage = 2;
            break;
          case 2:
            driver->_save_shot("peddler");
            win->_buy(0);
            stage = 3;
            break;
          case 3:
            if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top(ui))) {
              EXPECT_EQ(q->value(), 5);
              q->set_value(7);
              q->accept();
              stage = 4;
            }
            break;
          case 4:
            if (win->busy() || win->status_text.empty()) break;
            EXPECT_TRUE(win->status_success) << win->status_text;
            EXPECT_EQ(engine::jint(win->d, "gold"), gold - 7 * 12);
            EXPECT_EQ(have_of(win->d, "seed_healroot"), 7);
            EXPECT_EQ(win->gold_label()->text(), nadrel::WorldHud::_thousands(gold - 84) + " g");
            first = win;
            server.post_json("/__test/emit", R"({"event": "open_peddler"})");
            stage = 5;
            break;
          case 5:
            if (!win || win == first) break;
            EXPECT_TRUE(win->status_text.empty()) << "a fresh window";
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
  const auto buys = server.wait_received("kind=peddler&event=plot_buy", 2000ms);
  ASSERT_EQ(buys.size(), 1u) << server.output();
  EXPECT_EQ(buys[0]["data"].value("qty", 0), 7);
  EXPECT_EQ(buys[0]["data"].value("id", ""), "seed_healroot");
  EXPECT_TRUE(std::filesystem::exists(shots / "ui_peddler.png"));
  if (std::filesystem::exists(shots)) {
    for (const auto& e : std::filesystem::directory_iterator(shots))
      std::filesystem::copy_file(e.path(), std::filesystem::path("/tmp") / ("peddler_e2e_" + e.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
