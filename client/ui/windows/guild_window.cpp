/*
 * Shows the player's guild, or the guild list and the founding form, from one JSON state sent by
 * the server. Static rules turn that state into tabs, button labels and menu entries; the tab
 * methods draw them, and the actions go through post. _load and _post both end in _take_state and
 * _redraw, which works out the tabs again and draws the current one through _show. _load_token
 * drops loads overtaken by a newer load or change. The guild list is held apart from the state and
 * redrawn alone by _draw_list.
 */
#include "client/ui/windows/guild_window.h"

#include "client/main_shell.h"
#include "client/ui/chat_dock.h"
#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"
#include "client/ui/windows_host.h"
#include "client/world/hud/world_hud.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/check_box.h"
#include "engine/ui/check_group.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_box.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::jarr;
using engine::jbool;
using engine::jint;
using engine::jobj;
using engine::Json;
using engine::jstr;
using engine::Weak;
using parts::add_button;
using parts::add_label;
using parts::first_chars;
using parts::trimmed;

namespace {

constexpr Color CARD_FILL = Color::from_rgba8(0x15, 0x1b, 0x2d);
constexpr Color OFFICER_COLOR = Color::from_rgba8(0x9f, 0xd3, 0xff);
// The settings tab adds its check boxes in this order and uses the group's selected index to look
// the key up here again, so both uses must keep the same order.
constexpr std::string_view JOIN_MODES[] = {"open", "apply", "invite"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes beyond ASCII can be where char is signed. The work goes byte by byte.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Null means the player is in no guild. A guild key holding anything but an object counts as none,
// so callers can read fields from the result once they have tested it.
const Json* guild_of(const Json& state) {
  const Json* g = engine::jfind(state, "guild");
  return g && g->is_object() ? g : nullptr;
}

engine::Label* centred(Control* parent, std::string text, float size, Color col) {
  auto* l = add_label(parent, std::move(text), size, col, true);
  l->set_align(engine::TextAlign::center);
  return l;
}

engine::BoxContainer* hbox(Control* parent, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(engine::Orientation::horizontal, std::move(name));
  b->set_separation(sep);
  return b;
}

engine::BoxContainer* vbox(Control* parent, float sep, std::string name = {}) {
  auto* b = parent->make_child<engine::BoxContainer>(engine::Orientation::vertical, std::move(name));
  b->set_separation(sep);
  return b;
}

engine::TextField* field(Control* parent, const std::string& placeholder, int max) {
  auto* f = parent->make_child<engine::TextField>();
  f->set_placeholder(placeholder);
  f->set_max_length(max);
  f->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  return f;
}

// The hover and pressed colours are set along with the normal one, so the button stays red while
// it is pointed at or held.
void danger_text(engine::Button* b) {
  b->set_color_override("font_color", Style::DANGER);
  b->set_color_override("font_hover_color", Style::DANGER);
  b->set_color_override("font_pressed_color", Style::DANGER);
}

// Entries that aren't strings are passed over, since get_ref<const std::string&> needs a string
// value.
bool perms_hold(const Json& perms, std::string_view p) {
  if (!perms.is_array()) return false;
  for (const Json& e : perms)
    if (e.is_string() && e.get_ref<const std::string&>() == p) return true;
  return false;
}

// The result is null when there is no UI, when its main isn't a Main, or when no windows host is
// set, so callers test it.
WindowsHost* host() {
  UI* ui = UI::inst();
  auto* m = ui ? dynamic_cast<Main*>(ui->main.get()) : nullptr;
  return m ? m->windows : nullptr;
}

}  // namespace

GuildWindow::GuildWindow() = default;
GuildWindow::~GuildWindow() = default;

// ---------------------------------------------------------------- rules

bool GuildWindow::has(const Json& s, std::string_view perm) {
  // Permissions come from the player's own me entry, not from the rank name. Without that entry
  // nothing is permitted, so tabs and menu entries that depend on a permission stay away.
  const Json* me = engine::jfind(s, "me");
  if (!me || !me->is_object()) return false;
  return perms_hold(jarr(*me, "perms"), perm);
}

std::string GuildWindow::gold(std::int64_t n) { return WorldHud::_thousands(n) + " g"; }

// This is the short wording, for the guild list and the overview; mode_setting has the long one
// for the check boxes. Both return an unknown key as it is, so it shows up instead of vanishing.
std::string GuildWindow::mode(std::string_view key) {
  if (key == "open") return "Open — join at once";
  if (key == "apply") return "Applications";
  if (key == "invite") return "Invite only";
  return std::string(key);
}

std::string GuildWindow::mode_setting(std::string_view key) {
  if (key == "open") return "Open — anyone can join straight from the guild list";
  if (key == "apply") return "Applications — players apply; the leader, officers (and titles allowed to) accept";
  if (key == "invite") return "Invite only — only members you invite can join";
  return std::string(key);
}

// A smaller number is a higher rank. Unknown ranks get 9, below the three known ones, so someone
// with an unknown rank stands above none of them.
int GuildWindow::rank_no(std::string_view rank) {
  if (rank == "leader") return 0;
  if (rank == "officer") return 1;
  if (rank == "member") return 2;
  return 9;
}

// The keys stay fixed while the labels carry counts that change, such as "Members (12)", so
// _redraw finds the current tab by its key. Applications and Settings need their own permission,
// and a count of 0 applications is left out of the label.
std::vector<GuildWindow::Tab> GuildWindow::tabs_for(const Json& s) {
  const Json* g = guild_of(s);
  if (!g) return {{"find", "Find a guild"}, {"found", "Found a guild"}};
  std::vector<Tab> out{{"overview", "Overview"}, {"members", fmt::format("Members ({})", jint(*g, "members_n", 0))}};
  if (has(s, "accept")) {
    const std::size_t n = jarr(s, "applications").size();
    out.push_back({"apps", n ? fmt::format("Applications ({})", n) : std::string("Applications")});
  }
  if (has(s, "settings")) out.push_back({"settings", "Settings"});
  return out;
}

// The order of the tests matters. An application already made comes first, so it can be withdrawn
// even if the guild has since filled up or turned to invite only. The returned text is also what
// _draw_list uses to choose the action.
std::string GuildWindow::list_button(const Json& entry, const Json& s) {
  const std::string id = AckedRequest::id_text(entry, "id");
  for (const Json& a : jarr(s, "applied"))
    if (!id.empty() && AckedRequest::id_text(a, "id") == id) return "Withdraw";
  const std::string join_mode = jstr(entry, "join_mode");
  if (join_mode == "invite") return "Invite only";
  // With both counts missing this compares 0 with 0, so the entry reads as Full and offers no way
  // to join.
  if (jint(entry, "members", 0) >= jint(entry, "cap", 0)) return "Full";
  if (join_mode == "open") return "Join";
  return "Apply";
}

// def stands in when the costs don't name the key or give it something other than a number.
std::int64_t GuildWindow::cost(const Json& s, std::string_view key, std::int64_t def) {
  const Json* v = engine::jfind(jobj(s, "costs"), key);
  return v && v->is_number() ? v->get<std::int64_t>() : def;
}

// The level is turned into text because JSON object keys are strings: level 2 looks up "2". The
// cap may be a number or a string, and an empty result means it isn't known.
std::string GuildWindow::cap_of(const Json& s, int level) {
  const Json& caps = jobj(jobj(s, "costs"), "caps");
  const Json* v = engine::jfind(caps, std::to_string(level));
  if (!v) return {};
  if (v->is_number()) return std::to_string(v->get<std::int64_t>());
  if (v->is_string()) return v->get<std::string>();
  return {};
}

// Only a leader who is the single member disbands the guild by leaving. With 2 members the same
// leader sees "Leave guild", and leave then turns the press down.
std::string GuildWindow::leave_label(const Json& s) {
  const Json* g = guild_of(s);
  const bool leader = jstr(jobj(s, "me"), "rank") == "leader";
  return leader && g && jint(*g, "members_n", 0) == 1 ? "Leave & disband" : "Leave guild";
}

// A missing member count reads as 0, which isn't 1, so a leader is then held back rather than
// allowed to leave.
bool GuildWindow::leave_refused(const Json& s) {
  const Json* g = guild_of(s);
  return jstr(jobj(s, "me"), "rank") == "leader" && g && jint(*g, "members_n", 0) != 1;
}

// Builds the entries from the permissions in s and the two ranks, and sends nothing itself. The
// player's own row and the leader's row get none, and an empty result is how _members_tab knows to
// draw no menu button.
std::vector<GuildWindow::MenuEntry> GuildWindow::member_menu(const Json& s, const Json& member) {
  std::vector<MenuEntry> out;
  const std::string rank = jstr(member, "rank");
  if (jbool(member, "me") || rank == "leader") return out;
  const Json& me = jobj(s, "me");
  // The comparison is strict: an officer (1) stands above a member (2) but not above another
  // officer.
  const bool above = rank_no(jstr(me, "rank")) < rank_no(rank);
  const std::string key = jstr(member, "key");
  const std::string name = jstr(member, "name");
  if (has(s, "officers")) {
    // A plain member can only be raised here; any other rank that reaches this point gets the
    // entry that lowers it to member.
    if (rank == "member")
      out.push_back({"⬆ Make Officer", "/api/guild/rank", Json{{"key", key}, {"rank", "officer"}}, false, "", ""});
    else
      out.push_back({"⬇ Make Member", "/api/guild/rank", Json{{"key", key}, {"rank", "member"}}, false, "", ""});
  }
  if (has(s, "titles") && above && rank == "member") {
    const std::string held = AckedRequest::id_text(member, "title_id");
    const Json* g = guild_of(s);
    for (const Json& t : g ? jarr(*g, "titles") : jarr(Json(), "titles")) {
      const std::string id = AckedRequest::id_text(t, "id");
      // The title already held is skipped, since giving it again would change nothing.
      if (id == held) continue;
      out.push_back({"🏷 Title: " + jstr(t, "name"), "/api/guild/member-title",
                     Json{{"key", key}, {"title_id", *engine::jfind(t, "id")}}, false, "", ""});
    }
    // Sending null as title_id takes the title away, so the entry is offered only to a member who
    // has one.
    if (!held.empty()) out.push_back({"🏷 Clear title", "/api/guild/member-title", Json{{"key", key}, {"title_id", nullptr}}, false, "", ""});
  }
  // Handing over leadership needs only the permission, with no comparison of ranks. It comes with
  // a question because the player loses the leader's rank by it.
  if (has(s, "transfer")) {
    const Json* g = guild_of(s);
    out.push_back({"♛ Make leader", "/api/guild/transfer", Json{{"key", key}}, false,
                   fmt::format("Hand «{}» to {}? You become an Officer.", g ? jstr(*g, "name") : "", name), "Hand over"});
  }
  if (has(s, "kick") && above)
    out.push_back({"✕ Remove from guild", "/api/guild/kick", Json{{"key", key}}, true,
                   fmt::format("Remove {} from the guild?", name), "Remove"});
  return out;
}

// Makes a fresh array holding just the fields the title editor uses, so editing never touches the
// guild's state. A title without perms gets an empty array, and perms that aren't strings are
// dropped.
Json GuildWindow::titles_copy(const Json& guild) {
  Json out = Json::array();
  for (const Json& t : jarr(guild, "titles")) {
    if (!t.is_object()) continue;
    Json c{{"name", jstr(t, "name")}, {"perms", Json::array()}};
    // The id is copied as the JSON value it was, number or string. A null id is left out, which
    // makes the entry look like a title newly added in the editor.
    if (const Json* id = engine::jfind(t, "id"); id && !id->is_null()) c["id"] = *id;
    for (const Json& p : jarr(t, "perms"))
      if (p.is_string()) c["perms"].push_back(p);
    out.push_back(std::move(c));
  }
  return out;
}

// The join mode falls back in steps: the ticked box, then the guild's current mode, then "open".
// Saving with no box ticked therefore keeps a mode the guild already has.
Json GuildWindow::settings_body(const std::string& ticked, const Json& guild, bool listed, const std::string& description) {
  std::string join_mode = ticked;
  if (join_mode.empty()) join_mode = jstr(guild, "join_mode");
  if (join_mode.empty()) join_mode = "open";
  return Json{{"join_mode", join_mode}, {"listed", listed}, {"description", first_chars(description, DESCRIPTION_MAX)}};
}

// Looks for a whole name, ignoring ASCII case and outer blanks, and counts the matches instead of
// stopping at the first. One match gives its pid; none or several give an empty string and a
// reason in why, which may be null.
std::string GuildWindow::online_pid(const Json& online, const std::string& typed, std::string* why) {
  const std::string want = lower(trimmed(typed));
  std::string pid;
  int hits = 0;
  if (online.is_array())
    for (const Json& p : online)
      if (lower(jstr(p, "name")) == want) {
        ++hits;
        pid = jstr(p, "pid");
      }
  // Two players named "Ann" and "ann" give 2 hits for "ANN", and picking either could invite the
  // wrong one.
  if (hits == 1) return pid;
  if (why) *why = hits > 1 ? SEVERAL_NAMED_TEXT : NOBODY_NAMED_TEXT;
  return {};
}

// ---------------------------------------------------------------- frame and requests

GuildWindow* GuildWindow::setup() {
  build("Guilds", WIDTH_PX, HEIGHT_PX);
  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::SUCCESS, true);
  _status->set_name("status");
  // Only the frame and the status line exist at this point; the tabs are drawn by _redraw once a
  // reply is in.
  refresh();
  return this;
}

void GuildWindow::status(const std::string& text, bool success) {
  status_text = text;
  status_success = success;
  if (_status) {
    _status->set_text(text);
    _status->set_color(success ? Style::SUCCESS : Style::DANGER);
  }
}

void GuildWindow::refresh() {
  if (!engine::SceneTree::current()) return;
  // The raised token goes with the request, so of several loads under way only the last one
  // started may change the window.
  engine::spawn(this, _load(++_load_token));
}

engine::Task<void> GuildWindow::_load(std::uint64_t token) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<GuildWindow> self(this);
  RequestResult r = co_await api->get_json("/api/guild");
  GuildWindow* w = self.get();
  if (!w || w->is_closing() || token != w->_load_token) co_return;
  // A failed load keeps the state and the tab as they are and writes nothing to the status line.
  if (AckedRequest::reply_failed(r) || !r.json.is_object()) co_return;
  w->_take_state(r.json);
  w->_redraw();
}

// The windows host gets the same state, so its copy has to change together with this one.
// Replacing state only here keeps the two in step.
void GuildWindow::_take_state(const Json& s) {
  state = s;
  if (WindowsHost* h = host()) h->guild_state = s;
}

// Without a current scene tree the request isn't started and done isn't called, so done must not
// be relied on as the only cleanup.
void GuildWindow::post(const std::string& path, Json body, Done done) {
  if (!engine::SceneTree::current()) return;
  engine::spawn(this, _post(path, std::move(body), std::move(done)));
}

// done runs after success and after failure, but not when there is no Api or when the window has
// closed in the meantime. On failure, or when the reply isn't an object, it receives an empty
// object.
engine::Task<void> GuildWindow::_post(std::string path, Json body, Done done) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<GuildWindow> self(this);
  RequestResult r = co_await api->post_json(std::move(path), std::move(body));
  GuildWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  if (AckedRequest::reply_failed(r)) {
    // A failure without a JSON object is reported as a connection problem. With one, the server's
    // error text is shown, or FAILED_TEXT if it has none.
    if (!r.json.is_object()) {
      w->status(CONNECTION_TEXT, false);
    } else {
      const std::string e = jstr(r.json, "error");
      w->status(e.empty() ? std::string(FAILED_TEXT) : e, false);
    }
    w->_redraw();  // from the unchanged state
    if (done) done(Json::object());
    co_return;
  }
  if (!r.json.is_object()) {
    if (done) done(Json::object());
    co_return;
  }
  ++w->_load_token;  // newer than a load still under way
  // Only a reply that has the guild key is taken as a whole state. A bare confirmation with a msg
  // would otherwise wipe out members, costs and permissions.
  if (engine::jfind(r.json, "guild")) w->_take_state(r.json);
  if (std::string msg = jstr(r.json, "msg"); !msg.empty()) w->status(msg, true);
  w->_redraw();
  // This runs after the redraw, so the callback finds the controls of the new tab and not those
  // just replaced.
  if (done) done(r.json);
}

// ---------------------------------------------------------------- drawing

void GuildWindow::_redraw() {
  const Json* g = guild_of(state);
  set_title(g ? fmt::format("«{}»", jstr(*g, "name")) : std::string("Guilds"));
  tabs = tabs_for(state);
  // The search by key keeps the player on the same tab across redraws. When the key is gone, as
  // "settings" is after leaving the guild, start stays 0 and the first tab opens.
  int start = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].key == tab_key) start = int(i);
  std::vector<std::string> labels;
  for (const Tab& t : tabs) labels.push_back(t.label);
  set_tabs(labels, [this](int i) {
    // tabs is read when the callback runs, not when it is made, so the index is checked against
    // its length at that time.
    if (i >= 0 && i < int(tabs.size())) _show(tabs[i].key);
  }, start);
}

// Adds one tab's controls to body, relying on body being empty by then. The key is stored first,
// so the next _redraw comes back to this tab.
void GuildWindow::_show(const std::string& key) {
  tab_key = key;
  // The results box belongs to the find tab only. Clearing the pointer lets a list reply that
  // arrives while another tab is open return from _draw_list instead of drawing into a box that is
  // gone.
  _results = nullptr;
  // A missing in_character counts as true; only an explicit false hides the tabs' content behind
  // the notice.
  if (!jbool(state, "in_character", true)) {
    add_label(body, NO_CHARACTER_TEXT, 14, Style::DIM, true);
    return;
  }
  if (key == "find") _find_tab();
  else if (key == "found") _found_tab();
  else if (key == "overview") _overview_tab();
  else if (key == "members") _members_tab();
  else if (key == "apps") _apps_tab();
  else if (key == "settings") _settings_tab();
}

// Returns the column inside the panel, not the panel, so callers add their rows straight to it. An
// empty title leaves the heading out.
engine::BoxContainer* GuildWindow::_card(const std::string& title) {
  auto* panel = body->make_child<engine::PanelContainer>("card");
  panel->set_frame_override("panel", Style::box(CARD_FILL, Style::BORDER, 10, 1, 14));
  auto* col = vbox(panel, 8);
  if (!title.empty()) {
    auto* t = add_label(col, title, 16, Style::ACCENT_WARM);
    t->set_font_override("font", Style::display(16, 700));
  }
  return col;
}

void GuildWindow::_find_tab() {
  // An open invitation is shown above the search on this tab, and both answers go to the same path
  // with only accept differing.
  if (const Json* inv = engine::jfind(state, "invite"); inv && inv->is_object()) {
    auto* card = _card();
    add_label(card, fmt::format("{} invited you to «{}»", jstr(*inv, "from"), jstr(*inv, "guild")), 13, Style::ACCENT_PALE, true);
    auto* row = hbox(card, 8);
    add_button(row, "Join", [this] { post("/api/guild/invite/respond", Json{{"accept", true}}); }, ButtonLook::primary);
    add_button(row, "Decline", [this] { post("/api/guild/invite/respond", Json{{"accept", false}}); });
  }
  auto* bar = hbox(body, 8, "search_bar");
  auto* text = field(bar, "Search guilds…", 24);
  text->text_submitted.connect(this, [this](const std::string& t) { search(t); });
  add_button(bar, "Search", [this, text] { search(text->text()); });
  _results = vbox(body, 8, "results");
  // A list fetched earlier is drawn again without a request, so redrawing the tab doesn't repeat
  // the search. The empty search asks for the list without a filter, and its reply leads only to
  // _draw_list; a full redraw would come back here and search again for as long as the list stayed
  // empty.
  if (guild_list.empty()) search("");
  else _draw_list();
}

void GuildWindow::search(const std::string& text) {
  if (!engine::SceneTree::current()) return;
  engine::spawn(this, _load_list(trimmed(text)));
}

engine::Task<void> GuildWindow::_load_list(std::string text) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<GuildWindow> self(this);
  // The search text is percent-encoded because blanks, & or # in a guild name would otherwise
  // break up the query.
  std::string path = "/api/guild/list?search=" + engine::percent_encode_form(text);
  RequestResult r = co_await api->get_json(std::move(path));
  GuildWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  // Anything but an object with a guilds array leaves an empty array, which _draw_list shows as
  // NO_GUILDS_TEXT.
  const Json* list = r.json.is_object() ? engine::jfind(r.json, "guilds") : nullptr;
  w->guild_list = list && list->is_array() ? *list : Json::array();
  w->_draw_list();
}

void GuildWindow::_draw_list() {
  // The list has been stored already, so when the find tab isn't open the next visit draws it from
  // there.
  if (!_results) return;
  _results->clear_children();
  if (guild_list.empty()) {
    add_label(_results, NO_GUILDS_TEXT, 13, Style::DIM, true);
    return;
  }
  for (const Json& e : guild_list) {
    if (!e.is_object()) continue;
    auto* panel = _results->make_child<engine::PanelContainer>("guild");
    panel->set_frame_override("panel", Style::box(CARD_FILL, Style::BORDER, 8, 1, 12));
    auto* row = hbox(panel, 12);
    auto* info = vbox(row, 4);
    info->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    add_label(info, fmt::format("«{}»  Lv {}", jstr(e, "name"), jint(e, "level", 1)), 15, Style::TEXT_BRIGHT, true);
    if (std::string d = jstr(e, "description"); !d.empty()) add_label(info, d, 13, Style::DIM, true);
    add_label(info, fmt::format("{}/{} members  ·  {}", jint(e, "members", 0), jint(e, "cap", 0), mode(jstr(e, "join_mode"))), 12,
              Style::MUTED, true);
    // The label is worked out from the current state at each draw, so an application sent or
    // withdrawn changes the button as soon as the list is drawn again.
    const std::string which = list_button(e, state);
    // The id keeps its JSON type, so a numeric id goes back to the server as a number. It is
    // copied because a new search replaces guild_list while the button's handler may still hold
    // it.
    const Json id = engine::jfind(e, "id") ? *engine::jfind(e, "id") : Json();
    const std::string name = jstr(e, "name");
    engine::Button* b = nullptr;
    if (which == "Withdraw") {
      // The callback draws the list even after a reply that caused no redraw, such as one that
      // isn't an object.
      b = add_button(row, which, [this, id] { post("/api/guild/apply/cancel", Json{{"guild_id", id}}, [this](const Json&) { _draw_list(); }); });
    } else if (which == "Invite only" || which == "Full") {
      // These two labels only explain why joining isn't possible, so the button has no handler and
      // is disabled.
      b = add_button(row, which, {});
      b->set_disabled(true);
    } else if (which == "Join") {
      b = add_button(row, which, [this, id, name] {
        if (UI* ui = UI::inst())
          ui->confirm(fmt::format("Join «{}»?", name), [this, id] { post("/api/guild/join", Json{{"guild_id", id}}); }, "Join",
                      Danger::no, {}, "", this);
      }, ButtonLook::primary);
    } else {
      b = add_button(row, which, [this, id] {
        if (UI* ui = UI::inst())
          ui->prompt("APPLY", "A short note to the officers (optional):", [this, id](const std::string& note) {
            // Applying uses the same path as joining an open guild and only adds the note. If the
            // reply has put the player in a guild, the find tab is gone, _results is null and this
            // last draw does nothing.
            post("/api/guild/join", Json{{"guild_id", id}, {"message", note}}, [this](const Json&) { _draw_list(); });
          }, "", engine::Secret::no, 200, "", this);
      }, ButtonLook::primary);
    }
    b->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  }
}

void GuildWindow::_found_tab() {
  auto* card = _card("Found a guild");
  // The server's price is used when the state has one, with CREATE_COST as the fallback; the text,
  // the button and the question in found all read it the same way.
  const std::int64_t price = cost(state, "create", CREATE_COST);
  const std::int64_t have = jint(state, "gold", 0);
  std::string hero = jstr(jobj(state, "char"), "name");
  if (hero.empty()) hero = "Your hero";
  add_label(card, fmt::format("Founding costs {} — you have {}. {} becomes its leader; the name shows over every member's head.",
                              gold(price), gold(have), hero),
            13, Style::TEXT, true);
  auto* row = hbox(card, 8);
  auto* name = field(row, "Guild name (3–24 letters, numbers, spaces, ' -)", 24);
  auto* b = add_button(row, "Found for " + gold(price), [this, name] { found(name->text()); }, ButtonLook::primary);
  b->set_name("found");
  // Having exactly the price is enough: 500 gold for a price of 500 leaves the button enabled.
  b->set_disabled(have < price);
  card->add_child(section("Guild levels"));
  const Json& caps = jobj(jobj(state, "costs"), "caps");
  const Json& upgrade = jobj(jobj(state, "costs"), "upgrade");
  // The levels come from the caps the server sent, so the number of lines follows the data. A
  // level with no numeric price under upgrade reads "included".
  for (const auto& [level, c] : caps.items()) {
    const Json* p = engine::jfind(upgrade, level);
    const std::string cap_text = c.is_number() ? std::to_string(c.get<std::int64_t>()) : (c.is_string() ? c.get<std::string>() : "");
    add_label(card, fmt::format("Level {}: {} members — {}", level, cap_text, p && p->is_number() ? gold(p->get<std::int64_t>()) : "included"),
              13, Style::DIM, true);
  }
}

// The name is trimmed before the test, so blanks alone are refused with a message and no question
// is asked. The trimmed name is the one both shown and sent.
void GuildWindow::found(const std::string& typed) {
  const std::string name = trimmed(typed);
  if (name.empty()) {
    status(PICK_NAME_TEXT, false);
    return;
  }
  UI* ui = UI::inst();
  if (!ui) return;
  ui->confirm(fmt::format("Found «{}» for {}?", name, gold(cost(state, "create", CREATE_COST))),
              [this, name] { post("/api/guild/create", Json{{"name", name}}); }, "Found", Danger::no, {}, "", this);
}

void GuildWindow::_overview_tab() {
  const Json* gp = guild_of(state);
  if (!gp) return;
  const Json& g = *gp;
  const Json& me = jobj(state, "me");
  const std::string name = jstr(g, "name");
  const std::int64_t level = jint(g, "level", 1);
  const std::int64_t have = jint(state, "gold", 0);
  auto* card = _card();
  centred(card, "🛡", 40, Style::ACCENT);
  auto* heading = centred(card, fmt::format("«{}»", name), 24, Style::TEXT_BRIGHT);
  heading->set_font_override("font", Style::display(24, 700));
  std::int64_t online = 0;
  // The flag is added as 0 or 1, so the sum is the number of members online.
  for (const Json& m : jarr(state, "members")) online += jbool(m, "online");
  centred(card, fmt::format("Level {} · {}/{} members · {} online · founded {}", level, jint(g, "members_n", 0), jint(g, "cap", 0), online,
                            jstr(g, "created")),
          13, Style::DIM);
  const std::string description = jstr(g, "description");
  centred(card, description.empty() ? std::string("No description yet.") : description, 13, Style::TEXT);
  centred(card, fmt::format("You are {} · Joining: {}{}", jstr(me, "label"), mode(jstr(g, "join_mode")),
                            jbool(g, "listed", true) ? " · listed" : " · hidden from the list"),
          13, Style::DIM);

  auto* levels = _card("Guild level");
  auto* marks = hbox(levels, 8, "level_marks");
  // Levels up to the guild's own are lit: at level 2, marks 1 and 2 are lit and 3 and 4 stay dim.
  // The loop's bound of 4 sets how many marks there are, whatever caps the server sends.
  for (int l = 1; l <= 4; ++l) {
    const bool lit = l <= level;
    auto* mark = marks->make_child<engine::PanelContainer>("mark");
    mark->set_frame_override("panel", lit ? Style::box(Style::ACCENT.with_alpha(0.20f), Style::ACCENT, 6, 1, 8)
                                          : Style::box(Color{1, 1, 1, 0.03f}, Style::BORDER, 6, 1, 8));
    add_label(mark, fmt::format("{}  ·  {}", l, cap_of(state, l)), 13, lit ? Style::ACCENT_LIGHT : Style::MUTED);
  }
  const Json* up = engine::jfind(g, "upgrade_cost");
  // A numeric upgrade_cost is the sign that a further level exists; without one the guild is
  // described as being at its highest level.
  if (up && up->is_number()) {
    const std::int64_t price = up->get<std::int64_t>();
    const Json* next_cap = engine::jfind(g, "next_cap");
    const std::string cap_text = next_cap && next_cap->is_number() ? std::to_string(next_cap->get<std::int64_t>()) : "";
    add_label(levels, fmt::format("Level {} raises the cap to {} members for {} (you have {}).", level + 1, cap_text, gold(price), gold(have)),
              13, Style::TEXT, true);
    if (has("upgrade")) {
      // The handler captures the name, level and price as values, so the question shows what the
      // player saw on the button even if the state has changed since.
      auto* b = add_button(levels, fmt::format("Upgrade to level {}", level + 1), [this, name, level, price] {
        if (UI* ui = UI::inst())
          ui->confirm(fmt::format("Upgrade «{}» to level {} for {}?", name, level + 1, gold(price)),
                      [this] { post("/api/guild/upgrade", Json::object()); }, "Upgrade", Danger::no, {}, "", this);
      }, ButtonLook::primary);
      b->set_name("upgrade");
      b->set_disabled(have < price);
      b->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
    } else {
      add_label(levels, "Only the leader can upgrade the guild.", 13, Style::DIM, true);
    }
  } else {
    add_label(levels, "Your guild is at the highest level.", 13, Style::TEXT, true);
  }
  auto* leave_b = add_button(body, leave_label(state), [this] { leave(); });
  leave_b->set_name("leave");
  leave_b->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  danger_text(leave_b);
}

// The press is allowed even when leaving isn't possible, so that the status line can say why.
void GuildWindow::leave() {
  if (leave_refused(state)) {
    status(LEADER_CANT_LEAVE_TEXT, false);
    return;
  }
  const Json* g = guild_of(state);
  const std::string name = g ? jstr(*g, "name") : "";
  // Rank alone is enough here: a leader whose guild has any count but 1 was turned away above, so
  // one who gets this far is the last member and leaving disbands the guild.
  const bool last = jstr(jobj(state, "me"), "rank") == "leader";
  UI* ui = UI::inst();
  if (!ui) return;
  ui->confirm(last ? fmt::format("You are the last member — leaving disbands «{}». No gold is refunded.", name)
                   : fmt::format("Leave «{}»?", name),
              [this] { post("/api/guild/leave", Json::object()); }, "Leave", Danger::yes, {}, "", this);
}

void GuildWindow::_members_tab() {
  // The invite row appears only with the permission. Enter in the field and the button both lead
  // to invite_by_name.
  if (has("invite")) {
    auto* row = hbox(body, 8, "invite_row");
    auto* name = field(row, "Invite an online player by character name", 20);
    name->set_name("invite_name");
    name->text_submitted.connect(this, [this](const std::string& t) { invite_by_name(t); });
    add_button(row, "Invite", [this, name] { invite_by_name(name->text()); }, ButtonLook::primary);
  }
  for (const Json& m : jarr(state, "members")) {
    if (!m.is_object()) continue;
    auto* panel = body->make_child<engine::PanelContainer>("member");
    panel->set_frame_override("panel", Style::box(jbool(m, "me") ? Style::ACCENT.with_alpha(0.08f) : Color{1, 1, 1, 0.02f},
                                                  Color::transparent(), 6, 0, 8));
    auto* row = hbox(panel, 10);
    auto* dot = add_label(row, "●", 12, jbool(m, "online") ? Style::SUCCESS : Style::MUTED);
    dot->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    std::string shown = jstr(m, "name");
    if (std::string account = jstr(m, "account"); !account.empty()) shown += " (" + account + ")";
    auto* name = add_label(row, shown, 14, Style::TEXT_BRIGHT);
    name->set_name("name");
    name->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    name->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    const std::string rank = jstr(m, "rank");
    add_label(row, jstr(m, "label"), 13, rank == "leader" ? Style::ACCENT_LIGHT : rank == "officer" ? OFFICER_COLOR : Style::TEXT)
        ->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    add_label(row, jstr(m, "joined"), 11, Style::MUTED)->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    // The same rules that fill the menu decide whether its button is drawn, so the button never
    // opens an empty menu for the state it was drawn from.
    if (!member_menu(state, m).empty()) {
      auto* more = add_button(row, "⋯", {});
      more->set_name("menu");
      more->set_focus_mode(engine::FocusMode::none);
      // The member is captured as a copy, because m refers into state and the next reply replaces
      // it.
      more->pressed.connect(this, [this, more, member = m] {
        const engine::Rect2 r = more->get_root_rect();
        // The place is read at the press, as the row may have scrolled or moved since it was
        // drawn. The menu starts at the button's left edge, MENU_DROP_PX below its top.
        open_member_menu(member, {r.position.x, r.position.y + MENU_DROP_PX});
      });
    }
  }
}

// The entries are worked out again from the state at the time of opening, so a permission lost
// since the row was drawn no longer offers its action.
void GuildWindow::open_member_menu(const Json& member, engine::Vec2 at) {
  UI* ui = UI::inst();
  if (!ui) return;
  std::vector<PopupItem> items;
  for (MenuEntry& e : member_menu(state, member)) {
    PopupItem item;
    item.label = e.label;
    if (e.danger) item.color = Style::DANGER;
    // e is captured by value because the list of entries ends with this method, while the callback
    // runs when the player picks an item. Entries with an empty confirm text are posted at once,
    // the others after a question.
    item.callback = [this, e] {
      if (e.confirm.empty()) {
        post(e.path, e.body);
        return;
      }
      if (UI* u = UI::inst())
        u->confirm(e.confirm, [this, e] { post(e.path, e.body); }, e.confirm_button, e.danger ? Danger::yes : Danger::no, {}, "", this);
    };
    items.push_back(std::move(item));
  }
  ui->popup_menu(std::move(items), at, "", this);
}

void GuildWindow::invite_by_name(const std::string& typed) {
  // Blank input stops here; online_pid would otherwise compare an empty name and could match an
  // entry that has none.
  if (trimmed(typed).empty()) return;
  UI* ui = UI::inst();
  auto* dock = ui ? dynamic_cast<ChatDock*>(ui->chat.get()) : nullptr;
  std::string why;
  // The chat dock's list of online players turns the typed name into a pid. Without a dock the
  // list is empty, and the player reads that nobody has that name.
  const std::string pid = online_pid(dock ? dock->online : Json::array(), typed, &why);
  if (pid.empty()) {
    status(why, false);
    return;
  }
  // The field is cleared only once a player has been found, so a mistyped name stays there to be
  // corrected.
  if (auto* f = dynamic_cast<engine::TextField*>(body->find_child("invite_name"))) f->set_text("");
  // The invitation is sent by the windows host and not by post, so this method handles no reply.
  if (WindowsHost* h = host()) h->guild_invite(pid);
}

void GuildWindow::_apps_tab() {
  const Json& apps = jarr(state, "applications");
  if (apps.empty()) {
    add_label(body, NO_APPLICATIONS_TEXT, 13, Style::DIM, true);
    return;
  }
  for (const Json& a : apps) {
    if (!a.is_object()) continue;
    auto* panel = body->make_child<engine::PanelContainer>("application");
    panel->set_frame_override("panel", Style::box(CARD_FILL, Style::BORDER, 8, 1, 12));
    auto* row = hbox(panel, 12);
    auto* info = vbox(row, 4);
    info->set_h_size_flags(engine::SIZE_EXPAND_FILL);
    add_label(info, fmt::format("{}  Lv {}", jstr(a, "name"), jint(a, "level", 1)), 14, Style::TEXT_BRIGHT, true);
    const std::string note = jstr(a, "message");
    // A dash takes the place of an empty note, so the line isn't left blank.
    add_label(info, note.empty() ? std::string("—") : note, 13, Style::DIM, true);
    add_label(info, jstr(a, "at"), 11, Style::MUTED, true);
    // The handlers hold a copy of the key, since a refers into the state that the answer may
    // replace.
    const std::string key = jstr(a, "key");
    add_button(row, "Accept", [this, key] { post("/api/guild/application", Json{{"key", key}, {"accept", true}}); }, ButtonLook::primary)
        ->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    add_button(row, "Reject", [this, key] { post("/api/guild/application", Json{{"key", key}, {"accept", false}}); })
        ->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  }
}

void GuildWindow::_settings_tab() {
  const Json* gp = guild_of(state);
  if (!gp) return;
  // A copy instead of a reference: the handlers below keep using these values after a reply has
  // replaced state, so questions name the guild as this tab showed it.
  const Json g = *gp;
  const std::int64_t have = jint(state, "gold", 0);

  // Joining: the modes exclude each other; the group lives as long as the tab's controls.
  auto* join = _card("Joining");
  auto group = std::make_shared<engine::CheckGroup>();
  for (std::string_view key : JOIN_MODES) {
    auto* box = join->make_child<engine::CheckBox>(mode_setting(key));
    box->set_name(std::string("mode_") + std::string(key));
    // An unknown join_mode ticks no box, and settings_body then sends that mode back unchanged.
    box->set_checked(jstr(g, "join_mode") == key);
    group->add(box);
  }
  auto* listed = join->make_child<engine::CheckBox>("Show in the guild list");
  listed->set_name("listed");
  listed->set_checked(jbool(g, "listed", true));
  join->add_child(section("Description"));
  auto* description = join->make_child<engine::TextBox>("description");
  description->set_placeholder("What is your guild about?");
  description->set_text(jstr(g, "description"));
  description->set_custom_minimum_size({0, 60});
  description->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  auto* save = add_button(join, "Save", {}, ButtonLook::primary);
  save->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  // The group is a shared pointer captured here, so it lives as long as this handler does. The
  // text and the list flag are read from the controls at the press.
  save->pressed.connect(this, [this, group, listed, description, g] {
    // The selected index is the order in which boxes were added, so 1 means "apply". A negative
    // index means nothing is ticked and gives an empty string.
    const int i = group->selected();
    const std::string ticked = i >= 0 ? std::string(JOIN_MODES[i]) : std::string();
    post("/api/guild/settings", settings_body(ticked, g, listed->is_checked(), description->text()));
  });

  // Titles: a copy edited locally until "Save titles".
  auto* tcard = _card("Titles");
  const std::int64_t most = cost(state, "max_titles", MAX_TITLES);
  add_label(tcard, fmt::format("Leader and Officer are built in. Add up to {} titles to hand out to members — each can be allowed to invite "
                               "players or accept applications.", most),
            13, Style::DIM, true);
  // The copy is made anew whenever this tab is drawn, so edits not yet saved last until the next
  // redraw.
  titles = titles_copy(g);
  auto* rows = vbox(tcard, 6, "title_rows");
  _title_rows(rows);
  auto* trow = hbox(tcard, 8);
  add_button(trow, "+ Add title", [this, rows, most] {
    // The limit is checked at the press against the current count. With a limit of 3 and three
    // titles, the button does nothing.
    if (std::int64_t(titles.size()) >= most) return;
    titles.push_back(Json{{"name", ""}, {"perms", Json::array()}});
    _title_rows(rows);
  });
  // The lambda reads titles at the press, and the rows write their changes into it as they happen,
  // so no control has to be read here.
  add_button(trow, "Save titles", [this] { post("/api/guild/titles", Json{{"titles", titles}}); }, ButtonLook::primary);

  // Rename.
  auto* rcard = _card("Rename");
  const std::int64_t price = cost(state, "rename", RENAME_COST);
  add_label(rcard, fmt::format("Renaming costs {} (you have {}).", gold(price), gold(have)), 13, Style::TEXT, true);
  auto* rrow = hbox(rcard, 8);
  auto* new_name = field(rrow, "New guild name", 24);
  // new_name is read at the press and trimmed, and an empty result is turned down before the
  // question is asked. The price is the one shown in the card.
  auto* rename = add_button(rrow, "Rename", [this, new_name, g, price] {
    const std::string name = trimmed(new_name->text());
    if (name.empty()) {
      status(TYPE_NAME_TEXT, false);
      return;
    }
    if (UI* ui = UI::inst())
      ui->confirm(fmt::format("Rename «{}» to «{}» for {}?", jstr(g, "name"), name, gold(price)),
                  [this, name] { post("/api/guild/rename", Json{{"name", name}}); }, "Rename", Danger::no, {}, "", this);
  }, ButtonLook::primary);
  rename->set_name("rename");
  rename->set_disabled(have < price);

  // Disband.
  auto* dcard = _card("Disband");
  add_label(dcard, "Every member leaves and the name becomes free. Gold spent is not refunded.", 13, Style::TEXT, true);
  // The question names the guild, but the request carries no id or name, only an empty object.
  auto* disband = add_button(dcard, "Disband guild", [this, g] {
    if (UI* ui = UI::inst())
      ui->confirm(fmt::format("Disband «{}» for good?", jstr(g, "name")), [this] { post("/api/guild/disband", Json::object()); },
                  "Disband", Danger::yes, {}, "", this);
  });
  disband->set_h_size_flags(engine::SIZE_SHRINK_BEGIN);
  danger_text(disband);
}

// Draws one row for each entry of titles. The handlers hold the entry's index, not a reference, so
// the rows must be built again whenever entries are added or removed.
void GuildWindow::_title_rows(engine::BoxContainer* rows) {
  rows->clear_children();
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto* row = hbox(rows, 8, "title");
    auto* name = field(row, "Title", 20);
    name->set_text(jstr(titles[i], "name"));
    // Typing writes straight into titles without rebuilding the rows, which would replace the
    // field being typed in. The index test covers a row whose entry is no longer there.
    name->text_changed.connect(this, [this, i](const std::string& t) {
      if (i < titles.size()) titles[i]["name"] = t;
    });
    for (auto [perm, label] : {std::pair<const char*, const char*>{"invite", "Invite"}, {"accept", "Accept applications"}}) {
      auto* box = row->make_child<engine::CheckBox>(label);
      box->set_checked(perms_hold(jarr(titles[i], "perms"), perm));
      box->toggled.connect(this, [this, i, p = std::string(perm)](bool on) {
        if (i >= titles.size()) return;
        // The permission is first left out and then added back only if the box is ticked, so it
        // can't appear twice. Ticking accept turns ["invite"] into ["invite", "accept"], and
        // clearing invite then leaves ["accept"]. Other permissions pass through untouched.
        Json kept = Json::array();
        for (const Json& e : jarr(titles[i], "perms"))
          if (!(e.is_string() && e.get_ref<const std::string&>() == p)) kept.push_back(e);
        if (on) kept.push_back(p);
        titles[i]["perms"] = std::move(kept);
      });
    }
    // Removing index 1 of three moves the last title from 2 to 1, so the rows are rebuilt at once
    // to give their handlers the new indexes.
    add_button(row, "✕", [this, rows, i] {
      if (i < titles.size()) titles.erase(titles.begin() + std::ptrdiff_t(i));
      _title_rows(rows);
    });
  }
}

}  // namespace nadrel
