/*
 * Runs the administrators' window: a number field with limits, the tab switch, the shared request
 * and widget helpers, and the Tools, Bugs, Features, Players and Bans tabs. Choosing a tab raises
 * _gen and spawns that tab's builder, which shows a loading line, awaits _fetch, clears the body
 * and draws cards and tables. Buttons spawn further coroutines that send a change, report through
 * _say or a toast and often call _refresh. Since a tab switch destroys the body's widgets, a
 * coroutine must note _gen before it waits and ask _live, or hold weak pointers, before it touches
 * them afterwards.
 */
#include "client/ui/windows/admin_window.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/dialogs.h"
#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_box.h"

#include <SDL_keycode.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Json;

// ---- the number field ----

AdminNumberField::AdminNumberField(double value, double lowest, double highest, double step, std::string name)
    : engine::TextField(std::move(name)),
      _lo(std::min(lowest, highest)),
      _hi(std::max(lowest, highest)),
      _step(step > 0 ? step : 1),
      _value(snap(value, _lo, _hi, _step)) {
  // The text comes from the snapped value, so a start of 15 in a field of 0 to 10 shows 10. Limits
  // given in the wrong order have been swapped by now, and a step of zero or less has become 1.
  set_text(format(_value));
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t AdminNumberField::int_value() const { return std::int64_t(std::llround(_value)); }

// Steps are counted from lo, not from zero: with lo 1, hi 10 and step 4 the reachable values are
// 1, 5 and 9, so 6 becomes 5. A step of zero or less skips the grid and just clamps.
double AdminNumberField::snap(double v, double lo, double hi, double step) {
  // NaN and the infinities become lo, because clamping or rounding a NaN would let it through.
  if (!std::isfinite(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (step > 0) {
    const double n = std::round((v - lo) / step);
    v = lo + n * step;
    // Keep to the step's decimals, so 0.1 steps give 0.3 rather than 0.30000000000000004.
    v = std::round(v * 1e9) / 1e9;
    // Rounding can go past hi when the range isn't a whole number of steps: lo 0, hi 10, step 4
    // and v 10 give 2.5 steps, rounded to 3, so 12; one step back gives 8, which is on the grid.
    if (v > hi) v -= step;
    v = std::clamp(v, lo, hi);
  }
  return v;
}

// Prints nine decimals, the precision snap keeps, then strips what carries nothing: 2.5 goes from
// "2.500000000" to "2.5".
std::string AdminNumberField::format(double v) {
  // Catches negative zero too, as -0.0 == 0 is true.
  if (v == 0) return "0";
  std::string s = fmt::format("{:.9f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the stripping of zeros, so "10.000000000" becomes "10." and then "10", not
  // "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -1e-10 prints as "-0.000000000" and would be left as "-0".
  if (s == "-0") s = "0";
  return s;
}

// The way in for both typed and set values. It leaves the text alone, so typing isn't rewritten
// under the caret, and it emits nothing when the snapped value is the one already held.
void AdminNumberField::_take(double v) {
  v = snap(v, _lo, _hi, _step);
  if (v == _value) return;
  _value = v;
  value_changed.emit(_value);
}

// Rewrites the text even if the value stays, so a half-typed entry is replaced by the value in
// force.
void AdminNumberField::set_value(double v) {
  _take(v);
  set_text(format(_value));
}

// Brings the text back in line with the value: "15" typed into a field of 0 to 10 has already set
// 10, and now reads 10. An emptied field gets its last value back.
void AdminNumberField::_commit() { set_text(format(_value)); }

// Filters characters before they enter the field. Range and step aren't judged here, since a
// number on its way to being valid may be out of range; _take handles those.
bool AdminNumberField::_accepts(const std::string& typed) const {
  // Fractions are possible when the step or the lower limit has one, because values are lo plus
  // whole steps: lo 0.5 with step 1 gives 0.5, 1.5 and so on.
  const bool fractions = _step != std::floor(_step) || _lo != std::floor(_lo);
  for (char c : typed) {
    if (c >= '0' && c <= '9') continue;
    // A minus is let in at the very start, once, and when negative values exist in the range.
    if (c == '-' && _lo < 0 && caret() == 0 && text().find('-') == std::string::npos) continue;
    if (c == '.' && fractions && text().find('.') == std::string::npos) continue;
    return false;
  }
  return true;
}

void AdminNumberField::_edited() {
  _touched = true;
  const std::string& t = text();
  // These are beginnings of a number, not numbers: the last value stays until more is typed.
  if (t.empty() || t == "-" || t == "." || t == "-.") return;
  double v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // A number too large for a double has no usable v, so its sign picks the limit it would have
  // been clamped to.
  if (ec == std::errc::result_out_of_range)
    v = t[0] == '-' ? _lo : _hi;
  else if (ec != std::errc() || ptr != t.data() + t.size())
    return;
  // The value follows at each valid keystroke, while the text stays as typed until _commit.
  _take(v);
}

// Up and Down and the wheel move the value by one step through set_value, so a step beyond a limit
// is clamped and emits nothing if the value doesn't change. Those events are accepted and end
// here; other input goes on to the text field.
void AdminNumberField::_gui_input(const engine::InputEvent& e) {
  using engine::InputEventType;
  if (e.type == InputEventType::key && e.pressed && (e.logical == SDLK_UP || e.logical == SDLK_DOWN)) {
    accept_event();
    _touched = true;
    set_value(_value + (e.logical == SDLK_UP ? _step : -_step));
    return;
  }
  // Focus is required so that scrolling the page with the pointer over a field doesn't change its
  // number.
  if (e.type == InputEventType::mouse_wheel && e.wheel_y != 0 && has_focus()) {
    accept_event();
    _touched = true;
    set_value(_value + (e.wheel_y > 0 ? _step : -_step));
    return;
  }
  // Enter corrects the text first, so the base class handles the key with the final text in place.
  if (e.type == InputEventType::key && e.pressed && (e.logical == SDLK_RETURN || e.logical == SDLK_KP_ENTER))
    _commit();
  engine::TextField::_gui_input(e);
}

// Leaving the field counts as finishing the entry, just as Enter does.
void AdminNumberField::_ui_event(engine::UiEvent what) {
  if (what == engine::UiEvent::focus_exited) _commit();
  engine::TextField::_ui_event(what);
}

// ---- the window ----

AdminWindow::AdminWindow() = default;
AdminWindow::~AdminWindow() = default;

// The index the tab bar hands to _show is a position in TABS, so the order of TABS must match the
// Tab values in its switch. The window starts on TOOLS.
AdminWindow* AdminWindow::setup() {
  build("Admin Panel", WIDTH_PX, HEIGHT_PX, BodyScroll::yes);
  std::vector<std::string> names(TABS.begin(), TABS.end());
  set_tabs(std::move(names), [this](int i) { _show(i); }, TOOLS);
  return this;
}

void AdminWindow::_show(int index) {
  // Raised before anything else, so replies still under way for the previous tab find their number
  // stale and leave the new body alone.
  ++_gen;
  engine::Task<void> (AdminWindow::*builder)() = nullptr;
  switch (index) {
    case TOOLS: builder = &AdminWindow::_tab_tools; break;
    case BUGS: builder = &AdminWindow::_tab_bugs; break;
    case FEATURES: builder = &AdminWindow::_tab_features; break;
    case PLAYERS: builder = &AdminWindow::_tab_players; break;
    case BANS: builder = &AdminWindow::_tab_bans; break;
    case GIFTS: builder = &AdminWindow::_tab_gifts; break;
    case CHEST: builder = &AdminWindow::_tab_chest; break;
    case SCHEDULE: builder = &AdminWindow::_tab_schedule; break;
    case CHANGES: builder = &AdminWindow::_tab_changes; break;
    case ITEMS: builder = &AdminWindow::_tab_items; break;
    case SHOP: builder = &AdminWindow::_tab_shop; break;
    case MAIL: builder = &AdminWindow::_tab_mail; break;
    default: return;
  }
  // The builder is a coroutine that needs a running scene tree; without one it isn't even created
  // and the body stays as it was.
  if (engine::SceneTree::current()) engine::spawn(this, (this->*builder)());
}

void AdminWindow::_not_built() {
  clear_body();
  put(body, _txt(std::string("Not built yet."), Style::DIM))->set_name("not_built");
}

// ---- requests ----

engine::Task<std::optional<Json>> AdminWindow::_fetch(std::string path) {
  Api* api = Api::inst();
  // Must be read before the wait: afterwards _gen may already belong to another tab, and comparing
  // it with itself would prove nothing.
  const std::uint64_t gen = _gen;
  if (!api) co_return std::nullopt;
  RequestResult r = co_await api->get_json(std::move(path));
  // A stale reply leaves without drawing, because the body now belongs to another showing. The
  // caller sees the same nullopt as for a failure and has to stop without touching the body.
  if (!_live(gen)) co_return std::nullopt;
  // A refusal is a failed load, not an empty list: a status outside 2xx, or a reply that carries
  // `error` (the server's reason is shown when it gives one).
  const Json* refusal = r.json.is_object() ? engine::jfind(r.json, "error") : nullptr;
  const bool ok_status = r.code >= 200 && r.code < 300;
  if (!r.json.is_object() || !ok_status || refusal) {
    clear_body();
    // The reason is picked in rising order of preference: the status code, the request's own error
    // text, then a non-empty error string from the server. A bare 503 reads "Failed to load
    // (503)."
    std::string why = !r.error.empty() ? r.error : std::to_string(r.code);
    if (refusal && refusal->is_string() && !refusal->get<std::string>().empty()) why = refusal->get<std::string>();
    put(body, _txt(fmt::format("Failed to load ({}).", why), Style::DANGER, 13, WIDTH_PX - 80))->set_name("load_failed");
    co_return std::nullopt;
  }
  co_return std::move(r.json);
}

// Gives back a JSON object in each case: a missing Api or a reply that isn't an object turns into
// one with an "error" key. Callers can therefore look up keys without checking the type first.
// Unlike _fetch it draws nothing and doesn't look at the generation, so that is left to the
// caller.
engine::Task<Json> AdminWindow::_send(std::string method, std::string path, Json body_json) {
  Api* api = Api::inst();
  if (!api) co_return Json{{"error", "Request failed (0)."}};
  // A DELETE goes out without a body, whatever the caller passed. The test has to come before
  // method is moved into the request.
  if (method == "DELETE") body_json = nullptr;
  RequestResult r = co_await api->request(std::move(method), std::move(path), std::move(body_json));
  if (!r.json.is_object()) co_return Json{{"error", fmt::format("Request failed ({}).", r.code)}};
  co_return std::move(r.json);
}

engine::Task<Json> AdminWindow::_post(std::string path, Json body_json) {
  // A POST without data still sends an empty object, {}, rather than null.
  if (body_json.is_null()) body_json = Json::object();
  Json reply = co_await _send(std::string("POST"), std::move(path), std::move(body_json));
  co_return reply;
}

// Shared ending of the editor windows: send, show the outcome in the editor, and on success close
// it and reload the list behind it. Editor and panel are separate windows that can each be closed
// during the wait, so both are held weakly and checked on their own.
engine::Task<void> AdminWindow::_save_editor(EditorParts editor, engine::Weak<AdminWindow> panel, Tab tab, std::string method,
                                             std::string path, Json body_json) {
  Json reply = co_await _send(std::move(method), std::move(path), std::move(body_json));
  // The busy flag, the save button and the line are used after this check has shown that the
  // editor is still open.
  GameWindow* w = editor.window.get();
  if (!w || w->is_closing()) co_return;
  if (editor.busy) *editor.busy = false;
  if (editor.save) editor.save->set_disabled(false);
  // A refused save leaves the editor open with the reason in its line and the input kept for
  // another try.
  if (!_say(editor.line, reply, SAVED_TEXT)) co_return;
  w->close();
  AdminWindow* p = panel.get();
  // Reloads the panel if it still shows the tab the editor came from; reloading another tab would
  // throw away what is being typed there.
  if (p && !p->is_closing() && p->current_tab() == tab) p->_refresh();
}

// Encodes text for use as one path segment: "a/b" becomes "a%2Fb", so a slash in a name can't
// split the path.
std::string AdminWindow::_seg(std::string_view text) { return engine::percent_encode_segment(text); }

// ---- replies ----

bool AdminWindow::_is_success(const Json& reply) {
  if (!reply.is_object()) return false;
  // The presence of an error key settles it, even beside "success": true.
  if (engine::jfind(reply, "error")) return false;
  // When "success" is there it decides alone, and must be the boolean true: {"success": false,
  // "ok": true} is a failure. "ok" counts when "success" is missing, and a reply with neither
  // isn't a success.
  if (const Json* s = engine::jfind(reply, "success")) return s->is_boolean() && s->get<bool>();
  const Json* ok = engine::jfind(reply, "ok");
  return ok && ok->is_boolean() && ok->get<bool>();
}

// Gives "" when there is no error or it is null; an error that isn't text comes out as its JSON,
// so structured reasons aren't lost.
std::string AdminWindow::_error_of(const Json& reply) {
  const Json* e = reply.is_object() ? engine::jfind(reply, "error") : nullptr;
  if (!e || e->is_null()) return "";
  return e->is_string() ? e->get<std::string>() : e->dump();
}

// Works without a line too: the result is returned either way, so callers can branch on it.
bool AdminWindow::_say(engine::Label* line, const Json& reply, const std::string& success_text) {
  const bool ok = _is_success(reply);
  if (line) {
    if (ok) {
      line->set_text(success_text);
      line->set_color(Style::SUCCESS);
    } else {
      const Json* e = reply.is_object() ? engine::jfind(reply, "error") : nullptr;
      // The general text stands in for a reply that failed without an error key, for example an
      // empty object.
      line->set_text(e ? _error_of(reply) : std::string(FAILED_TEXT));
      line->set_color(Style::DANGER);
    }
  }
  return ok;
}

// Changes the words and leaves the colour that the line already has.
void AdminWindow::_tell(engine::Label* line, const std::string& text) {
  if (line) line->set_text(text);
}

// ---- builders ----

void AdminWindow::_loading() {
  // Destroys the previous widgets at once, so old pointers into the body are dead from here on.
  // The builder has to clear again before it draws, or the loading line stays above its cards.
  clear_body();
  put(body, _txt(std::string(LOADING_TEXT), Style::ACCENT))->set_name("loading");
}

// Returns the column inside the panel, not the panel, so what callers add is stacked under the
// heading. An empty title leaves the heading out.
engine::BoxContainer* AdminWindow::_card(const std::string& title) {
  auto* panel = body->make_child<engine::PanelContainer>("card");
  panel->set_frame_override("panel", Style::box(Color{1, 1, 1, 0.03f}, Color{Style::ACCENT.r, Style::ACCENT.g, Style::ACCENT.b, 0.25f}, 8, 1, 12));
  panel->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical, "column");
  col->set_separation(8);
  if (!title.empty()) col->add_child(section(title));
  return col;
}

engine::BoxContainer* AdminWindow::_row(engine::Control* parent) {
  auto* row = parent->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "row");
  row->set_separation(8);
  return row;
}

// Starts empty and waits for _say or _tell. It fills the width because wrapped text needs a width
// to wrap to.
engine::Label* AdminWindow::_feedback(engine::Control* parent) {
  auto* l = parent->make_child<engine::Label>("", "feedback");
  l->set_font_size(12);
  l->set_color(Style::DIM);
  l->set_wrap(engine::TextWrap::word);
  l->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return l;
}

// A width of 0 or less means "take the free space of the row"; otherwise it is a minimum in
// pixels. _select follows the same rule.
std::unique_ptr<engine::TextField> AdminWindow::_edit(const std::string& placeholder, const std::string& text, float width) {
  auto f = std::make_unique<engine::TextField>("edit");
  f->set_placeholder(placeholder);
  f->set_text(text);
  if (width > 0)
    f->set_custom_minimum_size({width, 0});
  else
    f->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return f;
}

std::unique_ptr<AdminNumberField> AdminWindow::_num(double value, double lowest, double highest, double step, float width) {
  auto f = std::make_unique<AdminNumberField>(value, lowest, highest, step, "num");
  f->set_custom_minimum_size({width, 0});
  return f;
}

std::unique_ptr<engine::DropDown> AdminWindow::_select(const std::vector<Choice>& entries, const std::string& current, float width) {
  auto d = std::make_unique<engine::DropDown>("select");
  for (const Choice& c : entries) d->add_keyed_item(c.label, c.key);
  // An unknown key falls back to the first entry, so the drop-down isn't blank. With no entries
  // nothing is selected, and _val then reads "".
  if (!d->select_key(current) && d->item_count() > 0) d->select(0);
  if (width > 0)
    d->set_custom_minimum_size({width, 0});
  else
    d->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return d;
}

std::string AdminWindow::_val(const engine::DropDown* choice) {
  if (!choice || choice->selected() < 0) return "";
  return choice->selected_key();
}

// The grid has no rows of its own: children fill it from left to right, so each row must add
// exactly as many as there are headings or the later rows shift sideways. A row of five cells
// under seven headings gets two empty labels, and surplus cells are dropped. The column count is
// at least 1 even without headings.
engine::GridContainer* AdminWindow::_table(engine::Control* parent, const std::vector<std::string>& headings, Rows rows) {
  auto* grid = parent->make_child<engine::GridContainer>(int(std::max<std::size_t>(headings.size(), 1)), "table");
  grid->set_separation(14, 6);
  for (const std::string& h : headings) {
    auto* l = grid->make_child<engine::Label>(h, "heading");
    l->set_letter_case(engine::LetterCase::upper);
    l->set_font_size(11);
    l->set_color(Style::ACCENT);
  }
  for (auto& row : rows) {
    for (std::size_t i = 0; i < headings.size(); ++i) {
      // A cell holds either a widget, whose ownership moves to the grid, or plain text, which gets
      // a label here.
      if (i < row.size() && row[i].widget) {
        grid->add_child(std::move(row[i].widget));
        continue;
      }
      auto* l = grid->make_child<engine::Label>(i < row.size() ? row[i].text : std::string(), "cell");
      l->set_font_size(13);
      l->set_color(Style::TEXT);
      l->set_wrap(engine::TextWrap::word);
    }
  }
  return grid;
}

// Wrapping is switched on together with a minimum width, as a wrapping label could otherwise be
// squeezed very narrow. Callers wrap literals in std::string because a bare literal would fit the
// Json overload equally well.
std::unique_ptr<engine::Label> AdminWindow::_txt(const std::string& value, Color color, float size, float wrap_px) {
  auto l = std::make_unique<engine::Label>(value, "txt");
  l->set_font_size(size);
  l->set_color(color);
  if (wrap_px > 0) {
    l->set_wrap(engine::TextWrap::word);
    l->set_custom_minimum_size({wrap_px, 0});
  }
  return l;
}

// Shows any JSON value: null as a dash, text without quotes, the rest as JSON, so 5 reads "5" and
// true reads "true".
std::unique_ptr<engine::Label> AdminWindow::_txt(const Json& value, Color color, float size, float wrap_px) {
  std::string s;
  if (value.is_null())
    s = "—";
  else if (value.is_string())
    s = value.get<std::string>();
  else
    s = value.dump();
  // s is a std::string, so this picks the other overload and doesn't call itself.
  return _txt(s, color, size, wrap_px);
}

std::unique_ptr<engine::Button> AdminWindow::_small(const std::string& text, std::function<void()> action, std::optional<Color> color) {
  auto b = Style::button(text, std::move(action));
  b->set_font_size_override("font_size", 12);
  // Both states get the colour, otherwise a red button would lose it under the pointer.
  if (color) {
    b->set_color_override("font_color", *color);
    b->set_color_override("font_hover_color", *color);
  }
  b->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  return b;
}

void AdminWindow::_confirm(const std::string& message, std::function<void()> action, const std::string& label, Danger danger) {
  Dialogs::confirm(this, message, std::move(action), label, danger, {}, "", this);
}

// ---- Tools ----

namespace {

const Color PALE_ACCENT = Color::hex("#f5e2b3");
const Color LIGHT_BLUE = Color::hex("#aaddff");
const Color ORANGE = Color::hex("#ff9966");
const Color SEA_GREEN = Color::hex("#88bbaa");
const Color AMBER = Color::hex("#aa7722");
const Color VIOLET = Color::hex("#b98cf0");
const Color LIGHT_RED = Color::hex("#ff8888");

std::string lower(std::string s) {
  // The unsigned char matters: passing a negative char to std::tolower is undefined, and the bytes
  // of UTF-8 letters outside ASCII are negative where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// A key's text for display: text as it is, "" for null or missing, other values as JSON.
std::string text_of(const Json& j, std::string_view key) {
  const Json* v = j.is_object() ? engine::jfind(j, key) : nullptr;
  if (!v || v->is_null()) return "";
  return v->is_string() ? v->get<std::string>() : v->dump();
}

}  // namespace

// Anything but an object, null included, means no boss.
std::string AdminWindow::_boss_line(const Json& boss) {
  if (!boss.is_object()) return "No world boss is up.";
  return fmt::format("Active: {} — {}, {} left", text_of(boss, "name"), text_of(boss, "region"), text_of(boss, "time_remaining"));
}

// Like text_of, but with "?" for a missing value, so a sentence built from a reply has no hole in
// it.
std::string AdminWindow::_or_q(const Json& reply, std::string_view key) {
  const Json* v = reply.is_object() ? engine::jfind(reply, key) : nullptr;
  if (!v || v->is_null()) return "?";
  return v->is_string() ? v->get<std::string>() : v->dump();
}

// Loads the boss status and the settings, then builds all cards in one go without another wait.
// The handlers capture raw widget pointers, which holds because the handlers sit on widgets of the
// same body and the coroutines they spawn check for a tab switch before using the pointers again.
engine::Task<void> AdminWindow::_tab_tools() {
  _loading();
  std::optional<Json> status = co_await _fetch(std::string("/api/admin/world-boss-status"));
  if (!status) co_return;
  std::optional<Json> settings = co_await _fetch(std::string("/api/admin/settings"));
  if (!settings) co_return;
  clear_body();

  // World boss.
  engine::BoxContainer* boss = _card("World boss");
  const Json& b = engine::jobj(*status, "boss");
  // The boss counts as up if the key is there and holds an object; a missing or null boss passes a
  // null Json, which _boss_line turns into its "none" text.
  const bool up = status->contains("boss") && (*status)["boss"].is_object();
  put(boss, _txt(_boss_line(up ? b : Json()), up ? PALE_ACCENT : Style::DIM))->set_name("boss_status");
  engine::BoxContainer* brow = _row(boss);
  engine::Label* bline = nullptr;
  auto* spawn = put(brow, Style::button("Spawn random world boss", {}, ButtonLook::primary));
  auto* clear = put(brow, Style::button("Clear active boss", {}));
  bline = _feedback(boss);
  spawn->pressed.connect(this, [this, bline, spawn] {
    if (spawn->is_disabled()) return;
    _tell(bline, "Spawning…");
    // The empty success text tells _boss_action that this is a spawn, whose message has to be made
    // from the reply.
    engine::spawn(this, _boss_action("/api/admin/spawn-world-boss", "", bline, spawn));
  });
  clear->pressed.connect(this, [this, bline, clear] {
    if (clear->is_disabled()) return;
    engine::spawn(this, _boss_action("/api/admin/clear-world-boss", "✓ World boss cleared.", bline, clear));
  });

  // Broadcast.
  engine::BoxContainer* cast = _card("Server broadcast");
  engine::BoxContainer* crow = _row(cast);
  auto* message = put(crow, _edit("Message to every player online…"));
  message->set_name("broadcast_text");
  auto* send = put(crow, Style::button("Send to all", {}, ButtonLook::primary));
  engine::Label* cline = _feedback(cast);
  // One action for the button and for Enter in the field. It asks the button itself, since Enter
  // still arrives while the button is disabled during a send.
  auto go = [this, message, cline, send] {
    if (send->is_disabled()) return;
    engine::spawn(this, _broadcast(message, cline, send));
  };
  send->pressed.connect(this, go);
  message->text_submitted.connect(this, [go](const std::string&) { go(); });

  // Switches.
  engine::BoxContainer* sw = _card("Server settings");
  engine::Label* sline = nullptr;
  std::vector<engine::CheckBox*> boxes;
  for (const Switch& s : SWITCHES) {
    auto* box = sw->make_child<engine::CheckBox>(std::string(s.label), engine::CheckLook::toggle_switch, std::string(s.key));
    // A setting the server doesn't report shows as off.
    box->set_checked(engine::jbool(*settings, s.key, false));
    box->set_tooltip_text(std::string(s.tip));
    box->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
    boxes.push_back(box);
  }
  sline = _feedback(sw);
  // boxes was filled in the order of SWITCHES, so one index fits both. The switch entry is copied
  // into the handler, as the loop variable is gone by the time of a press.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    engine::CheckBox* box = boxes[i];
    const Switch s = SWITCHES[i];
    box->pressed.connect(this, [this, box, s, sline] {
      engine::spawn(this, _set_switch(std::string(s.key), std::string(s.label), box->is_checked(), box, sline));
    });
  }

  // Regions.
  engine::BoxContainer* reg = _card("Your character's regions");
  engine::BoxContainer* rrow = _row(reg);
  auto* unlock = put(rrow, Style::button("Unlock all regions", {}));
  auto* lock = put(rrow, Style::button("Lock all regions", {}));
  engine::Label* rline = _feedback(reg);
  unlock->pressed.connect(this, [this, rline, unlock, lock] {
    // Both buttons go along, so that neither can start a second change while one is under way.
    if (!unlock->is_disabled()) engine::spawn(this, _regions(true, rline, unlock, lock));
  });
  lock->pressed.connect(this, [this, rline, unlock, lock] {
    if (!lock->is_disabled()) engine::spawn(this, _regions(false, rline, unlock, lock));
  });

  // Logs.
  engine::BoxContainer* logs = _card("Server logs");
  engine::BoxContainer* lrow = _row(logs);
  std::vector<Choice> sources;
  for (const Pair& p : LOG_SOURCES) sources.emplace_back(std::string(p.key), std::string(p.label));
  auto* source = put(lrow, _select(sources, "app", 180));
  source->set_name("log_source");
  auto* load = put(lrow, Style::button("Load", {}));
  auto* frame = logs->make_child<engine::PanelContainer>("log_frame");
  frame->set_frame_override("panel", Style::box(Color{0, 0, 0, 0.35f}, Color{1, 1, 1, 0.08f}, 6, 1, 6));
  auto* view = frame->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "log_view");
  view->set_custom_minimum_size({0, 260});
  view->set_follow_end(engine::FollowEnd::yes);
  auto* area = view->make_child<engine::Label>("", "log_area");
  area->set_wrap(engine::TextWrap::word);
  area->set_font(Style::mono_font());
  area->set_font_size(11);
  area->set_color(Style::TEXT);
  area->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  // Shared by the Load button and the source list. It isn't called while the tab is built, so the
  // log stays empty until one of them is used.
  auto fetch = [this, source, area, view] { engine::spawn(this, _load_logs(_val(source), area, view)); };
  load->pressed.connect(this, fetch);
  source->item_selected.connect(this, [fetch](int) { fetch(); });
}

engine::Task<void> AdminWindow::_boss_action(std::string path, std::string success, engine::Label* line, engine::Button* button) {
  const std::uint64_t gen = _gen;
  // Has to be noted before success is overwritten with the spawn message below.
  const bool spawning = success.empty();
  button->set_disabled(true);
  Json r = co_await _post(std::move(path));
  // line and button are raw pointers into the body; after a tab switch they are gone, so this
  // check must come before their first use.
  if (!_live(gen)) co_return;
  button->set_disabled(false);
  if (spawning) success = fmt::format("✓ {} has been spawned in {}!", _or_q(r, "boss_name"), _or_q(r, "region"));
  // A reload on success brings the status line at the top up to date; after a failure the tab
  // stays, with the reason readable.
  if (_say(line, r, success)) _refresh();
}

engine::Task<void> AdminWindow::_broadcast(engine::TextField* field, engine::Label* line, engine::Button* button) {
  const std::uint64_t gen = _gen;
  // A message of nothing but blanks is empty after trimming and isn't sent.
  const std::string message = parts::trimmed(field->text());
  if (message.empty()) {
    _tell(line, "Enter a message first.");
    co_return;
  }
  button->set_disabled(true);
  Json arg_body = Json{{"message", message}};
  Json r = co_await _post(std::string("/api/admin/broadcast"), std::move(arg_body));
  if (!_live(gen)) co_return;
  button->set_disabled(false);
  // The field is emptied on success alone, so a message that failed can be sent again without
  // retyping.
  if (_say(line, r, fmt::format("✓ Broadcast sent to {} player(s).", _or_q(r, "recipients")))) field->set_text("");
}

engine::Task<void> AdminWindow::_set_switch(std::string key, std::string label, bool on, engine::CheckBox* box, engine::Label* line) {
  const std::uint64_t gen = _gen;
  // Locked until the reply, so on still describes the box when a refusal makes it flip back to
  // !on.
  box->set_disabled(true);
  Json arg_body = Json{{key, on}};
  Json r = co_await _post(std::string("/api/admin/settings"), std::move(arg_body));
  if (!_live(gen)) co_return;
  box->set_disabled(false);
  // A refused change puts the switch back where the server still has it.
  if (!_say(line, r, fmt::format("✓ {}: {}", label, on ? "on" : "off"))) box->set_checked(!on);
}

engine::Task<void> AdminWindow::_regions(bool unlock, engine::Label* line, engine::Button* a, engine::Button* b) {
  const std::uint64_t gen = _gen;
  const Game* game = Game::inst();
  const std::string session = game ? game->session_id : std::string();
  // The server needs the session of the loaded character; without a game or a character nothing is
  // sent and the buttons stay enabled.
  if (session.empty()) {
    _tell(line, "⚠ Load a character first.");
    co_return;
  }
  a->set_disabled(true);
  b->set_disabled(true);
  std::string arg_path = unlock ? std::string("/api/admin/unlock-all-regions") : std::string("/api/admin/lock-all-regions");
  Json arg_body = Json{{"session_id", session}};
  Json r = co_await _post(std::move(arg_path), std::move(arg_body));
  if (!_live(gen)) co_return;
  a->set_disabled(false);
  b->set_disabled(false);
  // No refresh follows, since this tab shows no state of the regions that could be out of date.
  _say(line, r, fmt::format("✓ {} ({} regions)", text_of(r, "message"), _or_q(r, unlock ? "unlocked_count" : "locked_count")));
}

engine::Task<void> AdminWindow::_load_logs(std::string source, engine::Label* area, engine::ScrollContainer* view) {
  Api* api = Api::inst();
  if (!api) co_return;
  // Weak pointers instead of a generation: the log belongs to its label, and if that is gone after
  // the wait there is nowhere to put the text.
  engine::Weak<engine::Label> keep_area(area);
  engine::Weak<engine::ScrollContainer> keep_view(view);
  area->set_text("Fetching…");
  std::string arg_path = "/api/admin/logs?lines=200&source=" + _seg(source);
  RequestResult r = co_await api->get_json(std::move(arg_path));
  engine::Label* a = keep_area.get();
  if (is_closing() || !a) co_return;
  std::string text;
  if (!r.json.is_object()) {
    text = "Failed to fetch logs.";
  } else {
    const Json& lines = engine::jarr(r.json, "lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The break goes before each line but the first, so the text doesn't end in an empty line.
      if (i) text += '\n';
      text += lines[i].is_string() ? lines[i].get<std::string>() : lines[i].dump();
    }
  }
  a->set_text(text);
  // The newest line in view, once the area has taken its new height.
  for (int i = 0; i < 2; ++i) {
    // Fetched anew on each pass, because the view can be destroyed during the frame waited for
    // below.
    if (engine::ScrollContainer* v = keep_view.get()) v->scroll_to_end();
    co_await engine::next_frame();
    if (is_closing()) co_return;
  }
  if (engine::ScrollContainer* v = keep_view.get()) v->scroll_to_end();
}

// ---- Bugs and Features ----

const AdminWindow::Severity& AdminWindow::_severity(std::string_view key) {
  for (const Severity& s : SEVERITY)
    if (s.key == key) return s;
  // An unknown or missing severity is shown as the table's second entry.
  return SEVERITY[1];
}

// Picks one kind from the shared list. A report without a type counts as a bug, and entries that
// aren't objects are skipped.
std::vector<Json> AdminWindow::_reports_of(const Json& reports, std::string_view kind) {
  std::vector<Json> out;
  if (!reports.is_array()) return out;
  for (const Json& r : reports) {
    if (!r.is_object()) continue;
    std::string k = text_of(r, "report_type");
    if (k.empty()) k = "bug";
    if (k == kind) out.push_back(r);
  }
  // Feature requests go by votes, highest first. The stable sort keeps the server's order among
  // equals: votes of 2, 5, 2 give 5, then the two 2s as they came. Bugs keep the order they
  // arrived in.
  if (kind == "feature")
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return engine::jint(a, "upvotes") > engine::jint(b, "upvotes"); });
  return out;
}

engine::Task<void> AdminWindow::_tab_bugs() { co_await _reports(std::string("bug")); }
engine::Task<void> AdminWindow::_tab_features() { co_await _reports(std::string("feature")); }

// Builds both the Bugs and the Features tab from the same request. The cells pushed per row must
// match heads: bugs have a severity after the number, features have votes before the status, and
// both come to seven columns.
engine::Task<void> AdminWindow::_reports(std::string kind) {
  _loading();
  std::optional<Json> got = co_await _fetch(std::string("/api/admin/bugs"));
  if (!got) co_return;
  clear_body();
  const bool bugs = kind == "bug";
  const std::vector<Json> rows = _reports_of(engine::jarr(*got, "bugs"), kind);
  if (rows.empty()) {
    put(body, _txt(std::string(bugs ? "No bug reports." : "No feature requests."), Style::DIM))->set_name("empty");
    co_return;
  }
  std::vector<std::string> heads = bugs ? std::vector<std::string>{"#", "Severity", "Title", "By", "Date", "Status", ""}
                                        : std::vector<std::string>{"#", "Title", "By", "Date", "Votes", "Status", ""};
  std::vector<Choice> statuses;
  for (std::string_view st : STATUSES) statuses.emplace_back(std::string(st));
  Rows table;
  for (const Json& r : rows) {
    const std::int64_t id = engine::jint(r, "id");
    std::vector<Cell> row;
    row.emplace_back(_txt(fmt::format("{}", id), Style::MUTED));
    if (bugs) {
      const Severity& sev = _severity(text_of(r, "severity"));
      row.emplace_back(_txt(std::string(sev.label), Color::hex(sev.hex)));
    }
    auto title = std::make_unique<engine::BoxContainer>(engine::Orientation::vertical, "title");
    title->set_separation(2);
    put(title.get(), _txt(text_of(r, "title"), Style::TEXT_BRIGHT, 13, 360));
    if (const std::string d = text_of(r, "description"); !d.empty()) put(title.get(), _txt(d, Style::DIM, 11, 360));
    row.emplace_back(std::move(title));
    const std::string by = text_of(r, "submitted_by"), at = text_of(r, "submitted_at");
    row.emplace_back(_txt(by.empty() ? std::string("—") : by, Style::DIM));
    row.emplace_back(_txt(at.empty() ? std::string("—") : at, Style::MUTED, 11));
    if (!bugs) {
      const std::int64_t votes = engine::jint(r, "upvotes");
      row.emplace_back(votes > 0 ? _txt(fmt::format("👍 {}", votes), Style::SUCCESS) : _txt(std::string("—"), Style::MUTED));
    }
    std::string status = text_of(r, "status");
    auto choice = _select(statuses, status.empty() ? std::string("open") : status, 130);
    engine::DropDown* raw = choice.get();
    // Connected after _select has set the current status, so that first selection isn't sent to
    // the server as a change. raw is kept because choice gives up its ownership to the row just
    // below.
    raw->item_selected.connect(this, [this, raw, id](int) { engine::spawn(this, _set_status(id, _val(raw))); });
    row.emplace_back(std::move(choice));
    row.emplace_back(_small("✕", [this, id] {
      _confirm(fmt::format("Delete #{} permanently?", id), [this, id] { engine::spawn(this, _delete_report(id)); }, "Delete");
    }, Style::DANGER));
    table.push_back(std::move(row));
  }
  _table(body, heads, std::move(table));
}

// Doesn't reload the list, as the drop-down already shows the new status. The outcome is a toast,
// so it appears even if another tab is open by then.
engine::Task<void> AdminWindow::_set_status(std::int64_t id, std::string status) {
  std::string arg_path = fmt::format("/api/admin/bug/{}/status", id);
  Json arg_body = Json{{"status", status}};
  Json r = co_await _post(std::move(arg_path), std::move(arg_body));
  if (is_closing()) co_return;
  // Said only when it took; a refusal says why.
  if (UI* ui = UI::inst()) {
    // Unlike _say, this takes the absence of an error as success and needs no success flag in the
    // reply.
    const bool ok = r.is_object() && !engine::jfind(r, "error");
    ui->toast(ok ? std::string("Status saved") : _error_of(r).empty() ? std::string(FAILED_TEXT) : _error_of(r));
  }
}

engine::Task<void> AdminWindow::_delete_report(std::int64_t id) {
  const std::uint64_t gen = _gen;
  std::string arg_path = fmt::format("/api/admin/bug/{}", id);
  co_await _send(std::string("DELETE"), std::move(arg_path));
  // The answer isn't read: if the report is still there, the reloaded list shows it.
  if (_live(gen)) _refresh();
}

// ---- Players ----

bool AdminWindow::_player_matches(const Json& p, std::string_view search) {
  if (search.empty()) return true;
  // The three fields are searched as one lower-case text, so "ann" finds "Joanna" as well as an
  // address that contains it.
  const std::string hay = lower(text_of(p, "username") + " " + text_of(p, "email") + " " + text_of(p, "last_ip"));
  return hay.find(lower(std::string(search))) != std::string::npos;
}

engine::Task<void> AdminWindow::_tab_players() {
  _loading();
  std::optional<Json> got = co_await _fetch(std::string("/api/admin/players"));
  if (!got) co_return;
  clear_body();
  auto* search = put(body, _edit("Search username, email or IP…"));
  search->set_name("player_search");
  // The rows get a container of their own, so redrawing them leaves the search field, its text and
  // its caret untouched.
  auto* list = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "players");
  // The list outlives this coroutine: the search handler shares ownership of it and filters the
  // loaded players at each change without asking the server again.
  auto players = std::make_shared<Json>(engine::jarr(*got, "players"));
  _draw_players(list, *players, "");
  search->text_changed.connect(this, [this, list, players](const std::string& t) { _draw_players(list, *players, t); });
}

void AdminWindow::_draw_players(engine::BoxContainer* into, const Json& players, const std::string& search) {
  // The rows are rebuilt from scratch for each search, so old ones must go first. With no match
  // the table still shows its headings.
  into->clear_children();
  Rows table;
  for (const Json& p : players) {
    if (!p.is_object() || !_player_matches(p, search)) continue;
    const std::string name = text_of(p, "username");
    const std::string email = text_of(p, "email"), ip = text_of(p, "last_ip"), seen = text_of(p, "last_seen");
    std::string play = text_of(p, "play_time_fmt");
    if (play.empty()) play = "0h 0m";
    const std::int64_t bans = engine::jint(p, "ban_count");
    const bool admin = engine::jbool(p, "is_admin");
    std::vector<Cell> row;
    row.emplace_back(_txt(text_of(p, "id"), Style::MUTED));
    row.emplace_back(_txt(name, LIGHT_BLUE));
    row.emplace_back(_txt(email.empty() ? std::string("—") : email, Style::DIM, 11));
    row.emplace_back(engine::jbool(p, "email_verified") ? _txt(std::string("✔"), Style::SUCCESS) : _txt(std::string("✖"), Style::DANGER));
    row.emplace_back(_txt(ip.empty() ? std::string("—") : ip, ORANGE, 11));
    row.emplace_back(_txt(play, SEA_GREEN, 11));
    row.emplace_back(_txt(seen.empty() ? std::string("—") : seen, Style::MUTED, 11));
    // One or two bans are amber, three or more are in the danger colour, and none is a dash.
    row.emplace_back(bans > 0 ? _txt(fmt::format("⚑ {}", bans), bans >= 3 ? Style::DANGER : AMBER) : _txt(std::string("—"), Style::MUTED));
    row.emplace_back(admin ? _txt(std::string("YES"), VIOLET) : _txt(std::string("—"), Style::MUTED));
    auto acts = std::make_unique<engine::BoxContainer>(engine::Orientation::horizontal, "actions");
    acts->set_separation(6);
    put(acts.get(), _small("Clear PIN", [this, name] {
      _confirm("Clear the stash PIN for \"" + name + "\"? They can withdraw freely until they set a new one.",
               [this, name] { engine::spawn(this, _clear_pin(name)); }, "Clear", Danger::no);
    }));
    // Administrators get no delete button; clearing the PIN is offered for everyone.
    if (!admin)
      put(acts.get(), _small("✕", [this, name] {
        _confirm("Permanently delete \"" + name + "\" and all their data?\nThis can't be undone.",
                 [this, name] { engine::spawn(this, _delete_player(name)); }, "Delete");
      }, Style::DANGER));
    row.emplace_back(std::move(acts));
    table.push_back(std::move(row));
  }
  _table(into, {"#", "Account", "Email", "✓", "Last IP", "Play time", "Last seen", "Bans", "Admin", ""}, std::move(table));
}

engine::Task<void> AdminWindow::_clear_pin(std::string username) {
  std::string arg_path = std::string("/api/admin/user/") + _seg(username) + "/clear-stash-pin";
  Json r = co_await _post(std::move(arg_path));
  if (is_closing()) co_return;
  // _send guarantees an object, so the key can be looked up directly. The table shows nothing
  // about PINs, so a toast is enough and no reload follows.
  if (UI* ui = UI::inst()) ui->toast(engine::jfind(r, "error") ? _error_of(r) : std::string("PIN cleared"));
}

engine::Task<void> AdminWindow::_delete_player(std::string username) {
  const std::uint64_t gen = _gen;
  std::string arg_path = "/api/admin/user/" + _seg(username);
  Json r = co_await _send(std::string("DELETE"), std::move(arg_path));
  // Two different checks: an error is toasted as long as the window is open, while the reload
  // further down also needs the tab to be the same one.
  if (is_closing()) co_return;
  if (engine::jfind(r, "error")) {
    if (UI* ui = UI::inst()) ui->toast(_error_of(r));
    co_return;
  }
  if (_live(gen)) _refresh();
}

// ---- Bans ----

std::vector<AdminWindow::Choice> AdminWindow::_ban_choices(const Json& players) {
  // The first entry has an empty key, which the Ban button reads as "nobody chosen".
  std::vector<Choice> out{{"", "— select a player —"}};
  if (!players.is_array()) return out;
  for (const Json& p : players) {
    const std::string ip = text_of(p, "last_ip");
    // Bans are made by IP, so a player without one can't be offered. Players who share an address
    // are listed separately with the same key.
    if (ip.empty()) continue;
    out.emplace_back(ip, text_of(p, "username") + " — " + ip);
  }
  return out;
}

// A missing, empty or non-text duration is a dash; a key that isn't in BAN_DURATIONS is shown as
// it came.
std::string AdminWindow::_duration_label(const Json& duration) {
  if (!duration.is_string() || duration.get<std::string>().empty()) return "—";
  const std::string key = duration.get<std::string>();
  for (const Pair& p : BAN_DURATIONS)
    if (p.key == key) return std::string(p.label);
  return key;
}

// Needs two lists: the players to choose from and the bans to show. If either fails to load,
// _fetch's message stands alone and no half-built form appears.
engine::Task<void> AdminWindow::_tab_bans() {
  _loading();
  std::optional<Json> players = co_await _fetch(std::string("/api/admin/players"));
  if (!players) co_return;
  std::optional<Json> bans = co_await _fetch(std::string("/api/admin/bans"));
  if (!bans) co_return;
  clear_body();

  engine::BoxContainer* card = _card("Ban a player");
  engine::BoxContainer* row = _row(card);
  // The empty key matches the placeholder, so no player is chosen until the administrator picks
  // one.
  auto* who = put(row, _select(_ban_choices(engine::jarr(*players, "players")), "", 0));
  who->set_name("ban_player");
  auto* reason = put(row, _edit("Reason (optional)", "", 220));
  reason->set_name("ban_reason");
  std::vector<Choice> durations;
  for (const Pair& p : BAN_DURATIONS) durations.emplace_back(std::string(p.key), std::string(p.label));
  auto* duration = put(row, _select(durations, "5min", 140));
  duration->set_name("ban_duration");
  auto* ban = put(row, Style::button("Ban", {}, ButtonLook::primary));
  ban->set_name("ban_button");
  engine::Label* line = _feedback(card);
  ban->pressed.connect(this, [this, who, reason, duration, ban, line] {
    if (ban->is_disabled()) return;
    const std::string ip = _val(who);
    if (ip.empty()) {
      _tell(line, "Select a player.");
      return;
    }
    // The fields are read now, at the press, and travel as copies, so later edits don't change a
    // ban already being sent.
    engine::spawn(this, _ban(ip, parts::trimmed(reason->text()), _val(duration), line, ban));
  });

  Rows table;
  for (const Json& b : engine::jarr(*bans, "bans")) {
    // Bans that have ended or been lifted stay out of the table.
    if (!b.is_object() || !engine::jbool(b, "is_active")) continue;
    const std::int64_t id = engine::jint(b, "id");
    const std::string by = text_of(b, "banned_by"), why = text_of(b, "reason"), until = text_of(b, "expires_at");
    std::vector<Cell> r;
    r.emplace_back(_txt(fmt::format("{}", id), Style::MUTED));
    r.emplace_back(_txt(text_of(b, "ip_address"), LIGHT_RED));
    r.emplace_back(_txt(by.empty() ? std::string("—") : by, Style::DIM));
    r.emplace_back(_txt(why.empty() ? std::string("—") : why, Style::TEXT, 13, 220));
    // b is const, and indexing a const object with a missing key isn't allowed, hence the test
    // first.
    r.emplace_back(_txt(_duration_label(b.contains("duration") ? b["duration"] : Json()), PALE_ACCENT));
    r.emplace_back(_txt(until.empty() ? std::string("Never") : until, Style::MUTED, 11));
    r.emplace_back(_small("Remove", [this, id] { engine::spawn(this, _lift_ban(id)); }));
    table.push_back(std::move(r));
  }
  // Asks about the rows kept, not the bans received: a reply with nothing but inactive ones also
  // ends here.
  if (table.empty()) {
    put(body, _txt(std::string("No active bans."), Style::DIM))->set_name("no_bans");
    co_return;
  }
  _table(body, {"#", "IP", "By", "Reason", "Duration", "Expires", ""}, std::move(table));
}

engine::Task<void> AdminWindow::_ban(std::string ip, std::string reason, std::string duration, engine::Label* line, engine::Button* button) {
  const std::uint64_t gen = _gen;
  button->set_disabled(true);
  Json arg_body = Json{{"ip", ip}, {"reason", reason}, {"duration", duration}};
  Json r = co_await _post(std::string("/api/admin/ban"), std::move(arg_body));
  if (!_live(gen)) co_return;
  button->set_disabled(false);
  // On success the reload puts the new ban in the table; a refusal leaves the form as filled in,
  // with the reason below it.
  if (_say(line, r, fmt::format("✓ {} has been banned.", ip))) _refresh();
}

// Runs straight from the Remove button without a confirmation. The reply isn't read, because the
// reload shows whether the ban is still active.
engine::Task<void> AdminWindow::_lift_ban(std::int64_t id) {
  const std::uint64_t gen = _gen;
  std::string arg_path = fmt::format("/api/admin/ban/{}", id);
  co_await _send(std::string("DELETE"), std::move(arg_path));
  if (_live(gen)) _refresh();
}

}  // namespace nadrel
