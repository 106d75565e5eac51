/*
 * Keeps a copy of the server's friend lists in state and redraws all rows from it. The buttons,
 * the name field and the permission drop-downs go through small methods that spawn _post; its
 * reply either replaces state directly or leads to refresh, which spawns _load. Both coroutines
 * share _load_token, which lets newer data cancel a load still under way. They hold the window
 * weakly across the wait and touch it afterwards only if it still exists and isn't closing.
 */
#include "client/ui/windows/friends_window.h"

#include "client/ui/style.h"
#include "client/ui/windows/window_parts.h"
#include "client/ui/ui.h"
#include "client/ui/windows/acked_request.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/drop_down.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/text_field.h"

#include <fmt/format.h>

#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::jstr;
using engine::Weak;
using parts::add_button;
using parts::add_label;
using parts::first_chars;
using parts::trimmed;

namespace {

// The enum is local to this source file, so _row takes the kind as an int and casts it back.
enum class RowKind { incoming, friend_row, outgoing };

// A missing list, or one that isn't an array, reads as empty, and entries that aren't objects are
// skipped.
std::vector<FriendsState::Person> people(const Json& reply, std::string_view key) {
  std::vector<FriendsState::Person> out;
  const Json* list = engine::jfind(reply, key);
  if (!list || !list->is_array()) return out;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    FriendsState::Person p;
    p.pid = AckedRequest::id_text(e, "pid");
    p.name = jstr(e, "name");
    p.online = engine::jbool(e, "online");
    p.perm = jstr(e, "perm", "helper");
    // jstr's default covers a missing perm and this line an empty one, so the drop-down in _row
    // has a key to select. An unknown value is kept as it came.
    if (p.perm.empty()) p.perm = "helper";
    p.their_perm = jstr(e, "their_perm");
    out.push_back(std::move(p));
  }
  return out;
}

const FriendsWindow::Perm* find_perm(std::string_view key) {
  for (const auto& p : FriendsWindow::PERMS)
    if (p.key == key) return &p;
  return nullptr;
}

}  // namespace

FriendsState FriendsState::from(const Json& reply) {
  FriendsState s;
  if (!reply.is_object()) return s;
  s.incoming = people(reply, "incoming");
  s.friends = people(reply, "friends");
  s.outgoing = people(reply, "outgoing");
  const Json* max = engine::jfind(reply, "max");
  // Only a number replaces the default. With no max and three friends, the heading reads "Friends
  // ·  3 / 100".
  s.max = max && max->is_number() ? max->get<std::int64_t>() : DEFAULT_MAX;
  return s;
}

FriendsWindow::FriendsWindow() = default;
FriendsWindow::~FriendsWindow() = default;

std::string FriendsWindow::perm_label(std::string_view perm) {
  const Perm* p = find_perm(perm);
  return std::string(p ? p->label : perm);
}

std::string_view FriendsWindow::perm_tip(std::string_view perm) {
  const Perm* p = find_perm(perm);
  return p ? p->tip : std::string_view{};
}

std::string FriendsWindow::their_tip(std::string_view perm) {
  const Perm* p = find_perm(perm);
  if (!p) return {};
  std::string tip(p->tip);
  // "can " and "may " are both four characters long, so the replacement shifts nothing and the
  // search goes on at at + 4, right behind it.
  for (std::size_t at = tip.find("can "); at != std::string::npos; at = tip.find("can ", at + 4))
    tip.replace(at, 4, "may ");
  return fmt::format("On their homestead you {}.", tip);
}

std::string FriendsWindow::friends_heading(const FriendsState& s) {
  return fmt::format("Friends  ·  {} / {}", s.friends.size(), s.max);
}

// The order decides the message: a failure without a JSON object is put down to the connection,
// then the server's own error text is preferred, and FAILED_TEXT covers an error that is empty or
// not a string.
std::string FriendsWindow::failure_text(const RequestResult& r) {
  if (!AckedRequest::reply_failed(r)) return {};
  if (!r.json.is_object()) return CONNECTION_TEXT;
  const Json* e = engine::jfind(r.json, "error");
  if (e && e->is_string() && !e->get_ref<const std::string&>().empty()) return e->get<std::string>();
  return FAILED_TEXT;
}

FriendsWindow* FriendsWindow::setup() {
  build("Friends", WIDTH_PX, HEIGHT_PX);
  show_foot();
  foot->set_alignment(engine::Alignment::begin);
  _status = add_label(foot, "", 13, Style::SUCCESS, true);
  _status->set_name("status");

  auto* add_row = body->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "add_row");
  add_row->set_separation(8);
  _field = add_row->make_child<engine::TextField>("name");
  _field->set_placeholder(PLACEHOLDER_TEXT);
  _field->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  _field->text_submitted.connect(this, [this](const std::string& t) { add(t); });
  add_button(add_row, "Add friend", [this] { add(_field->text()); }, ButtonLook::primary);

  _list = body->make_child<engine::BoxContainer>(engine::Orientation::vertical, "list");
  _list->set_separation(6);
  _list->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  // Drawing the default state first gives the window its heading and closing note at once; refresh
  // fills in the lists when the reply arrives.
  _redraw();
  refresh();
  return this;
}

// The text and its kind are kept in public fields besides the label, so they can be read even when
// no label has been built.
void FriendsWindow::status(const std::string& text, bool success) {
  status_text = text;
  status_success = success;
  if (_status) {
    _status->set_text(text);
    _status->set_color(success ? Style::SUCCESS : Style::DANGER);
  }
}

void FriendsWindow::refresh() {
  if (!engine::SceneTree::current()) return;
  // The token is raised before it is passed on. After two quick calls, tokens 1 and 2 are under
  // way and _load_token is 2, so only the second reply is used, whichever comes first.
  engine::spawn(this, _load(++_load_token));
}

engine::Task<void> FriendsWindow::_load(std::uint64_t token) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<FriendsWindow> self(this);
  RequestResult r = co_await api->get_json("/api/friends");
  FriendsWindow* w = self.get();
  if (!w || w->is_closing() || token != w->_load_token) co_return;
  // A failed load is silent and leaves the lists as they were.
  if (AckedRequest::reply_failed(r) || !r.json.is_object()) co_return;
  w->state = FriendsState::from(r.json);
  w->_redraw();
}

engine::Task<void> FriendsWindow::_post(std::string path, Json body) {
  Api* api = Api::inst();
  if (!api) co_return;
  Weak<FriendsWindow> self(this);
  RequestResult r = co_await api->post_json(path, std::move(body));
  FriendsWindow* w = self.get();
  if (!w || w->is_closing()) co_return;
  // failure_text returns an empty string for success, so a non-empty one is both the test and the
  // message.
  if (std::string failed = failure_text(r); !failed.empty()) {
    w->status(failed, false);
    co_return;
  }
  if (!r.json.is_object()) co_return;
  // The presence of the friends key marks a reply that carries the lists. A reply with only a msg
  // must not go through FriendsState::from, which would read the missing lists as empty.
  const bool has_state = engine::jfind(r.json, "friends") != nullptr;
  if (has_state) {
    ++w->_load_token;  // this state is newer than any load still under way
    w->state = FriendsState::from(r.json);
  }
  if (std::string msg = jstr(r.json, "msg"); !msg.empty()) w->status(msg, true);
  w->_redraw();
  // Without lists in the reply, the redraw above still shows the old state, so a load follows to
  // fetch the new one.
  if (!has_state) w->refresh();
}

void FriendsWindow::add(const std::string& typed) {
  // typed is a reference, so the trimmed copy is made before the field is cleared. The field is
  // emptied without waiting for the answer.
  const std::string name = trimmed(typed);
  if (name.empty()) return;
  if (_field) _field->set_text("");
  engine::spawn(this, _post("/api/friends/request", Json{{"name", name}}));
}

void FriendsWindow::respond(const std::string& pid, bool accept) {
  engine::spawn(this, _post("/api/friends/respond", Json{{"pid", pid}, {"accept", accept}}));
}

void FriendsWindow::set_perm(const std::string& pid, const std::string& perm) {
  engine::spawn(this, _post("/api/friends/perm", Json{{"pid", pid}, {"perm", perm}}));
}

// The name serves only the question; the request itself goes by pid. Without a UI to ask through,
// nothing is removed.
void FriendsWindow::ask_remove(const std::string& pid, const std::string& name) {
  UI* ui = UI::inst();
  if (!ui) return;
  ui->confirm(fmt::format("Remove {} from your friends?", name), [this, pid] { remove(pid); }, "Remove",
              Danger::yes, {}, "", this);
}

// Besides removing a friend after ask_remove, this also cancels a sent request, where _row calls
// it without a question.
void FriendsWindow::remove(const std::string& pid) { engine::spawn(this, _post("/api/friends/remove", Json{{"pid", pid}})); }

// Rows are rebuilt from state and never patched. The two request sections are left out when empty,
// while the friends section stays so that its count and the hint have a place.
void FriendsWindow::_redraw() {
  if (!_list) return;
  _list->clear_children();
  if (!state.incoming.empty()) {
    _list->add_child(section("Friend requests"));
    for (const auto& p : state.incoming) _row(p, int(RowKind::incoming));
  }
  _list->add_child(section(friends_heading(state)));
  if (state.friends.empty()) add_label(_list, NO_FRIENDS_TEXT, 12, Style::DIM, true);
  for (const auto& p : state.friends) _row(p, int(RowKind::friend_row));
  if (!state.outgoing.empty()) {
    _list->add_child(section("Sent requests"));
    for (const auto& p : state.outgoing) _row(p, int(RowKind::outgoing));
  }
  add_label(_list, CLOSING_NOTE_TEXT, 11, Style::DIM, true)->set_name("closing_note");
}

void FriendsWindow::_row(const FriendsState::Person& p, int kind_i) {
  const auto kind = RowKind(kind_i);
  const bool pending = kind == RowKind::outgoing;
  auto* panel = _list->make_child<engine::PanelContainer>("row");
  panel->set_frame_override("panel", Style::box(Color{1, 1, 1, 0.035f}, Color{1, 1, 1, 0.08f}, 8, 1, 0)
                                         .with_margins(10, 5, 10, 5));
  auto* row = panel->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  row->set_separation(8);
  // A sent request gets no online dot, and its name is drawn bright below so that it doesn't look
  // offline.
  if (!pending) {
    auto* dot = add_label(row, "●", 14, p.online ? Color::hex(ONLINE_HEX) : Color{1, 1, 1, 0.25f});
    dot->set_name("dot");
    dot->set_tooltip_text(p.online ? "In the game" : "Offline");
    dot->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  }
  auto* name = add_label(row, p.name, 14, p.online || pending ? Style::TEXT_BRIGHT : Style::DIM);
  name->set_name("name");
  name->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  name->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
  // The handlers capture this copy, because p refers into state, which a later reply replaces.
  const std::string pid = p.pid;
  switch (kind) {
    case RowKind::incoming:
      add_button(row, "Accept", [this, pid] { respond(pid, true); }, ButtonLook::primary);
      add_button(row, "Decline", [this, pid] { respond(pid, false); });
      break;
    case RowKind::outgoing:
      add_button(row, "Cancel", [this, pid] { remove(pid); });
      break;
    case RowKind::friend_row: {
      if (!p.their_perm.empty()) {
        auto* lets = add_label(row, "lets you: " + perm_label(p.their_perm), 11, Style::DIM);
        lets->set_name("lets_you");
        lets->set_tooltip_text(their_tip(p.their_perm));
        lets->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
      }
      auto* perms = row->make_child<engine::DropDown>("perm");
      perms->set_focus_mode(engine::FocusMode::none);
      perms->set_tooltip_text(fmt::format("What {} may do on your homestead", p.name));
      for (const auto& perm : PERMS)
        perms->add_item(std::string(perm.label), std::string(perm.key), p.name + " " + std::string(perm.tip));
      // The current permission is selected before the handler is connected, so filling in the row
      // can't post a change the player didn't make.
      perms->select_key(p.perm);
      perms->item_selected.connect(this, [this, pid, perms](int i) { set_perm(pid, perms->item_key(i)); });
      const std::string name_text = p.name;
      add_button(row, "Remove", [this, pid, name_text] { ask_remove(pid, name_text); });
      break;
    }
  }
}

}  // namespace nadrel
