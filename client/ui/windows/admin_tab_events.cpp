// The administrators' panel: the Chest and Schedule tabs. Chest shows how many daily chests can
// be opened, resets every timer and shows and clears today's hidden-chest finds. Schedule lists
// the server events running, coming and over, starts, stops and deletes them and creates new ones.
//
// Times stay the device's local time without a zone, as typed and as the server sends them; the
// form names the device's zone beside it so the administrator knows which clock the fields mean.
#include "client/ui/windows/admin_window.h"
#include "client/ui/windows/server_event_type.h"
#include "client/ui/windows/window_parts.h"

#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::jarr;
using engine::jbool;
using engine::jint;
using engine::jobj;
using engine::Json;
using engine::jstr;
using engine::Weak;

namespace {

constexpr Color LIGHT_BLUE = Color::from_rgba8(0x8f, 0xc8, 0xff);

// put() hands back the label it added, so the flag can be set in the same statement.
void caption(engine::Control* row, const std::string& text) {
  AdminWindow::put(row, AdminWindow::_txt(text, Style::DIM, 13))->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
}

// A table cell centred on its row, level with the row's buttons.
std::unique_ptr<engine::Label> centred(std::unique_ptr<engine::Label> l) {
  l->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  return l;
}

}  // namespace

// ---- rules ----

std::string AdminWindow::local_time_text(const std::tm& t) {
  // std::tm counts years from 1900 and months from 0, hence the additions. The zero padding
  // matters beyond looks: with fixed widths, comparing two such texts as strings compares the
  // times, which event_group() relies on.
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

// The seconds are added before the conversion to local time, so a clock change that falls in
// between is reflected in the result.
std::string AdminWindow::local_time_now(std::int64_t ahead_s) {
  const std::time_t at = std::time(nullptr) + std::time_t(ahead_s);
  std::tm t{};
  localtime_r(&at, &t);
  return local_time_text(t);
}

std::string AdminWindow::local_zone_name() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char name[64] = {};
  // strftime() returns 0 when it writes nothing, in which case the offset is spelled out below.
  if (std::strftime(name, sizeof name, "%Z", &t) > 0 && name[0] != '\0') return name;
  // From seconds to minutes, with the sign written apart so that it appears once: -12600 s is -210
  // min, which gives "UTC-03:30".
  const long off = t.tm_gmtoff / 60;
  return fmt::format("UTC{}{:02}:{:02}", off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
}

// Brings a server time to the shape of local_time_text(): the 'T' at index 10 becomes a blank and
// anything past the minutes is cut. Without this, 'T' sorts after a blank and times of the same
// day would compare wrongly. A missing time stays an empty string, which sorts before any other
// text.
std::string AdminWindow::comparable_time(const Json& event, std::string_view key) {
  std::string s = jstr(event, key);
  if (s.size() > 10 && s[10] == 'T') s[10] = ' ';
  if (s.size() > 16) s.resize(16);
  return s;
}

// `now` must have the shape of local_time_text(), as the comparison is by characters. The start
// counts as inside and the end as outside: an event from 10:00 to 12:00 is active at 10:00 and
// past at 12:00. An event without an end is never active, because an empty text is not greater
// than `now`.
AdminWindow::EventGroup AdminWindow::event_group(const Json& event, std::string_view now) {
  const std::string start = comparable_time(event, "start_time");
  const std::string end = comparable_time(event, "end_time");
  if (start <= now && end > now) return EventGroup::active;
  if (start > now) return EventGroup::upcoming;
  return EventGroup::past;
}

// The group's enum value is the index into the result, so its order must agree with `names` and
// GROUP_TITLES in _tab_schedule().
std::array<std::vector<Json>, 3> AdminWindow::event_groups(const Json& events, std::string_view now) {
  std::array<std::vector<Json>, 3> out;
  if (!events.is_array()) return out;
  for (const Json& e : events) {
    if (!e.is_object()) continue;
    const EventGroup g = event_group(e, now);
    auto& group = out[std::size_t(g)];
    // Skips instead of stopping, since running or coming events may still follow. The past events
    // kept are the first PAST_SHOWN in the order the server sent them.
    if (g == EventGroup::past && group.size() >= PAST_SHOWN) continue;
    group.push_back(e);
  }
  return out;
}

// A numeric multiplier wins: the discount is looked at only when there is none, so settings
// holding both show just the multiplier.
std::string AdminWindow::event_type_text(const Json& event) {
  std::string out = ServerEventType::label_of(jstr(event, "event_type"));
  const Json& settings = jobj(event, "settings");
  if (const Json* m = engine::jfind(settings, "multiplier"); m && m->is_number())
    out += " \u00D7" + AdminNumberField::format(m->get<double>());
  else if (const Json* d = engine::jfind(settings, "discount_pct"); d && d->is_number())
    out += " \u2212" + AdminNumberField::format(d->get<double>()) + "%";
  return out;
}

// Trims first, otherwise blanks around the text would become 'T' as well. "YYYY-MM-DD HH:MM" goes
// out as "YYYY-MM-DDTHH:MM"; comparable_time() undoes the change when the event comes back.
std::string AdminWindow::wire_time(const std::string& typed) {
  std::string out = parts::trimmed(typed);
  std::replace(out.begin(), out.end(), ' ', 'T');
  return out;
}

// The form shows multiplier and discount for every type, but only the one the chosen type uses is
// sent; a type that uses neither, or is unknown, sends an empty settings object. An empty
// recurrence goes out as null.
Json AdminWindow::event_body(const EventForm& f) {
  const ServerEventType* type = ServerEventType::find(f.event_type);
  Json settings = Json::object();
  if (type && type->setting == ServerEventType::Setting::multiplier) settings["multiplier"] = f.multiplier;
  // The number field yields a double; rounding sends the percentage as a JSON integer.
  if (type && type->setting == ServerEventType::Setting::discount_pct)
    settings["discount_pct"] = std::int64_t(std::llround(f.discount_pct));
  return Json{{"event_type", f.event_type},
              {"title", parts::trimmed(f.title)},
              {"description", parts::trimmed(f.description)},
              {"start_time", wire_time(f.start_time)},
              {"end_time", wire_time(f.end_time)},
              {"settings", std::move(settings)},
              {"recurrence", f.recurrence.empty() ? Json(nullptr) : Json(f.recurrence)}};
}

// ---- Chest ----

engine::Task<void> AdminWindow::_tab_chest() {
  // Taken before the first co_await. The window can be destroyed while the task waits, so `self`
  // is checked after each wait before a member is used.
  Weak<AdminWindow> self(this);
  // Drops the widget pointers and busy flag of the previous drawing, so nothing reaches for its
  // widgets while the new one loads.
  _chest = {};
  _loading();
  std::optional<Json> status = co_await _fetch("/api/admin/chest-status");
  if (!status || !self.get()) co_return;
  std::optional<Json> finds = co_await _fetch("/api/admin/chest-finds");
  if (!finds || !self.get()) co_return;
  // Cleared only once both replies are in. From here on the task does not wait again, so the tab
  // is built in one go and the pointers it takes stay valid meanwhile.
  clear_body();

  auto* col = _card("Daily chest");
  // _card() returns the column inside the card, so the name goes to its parent.
  col->get_parent()->set_name("daily_chest");
  put(col, _txt(fmt::format("{} players \u00B7 {} available \u00B7 {} on cooldown", jint(*status, "total"),
                            jint(*status, "available"), jint(*status, "on_cooldown")),
                Style::ACCENT_PALE))
      ->set_name("figures");
  auto* row = _row(col);
  _chest.reset = put(row, Style::button("Reset all chest timers", [this] {
    if (_chest.busy) return;
    _confirm("Reset every player's daily chest timer?", [this, gen = _gen] {
      // Asked again after the dialog: while it was open the tab may have been drawn anew, which
      // _live() detects by the captured generation, or another reset may have begun.
      if (!_live(gen) || _chest.busy) return;
      _chest.busy = true;
      if (_chest.reset) _chest.reset->set_disabled(true);
      engine::spawn(this, _chest_reset_task(gen));
    }, "Reset", Danger::no);
  }));
  _chest.reset->set_name("reset");
  _chest.line = _feedback(col);

  col = _card("Hidden chests found today");
  col->get_parent()->set_name("finds");
  put(col, _txt(fmt::format("{} found \u00B7 {}g \u00B7 {} potions", jint(*finds, "total_today"), jint(*finds, "total_gold"),
                            jint(*finds, "total_potions")),
                Style::ACCENT_PALE))
      ->set_name("figures");
  const Json& recent = jarr(*finds, "recent");
  // With no recent finds there is neither a table nor a button to clear the log.
  if (!recent.empty()) {
    Rows rows;
    for (const Json& f : recent) {
      if (!f.is_object()) continue;
      std::vector<Cell> cells;
      cells.emplace_back(_txt(jstr(f, "username"), LIGHT_BLUE));
      cells.emplace_back(_txt(fmt::format("{}g", jint(f, "gold_amount")), Style::ACCENT_LIGHT));
      cells.emplace_back(_txt(std::string(jbool(f, "had_potion") ? "\U0001F9EA" : "\u2014")));
      cells.emplace_back(_txt(jstr(f, "found_at"), Style::MUTED, 12));
      rows.push_back(std::move(cells));
    }
    _table(col, {"Player", "Gold", "Potion", "Found at"}, std::move(rows));
    row = _row(col);
    put(row, Style::button("Clear the log", [this] {
      // The generation is captured when the question opens, so an answer given after the tab has
      // changed does nothing.
      _confirm("Clear the hidden-chest log?", [this, gen = _gen] {
        if (_live(gen)) engine::spawn(this, _chest_clear_task(gen));
      }, "Clear", Danger::yes);
    }))->set_name("clear");
  }
}

engine::Task<void> AdminWindow::_chest_reset_task(std::uint64_t gen) {
  Weak<AdminWindow> self(this);
  Json reply = co_await _post("/api/admin/chest-reset");
  // The order matters: _live() is a member call and may run only once the window is known to
  // exist. If the generation has moved on, _chest describes another drawing and must not be
  // touched.
  if (!self.get() || !_live(gen)) co_return;
  _chest.busy = false;
  if (_chest.reset) _chest.reset->set_disabled(false);
  // Redraws only when _say() returns true; otherwise the feedback line stays, which a redraw would
  // replace.
  if (_say(_chest.line, reply, "\u2713 All chest timers reset.")) _refresh();
}

engine::Task<void> AdminWindow::_chest_clear_task(std::uint64_t gen) {
  Weak<AdminWindow> self(this);
  Json reply = co_await _post("/api/admin/chest-finds/clear");
  (void)reply;
  // The reply is not examined: the tab is fetched again either way and shows what the server now
  // holds.
  if (!self.get() || !_live(gen)) co_return;
  _refresh();
}

// ---- Schedule ----

engine::Task<void> AdminWindow::_tab_schedule() {
  Weak<AdminWindow> self(this);
  // With the form's pointers cleared, _create_event() sees a null type field and returns until the
  // new form is built.
  _event = {};
  _loading();
  std::optional<Json> loaded = co_await _fetch("/api/admin/events");
  if (!loaded || !self.get()) co_return;
  clear_body();

  const Json& events = jarr(*loaded, "events");
  // The groups are fixed at this moment by the device's clock; an event that starts or ends later
  // moves only when the tab is drawn again.
  const auto groups = event_groups(events, local_time_now());
  const char* names[] = {"active", "upcoming", "past"};
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    auto* col = _card(GROUP_TITLES[g]);
    col->get_parent()->set_name(names[g]);
    Rows rows;
    for (const Json& e : groups[g]) {
      // Copied into the button callbacks by value, because the loaded JSON belongs to this task
      // and is gone by the time a button is pressed.
      const std::int64_t id = jint(e, "id", -1);
      std::vector<Cell> cells;
      cells.emplace_back(centred(_txt(event_type_text(e), Style::ACCENT_PALE)));
      cells.emplace_back(centred(_txt(jstr(e, "title"), Style::TEXT_BRIGHT, 13, 220)));
      cells.emplace_back(centred(_txt(fmt::format("{} \u2192 {}", jstr(e, "start_time"), jstr(e, "end_time")), Style::DIM, 12)));
      const std::string repeats = jstr(e, "recurrence");
      cells.emplace_back(centred(_txt(repeats.empty() ? std::string("\u2014") : repeats, Style::MUTED, 12)));
      // A cell holds one control, so the buttons share a box. They are added through the raw
      // pointer before the box is moved into the cell.
      auto actions = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "actions");
      actions->set_separation(6);
      // Starting is offered only for coming events and stopping only for running ones; deleting is
      // offered in each group.
      if (g == std::size_t(EventGroup::upcoming))
        put(actions.get(), _small("Start now", [this, id] { _event_action(id, "start"); }))->set_name("start");
      if (g == std::size_t(EventGroup::active))
        put(actions.get(), _small("Stop", [this, id] { _event_action(id, "stop"); }))->set_name("stop");
      put(actions.get(), _small("\u2715", [this, id] { _event_action(id, "delete"); }, Style::DANGER))->set_name("delete");
      cells.emplace_back(std::move(actions));
      rows.push_back(std::move(cells));
    }
    _table(col, {"Type", "Title", "When", "Repeats", ""}, std::move(rows));
  }
  if (events.empty()) put(body, _txt(std::string("No events scheduled."), Style::DIM))->set_name("no_events");

  EventFields& f = _event;
  auto* col = _card("Create an event");
  col->get_parent()->set_name("create");
  auto* row = _row(col);
  std::vector<Choice> types;
  for (const ServerEventType& t : ServerEventType::all()) types.emplace_back(std::string(t.key), std::string(t.label));
  f.type = put(row, _select(types, "exp_boost", 220));
  f.type->set_name("type");
  f.title = put(row, _edit("Title, e.g. Weekend EXP Boost"));
  f.title->set_name("title");
  f.description = put(col, _edit("Details (optional)"));
  f.description->set_name("description");

  row = _row(col);
  caption(row, "From");
  f.start = put(row, _edit("Start YYYY-MM-DD HH:MM", local_time_now(), 190));
  f.start->set_name("start");
  caption(row, "to");
  // Two hours after the start offered beside it, so the untouched form describes an event that
  // begins now. Opened at 23:30, it normally offers 01:30 of the next day.
  f.end = put(row, _edit("End YYYY-MM-DD HH:MM", local_time_now(2 * 3600), 190));
  f.end->set_name("end");
  std::vector<Choice> repeats;
  for (const Recurrence& r : RECURRENCE) repeats.emplace_back(std::string(r.key), std::string(r.label));
  // The empty key is preselected; event_body() turns it into a null recurrence.
  f.recurrence = put(row, _select(repeats, "", 190));
  f.recurrence->set_name("recurrence");
  put(col, _txt("Times are this device's local time (" + local_zone_name() + "), as the server reads them.", Style::MUTED, 11))
      ->set_name("zone");

  row = _row(col);
  caption(row, "Multiplier");
  // Both number fields stay visible whatever the type; event_body() picks the one that applies.
  f.multiplier = put(row, _num(2, 1, 10, 0.5));
  f.multiplier->set_name("multiplier");
  caption(row, "Discount %");
  f.discount = put(row, _num(25, 5, 90, 5));
  f.discount->set_name("discount");

  row = _row(col);
  f.create = put(row, Style::button("Create event", [this] { _create_event(); }, ButtonLook::primary));
  f.create->set_name("create");
  f.line = _feedback(col);
}

void AdminWindow::_create_event() {
  EventFields& f = _event;
  // `type` is null until the form has been built, and the other field pointers used below are set
  // in that same pass.
  if (f.busy || !f.type) return;
  if (parts::trimmed(f.title->text()).empty()) return _tell(f.line, "Enter a title.");
  // Filled by position, so the order here must follow the members of EventForm; several are
  // strings, and the compiler would not notice two of them swapped.
  EventForm form{_val(f.type),      f.title->text(),       f.description->text(), f.start->text(),
                 f.end->text(),     _key_or_none(f.recurrence),    f.multiplier->value(), f.discount->value()};
  f.busy = true;
  if (f.create) f.create->set_disabled(true);
  // The body is built from the fields now, so later typing does not change what is sent and the
  // task holds no pointer to the fields.
  engine::spawn(this, _event_create_task(_gen, event_body(form)));
}

engine::Task<void> AdminWindow::_event_create_task(std::uint64_t gen, Json body_json) {
  Weak<AdminWindow> self(this);
  Json reply = co_await _post("/api/admin/events", std::move(body_json));
  if (!self.get() || !_live(gen)) co_return;
  // Released on success and failure alike, so a refused event can be corrected and sent again with
  // the form still filled.
  _event.busy = false;
  if (_event.create) _event.create->set_disabled(false);
  const std::string message = jstr(reply, "message");
  // The server's own message is preferred, with the fixed text standing in when it is empty. Only
  // a true result from _say() redraws the tab and so resets the form.
  if (_say(_event.line, reply, message.empty() ? std::string("\u2713 Event created.") : message)) _refresh();
}

// Starting is sent at once, while stopping and deleting ask first. Any word other than "start" or
// "stop" ends in the delete branch, so a new action needs a branch of its own above it.
void AdminWindow::_event_action(std::int64_t id, std::string_view what) {
  const std::string path = fmt::format("/api/admin/events/{}", id);
  // Read before a dialog opens, so that the answer can be matched against the drawing the button
  // belonged to.
  const std::uint64_t gen = _gen;
  if (what == "start") {
    engine::spawn(this, _event_task(gen, "POST", "/api/admin/events/trigger", Json{{"event_id", id}}));
  } else if (what == "stop") {
    _confirm("Stop this event now?", [this, gen, path] {
      if (!_live(gen)) return;
      // Stopping means moving the end to the present, read when the answer is given and not when
      // the question opened. As event_group() treats the end as outside, an event stopped at 14:05
      // already counts as past at 14:05.
      engine::spawn(this, _event_task(gen, "PUT", path, Json{{"end_time", wire_time(local_time_now())}}));
    }, "Stop now", Danger::yes);
  } else {
    _confirm("Delete this event?", [this, gen, path] {
      if (_live(gen)) engine::spawn(this, _event_task(gen, "DELETE", path, nullptr));
    }, "Delete", Danger::yes);
  }
}

engine::Task<void> AdminWindow::_event_task(std::uint64_t gen, std::string method, std::string path, Json body_json) {
  Weak<AdminWindow> self(this);
  // Worked out before the call below, which moves `path` away.
  const bool start = path == "/api/admin/events/trigger";
  Json reply = co_await _send(std::move(method), std::move(path), std::move(body_json));
  if (!self.get() || !_live(gen)) co_return;
  // Only a start that failed raises a toast; it stands apart from the tab's body, which is redrawn
  // right after.
  if (start && engine::jfind(reply, "error"))
    if (UI* ui = UI::inst()) ui->toast(_error_of(reply), Sticky::no, Style::DANGER);
  // Runs whatever the reply was, so the list again matches the server's state.
  _refresh();
}

}  // namespace nadrel
