// The stash window in the whole client against the development server: opened by "open_stash",
// part of a stack deposited, a PIN set, the stash reopened locked, a withdrawal the server refuses
// without a PIN check, a wrong PIN, then the stack taken back with the right one. The PIN appears
// in no record of the server, nor in the client's output and files.
#include "client/ui/item_cell.h"
#include "client/ui/ui.h"
#include "client/ui/windows/quantity_dialog.h"
#include "client/ui/windows/stash_window.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using testing_support::top_window;

// The checks at the end search for this text byte for byte, so it must be a string that nothing
// else in the logs, records or files would contain by chance.
constexpr const char* PIN = "Qv83#pin";

// Answers the topmost prompt as a player typing and pressing Enter would.
bool answer_prompt(nadrel::UI* ui, const std::string& title, const std::string& text) {
  // Returns false until the topmost window has exactly this title and a text field, so a stage can
  // call it on each frame and move on once it succeeds. True means the text was submitted, not
  // that it was accepted.
  nadrel::GameWindow* p = top_window(ui);
  if (!p || !p->title_label || p->title_label->text() != title) return false;
  auto* field = p->find_child_of_type<engine::TextField>();
  if (!field) return false;
  field->set_text(text);
  field->text_submitted.emit(text);
  return true;
}

std::int64_t held(const std::vector<nadrel::ItemRecord>& list, const std::string& name) {
  return nadrel::StashWindow::total_of(list, name);
}

// Reads in binary so the bytes are compared as stored; a file that cannot be opened reads as empty
// and gives false.
bool file_has(const std::filesystem::path& p, const std::string& text) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str().find(text) != std::string::npos;
}

TEST(StashE2E, DepositSetAPinReopenLockedAndTakeWithThePin) {
  testing_support::WindowRun r("stash_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  // Lives outside the callback so it survives between frames. Each call runs one case, which
  // either breaks to try again next frame or sets the next stage; a run that gets stuck reports
  // the stage it stopped at.
  int stage = 0;
  std::int64_t stash_potions = 0;
  std::vector<std::string> seen;
  const auto run = r.run(
      [&](testing_support::WindowRun::Frame& f) {
        nadrel::UI* ui = &f.ui;
        auto* driver = &f.driver;
        // Looked up anew on every frame, because the window is closed in stage 70 and opened again
        // in stage 8; a kept pointer would outlive it.
        auto* win = dynamic_cast<nadrel::StashWindow*>(ui->get_window_by_key("stash"));
        // Both lists must have items before a stage reads totals or picks a cell, otherwise the
        // starting count could come from a window still being filled.
        auto loaded = [&] { return win && !win->inv.items.empty() && !win->stash.tab(0).empty(); };
        auto potion_cell = [&](const std::vector<nadrel::ItemCell*>& cells) -> nadrel::ItemCell* {
          for (nadrel::ItemCell* c : cells)
            if (engine::jstr(*c->item, "name") == "Health Potion") return c;
          return nullptr;
        };
        switch (stage) {
          case 0:
            server.post_json("/__test/emit", R"({"event": "open_stash"})");
            stage = 1;
            break;
          case 1:
            if (!loaded()) break;
            EXPECT_FALSE(win->locked()) << "no PIN yet: open";
            // The count before the deposit: starting from 6, stage 3 waits until the tab shows
            // exactly 10.
            stash_potions = held(win->stash.tab(0), "Health Potion");
            if (nadrel::ItemCell* c = potion_cell(win->inv_cells())) {
              win->_act(*c->item, "inv");
              stage = 2;
            }
            break;
          case 2:
            if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) {
              EXPECT_EQ(q->title_label->text(), "DEPOSIT");
              q->set_value(4);
              q->accept();
              stage = 3;
            }
            break;
          case 3:
            if (held(win->stash.tab(0), "Health Potion") != stash_potions + 4) break;
            seen.push_back("deposited");
            win->_lock_pressed();
            stage = 4;
            break;
          case 4:
            if (answer_prompt(ui, "SET PIN", PIN)) stage = 5;
            break;
          case 5:
            if (answer_prompt(ui, "CONFIRM PIN", PIN)) stage = 6;
            break;
          case 6:
            // Both the flag and the message are awaited, so the lock is checked only after the PIN
            // change has been reported as done.
            if (!win->pin_set || win->status_text != nadrel::StashWindow::PIN_SET_TEXT) break;
            EXPECT_TRUE(win->locked());
            r.wait(10);
            stage = 7;
            break;
          case 7:
            driver->_save_shot("stash_locked");
            r.wait(5);  // the picture is taken after the frame
            stage = 70;
            break;
          // Closing has its own stage so that it comes after the wait; closing in stage 7 would
          // remove the window before its picture is taken.
          case 70:
            win->close();
            stage = 8;
            break;
          case 8:
            // Waits for the old window to be gone. Otherwise stage 9 could find it still loaded
            // with its PIN set and take it for the reopened one.
            if (win) break;
            server.post_json("/__test/emit", R"({"event": "open_stash"})");
            stage = 9;
            break;
          case 9:
            if (!loaded() || !win->pin_set) break;
            EXPECT_TRUE(win->locked()) << "a stash with a PIN opens locked";
            // As if the window believed itself open: the server refuses without a check.
            win->unlocked = true;
            win->_act(*potion_cell(win->stash_cells())->item, "stash");
            stage = 10;
            break;
          case 10:
            if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) {
              // The amount is left as the dialog offers it, since this withdrawal is expected to
              // be refused.
              q->accept();
              stage = 11;
            }
            break;
          case 11:
            if (win->status_text.empty() || win->status_success) break;
            EXPECT_NE(win->status_text.find("locked"), std::string::npos) << win->status_text;
            seen.push_back("refused");
            // Puts the window's own lock back, so the next attempt raises the PIN prompt instead
            // of going straight to the quantity dialog.
            win->unlocked = false;
            win->_act(*potion_cell(win->stash_cells())->item, "stash");
            stage = 12;
            break;
          case 12:
            if (answer_prompt(ui, "STASH LOCKED", "not-the-pin")) {
              // Clears the refusal left from stage 11; stage 13 waits for any non-empty text and
              // would otherwise compare that old message.
              win->status("", true);
              stage = 13;
            }
            break;
          case 13:
            if (win->status_text.empty()) break;
            EXPECT_EQ(win->status_text, nadrel::StashWindow::INCORRECT_PIN_TEXT);
            // The wrong PIN ended that attempt, so the item is acted on again to bring the prompt
            // back.
            win->_act(*potion_cell(win->stash_cells())->item, "stash");
            stage = 14;
            break;
          case 14:
            if (answer_prompt(ui, "STASH LOCKED", PIN)) stage = 15;
            break;
          case 15:
            // The right PIN resumes the pending action: the quantity dialog appears without
            // another act on the cell.
            if (auto* q = dynamic_cast<nadrel::QuantityDialog*>(top_window(ui))) {
              EXPECT_EQ(q->title_label->text(), "TAKE");
              EXPECT_FALSE(win->locked());
              // Counted again after the reopening, as the base for the withdrawal: 10 here means
              // stage 16 waits for 8.
              stash_potions = held(win->stash.tab(0), "Health Potion");
              q->set_value(2);
              q->accept();
              stage = 16;
            }
            break;
          case 16:
            if (held(win->stash.tab(0), "Health Potion") != stash_potions - 2) break;
            seen.push_back("taken");
            r.wait(10);
            stage = 17;
            break;
          case 17:
            driver->_save_shot("stash_unlocked");
            stage = 18;
            // Stage 18 falls to the default case, so any further frame does nothing.
            r.finish();
            break;
          default:
            break;
        }
      },
      {{"NADREL_DEBUG_NET", "1"}});
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 18) << run.out;
  EXPECT_EQ(seen, (std::vector<std::string>{"deposited", "refused", "taken"}));

  // Exactly two are expected, in order: the one forced past the window's lock, then the one after
  // the right PIN. The wrong PIN must not have sent a third.
  const auto withdrawals = server.wait_received("kind=stash&event=stash/withdraw", 2000ms);
  ASSERT_EQ(withdrawals.size(), 2u) << server.output();
  EXPECT_TRUE(withdrawals[0]["reply"].contains("error"));
  EXPECT_TRUE(withdrawals[1]["reply"].value("ok", false));
  const auto checks = server.wait_received("kind=stash&event=stash/check-pin", 2000ms);
  ASSERT_EQ(checks.size(), 2u);
  // The fallback is the opposite of the expected value, here and on the next line, so a reply
  // without "valid" fails the test.
  EXPECT_FALSE(checks[0]["reply"].value("valid", true));
  EXPECT_TRUE(checks[1]["reply"].value("valid", false));

  // The PIN is nowhere: not in the server's records, its output, the client's output or files.
  EXPECT_EQ(server.get("/__test/received").body.find(PIN), std::string::npos);
  EXPECT_EQ(server.output().find(PIN), std::string::npos);
  EXPECT_EQ(run.out.find(PIN), std::string::npos);
  for (const auto& e : std::filesystem::recursive_directory_iterator(r.dir.path() / "user"))
    if (e.is_regular_file()) EXPECT_FALSE(file_has(e.path(), PIN)) << e.path();

  EXPECT_TRUE(std::filesystem::exists(r.shots / "ui_stash_locked.png"));
}

}  // namespace
