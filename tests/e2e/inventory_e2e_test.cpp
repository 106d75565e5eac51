// The inventory window in the whole client against the development server: opened by the party
// action in the world, a ring dropped into the second ring slot shows there after the reload, and
// an acknowledgement the server withholds, then a lost connection, leaves the window free.
#include "client/autotest.h"
#include "client/main_shell.h"
#include "client/ui/item_cell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/inventory_window.h"
#include "client/ui/windows_host.h"
#include "client/world/world_screen.h"
#include "tests/support/autotest_run.h"
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include "engine/platform/app.h"
#include "engine/platform/input.h"
#include "engine/render/canvas_layer.h"
#include "engine/ui/ui_root.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

using namespace std::chrono_literals;
using testing_support::DevServer;
using Clock = std::chrono::steady_clock;

// Searches the root's direct children and gives null as long as the shell is not among them; the
// frame hook then tries again in the next frame.
nadrel::Main* shell_of(engine::SceneTree& tree) {
  for (const auto& c : tree.root()->children())
    if (auto* m = dynamic_cast<nadrel::Main*>(c.get())) return m;
  return nullptr;
}

// The stages run 0, 1, 2, 20, 21, 3, 4, 5, 6, 7, at most one per frame. A stage whose condition is
// not met leaves the number alone and is tried again in the next frame.
TEST(InventoryE2E, ARingGoesIntoTheSecondSlotAndALostAnswerFreesTheWindow) {
  DevServer server;
  ASSERT_TRUE(server.start());
  testing_support::TempDir dir;
  const std::filesystem::path shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  int stage = 0;
  int wait_frames = 0;
  std::string ring_name;
  bool freed = false;
  std::optional<Clock::time_point> done;
  std::optional<Clock::time_point> since;
  const auto run = testing_support::run_autotest(
      server.origin(), dir.path() / "user",
      {{"NADREL_USER", "tester"},
       {"NADREL_PASS", "tester-pass"},
       {"NADREL_SHOTS", shots.string()},
       {"NADREL_SHOT_TIMES", "100"},
       {"NADREL_QUIT", "60"}},
      100.0, [&](engine::App& app, engine::SceneTree& tree, engine::Renderer&) {
        // Stands before the world checks below, so that the client still quits if the dropped
        // connection has taken the world away by then.
        if (done && Clock::now() - *done > 1s) app.request_quit();
        nadrel::Main* m = shell_of(tree);
        nadrel::UI* ui = nadrel::UI::inst();
        auto* driver = m ? dynamic_cast<nadrel::Autotest*>(m->autotest) : nullptr;
        if (!m || !ui || !driver || !m->world_shown() || !m->world->active()) return;
        // Counts down frames in which the world is active, since the return above comes first.
        // Meanwhile no stage runs.
        if (wait_frames > 0) {
          --wait_frames;
          return;
        }
        // Looked up anew in each frame instead of being kept, so no pointer to a closed window is
        // carried over. It is null until the window exists.
        auto* win = dynamic_cast<nadrel::InventoryWindow*>(ui->get_window_by_key("party"));
        if (stage == 0) {
          m->windows->open("party");
          stage = 1;
        } else if (stage == 1 && win && !win->party.empty() && !win->bag_cells().empty()) {
          wait_frames = 20;  // the portrait and the item pictures arrive
          stage = 2;
        } else if (stage == 2) {
          // The pointer rests on a bag weapon: its tooltip compares it with the worn sword.
          for (nadrel::ItemCell* c : win->bag_cells()) {
            if (engine::jstr(*c->item, "item_type") != "weapon") continue;
            // Window pixels: through the cell's transform (the panel is scaled) and the layer's.
            const engine::Vec2 p = ui->layer->transform().xform(c->global_transform().xform(c->get_size() * 0.5f));
            // The motion goes in as an input event in window coordinates, so the tooltip comes
            // about through the normal hover path.
            if (engine::Input* in = ui->input()) in->push_event(engine::InputEvent::mouse_motion(p.x, p.y));
            break;
          }
          // Gives the tooltip 45 frames to appear before stage 20 asks for it.
          wait_frames = 45;
          stage = 20;
        } else if (stage == 20) {
          EXPECT_TRUE(ui->root->tooltip()) << "the comparison tooltip shows";
          driver->_save_shot("inventory_tip");
          wait_frames = 5;
          stage = 21;
        } else if (stage == 21) {
          if (engine::Input* in = ui->input()) in->push_event(engine::InputEvent::mouse_motion(4, 4));
          // The bag's weapons compare against the hero's worn sword.
          for (nadrel::ItemCell* c : win->bag_cells()) {
            if (engine::jstr(*c->item, "item_type") == "weapon")
              EXPECT_NE(c->extra_tip.find("vs. equipped Steel Longsword"), std::string::npos) << c->extra_tip;
          }
          driver->_save_shot("inventory");
          nadrel::ItemCell* ring = nullptr;
          // There is no break, so the last ring in the bag is the one used.
          for (nadrel::ItemCell* c : win->bag_cells())
            if (engine::jstr(*c->item, "item_type") == "ring") ring = c;
          nadrel::ItemCell* slot = win->slot_cell("ring1");
          // Leaves the stage at 21, so the whole branch, screenshot included, is repeated in the
          // next frame until both cells exist.
          if (!ring || !slot) return;
          // Copied before the drop, because the reload may replace the item behind the cell; stage
          // 3 compares the slot with this name.
          ring_name = engine::jstr(*ring->item, "name");
          // The drag is built by hand instead of with mouse events: the payload carries the item,
          // where it comes from, and a weak reference to the cell, which does not keep the cell
          // alive.
          engine::DragData d;
          d.payload = nadrel::DragPayload{ring->item, ring->source, engine::Weak<nadrel::ItemCell>(ring)};
          // Inside the hook a failed assertion leaves the lambda, not the test, so the run goes on
          // and this stage is tried again.
          ASSERT_TRUE(slot->can_drop_data({}, d));
          slot->drop_data({}, d);
          stage = 3;
        } else if (stage == 3 && win && !win->busy()) {
          nadrel::ItemCell* slot = win->slot_cell("ring1");
          // A window that is no longer busy is not enough, as the slot could still be empty or
          // hold something else; the name shows that this ring arrived.
          if (slot && !slot->is_empty() && engine::jstr(*slot->item, "name") == ring_name) {
            wait_frames = 10;
            stage = 4;
          }
        } else if (stage == 4) {
          driver->_save_shot("inventory_ring");
          // Must come before the unequip, so that the request already meets a server that
          // withholds its acknowledgement.
          server.post_json("/__test/ack_fault", R"({"event": "party_unequip_gear", "mode": "never"})");
          win->_unequip("ring1");
          stage = 5;
          since = Clock::now();
        } else if (stage == 5 && win && win->busy() && Clock::now() - *since > 500ms) {
          server.post_json("/__test/disconnect", R"({"mode": "abort"})");
          stage = 6;
        } else if (stage == 6 && win && !win->busy()) {
          freed = true;
          stage = 7;
          // Starts the last second, after which the check at the top of the hook asks the client
          // to quit.
          done = Clock::now();
        }
      });
  EXPECT_FALSE(run.guarded) << run.out;
  EXPECT_EQ(stage, 7) << run.out;
  EXPECT_TRUE(freed);
  const auto swaps = server.wait_received("kind=party&event=party_swap_gear", 2000ms);
  // One drop must lead to exactly one request. The size is asserted because swaps[0] is read next.
  ASSERT_EQ(swaps.size(), 1u) << server.output();
  EXPECT_EQ(swaps[0]["data"].value("slot", ""), "ring1");
  EXPECT_TRUE(swaps[0]["reply"].value("ok", false));
  EXPECT_TRUE(std::filesystem::exists(shots / "ui_inventory.png"));
  if (std::filesystem::exists(shots)) {
    // Copies the pictures out of the temporary folder: ui_inventory.png becomes
    // /tmp/inventory_e2e_ui_inventory.png, replacing that of an earlier run.
    for (const auto& e : std::filesystem::directory_iterator(shots))
      std::filesystem::copy_file(e.path(), std::filesystem::path("/tmp") / ("inventory_e2e_" + e.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
