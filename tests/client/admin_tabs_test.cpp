// The administrators' Tools, Bugs, Features, Players and Bans tabs: their pure rules over tables
// of cases, and the window headless on a scripted transport: stale Tools replies after moving to
// Bugs, the Tools forms' refusals, busy states and a switch that goes back, status toasts only on
// success, the player search redrawing, and one ban per double press.
#include "client/game.h"
#include "client/ui/windows/admin_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nadrel {
namespace {

using engine::Json;

// Eight reports and a stray string go through one filter. Ids 3, 5 and 7 lack a usable kind in
// three ways (absent, null, empty), and all three must land with the bugs, while the string is
// skipped without upsetting the rest.
TEST(AdminRules, ReportsOfAKindInTheirOrder) {
  const Json reports = Json::array({
      Json{{"id", 1}, {"report_type", "bug"}},
      Json{{"id", 2}, {"report_type", "feature"}, {"upvotes", 5}},
      Json{{"id", 3}},
      Json{{"id", 4}, {"report_type", "feature"}, {"upvotes", 0}},
      Json{{"id", 5}, {"report_type", nullptr}},
      Json{{"id", 6}, {"report_type", "feature"}, {"upvotes", 12}},
      Json{{"id", 7}, {"report_type", ""}},
      Json{{"id", 8}, {"report_type", "feature"}, {"upvotes", 5}},
      "not a report",
  });
  // Reduces rows to their ids, so one comparison checks both which reports were kept and their
  // order.
  auto ids = [](const std::vector<Json>& rows) {
    std::vector<std::int64_t> out;
    for (const Json& r : rows) out.push_back(r["id"].get<std::int64_t>());
    return out;
  };
  EXPECT_EQ(ids(AdminWindow::_reports_of(reports, "bug")), (std::vector<std::int64_t>{1, 3, 5, 7})) << "no kind is a bug";
  // The votes are 5, 0, 12 and 5 for ids 2, 4, 6 and 8. Ids 2 and 8 tie, so the sort has to be
  // stable to keep 2 ahead of 8.
  EXPECT_EQ(ids(AdminWindow::_reports_of(reports, "feature")), (std::vector<std::int64_t>{6, 2, 8, 4}))
      << "most votes first, equal votes in the server's order";
  // A reply with an object where the list belongs gives no rows rather than an error.
  EXPECT_TRUE(AdminWindow::_reports_of(Json::object(), "bug").empty());

  EXPECT_EQ(AdminWindow::_severity("critical").label, "🔴 Crit");
  // A word without a badge of its own and an empty severity both show the medium badge.
  EXPECT_EQ(AdminWindow::_severity("cosmetic").label, "🟡 Med");
  EXPECT_EQ(AdminWindow::_severity("").label, "🟡 Med");
}

TEST(AdminRules, PlayerSearchBanChoicesAndLabels) {
  const Json ann{{"username", "AnnVale"}, {"email", "ann@mail.example"}, {"last_ip", "203.0.113.16"}};
  const Json bare{{"username", "Sir Lance/lot"}, {"email", nullptr}, {"last_ip", nullptr}};
  struct Case {
    const Json* p;
    const char* search;
    bool hit;
  };
  const Case cases[] = {
      {&ann, "", true},       {&ann, "ANN", true},        {&ann, "MAIL.EX", true}, {&ann, "113.1", true},
      {&ann, "ann vale", false}, {&ann, "vale ann@", true}, {&bare, "lance/", true}, {&bare, "null", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdminWindow::_player_matches(*c.p, c.search), c.hit) << c.search;

  // Of the four players, one has a null address and one an empty one. Both drop out, which leaves
  // the heading entry plus two.
  const Json players = Json::array({ann, bare, Json{{"username", "Edda"}, {"last_ip", ""}}, Json{{"username", "Fenn"}, {"last_ip", "::1"}}});
  const auto choices = AdminWindow::_ban_choices(players);
  ASSERT_EQ(choices.size(), 3u) << "players without an address are not offered";
  // The heading has an empty key, so the form can tell "nobody chosen" from a real address.
  EXPECT_EQ(choices[0].key, "");
  EXPECT_EQ(choices[0].label, "— select a player —");
  EXPECT_EQ(choices[1].key, "203.0.113.16");
  EXPECT_EQ(choices[1].label, "AnnVale — 203.0.113.16");
  EXPECT_EQ(choices[2].label, "Fenn — ::1");

  EXPECT_EQ(AdminWindow::_duration_label("24hours"), "24 Hours");
  EXPECT_EQ(AdminWindow::_duration_label("lifetime"), "Lifetime");
  // A duration without a label is shown as the server wrote it, and null becomes a dash.
  EXPECT_EQ(AdminWindow::_duration_label("fortnight"), "fortnight");
  EXPECT_EQ(AdminWindow::_duration_label(nullptr), "—");

  EXPECT_EQ(AdminWindow::_boss_line(Json{{"name", "Ashen Roc"}, {"region", "Cinder Waste"}, {"time_remaining", "12m 3s"}}),
            "Active: Ashen Roc — Cinder Waste, 12m 3s left");
  EXPECT_EQ(AdminWindow::_boss_line(nullptr), "No world boss is up.");
  EXPECT_EQ(AdminWindow::_or_q(Json{{"recipients", 3}}, "recipients"), "3");
  // A field the reply lacks becomes "?", so a message can still be put together from a sparse
  // reply.
  EXPECT_EQ(AdminWindow::_or_q(Json::object(), "boss_name"), "?");
}

// Opens the window beside a Game and plays the server by hand. A request stays pending until the
// test answers its path, so a test picks the order of replies and can look at the window, or press
// again, in between.
class AdminTabsTest : public test::HttpWindowFixture {
 protected:
  AdminTabsTest() { game = tree->root()->make_child<Game>(); }

  // The UI takes ownership of the window and win merely borrows it. On return the Tools tab has
  // sent its first request, for the world boss, and waits for the reply.
  AdminWindow* open() {
    win = ui->open(std::make_unique<AdminWindow>(), "admin");
    win->setup();
    settle();
    return win;
  }
  // The order matters: Tools asks for the settings after the boss status has arrived. Tests of
  // other tabs call this first, so that no Tools request is still pending when they switch.
  void tools() {
    answer("/api/admin/world-boss-status", Json{{"boss", nullptr}});
    answer("/api/admin/settings", Json{{"web_client_enabled", true}});
  }
  std::vector<std::string> body_texts() const { return texts(win->body); }
  // Compares whole texts, so a label that merely contains the words does not count.
  bool shows(const std::string& t) const {
    const auto all = body_texts();
    return std::find(all.begin(), all.end(), t) != all.end();
  }
  std::size_t sent(const std::string& path) const { return bodies(path).size(); }
  engine::Button* button(const std::string& text) { return button_named(win->body, text); }
  // Gives null when the node found has another type, so a widget of the wrong kind shows up as a
  // missing one.
  template <class T>
  T* named(const std::string& name) {
    return dynamic_cast<T*>(win->body->find_child(name));
  }
  // Walks depth first, a node before its children, and appends to out without clearing it. The
  // results follow the tree's order, which lets a test take the first match as belonging to the
  // first row.
  template <class T>
  static void all_of(engine::Node* n, std::vector<T*>& out) {
    for (auto& c : n->children()) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
      all_of(c.get(), out);
    }
  }
  // Panels without a rich text label are skipped, so indexes here need not match those of
  // toast_panels(). Tests read back() for the latest message.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (engine::Control* t : ui->toast_panels())
      if (auto* l = t->find_child_of_type<engine::RichTextLabel>()) out.push_back(l->get_parsed_text());
    return out;
  }
  Game* game = nullptr;
  AdminWindow* win = nullptr;
};

// Leaves Tools while its first request is still open, then answers that request once the Bugs list
// is on screen.
TEST_F(AdminTabsTest, ToolsRepliesAfterMovingToBugsLeaveBugsAlone) {
  open();
  ASSERT_TRUE(waiting("/api/admin/world-boss-status"));
  EXPECT_TRUE(shows("Loading…"));
  win->show_tab(AdminWindow::BUGS);
  settle();
  answer("/api/admin/bugs", Json{{"bugs", Json::array({Json{{"id", 9}, {"title", "Door sticks"}, {"report_type", "bug"}}})}});
  const auto bugs = body_texts();
  ASSERT_NE(std::find(bugs.begin(), bugs.end(), "Door sticks"), bugs.end());
  answer("/api/admin/world-boss-status", Json{{"boss", nullptr}});
  EXPECT_EQ(body_texts(), bugs) << "the late Tools reply changes nothing";
  // Had the old load gone on, its next step would have been the settings request. Finding none
  // shows that it ended instead of merely hiding its result.
  EXPECT_FALSE(waiting("/api/admin/settings")) << "and the Tools tab stops there";
}

TEST_F(AdminTabsTest, ToolsFormsRefuseKeepBusyAndSwitchBack) {
  open();
  answer("/api/admin/world-boss-status", Json{{"boss", Json{{"name", "Ashen Roc"}, {"region", "Cinder Waste"}, {"time_remaining", "5m 1s"}}}});
  // One switch starts on and the other off, so a box that ignored the reply would be caught
  // whichever way it defaults.
  answer("/api/admin/settings", Json{{"web_client_enabled", true}, {"premium_shop_enabled", false}});
  EXPECT_TRUE(shows("Active: Ashen Roc — Cinder Waste, 5m 1s left"));

  // A blank broadcast is refused; a real one keeps its button busy until the reply.
  click(mid(button("Send to all")));
  settle();
  EXPECT_TRUE(shows("Enter a message first."));
  EXPECT_EQ(sent("/api/admin/broadcast"), 0u);
  named<engine::TextField>("broadcast_text")->set_text("  Restart soon ");
  click(mid(button("Send to all")));
  // This second press comes before any reply, while the first request is under way, so it must not
  // send another.
  click(mid(button("Send to all")));
  settle();
  EXPECT_EQ(sent("/api/admin/broadcast"), 1u);
  // The blanks around "  Restart soon " are trimmed before sending.
  EXPECT_EQ(bodies("/api/admin/broadcast")[0], (Json{{"message", "Restart soon"}}));
  answer("/api/admin/broadcast", Json{{"success", true}, {"recipients", 2}});
  EXPECT_TRUE(shows("✓ Broadcast sent to 2 player(s)."));
  // Success empties the field, so another press cannot repeat the message by accident.
  EXPECT_EQ(named<engine::TextField>("broadcast_text")->text(), "");

  // No character: no regions request.
  click(mid(button("Unlock all regions")));
  settle();
  EXPECT_TRUE(shows("⚠ Load a character first."));
  // This test leaves the game's session_id unset, and the form has to stop before it reaches the
  // server.
  EXPECT_EQ(sent("/api/admin/unlock-all-regions"), 0u);

  // A refused switch goes back to where it was; an accepted one says so.
  auto* web = named<engine::CheckBox>("web_client_enabled");
  ASSERT_TRUE(web && web->is_checked());
  EXPECT_FALSE(named<engine::CheckBox>("premium_shop_enabled")->is_checked());
  click(mid(web));
  settle();
  // The box flips at the click, ahead of the reply. That is why a refusal has to undo it.
  EXPECT_FALSE(web->is_checked());
  // The body names just the switch that was clicked; premium_shop_enabled is left out, so it
  // cannot be overwritten with an old value.
  EXPECT_EQ(bodies("/api/admin/settings").back(), (Json{{"web_client_enabled", false}}));
  answer("/api/admin/settings", Json{{"error", "Locked by the host."}}, 500);
  EXPECT_TRUE(web->is_checked()) << "refused: back on";
  EXPECT_TRUE(shows("Locked by the host."));
  // The refusal put the box back on, so the same click again asks for off. This time the reply
  // accepts it and the box stays.
  click(mid(web));
  settle();
  answer("/api/admin/settings", Json{{"success", true}});
  EXPECT_FALSE(web->is_checked());
  EXPECT_TRUE(shows("✓ Web client (play in the browser): off"));

  // A spawn without names still succeeds, then the tab shows afresh.
  click(mid(button("Spawn random world boss")));
  settle();
  EXPECT_TRUE(shows("Spawning…"));
  answer("/api/admin/spawn-world-boss", Json{{"success", true}});
  EXPECT_TRUE(shows("Loading…")) << "the tab is loading afresh";
  ASSERT_TRUE(waiting("/api/admin/world-boss-status"));
}

// Covers two things that need a session or several replies: the region buttons send the game's
// session id, and the log area is rewritten by each reply in turn.
TEST_F(AdminTabsTest, RegionsGoForTheSessionAndLogsShowTheLastReply) {
  game->session_id = "s1";
  open();
  tools();
  click(mid(button("Lock all regions")));
  settle();
  EXPECT_EQ(bodies("/api/admin/lock-all-regions").back(), (Json{{"session_id", "s1"}}));
  answer("/api/admin/lock-all-regions", Json{{"success", true}, {"message", "Back to the start"}, {"locked_count", 6}});
  EXPECT_TRUE(shows("✓ Back to the start (6 regions)"));

  auto* source = named<engine::DropDown>("log_source");
  ASSERT_TRUE(source);
  source->select_key("nginx-errors");
  // The signal is emitted by hand to stand for a user's choice. There is no reply between the two
  // choices, so two log requests are open at once.
  source->item_selected.emit(source->selected());
  source->select_key("tunnel");
  source->item_selected.emit(source->selected());
  settle();
  // Cuts the host off the address and compares from "/api/" on, which checks the line count and
  // the chosen source together.
  ASSERT_EQ(http.calls.back()->request.url.substr(http.calls.back()->request.url.find("/api/")),
            "/api/admin/logs?lines=200&source=tunnel");
  auto* area = named<engine::Label>("log_area");
  EXPECT_EQ(area->text(), "Fetching…");
  // Two requests wait on the same path. One is answered with "e1" and then the other with "t1" and
  // "t2", so the area must end with the later pair, joined by a line break.
  auto first = waiting("/api/admin/logs");
  first->answer(testing_support::http_reply(200, {"Content-Type: application/json"}, Json{{"lines", {"e1"}}}.dump()));
  settle();
  answer("/api/admin/logs", Json{{"lines", {"t1", "t2"}}});
  EXPECT_EQ(area->text(), "t1\nt2") << "whichever reply comes last";
  button("Load")->pressed.emit();
  settle();
  // An HTML error page holds no lines to show, so a fixed message replaces the old log text.
  answer_text("/api/admin/logs", 502, "<html/>");
  EXPECT_EQ(area->text(), "Failed to fetch logs.");
}

// Follows one feature report through a refused status, an accepted one and a confirmed deletion.
// The toast tells the outcomes apart.
TEST_F(AdminTabsTest, ReportStatusToastsOnlyOnSuccessAndDeleteAsks) {
  open();
  tools();
  win->show_tab(AdminWindow::FEATURES);
  settle();
  answer("/api/admin/bugs", Json{{"bugs", Json::array({Json{{"id", 1}, {"title", "A bug"}},
                                                       Json{{"id", 4}, {"title", "Zero"}, {"report_type", "feature"}, {"upvotes", 0}},
                                                       Json{{"id", 5}, {"title", "[b]Bold[/b]"}, {"report_type", "feature"}, {"upvotes", 7}, {"status", "odd"}}})}});
  const auto t = body_texts();
  EXPECT_EQ(std::find(t.begin(), t.end(), "A bug"), t.end()) << "bugs are not features";
  EXPECT_LT(std::find(t.begin(), t.end(), "[b]Bold[/b]"), std::find(t.begin(), t.end(), "Zero")) << "plain text, most votes first";
  EXPECT_NE(std::find(t.begin(), t.end(), "👍 7"), t.end());
  std::vector<engine::DropDown*> statuses;
  all_of(win->body, statuses);
  // Two features give two lists, and the bug adds none. The first list belongs to report 5, whose
  // 7 votes put it above report 4 with 0.
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(AdminWindow::_val(statuses[0]), "open") << "an unknown status shows the first entry";

  statuses[0]->select_key("resolved");
  statuses[0]->item_selected.emit(statuses[0]->selected());
  settle();
  EXPECT_EQ(bodies("/api/admin/bug/5/status").back(), (Json{{"status", "resolved"}}));
  answer("/api/admin/bug/5/status", Json{{"error", "No such report."}}, 404);
  ASSERT_FALSE(toasts().empty());
  EXPECT_EQ(toasts().back(), "No such report.");
  // The entry is still "resolved", so emitting the signal again repeats the same request, now with
  // a reply that accepts it.
  statuses[0]->item_selected.emit(statuses[0]->selected());
  settle();
  answer("/api/admin/bug/5/status", Json{{"ok", true}});
  EXPECT_EQ(toasts().back(), "Status saved");

  std::vector<engine::Button*> buttons;
  all_of<engine::Button>(win->body, buttons);
  auto cross = std::find_if(buttons.begin(), buttons.end(), [](engine::Button* b) { return b->text() == "✕"; });
  ASSERT_NE(cross, buttons.end());
  click(mid(*cross));
  settle();
  // Two requests have already gone to /api/admin/bug/5/status. They must not count here, so the
  // path is compared whole and not as a prefix.
  EXPECT_EQ(sent("/api/admin/bug/5"), 0u) << "only after the confirmation";
  // Searches from the window and not from its body, since the confirmation need not lie inside the
  // tab's content.
  click(mid(button_named(win, "Delete")));
  settle();
  ASSERT_TRUE(waiting("/api/admin/bug/5"));
  EXPECT_EQ(waiting("/api/admin/bug/5")->request.method, "DELETE");
  answer("/api/admin/bug/5", Json{{"ok", true}});
  EXPECT_TRUE(waiting("/api/admin/bugs")) << "the tab shows afresh";
}

TEST_F(AdminTabsTest, PlayersSearchRedrawsAndActionsEncodeNames) {
  open();
  tools();
  win->show_tab(AdminWindow::PLAYERS);
  settle();
  // The rows cover an administrator, a player with null fields and one with last_ip missing. None
  // has a play time, which is why "0h 0m" is expected below.
  answer("/api/admin/players",
         Json{{"players", Json::array({Json{{"id", 1}, {"username", "admin"}, {"is_admin", true}, {"email", "a@x"}, {"last_ip", "127.0.0.1"}, {"ban_count", 0}},
                                        Json{{"id", 2}, {"username", "Sir Lance/lot"}, {"email", nullptr}, {"last_ip", nullptr}, {"ban_count", 3}},
                                        Json{{"id", 3}, {"username", "[color=red]Ann[/color]"}, {"email", "ANN@MAIL.EXAMPLE"}, {"ban_count", 1}}})}});
  auto t = body_texts();
  for (const char* want : {"admin", "Sir Lance/lot", "[color=red]Ann[/color]", "⚑ 3", "⚑ 1", "YES", "0h 0m"})
    EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << want;
  std::vector<engine::Button*> buttons;
  all_of<engine::Button>(win->body, buttons);
  // Three players but two crosses, whereas "Clear PIN" is offered for all three, the administrator
  // included.
  EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](engine::Button* b) { return b->text() == "✕"; }), 2)
      << "no ✕ for the administrator";
  EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](engine::Button* b) { return b->text() == "Clear PIN"; }), 3);

  auto* search = named<engine::TextField>("player_search");
  search->grab_focus();
  // Typed through the focused field, the lower-case "ann@" has to find the address stored in
  // capitals.
  push(engine::InputEvent::text_input("ann@"));
  settle();
  t = body_texts();
  EXPECT_EQ(std::find(t.begin(), t.end(), "admin"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "[color=red]Ann[/color]"), t.end());
  search->set_text("");
  search->text_changed.emit("lance/");
  settle();
  // With the search at "lance/" a single player matches, so the first cross in the body is his.
  click(mid(button("✕")));
  settle();
  click(mid(button_named(win, "Delete")));
  settle();
  // The space becomes %20 and the slash %2F. A bare slash would split the name into two path
  // segments and address something else.
  auto del = waiting("/api/admin/user/Sir%20Lance%2Flot");
  ASSERT_TRUE(del) << "the name is one encoded segment";
  EXPECT_EQ(del->request.method, "DELETE");
  answer("/api/admin/user/Sir%20Lance%2Flot", Json{{"error", "Nope."}}, 403);
  EXPECT_EQ(toasts().back(), "Nope.");
  EXPECT_FALSE(waiting("/api/admin/players")) << "a refusal does not reload";
  click(mid(button("Clear PIN")));
  settle();
  click(mid(button_named(win, "Clear")));
  settle();
  answer("/api/admin/user/Sir%20Lance%2Flot/clear-stash-pin", Json{{"ok", true}});
  EXPECT_EQ(toasts().back(), "PIN cleared");
}

// Goes through the ban form from an empty choice to a double press, then the reload that follows a
// ban.
TEST_F(AdminTabsTest, BansOfferKnownAddressesAndADoublePressBansOnce) {
  open();
  tools();
  win->show_tab(AdminWindow::BANS);
  settle();
  // The tab asks for the players before the bans, so the replies are given in that order, here and
  // again after the ban.
  answer("/api/admin/players", Json{{"players", Json::array({Json{{"username", "Edda"}, {"last_ip", ""}},
                                                            Json{{"username", "Fenn"}, {"last_ip", "203.0.113.9"}}})}});
  // The first ban has null for reason and expiry, which must read "—" and "Never". The second
  // differs in being inactive and has to stay off the list.
  answer("/api/admin/bans", Json{{"bans", Json::array({Json{{"id", 3}, {"ip_address", "198.51.100.23"}, {"reason", nullptr}, {"duration", "lifetime"}, {"expires_at", nullptr}, {"is_active", true}},
                                                      Json{{"id", 1}, {"ip_address", "192.0.2.44"}, {"duration", "30min"}, {"is_active", false}}})}});
  auto t = body_texts();
  for (const char* want : {"198.51.100.23", "Lifetime", "Never", "—"}) EXPECT_NE(std::find(t.begin(), t.end(), want), t.end()) << want;
  EXPECT_EQ(std::find(t.begin(), t.end(), "192.0.2.44"), t.end()) << "lifted or run out: not listed";
  auto* who = named<engine::DropDown>("ban_player");
  // The two entries are the heading and Fenn.
  ASSERT_EQ(who->item_count(), 2) << "Edda has no address";

  click(mid(named<engine::Button>("ban_button")));
  settle();
  EXPECT_TRUE(shows("Select a player."));
  EXPECT_EQ(sent("/api/admin/ban"), 0u);
  who->select_key("203.0.113.9");
  named<engine::TextField>("ban_reason")->set_text("  Spam ");
  named<engine::DropDown>("ban_duration")->select_key("1week");
  click(mid(named<engine::Button>("ban_button")));
  // Pressed again before the first ban is answered; a second request here would make a duplicate
  // ban.
  click(mid(named<engine::Button>("ban_button")));
  settle();
  ASSERT_EQ(sent("/api/admin/ban"), 1u) << "one ban for a double press";
  EXPECT_EQ(bodies("/api/admin/ban")[0], (Json{{"ip", "203.0.113.9"}, {"reason", "Spam"}, {"duration", "1week"}}));
  answer("/api/admin/ban", Json{{"success", true}, {"id", 11}});
  EXPECT_TRUE(waiting("/api/admin/players")) << "the tab shows afresh";
  answer("/api/admin/players", Json{{"players", Json::array()}});
  answer("/api/admin/bans", Json{{"bans", Json::array()}});
  EXPECT_TRUE(shows("No active bans."));
}

}  // namespace
}  // namespace nadrel
