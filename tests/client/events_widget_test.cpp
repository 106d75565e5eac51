// The active events panel: countdown texts and end times as tables, and the widget headless
// against a scripted server: rows with icons and optional descriptions, an empty or keyless reply
// hiding it, a close surviving the timed fetches until `reopen`, and a failed fetch keeping rows.
#include "client/net/api.h"
#include "client/world/hud/events_widget.h"
#include "tests/client/http_window_fixture.h"
#include "tests/client/ui_fixture.h"

#include "engine/core/worker_pool.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"

#include <gtest/gtest.h>

namespace nadrel {
namespace {

using engine::Json;
using testing_support::FakeHttp;
using testing_support::http_reply;

// 2026-12-31T12:00:00Z
constexpr std::int64_t NOON_MS = 1798718400000;

TEST(EventsCountdown, TextsAndEndTimes) {
  // An assertion, because the table's expected texts all rest on this conversion agreeing with the
  // constant.
  ASSERT_EQ(EventsWidget::parse_end_ms("2026-12-31T12:00:00"), NOON_MS);
  struct Case {
    const char* end;
    std::int64_t now;
    const char* want;
  };
  // Seconds are rounded down: half a second after noon, 39.5 s remain and 39 is shown. Hours do
  // not roll over into days, so 26 hours stay 26h. An end that is reached or past reads as ending,
  // while one that cannot be parsed gives an empty text.
  const Case cases[] = {
      {"2026-12-31T13:30:00", NOON_MS, "1h 30m remaining"},
      {"2026-12-31T12:02:05", NOON_MS, "2m 5s remaining"},
      {"2026-12-31T12:00:40", NOON_MS, "40s remaining"},
      {"2026-12-31T12:00:40", NOON_MS + 500, "39s remaining"},
      {"2026-12-31T12:00:00", NOON_MS, "Ending\u2026"},
      {"2026-12-31T11:00:00", NOON_MS, "Ending\u2026"},
      {"2027-01-01T14:00:00", NOON_MS, "26h 0m remaining"},
      {"2026-12-31T12:01:00.999+05:00", NOON_MS, "1m 0s remaining"},  // fraction and zone ignored
      {"2026-12-31T12:01:00Z", NOON_MS, "1m 0s remaining"},
      {"2026-12-31 12:01:00", NOON_MS, ""},
      {"2026-12-31T12:01", NOON_MS, ""},
      {"tomorrow at noon!!!", NOON_MS, ""},
      {"2026-13-31T12:00:00", NOON_MS, ""},
      {"", NOON_MS, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EventsWidget::time_left(c.end, c.now), c.want) << c.end;
  EXPECT_EQ(EventsWidget::parse_end_ms("1970-01-01T00:00:01"), 1000);
  // 2024 is a leap year, so the two dates are exactly one day apart.
  EXPECT_EQ(EventsWidget::parse_end_ms("2024-02-29T00:00:00") - EventsWidget::parse_end_ms("2024-02-28T00:00:00"),
            86'400'000);
  EXPECT_EQ(EventsWidget::icon("exp_boost"), "\U0001F525");
  EXPECT_EQ(EventsWidget::icon("gold_boost"), "\U0001F4B0");
  EXPECT_EQ(EventsWidget::icon("double_drop"), "\U0001F381");
  // The named custom type and an unknown type share the same fallback icon.
  EXPECT_EQ(EventsWidget::icon("custom"), "\u26A1");
  EXPECT_EQ(EventsWidget::icon("meteor_shower"), "\u26A1");
}

class EventsWidgetTest : public test::HttpWindowFixture {
 protected:
  EventsWidgetTest() {
    // The half second of slack keeps the rounded-down countdowns steady. For an end at 13:30:00
    // about 5400.4 s remain, shown as 1h 30m; starting right at noon, the first few milliseconds
    // would already make it 1h 29m.
    clock.set_wall_ms(NOON_MS - 500);  // the frames below move it on by a few milliseconds each
    widget = tree->root()->make_child<EventsWidget>();
    step();
  }
  // Background work has to finish before the frame that picks up its result, hence the wait ahead
  // of each step. Several rounds are run because a frame may itself start more work.
  void settle(int n = 3) {
    for (int i = 0; i < n; ++i) {
      engine::WorkerPool::shared().wait_idle();
      step();
    }
  }
  std::vector<std::shared_ptr<testing_support::FakeHttpCall>> pending() const {
    std::vector<std::shared_ptr<testing_support::FakeHttpCall>> out;
    // The fake keeps answered and cancelled calls in its list too, so they are filtered out here.
    for (auto& c : http.calls)
      if (!c->answered && !c->cancelled()) out.push_back(c);
    return out;
  }
  // Answers the one waiting events request.
  void answer(const std::string& body, int code = 200) {
    auto p = pending();
    // Exactly one open request is required, so a doubled or missing fetch fails here. The
    // assertion leaves just this helper; the calling test carries on after it.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(p[0]->request.url.find("/api/events/active"), std::string::npos);
    p[0]->answer(http_reply(code, {"Content-Type: application/json"}, body));
    settle();
  }
  // The texts of each row, its lines joined by "|".
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (auto& r : widget->rows->children()) {
      std::string line;
      for (auto& l : r->children()) {
        auto* label = dynamic_cast<engine::Label*>(l.get());
        // Hidden labels and children that are not labels are skipped, so a row reads as the player
        // would see it.
        if (!label || !label->visible()) continue;
        line += (line.empty() ? "" : "|") + label->text();
      }
      out.push_back(line);
    }
    return out;
  }
  // The three events differ in what they lack: the first is complete, the second has an empty
  // description, and the third has no description and an end that does not parse.
  static std::string two_events() {
    return Json{{"events",
                 {{{"event_type", "exp_boost"}, {"title", "Double XP"}, {"description", "All weekend"},
                   {"end_time", "2026-12-31T13:30:00.000Z"}},
                  {{"event_type", "harvest_moon"}, {"title", "Moonlight"}, {"description", ""},
                   {"end_time", "2026-12-31T12:00:40"}},
                  {{"event_type", "gold_boost"}, {"title", "Gold Rush"}, {"end_time", "soon"}}}}}
        .dump();
  }

  EventsWidget* widget = nullptr;
};

TEST_F(EventsWidgetTest, RowsCountDownAndEmptyRepliesHide) {
  EXPECT_FALSE(widget->visible());
  // Reopening sends a fetch by itself, which is the request answered next.
  widget->reopen();
  answer(two_events());
  EXPECT_TRUE(widget->visible());
  EXPECT_EQ(rows(), (std::vector<std::string>{"\U0001F525 Double XP|All weekend|1h 30m remaining",
                                              "\u26A1 Moonlight|40s remaining", "\U0001F4B0 Gold Rush"}))
      << "no description line when empty; no countdown for an end that does not parse";
  // The second event ends 40 s after noon, so just under 5.5 s remain and the row shows 5s.
  clock.set_wall_ms(NOON_MS + 34'500);
  step();
  EXPECT_EQ(rows()[1], "\u26A1 Moonlight|5s remaining") << "the countdown is rewritten every frame";
  clock.set_wall_ms(NOON_MS + 41'000);
  step();
  EXPECT_EQ(rows()[1], "\u26A1 Moonlight|Ending\u2026");

  // An object without the events key counts as an empty list and clears the rows, unlike the
  // malformed replies in the next test.
  for (const char* body : {R"({"events":[]})", R"({"other":1})"}) {
    widget->fetch();
    answer(body);
    EXPECT_FALSE(widget->visible()) << body;
    EXPECT_TRUE(rows().empty()) << body;
  }
}

TEST_F(EventsWidgetTest, FailuresKeepTheRows) {
  widget->fetch();
  answer(two_events());
  // These texts include the countdown, so the comparisons below hold as long as the few frames in
  // between do not use up the half second of slack.
  const auto before = rows();
  // One case for each way to fail: an error status, valid JSON that is not an object, and text
  // that is not JSON.
  for (auto [body, code] : {std::pair{"", 503}, std::pair{"[1,2]", 200}, std::pair{"not json", 200}}) {
    widget->fetch();
    answer(body, code);
    EXPECT_EQ(rows(), before) << body << " " << code;
    EXPECT_TRUE(widget->visible());
  }
}

TEST_F(EventsWidgetTest, ACloseLastsUntilReopenWhileTimedFetchesGoOn) {
  widget->fetch();
  answer(two_events());
  widget->close_pressed();
  EXPECT_FALSE(widget->visible());
  EXPECT_TRUE(widget->user_closed);
  run(55, 0.5);
  EXPECT_TRUE(pending().empty()) << "no timed fetch before 60 s";
  // This brings the total to 61 s, just past the 60 s interval, so one timed request is waiting.
  run(6, 0.5);
  answer(R"({"events":[{"event_type":"double_drop","title":"Loot","end_time":"2026-12-31T14:00:00"}]})");
  EXPECT_FALSE(widget->visible()) << "the timed fetch keeps the list but the panel stays closed";
  EXPECT_EQ(rows().size(), 1u);
  widget->reopen();
  EXPECT_FALSE(widget->user_closed);
  // The reopen asked for the list again, so a second request needs its answer before the panel is
  // checked.
  answer(R"({"events":[{"event_type":"double_drop","title":"Loot","end_time":"2026-12-31T14:00:00"}]})");
  EXPECT_TRUE(widget->visible());
  // Only the part before the separator is compared, because the countdown has moved on with the
  // minute that was run.
  EXPECT_EQ(rows()[0].substr(0, rows()[0].find('|')), "\U0001F381 Loot");
}

}  // namespace
}  // namespace nadrel
