// The administrators' Gifts, ✉ Mail, Schedule and Chest tabs in the whole client, logged in as
// `admin`, with tester playing beside it over HTTP and its own socket: two Iron Swords given (a
// double click gives one gift) land in tester's bag; a letter with gold and an item reaches
// tester's mailbox with "mail_new"; an event created for tomorrow is started now and stopped.
// Each tab's picture is kept in /tmp/admin_gifts_events_*.png for a person to look at.
#include "client/net/socketio.h"
#include "client/ui/windows/admin_window.h"
#include "client/ui/windows_host.h"
#include "tests/e2e/session_client.h"
#include "tests/e2e/window_run.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_box.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using engine::Json;
using nadrel::AdminWindow;
using testing_support::SessionClient;
using testing_support::WithGame;
using testing_support::WindowRun;

// Looks at direct children only and passes over nodes already queued for deletion, so when a tab
// is rebuilt the outgoing card of the same name is not returned in place of the new one. A null
// parent gives null, which lets the result go straight into row_button.
engine::Node* child_named(engine::Node* n, const std::string& name) {
  if (!n) return nullptr;
  for (const auto& c : n->children())
    if (c->name() == name && !c->is_queued_for_deletion()) return c.get();
  return nullptr;
}

// The action buttons of the row whose title reads `title` in a group card's table.
engine::Button* row_button(engine::Node* card, const std::string& title, const std::string& label) {
  // Depth-first search that also tests the starting node. It is a std::function because the lambda
  // has to call itself by name.
  std::function<engine::Node*(engine::Node*)> grid = [&](engine::Node* n) -> engine::Node* {
    if (n->name() == "table") return n;
    for (const auto& c : n->children())
      if (engine::Node* g = grid(c.get())) return g;
    return nullptr;
  };
  engine::Node* table = card ? grid(card) : nullptr;
  if (!table) return nullptr;
  const auto& cells = table->children();
  // The table's children are one flat list of cells, with the buttons' container three cells after
  // the title. The bound is written as a sum because size() is unsigned: size() - 3 would wrap on
  // a table of two cells. With five cells, i takes 0 and 1.
  for (std::size_t i = 0; i + 3 < cells.size(); ++i) {
    auto* l = dynamic_cast<engine::Label*>(cells[i].get());
    if (!l || l->text() != title) continue;
    // A title whose fourth cell holds no button with this label does not end the search; a later
    // row with the same title can still match.
    for (const auto& b : cells[i + 3]->children())
      if (auto* button = dynamic_cast<engine::Button*>(b.get()); button && button->text() == label) return button;
  }
  return nullptr;
}

// Counts inventory entries named Iron Sword, not their quantities. A failed request gives -1,
// which is told apart from an empty bag and fails both the check before the run and the one after
// it.
int swords(SessionClient& c, const std::string& session_id) {
  auto r = c.wait(c.api->get_json("/api/inventory?session_id=" + session_id));
  if (!r || !r->ok) return -1;
  int n = 0;
  for (const Json& i : engine::jarr(r->json, "items"))
    if (engine::jstr(i, "name") == "Iron Sword") ++n;
  return n;
}

// The server is asked by kind alone and the action is filtered here. A record without an action
// reads as "" and is not counted.
std::size_t records(const WindowRun& run, const std::string& kind, const std::string& action) {
  const auto all = run.server.wait_received("kind=" + kind, 2s);
  return std::size_t(std::count_if(all.begin(), all.end(), [&](const auto& r) { return r.value("action", "") == action; }));
}

TEST(AdminGiftsEventsE2E, GiftAndLetterReachTesterAndAnEventStartsAndStops) {
  WindowRun run("admin_gifts_events");
  ASSERT_TRUE(run.start());

  SessionClient tester(run.server.origin(), WithGame::no);
  auto login = tester.wait(tester.api->login("tester", "tester-pass"));
  ASSERT_TRUE(login && login->ok);
  auto made = tester.wait(tester.api->post_json("/api/session/new", Json{{"resume", true}, {"rich", true}}));
  ASSERT_TRUE(made && made->ok);
  const std::string session_id = engine::jstr(made->json, "session_id");
  auto* sock = tester.tree->root()->make_child<nadrel::SocketIO>();
  std::vector<Json> mail_new;
  // Connected before the socket opens, so no early event is missed.
  sock->event.connect([&](const std::string& n, const Json& d) {
    if (n == "mail_new") mail_new.push_back(d);
  });
  // The cookies come from the login above, so the socket belongs to tester's account; opened
  // before the login it would have none to send.
  sock->open(tester.api->base, tester.api->cookie_header());
  ASSERT_TRUE(tester.pump_until([&] { return sock->is_open(); }));
  sock->emit_event("join_session", Json{{"session_id", session_id}});
  // Taken before the gift, so the final check measures a difference and does not depend on what
  // the bag held at the start.
  const int swords_before = swords(tester, session_id);
  ASSERT_GE(swords_before, 0);

  // The callback below runs again and again and does at most one stage each time; a stage whose
  // condition is not met yet breaks and is tried again. The number lives outside the lambda to
  // survive between calls and to name the stuck stage on failure.
  int stage = 0;
  // A two-hour event, from 24 to 26 hours ahead: it has to wait among the upcoming ones until
  // "Start now" is pressed.
  const std::string tomorrow = AdminWindow::local_time_now(24 * 3600);
  const std::string later = AdminWindow::local_time_now(26 * 3600);
  const auto result = run.run(
      [&](WindowRun::Frame& f) {
        // Tester's tree is separate from the client's, so it is stepped here to keep its socket
        // going while the administrator works.
        tester.tree->step();
        auto* w = testing_support::shown_window<AdminWindow>(&f.ui, "admin");
        switch (stage) {
          case 0:
            f.shell.windows->open("admin");
            stage = 1;
            break;
          case 1:
            if (!w) break;
            w->show_tab(AdminWindow::GIFTS);
            stage = 2;
            break;
          case 2: {
            auto& item = w->_gift_forms[0];
            // The button pointer doubles as the sign that the tab's form has been built; the mail,
            // schedule and chest stages wait in the same way.
            if (!item.give) break;
            item.player->select_key("tester");
            item.choice->select_key("Iron Sword");
            item.amount->set_value(2);
            item.give->pressed.emit();
            // The second press comes in the same call, before any answer to the first can be
            // handled. The server's records are counted at the end to show that only one gift went
            // through.
            item.give->pressed.emit();
            stage = 3;
            break;
          }
          case 3:
            // rfind with position 0 is a prefix test: the line must begin with the tick, whatever
            // follows it. An error text keeps the run in this stage.
            if (w->_gift_forms[0].line->text().rfind("\u2713", 0) != 0) break;
            run.wait(8);
            stage = 4;
            break;
          case 4:
            f.driver._save_shot("gifts");
            run.wait(3);
            stage = 5;
            break;
          case 5:
            w->show_tab(AdminWindow::MAIL);
            stage = 6;
            break;
          case 6: {
            auto& l = w->_letter;
            if (!l.send) break;
            l.to->select_key("tester");
            l.subject->set_text("A gift for testing");
            l.body->set_text("Thanks for all the reports.");
            // Gold and one filled item slot make the two attachments checked at the end; the
            // quantity of 3 does not add entries.
            l.gold->set_value(100);
            l.items[0]->select_key("Elixir");
            l.qtys[0]->set_value(3);
            l.send->pressed.emit();
            l.send->pressed.emit();
            stage = 7;
            break;
          }
          case 7:
            if (w->_letter.line->text() != "\u2713 Sent to 1 account.") break;
            w->show_tab(AdminWindow::MAIL);  // the sent list shows the new letter
            stage = 8;
            break;
          case 8:
            if (!w->_letter.send) break;
            run.wait(8);
            // 81 and 82 are steps between 8 and 9, as 160 and 161 are between 16 and 17. The
            // numbers are only labels; the order is set by each assignment to stage.
            stage = 81;
            break;
          case 81:
            f.driver._save_shot("mail");
            run.wait(3);  // the picture is taken as the frame ends
            stage = 82;
            break;
          case 82:
            if (w->scroll) w->scroll->scroll_to_end();  // the sent list under the form
            run.wait(8);
            stage = 9;
            break;
          case 9:
            f.driver._save_shot("mail_sent");
            run.wait(3);
            stage = 10;
            break;
          case 10:
            w->show_tab(AdminWindow::SCHEDULE);
            stage = 11;
            break;
          case 11: {
            auto& e = w->_event;
            if (!e.create) break;
            e.type->select_key("gold_boost");
            e.title->set_text("E2E Gold Rush");
            e.start->set_text(tomorrow);
            e.end->set_text(later);
            e.multiplier->set_value(2.5);
            e.create->pressed.emit();
            e.create->pressed.emit();
            stage = 12;
            break;
          }
          case 12:
            // The row turns up only once the new event is in the list, so this is polled. Finding
            // it under "upcoming" also shows that the creation worked.
            if (auto* b = row_button(child_named(w->body, "upcoming"), "E2E Gold Rush", "Start now")) {
              b->pressed.emit();
              stage = 13;
            }
            break;
          case 13:
            // The event has to move to the "active" card before it can be stopped, which proves
            // the early start took effect.
            if (auto* b = row_button(child_named(w->body, "active"), "E2E Gold Rush", "Stop")) {
              b->pressed.emit();
              stage = 14;
            }
            break;
          case 14:
            // Stop only opens a question; the event ends once "Stop now" is confirmed, so the
            // stage stays until that has been pressed.
            if (testing_support::confirm_with(&f.ui, "Stop now")) stage = 15;
            break;
          case 15:
            // A row under "past" with its own button is the sign that the stop reached the list.
            if (!row_button(child_named(w->body, "past"), "E2E Gold Rush", "\u2715")) break;
            run.wait(8);
            stage = 16;
            break;
          case 16:
            f.driver._save_shot("schedule");
            run.wait(3);
            stage = 160;
            break;
          case 160:
            if (w->scroll) w->scroll->scroll_to_end();  // the past events and the form
            run.wait(8);
            stage = 161;
            break;
          case 161:
            f.driver._save_shot("schedule_form");
            run.wait(3);
            stage = 17;
            break;
          case 17:
            w->show_tab(AdminWindow::CHEST);
            stage = 18;
            break;
          case 18:
            // The chest tab is only pictured: its reset button is waited for, never pressed.
            if (!w->_chest.reset) break;
            run.wait(8);
            stage = 19;
            break;
          case 19:
            f.driver._save_shot("chest");
            run.wait(3);
            stage = 20;
            break;
          case 20:
            run.finish();
            break;
          default:
            break;
        }
      },
      {{"NADREL_USER", "admin"}, {"NADREL_PASS", "admin-pass"}});
  // Checked first and fatal, since the counts below mean nothing if the stages did not all run.
  // The stage number tells which condition was never met.
  ASSERT_TRUE(run.finished()) << "stopped at stage " << stage << "\n" << run.server.output();
  EXPECT_EQ(result.exit_code, 0);

  EXPECT_EQ(swords(tester, session_id), swords_before + 2) << "the gift is in tester's bag";
  // Two swords in one record: the amount travels with the gift, so a second record could only come
  // from the second press.
  EXPECT_EQ(records(run, "admin_gift", "item"), 1u) << "a double click gives one gift";
  EXPECT_EQ(records(run, "admin_gift", "mail"), 1u) << "and one letter";
  // The event may still be on its way when the client has quit, so tester's tree is pumped further
  // here.
  ASSERT_TRUE(tester.pump_until([&] { return !mail_new.empty(); }, 5s)) << "tester hears of the letter";
  EXPECT_EQ(mail_new.size(), 1u);
  auto box = tester.wait(tester.api->get_json("/api/mail"));
  ASSERT_TRUE(box && box->ok);
  // The new letter is expected at the head of the mailbox; at() throws on an empty array, which
  // fails the test.
  const Json& first = engine::jarr(box->json, "mail").at(0);
  EXPECT_EQ(engine::jstr(first, "subject"), "A gift for testing");
  EXPECT_EQ(engine::jarr(first, "attachments").size(), 2u);
  EXPECT_EQ(records(run, "admin_event", "create"), 1u) << "a double click gives one event";
  EXPECT_EQ(records(run, "admin_event", "trigger"), 1u);
  EXPECT_EQ(records(run, "admin_event", "stop"), 1u);
}

}  // namespace
