// The administrators' Chest and Schedule tabs: event groups over local time texts, labels with
// their settings, the body of a new event, and the tabs headless on a scripted transport: the
// groups and their actions, ten past events of fifteen, an empty title refused, one event per
// double click, stopping with the local time, a refused start as a toast, and the chest reset.
#include "client/ui/windows/admin_window.h"
#include "tests/client/http_window_fixture.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace nadrel {
namespace {

using engine::Json;
using G = AdminWindow::EventGroup;

// A null pointer becomes a JSON null with its key still present, so a table row can stand for an
// event with no end, or with neither time.
Json event(const char* start, const char* end) {
  Json e = Json::object();
  e["start_time"] = start ? Json(start) : Json(nullptr);
  e["end_time"] = end ? Json(end) : Json(nullptr);
  return e;
}

TEST(AdminScheduleRules, GroupsAtNoonOnTheFirstOfJune) {
  // Fixing the present as text keeps the cases off the real clock. It uses a blank between date
  // and time while many rows use a T, so both spellings have to compare as the same moment.
  const std::string now = "2025-06-01 12:00";
  struct Case {
    const char* start;
    const char* end;
    G group;
  };
  // The bounds lie in these rows. A start equal to now (12:00 to 12:01) is already active, and an
  // end of 12:00:59 is past at 12:00, so seconds don't keep an event alive within its last minute.
  // With no end the start decides: 31 May is past, 5 June is upcoming. With neither time the event
  // counts as past.
  const Case cases[] = {
      {"2025-06-01T10:00", "2025-06-02T10:00", G::active},
      {"2025-06-01 10:00", "2025-06-02 10:00", G::active},
      {"2025-06-01T11:00", "2025-06-01T13:00", G::active},
      {"2025-06-01T12:00", "2025-06-01T12:01", G::active},
      {"2025-06-01T11:00:00", "2025-06-01T12:00:59", G::past},
      {"2025-06-03 08:00", "2025-06-03 10:00", G::upcoming},
      {"2025-05-31T10:00", "2025-05-31 18:00", G::past},
      {"2025-05-31T10:00", nullptr, G::past},
      {"2025-06-05T10:00", nullptr, G::upcoming},
      {nullptr, nullptr, G::past},
  };
  for (const Case& c : cases) {
    const Json e = event(c.start, c.end);
    EXPECT_EQ(AdminWindow::event_group(e, now), c.group) << e.dump();
  }

  // The ids run from 0 to 14 in list order, so the test can tell which ten are kept, not just how
  // many.
  Json list = Json::array();
  for (int i = 0; i < 15; ++i) {
    Json e = event("2025-05-01T10:00", "2025-05-01T12:00");
    e["id"] = i;
    list.push_back(e);
  }
  // The active event comes after all fifteen past ones, so a limit applied to the whole list
  // instead of the past group would lose it. The plain string is no object and has to be dropped
  // without landing in a group.
  list.push_back(event("2025-06-01T10:00", "2025-06-01T14:00"));
  list.push_back(Json("not an event"));
  const auto groups = AdminWindow::event_groups(list, now);
  ASSERT_EQ(groups[2].size(), 10u) << "ten of fifteen past events";
  EXPECT_EQ(groups[2].front()["id"], 0);
  EXPECT_EQ(groups[2].back()["id"], 9) << "the first ten, in the server's order";
  EXPECT_EQ(groups[0].size(), 1u);
  EXPECT_TRUE(groups[1].empty());

  // std::tm counts years from 1900 and months from 0, so 125 and 5 mean June 2025. Hour 8 and
  // minute 5 check that single digits are padded with a zero.
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_hour = 8;
  t.tm_min = 5;
  EXPECT_EQ(AdminWindow::local_time_text(t), "2025-06-01 08:05");
  // The clock's value can't be known here, so the length is checked: 10 characters of date, a
  // separator and 5 of time make 16.
  EXPECT_EQ(AdminWindow::local_time_now().size(), 16u);
  EXPECT_FALSE(AdminWindow::local_zone_name().empty());
}

TEST(AdminScheduleRules, LabelsAndBodies) {
  struct Case {
    Json event;
    const char* text;
  };
  // Labels are compared character by character. The discount uses a true minus sign, not a hyphen,
  // and the key symbol is spelled with escapes because its second code point can't be seen in an
  // editor. An unknown type falls back to its raw name even with null settings, and a multiplier
  // stored as text adds nothing to the custom label.
  const Case cases[] = {
      {Json{{"event_type", "gold_boost"}, {"settings", {{"multiplier", 2.5}}}}, "💰 Gold Boost ×2.5"},
      {Json{{"event_type", "exp_boost"}, {"settings", {{"multiplier", 2}}}}, "🔥 EXP Boost ×2"},
      {Json{{"event_type", "dungeon_discount"}, {"settings", {{"discount_pct", 25}}}}, "\U0001F5DD\uFE0F Dungeon Discount −25%"},
      {Json{{"event_type", "holiday"}, {"settings", Json::object()}}, "🎉 Holiday Event"},
      {Json{{"event_type", "lunar_tide"}, {"settings", nullptr}}, "lunar_tide"},
      {Json{{"event_type", "custom"}, {"settings", {{"multiplier", "2"}}}}, "⭐ Custom Event"},
  };
  for (const Case& c : cases) EXPECT_EQ(AdminWindow::event_type_text(c.event), c.text) << c.event.dump();

  // The form holds a multiplier (2.5) and a discount (25) whatever its type. Blanks around the
  // title and the start must be trimmed, and a description of one blank must go out empty.
  AdminWindow::EventForm f{"holiday", "  Feast ", " ", " 2025-06-01 18:30 ", "2025-06-01 20:30", "", 2.5, 25};
  EXPECT_EQ(AdminWindow::event_body(f),
            (Json{{"event_type", "holiday"}, {"title", "Feast"}, {"description", ""}, {"start_time", "2025-06-01T18:30"},
                  {"end_time", "2025-06-01T20:30"}, {"settings", Json::object()}, {"recurrence", nullptr}}))
      << "a holiday carries no setting; a one-time event sends null";
  // The same form is reused with both numbers still set, so comparing the whole settings object
  // also proves that the number belonging to the other type is left out.
  f.event_type = "gold_boost";
  f.recurrence = "weekend";
  EXPECT_EQ(AdminWindow::event_body(f)["settings"], (Json{{"multiplier", 2.5}}));
  EXPECT_EQ(AdminWindow::event_body(f)["recurrence"], "weekend");
  f.event_type = "dungeon_discount";
  EXPECT_EQ(AdminWindow::event_body(f)["settings"], (Json{{"discount_pct", 25}}));
  // Checks the kind of number besides its value: the discount must go out as 25, not as 25.0.
  EXPECT_TRUE(AdminWindow::event_body(f)["settings"]["discount_pct"].is_number_integer());
  EXPECT_EQ(AdminWindow::wire_time(" 2025-06-01 18:30 "), "2025-06-01T18:30");
}

// Drives the real window through its controls and the scripted transport. A test calls open()
// first, since win is null until then and card() follows it, then answers the tab's loads before
// looking at what they fill.
class AdminEventsTest : public test::HttpWindowFixture {
 protected:
  // The window is moved into the UI, which owns it from then on; win is a plain pointer for
  // reaching its controls.
  void open(int tab) {
    win = ui->open(std::make_unique<AdminWindow>(), "admin");
    win->setup();
    settle();
    win->show_tab(tab);
    settle();
  }
  // Finds a button by its whole text and emits its signal directly, without mouse input. A later
  // match replaces an earlier one, so the last in tree order is pressed. It returns false when
  // none is found, which lets a test assert that a button is absent.
  bool press(const std::string& label, engine::Node* under = nullptr) {
    engine::Button* found = nullptr;
    // The walk calls itself, so it needs a named std::function; a lambda held in auto couldn't
    // refer to itself.
    std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
      if (auto* b = dynamic_cast<engine::Button*>(n); b && b->text() == label && !n->is_queued_for_deletion()) found = b;
      for (const auto& c : n->children()) walk(c.get());
    };
    walk(under ? under : ui->root);
    if (!found) return false;
    found->pressed.emit();
    settle();
    return true;
  }
  // Looks at the body's direct children and passes over those queued for deletion, so a card being
  // replaced by a reload isn't returned in place of the new one.
  engine::Node* card(const std::string& name) const {
    for (const auto& c : win->body->children())
      if (c->name() == name && !c->is_queued_for_deletion()) return c.get();
    return nullptr;
  }
  // Matches the method as well as the path, because the list and the creation of an event share
  // one path. Answered calls are counted too, so the sizes grow through a test: a second GET means
  // the list was loaded again.
  std::vector<std::shared_ptr<testing_support::FakeHttpCall>> calls(const std::string& method, const std::string& path) const {
    std::vector<std::shared_ptr<testing_support::FakeHttpCall>> out;
    for (auto& c : http.calls)
      if (c->request.method == method && path_of(c->request.url) == path) out.push_back(c);
    return out;
  }
  AdminWindow* win = nullptr;
};

TEST_F(AdminEventsTest, GroupsCarryTheirActionsAndThePastIsCut) {
  open(AdminWindow::SCHEDULE);
  Json events = Json::array();
  // Times are offsets in seconds from the real clock, because the tab groups events by the current
  // time. The start is written with a T and the end without, so both spellings pass through the
  // window. The type is compared as a std::string because comparing two char pointers would
  // compare addresses.
  auto add = [&](int id, std::int64_t from_s, std::int64_t to_s, const char* type) {
    events.push_back(Json{{"id", id}, {"event_type", type}, {"title", "Event " + std::to_string(id)},
                          {"start_time", AdminWindow::wire_time(AdminWindow::local_time_now(from_s))},
                          {"end_time", AdminWindow::local_time_now(to_s)}, {"recurrence", id == 1 ? "weekend" : ""},
                          {"settings", type == std::string("holiday") ? Json::object() : Json{{"multiplier", 2}}}});
  };
  // Event 1 began an hour ago and ends in an hour, so it is active. Event 2 begins in a day and
  // lasts 90000 - 86400 = 3600 seconds.
  add(1, -3600, 3600, "exp_boost");
  add(2, 86400, 90000, "gold_boost");
  // The newest of these (i = 0) began 172800 seconds ago and ended an hour later, so all fifteen
  // are well over.
  for (int i = 0; i < 15; ++i) add(10 + i, -86400 * (i + 2), -86400 * (i + 2) + 3600, "holiday");
  answer("/api/admin/events", Json{{"events", events}});
  // This has to be an ASSERT: press() searches the whole UI when given a null card, so an absent
  // upcoming card would let the next check find the active event's Stop.
  ASSERT_TRUE(card("active") && card("upcoming") && card("past") && card("create"));
  EXPECT_TRUE(press("Stop", card("upcoming")) == false) << "upcoming events have no Stop";
  // The past events are the ones of type holiday, so counting that label counts the rows of the
  // past card.
  const auto all = texts(win->body);
  EXPECT_EQ(std::count(all.begin(), all.end(), "🎉 Holiday Event"), 10) << "ten of fifteen past events";
  EXPECT_NE(std::find(all.begin(), all.end(), "weekend"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "🔥 EXP Boost ×2"), all.end());
  // rfind with position 0 tests for a prefix. The zone's name after the bracket depends on the
  // machine, so it isn't compared.
  EXPECT_NE(std::find_if(all.begin(), all.end(), [](const std::string& s) { return s.rfind("Times are this device's local time (", 0) == 0; }),
            all.end())
      << "the form names the device's zone";

  ASSERT_TRUE(press("Start now", card("upcoming")));
  ASSERT_EQ(calls("POST", "/api/admin/events/trigger").size(), 1u);
  EXPECT_EQ(bodies("/api/admin/events/trigger")[0], (Json{{"event_id", 2}}));
  // A refused start still loads the list again, since an event that is gone shouldn't stay on
  // show.
  answer("/api/admin/events/trigger", Json{{"error", "That event is gone."}}, 404);
  EXPECT_EQ(calls("GET", "/api/admin/events").size(), 2u) << "shown afresh";
  answer("/api/admin/events", Json{{"events", events}});

  // Stop opens a confirmation and sends nothing yet. Its "Stop now" button stands outside the
  // card, so the next press searches from the UI's root.
  ASSERT_TRUE(press("Stop", card("active")));
  EXPECT_TRUE(calls("PUT", "/api/admin/events/1").empty()) << "only after the confirmation";
  ASSERT_TRUE(press("Stop now"));
  auto stop = calls("PUT", "/api/admin/events/1");
  ASSERT_EQ(stop.size(), 1u);
  // The end time is taken from the clock, so its form is checked instead of its value: 16
  // characters with the T at index 10, right after the date. A body that can't be parsed becomes
  // null here and fails the length check.
  const std::string end = engine::jstr(engine::json_parse(stop[0]->request.body).value_or(Json()), "end_time");
  EXPECT_EQ(end.size(), 16u);
  EXPECT_EQ(end[10], 'T') << end;
  answer("/api/admin/events/1", Json{{"success", true}});
  answer("/api/admin/events", Json{{"events", Json::array()}});
  EXPECT_NE(std::find(texts(win->body).begin(), texts(win->body).end(), "No events scheduled."), texts(win->body).end());
}

TEST_F(AdminEventsTest, CreatingRefusesAnEmptyTitleAndSendsOnceUntilTheReply) {
  open(AdminWindow::SCHEDULE);
  answer("/api/admin/events", Json{{"events", Json::array()}});
  // Refers to the window's own record of the form's controls. Nothing reads it after the last
  // success, when the tab loads afresh.
  auto& f = win->_event;
  ASSERT_TRUE(f.type && f.create);
  EXPECT_EQ(AdminWindow::_val(f.type), "exp_boost");
  EXPECT_EQ(f.recurrence->item_text(0), "None (one-time)");
  EXPECT_EQ(f.start->text().size(), 16u);
  EXPECT_EQ(f.multiplier->value(), 2);
  EXPECT_EQ(f.discount->value(), 25);

  // A title of blanks counts as empty once trimmed, and the refusal comes from the form itself,
  // before a request is made.
  f.title->set_text("   ");
  f.create->pressed.emit();
  settle();
  EXPECT_EQ(f.line->text(), "Enter a title.");
  EXPECT_TRUE(calls("POST", "/api/admin/events").empty());

  f.type->select_key("gold_boost");
  f.title->set_text(" Evening Gold ");
  // Fixed times replace the ones filled in from the clock, so the whole body can be compared
  // below.
  f.start->set_text("2025-06-01 18:30");
  f.end->set_text("2025-06-01 20:30");
  f.multiplier->set_value(2.5);
  f.recurrence->select_key("daily");
  // Both signals go out before settle(), so the second arrives while the first request has no
  // reply.
  f.create->pressed.emit();
  f.create->pressed.emit();
  settle();
  ASSERT_EQ(calls("POST", "/api/admin/events").size(), 1u) << "a double click gives one event";
  EXPECT_EQ(engine::json_parse(calls("POST", "/api/admin/events")[0]->request.body).value_or(Json()),
            (Json{{"event_type", "gold_boost"}, {"title", "Evening Gold"}, {"description", ""}, {"start_time", "2025-06-01T18:30"},
                  {"end_time", "2025-06-01T20:30"}, {"settings", {{"multiplier", 2.5}}}, {"recurrence", "daily"}}));
  // The load and the creation share this path. The load was answered at the start, so this reply
  // goes to the waiting POST.
  answer("/api/admin/events", Json{{"error", "Can't read the start time."}}, 400);
  EXPECT_EQ(f.line->text(), "Can't read the start time.");
  // Trimming applies to the body that is sent; the text box keeps its blanks.
  EXPECT_EQ(f.title->text(), " Evening Gold ") << "a refused event keeps the form as typed";
  // A refused creation doesn't load the list again, unlike a refused start.
  EXPECT_EQ(calls("GET", "/api/admin/events").size(), 1u);

  // Sending again shows that an error reply ends the busy state; otherwise there would be no
  // request for the next answer.
  f.create->pressed.emit();
  settle();
  answer("/api/admin/events", Json{{"success", true}, {"id", 40}});
  EXPECT_EQ(calls("GET", "/api/admin/events").size(), 2u) << "shown afresh on success";
}

TEST_F(AdminEventsTest, ChestFiguresResetAfterTheConfirmationAndTheLogClears) {
  open(AdminWindow::CHEST);
  answer("/api/admin/chest-status", Json{{"total", 6}, {"available", 5}, {"on_cooldown", 1}});
  // The name carries markup on purpose: it must appear with its brackets, as typed.
  answer("/api/admin/chest-finds", Json{{"total_today", 1}, {"total_gold", 180}, {"total_potions", 1},
                                        {"recent", Json::array({Json{{"username", "[i]Wren[/i]"}, {"gold_amount", 180},
                                                                     {"had_potion", true}, {"found_at", "2025-06-01 09:10"}}})}});
  const auto all = texts(win->body);
  // Each text must match a whole label, so "180g" has to stand in the find's own row and can't be
  // satisfied by the summary line that contains it.
  for (const char* t : {"6 players · 5 available · 1 on cooldown", "1 found · 180g · 1 potions", "[i]Wren[/i]", "180g", "🧪"})
    EXPECT_NE(std::find(all.begin(), all.end(), t), all.end()) << t;

  ASSERT_TRUE(press("Reset all chest timers"));
  EXPECT_TRUE(calls("POST", "/api/admin/chest-reset").empty());
  ASSERT_TRUE(press("Reset"));
  // These two results are ignored on purpose. Whether the button or a second confirmation can
  // still be reached doesn't matter, as long as one POST went out.
  press("Reset all chest timers");
  press("Reset");
  ASSERT_EQ(calls("POST", "/api/admin/chest-reset").size(), 1u) << "busy until the reply";
  answer("/api/admin/chest-reset", Json{{"success", true}});
  EXPECT_EQ(calls("GET", "/api/admin/chest-status").size(), 2u) << "shown afresh";
  answer("/api/admin/chest-status", Json{{"total", 6}, {"available", 6}, {"on_cooldown", 0}});
  // This reply leaves out the totals and gives a row with nothing but a name. The tab has to cope
  // with both and still offer the button for clearing the log.
  answer("/api/admin/chest-finds", Json{{"recent", Json::array({Json{{"username", "Bob"}}})}});
  ASSERT_TRUE(press("Clear the log"));
  // press() compares the whole text, so "Clear" reaches the confirmation and not the "Clear the
  // log" button behind it.
  ASSERT_TRUE(press("Clear"));
  answer("/api/admin/chest-finds/clear", Json{{"success", true}});
  EXPECT_EQ(calls("GET", "/api/admin/chest-status").size(), 3u);
  // A refused reload replaces the whole tab: the comparison with a single text proves that no
  // earlier figures or rows stay on show.
  answer("/api/admin/chest-status", Json{{"error", "Admin mode is off for this account."}}, 403);
  EXPECT_EQ(texts(win->body), std::vector<std::string>{"Failed to load (Admin mode is off for this account.)."});
}

}  // namespace
}  // namespace nadrel
