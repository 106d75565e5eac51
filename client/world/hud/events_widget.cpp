/*
 * Lists the active server events in a small panel and counts down to the end of each. fetch spawns
 * a coroutine that stores the server's list in `events`, and _rebuild turns that into rows plus
 * the `_countdowns` entries. _process refetches at a fixed interval and refreshes the countdown
 * texts while the panel is visible. `user_closed` keeps a panel the player closed hidden through
 * later fetches, until reopen clears it.
 */
#include "client/world/hud/events_widget.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/style.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Color;
using engine::Json;

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // The -399 makes the division round down for negative years; January of year 0 becomes year -1
  // and needs it.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // The -3 wraps in unsigned arithmetic and still lands on a month index of 0..9. For 1970-01-01
  // the index is 10, doy is 306, and the final sum comes to 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

// The number of `n` digits at `s[at]`, or -1 when one of them is no digit.
int digits(std::string_view s, std::size_t at, std::size_t n) {
  // Does no bounds check: the caller must make sure that `s` reaches `at + n`.
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

EventsWidget::EventsWidget() : engine::PanelContainer("EventsWidget") {
  set_frame_override("panel", Style::box(Color{0.04f, 0.05f, 0.09f, 0.9f}, Style::BORDER_GOLD, 8, 1, 10));
  set_custom_minimum_size({MIN_WIDTH_PX, 0});
  auto* col = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  col->set_separation(6);
  auto* head = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Head");
  auto* title = static_cast<engine::Label*>(head->add_child(Style::label("ACTIVE EVENTS", 11, Style::ACCENT)));
  title->set_name("Title");
  title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto x = std::make_unique<engine::Button>("\u2715");
  x->set_name("Close");
  x->set_flat(true);
  x->set_focus_mode(engine::FocusMode::none);
  close_button = static_cast<engine::Button*>(head->add_child(std::move(x)));
  close_button->pressed.connect(this, [this] { close_pressed(); });
  rows = col->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Rows");
  rows->set_separation(6);
  hide();
  // Has to run while the panel is hidden too, since it is the periodic fetch that can bring it up.
  set_process(true);
}

std::string_view EventsWidget::icon(std::string_view t) {
  if (t == "exp_boost") return "\U0001F525";
  if (t == "gold_boost") return "\U0001F4B0";
  if (t == "double_drop") return "\U0001F381";
  return "\u26A1";
}

// Reads the first 19 characters, as in "1970-01-02T00:00:01", which gives 86401000. Whatever
// follows them is ignored and the time counts as UTC. Gives -1 for a malformed text; a failed
// digits() call also falls out at the range checks. Second 60 is let through for leap seconds.
std::int64_t EventsWidget::parse_end_ms(std::string_view s) {
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':') return -1;
  const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  const int h = digits(s, 11, 2), mi = digits(s, 14, 2), se = digits(s, 17, 2);
  if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60)
    return -1;
  const std::int64_t days = days_from_civil(y, unsigned(mo), unsigned(d));
  return ((days * 24 + h) * 60 + mi) * 60'000 + std::int64_t(se) * 1000;
}

// Shows the two largest units: 3725 s left reads "1h 2m remaining", 125 s reads "2m 5s remaining".
// An unreadable end gives an empty text.
std::string EventsWidget::time_left(std::string_view end_time, std::int64_t now_ms) {
  const std::int64_t end = parse_end_ms(end_time);
  if (end < 0) return {};
  const std::int64_t ms = end - now_ms;
  if (ms <= 0) return "Ending\u2026";
  const std::int64_t h = ms / 3'600'000, m = (ms % 3'600'000) / 60'000;
  if (h > 0) return fmt::format("{}h {}m remaining", h, m);
  const std::int64_t s = (ms % 60'000) / 1000;
  if (m > 0) return fmt::format("{}m {}s remaining", m, s);
  return fmt::format("{}s remaining", s);
}

std::string EventsWidget::time_left(std::string_view end_time) const { return time_left(end_time, _now_ms()); }

// Wall time, because end times are calendar moments.
std::int64_t EventsWidget::_now_ms() const {
  if (auto* t = get_tree()) return t->clock().wall_ms();
  return 0;
}

void EventsWidget::_enter_tree() {
  engine::PanelContainer::_enter_tree();
  // The flag keeps a second entry into the tree from connecting again, which would fetch twice per
  // signal. If there is no Game yet, the next entry tries again.
  if (auto* g = Game::inst(); g && !_hooked) {
    _hooked = true;
    g->server_event.connect(this, [this](const std::string& n, const Json&) {
      if (n == "game_started") fetch();
    });
  }
}

// The flag must be cleared before the answer arrives, as _rebuild reads it. The panel appears once
// that answer holds events.
void EventsWidget::reopen() {
  user_closed = false;
  fetch();
}

void EventsWidget::close_pressed() {
  // Hiding alone would be undone by the _rebuild after the next fetch.
  user_closed = true;
  hide();
}

void EventsWidget::fetch() { engine::spawn(this, _fetch()); }

engine::Task<void> EventsWidget::_fetch() {
  Api* api = Api::inst();
  if (!api) co_return;
  // The widget may be gone when the request returns, so after the wait members are reached just
  // through this handle. An answer that is not an object keeps the old rows; an object without an
  // event array empties them.
  engine::Weak<EventsWidget> self(this);
  std::string path = "/api/events/active";
  RequestResult r = co_await api->get_json(std::move(path));
  EventsWidget* w = self.get();
  if (!w || !r.json.is_object()) co_return;
  const Json* list = engine::jfind(r.json, "events");
  w->events = list && list->is_array() ? *list : Json::array();
  w->_rebuild();
}

void EventsWidget::_rebuild() {
  // Both are cleared together because `_countdowns` holds raw pointers to labels inside these
  // rows.
  rows->clear_children();
  _countdowns.clear();
  set_visible(!events.empty() && !user_closed);
  for (const Json& e : events) {
    if (!e.is_object()) continue;
    auto* row = rows->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Event");
    row->set_separation(0);
    row->add_child(Style::label(fmt::format("{} {}", icon(engine::jstr(e, "event_type")), engine::jstr(e, "title")),
                                13, Style::ACCENT_PALE));
    if (const std::string d = engine::jstr(e, "description"); !d.empty()) row->add_child(Style::label(d, 11, Style::DIM));
    const std::string end = engine::jstr(e, "end_time");
    auto* l = static_cast<engine::Label*>(row->add_child(Style::label(time_left(end), 11, Style::ACCENT_LIGHT)));
    l->set_name("Countdown");
    // A hidden label is passed over by _tick_countdowns, so the row stays without a countdown.
    if (parse_end_ms(end) < 0) l->hide();
    _countdowns.push_back({l, end});
  }
}

void EventsWidget::_tick_countdowns() {
  // One reading for the whole pass, so all rows count from the same moment.
  const std::int64_t now = _now_ms();
  for (const Countdown& c : _countdowns)
    if (c.label->visible()) c.label->set_text(time_left(c.end_time, now));
}

void EventsWidget::_process(double delta_s) {
  // Time adds up while the panel is hidden or closed as well, so the list stays current for a
  // later reopen.
  _since_fetch_s += delta_s;
  if (_since_fetch_s >= FETCH_EVERY_S) {
    _since_fetch_s = 0;
    fetch();
  }
  if (visible()) _tick_countdowns();
}

}  // namespace nadrel
