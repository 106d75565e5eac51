// The administrators' panel in the whole client against the development server: as admin, every
// tab shown in turn loads without a failure, a broadcast goes out, and a player is banned and the
// ban lifted again; as tester, the panel is refused with a toast and the server refuses the
// client's own admin request with 403.
#include "client/net/api.h"
#include "client/ui/ui.h"
#include "client/ui/windows/admin_window.h"
#include "tests/e2e/window_run.h"

#include "engine/core/task.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nadrel::AdminWindow;

// Runs the client twice, once as an administrator and once as an ordinary player, each time with a
// staged callback that is entered on every frame and repeats its stage until the awaited text or
// widget appears. The first run follows each action to its visible result before starting the
// next: broadcast, log, ban, unban. The server's own records are then checked for what really
// arrived. The second run gets past the client's refusal by sending the request itself from a
// coroutine, whose results come back through the test's local variables.
std::vector<std::string> label_texts(const engine::Node* n) {
  std::vector<std::string> out;
  // The lambda calls itself, so it needs a std::function with a name to call through. Texts come
  // out in tree order, a parent before its children.
  std::function<void(const engine::Node*)> walk = [&](const engine::Node* x) {
    if (auto* l = dynamic_cast<const engine::Label*>(x)) out.push_back(l->text());
    for (const auto& c : x->children()) walk(c.get());
  };
  walk(n);
  return out;
}

bool has(const std::vector<std::string>& all, const std::string& t) {
  return std::find(all.begin(), all.end(), t) != all.end();
}

// A tab whose loading failed counts as loaded as well, or the walk would hang there; the failure
// is picked up by its own node, "load_failed".
bool loaded(const AdminWindow* w) { return w->body->child_count() > 0 && !w->body->find_child("loading"); }

// Returns the first match in tree order. Lifting the ban depends on this, since there is one
// "Remove" for each ban.
engine::Button* button_in(engine::Node* n, const std::string& text) {
  for (const auto& c : n->children()) {
    if (auto* b = dynamic_cast<engine::Button*>(c.get()); b && b->text() == text) return b;
    if (engine::Button* b = button_in(c.get(), text)) return b;
  }
  return nullptr;
}

// Compares the text as displayed, with its markup resolved.
bool toast_shows(nadrel::UI* ui, const std::string& text) {
  for (engine::Control* t : ui->toast_panels())
    if (auto* l = t->find_child_of_type<engine::RichTextLabel>(); l && l->get_parsed_text() == text) return true;
  return false;
}

TEST(AdminE2E, EveryTabLoadsABroadcastGoesOutAndABanIsMadeAndLifted) {
  testing_support::WindowRun r("admin_e2e");
  ASSERT_TRUE(r.start());
  auto& server = r.server;
  int stage = 0;
  std::size_t tab = 0;
  // Splits each tab into two visits: the first notes a failure and takes the picture, the second,
  // some frames later, moves on.
  bool shot = false;
  std::vector<std::string> failed_tabs;
  // Serves as the key in the player list and as the text that shows whether the ban is listed.
  const std::string banned_ip = "203.0.113.16";
  const auto run = r.run(
      [&](testing_support::WindowRun::Frame& f) {
        nadrel::UI* ui = &f.ui;
        auto* win = testing_support::shown_window<AdminWindow>(ui, "admin");
        switch (stage) {
          case 0:
            ui->action("admin");
            stage = 1;
            break;
          case 1:  // each tab in turn, by index as the automation walks them
            // Index 0 is never asked for: it is the tab the window opens with. show_tab() is first
            // called with 1.
            if (!win || !loaded(win)) break;
            if (!shot) {
              // The picture is taken as the frame is drawn: the next tab is shown a few frames on.
              if (win->body->find_child("load_failed")) failed_tabs.push_back(std::string(AdminWindow::TABS[tab]));
              // Only the first five tabs are photographed, but all of them are checked for a
              // failed load.
              if (tab < 5) f.driver._save_shot("admin_tab_" + std::to_string(tab));
              shot = true;
              r.wait(4);
              break;
            }
            shot = false;
            // Counts up before comparing, so after the last index the walk ends and goes to the
            // tools tab instead.
            if (++tab < AdminWindow::TABS.size()) {
              win->show_tab(int(tab));
            } else {
              win->show_tab(AdminWindow::TOOLS);
              stage = 2;
            }
            break;
          case 2: {
            if (!loaded(win)) break;
            auto* field = dynamic_cast<engine::TextField*>(win->body->find_child("broadcast_text"));
            // A failed ASSERT leaves only this callback, not the test. The stage then stays as it
            // is, and the final check on the stage fails too.
            ASSERT_TRUE(field);
            field->set_text("Server restarts in five minutes");
            button_in(win->body, "Send to all")->pressed.emit();
            stage = 3;
            break;
          }
          case 3: {
            if (!has(label_texts(win->body), "✓ Broadcast sent to 1 player(s).")) break;
            auto* source = dynamic_cast<engine::DropDown*>(win->body->find_child("log_source"));
            // The key is selected only if the list was found, and the assertion also fails when
            // the list has no such key.
            ASSERT_TRUE(source && source->select_key("nginx-access"));
            source->item_selected.emit(source->selected());
            stage = 30;
            break;
          }
          case 30: {
            auto* area = dynamic_cast<engine::Label*>(win->body->find_child("log_area"));
            // Waits until the log shows the broadcast's own request. It must hold the path but not
            // the message that was sent.
            if (!area || area->text().find("/api/admin/broadcast") == std::string::npos) break;
            EXPECT_EQ(area->text().find("Server restarts"), std::string::npos) << "no bodies in the logs";
            // The log is brought into view and given a few frames to settle before it is
            // photographed in the next stage.
            win->scroll->scroll_to_end();
            r.wait(6);
            stage = 31;
            break;
          }
          case 31:
            f.driver._save_shot("admin_logs");
            r.wait(6);
            stage = 32;
            break;
          case 32:
            win->show_tab(AdminWindow::BANS);
            stage = 4;
            break;
          case 4: {
            if (!loaded(win)) break;
            auto* who = dynamic_cast<engine::DropDown*>(win->body->find_child("ban_player"));
            ASSERT_TRUE(who);
            ASSERT_TRUE(who->select_key(banned_ip));
            dynamic_cast<engine::TextField*>(win->body->find_child("ban_reason"))->set_text("Gold spam");
            auto* ban = dynamic_cast<engine::Button*>(win->body->find_child("ban_button"));
            ban->pressed.emit();
            // Both presses fall in the same frame, before any reply can have come back, so the
            // window itself has to ignore the second. The list of actions at the end proves it.
            ban->pressed.emit();  // a double press bans once
            stage = 5;
            break;
          }
          case 5:
            if (!loaded(win) || win->body->find_child("ban_player") == nullptr) break;
            // The tab is built again after the ban, so the stage waits for loading to end, for the
            // form to be back and for the new entry to be listed.
            if (!has(label_texts(win->body), banned_ip)) break;
            r.wait(6);
            stage = 6;
            break;
          case 6:
            f.driver._save_shot("admin_banned");
            r.wait(4);
            stage = 7;
            break;
          case 7: {
            // The newest ban stands first: its Remove is the first one.
            engine::Button* remove = button_in(win->body, "Remove");
            ASSERT_TRUE(remove);
            remove->pressed.emit();
            stage = 8;
            break;
          }
          case 8:
            // The entry's disappearance from the reloaded list is the sign that the ban was
            // lifted.
            if (!loaded(win) || has(label_texts(win->body), banned_ip)) break;
            win->close();
            r.finish();
            stage = 9;
            break;
          default:
            break;
        }
      },
      {{"NADREL_USER", "admin"}, {"NADREL_PASS", "admin-pass"}});
  EXPECT_FALSE(run.guarded) << "stage " << stage << " tab " << tab << "\n" << run.out;
  EXPECT_EQ(stage, 9) << run.out;
  EXPECT_TRUE(failed_tabs.empty()) << ::testing::PrintToString(failed_tabs);
  const auto casts = server.wait_received("kind=admin_tool", 2000ms);
  ASSERT_FALSE(casts.empty()) << server.output();
  bool broadcast = false;
  // The assignment is applied last, after both comparisons, so a single event must match in action
  // and in recipients. Other tool events may be among them.
  for (const auto& c : casts) broadcast |= c.value("action", "") == "broadcast" && c.value("recipients", 0) == 1;
  EXPECT_TRUE(broadcast);
  const auto mods = server.wait_received("kind=admin_moderation", 2000ms);
  std::vector<std::string> actions;
  for (const auto& m : mods) actions.push_back(m.value("action", ""));
  // The whole list is compared, in order: a second ban from the double press or a missing unban
  // would both fail.
  EXPECT_EQ(actions, (std::vector<std::string>{"ban", "unban"})) << "one ban for the double press, then lifted";
  for (const char* shot : {"ui_admin_tab_0.png", "ui_admin_tab_4.png", "ui_admin_logs.png", "ui_admin_banned.png"})
    EXPECT_TRUE(std::filesystem::exists(r.shots / shot)) << shot;
}

// The client's own request for an admin path, as a player.
engine::Task<void> ask_players(int* code, std::string* error, bool* done) {
  // The results go out through pointers, so their targets must outlive the request. The done flag
  // is set last: whoever sees it true finds the code and the error already filled in.
  std::string path = "/api/admin/players";
  nadrel::RequestResult res = co_await nadrel::Api::inst()->get_json(std::move(path));
  *code = res.code;
  *error = engine::jstr(res.json, "error");
  *done = true;
}

// Two refusals are tested apart. The client must answer with a toast and open no window, and the
// server must refuse the same player when the request is sent without the panel.
TEST(AdminE2E, APlayerIsRefusedByTheHostAndByTheServer) {
  testing_support::WindowRun r("admin_refused_e2e");
  ASSERT_TRUE(r.start());
  int stage = 0;
  // Starts at a value that is no HTTP status, so a request that never finished cannot pass for the
  // expected 403.
  int code = -1;
  std::string error;
  bool done = false;
  // No login is passed to this run, unlike the administrator's.
  const auto run = r.run([&](testing_support::WindowRun::Frame& f) {
    nadrel::UI* ui = &f.ui;
    switch (stage) {
      case 0:
        ui->action("admin");
        stage = 1;
        break;
      case 1:
        if (!toast_shows(ui, "Admin mode is off.")) break;
        EXPECT_FALSE(ui->is_open("admin"));
        // The request runs on over the following frames while stage 2 looks at the done flag. The
        // variables it writes to belong to the test and outlive the run.
        engine::spawn(&f.shell, ask_players(&code, &error, &done));
        stage = 2;
        break;
      case 2:
        if (!done) break;
        r.finish();
        stage = 3;
        break;
      default:
        break;
    }
  });
  EXPECT_FALSE(run.guarded) << "stage " << stage << "\n" << run.out;
  EXPECT_EQ(stage, 3) << run.out;
  EXPECT_EQ(code, 403);
  EXPECT_EQ(error, "Admin mode is off.");
}

}  // namespace
