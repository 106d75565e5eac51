/*
 * Keeps whispers and group chats as conversations, each with a tab in a tray and, while open, a
 * panel of message bubbles. Server events and the group list create conversations through _make,
 * and _add_message stores each message and draws it if a panel is open. A panel is built from the
 * stored conversation, so it can be dropped and rebuilt while the messages stay. The shared state
 * is `convos`, keyed by the peer's pid for a direct chat and by the group id for a group; _make
 * must run before a message is added. Coroutines look an id up again after a request, because the
 * conversation may have been closed meanwhile.
 */
#include "client/ui/windows/whispers.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/platform/url.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/text_field.h"
#include "engine/ui/ui_root.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Vec2;

// The emoji picker sets these in rows of 8, so 32 symbols fill four rows. The array size is fixed:
// a 33rd entry does not compile, and a missing one leaves an empty view, which would show as a
// blank button.
const std::array<std::string_view, 32> WhisperHub::EMOJIS{
    "😀", "😂", "🥹", "😍", "🤩", "😎", "🤔", "😤", "😭", "🥺", "😱", "🤯", "👍", "👎", "❤️", "🔥",
    "⚔️", "🛡️", "💀", "👑", "💎", "🏆", "⚡", "🌟", "🐉", "🧙", "🗡️", "🏹", "🔮", "💣", "🎯", "🍀"};

namespace {

constexpr Color PINK = rgb(0xff7ac6);
constexpr Color TITLE_PINK = rgb(0xff9ad5);
constexpr Color OWN_BUBBLE = rgb(0x3a1d33);
constexpr Color OTHER_BUBBLE = rgb(0x1d2235);

// Strips spaces, tabs and line ends at both ends only; "  hi there \n" gives "hi there" and a text
// of nothing but blanks gives "", which callers treat as no input.
std::string trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// Ids may arrive as strings or as numbers; both become the string used as key in `convos`, so 42
// and "42" name the same conversation. Anything else gives "", which the callers skip as a missing
// id.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return {};
}

// Counts UTF-8 code points by leaving out continuation bytes, whose top two bits are 10. "é" is
// two bytes and counts 1. Bubble widths use this, as a byte count would make non-Latin text far
// too wide.
size_t code_points(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A frameless button that takes no keyboard focus, so that pressing it does not pull the focus out
// of the message field.
std::unique_ptr<engine::Button> flat(std::string text, std::string tip = {}) {
  auto b = Style::button(std::move(text), {});
  b->set_flat(true);
  b->set_focus_mode(engine::FocusMode::none);
  if (!tip.empty()) b->set_tooltip_text(std::move(tip));
  return b;
}

// The id is escaped because it becomes one path segment; a slash inside it would otherwise change
// the route. Id "7" with verb "send" gives "/api/whisper/group/7/send".
std::string group_path(const std::string& id, std::string_view verb) {
  return "/api/whisper/group/" + engine::percent_encode_segment(id) + "/" + std::string(verb);
}

}  // namespace

WhisperHub::WhisperHub() : engine::Node("whispers") {}

// Panels and the tray are children of the UI root and not of this node, so they do not go away
// with it and have to be freed here. The weak handles read null for those the UI has already
// freed.
WhisperHub::~WhisperHub() {
  for (auto& [id, c] : convos)
    if (Control* w = c.win.get()) w->queue_free();
  if (Control* t = _tray.get()) t->queue_free();
}

// Empty when there is no game. Callers test for that before comparing, or a message without a
// sender pid would count as the player's own.
std::string WhisperHub::_own_pid() const { return Game::inst() ? Game::inst()->pid : std::string(); }

void WhisperHub::_enter_tree() {
  engine::Node::_enter_tree();
  // The weak handle keeps a second entry into the tree from making another tray while the first
  // still lives. Without a UI root there is no tray, and _make then creates conversations without
  // tabs.
  if (!_tray.get()) {
    if (UI* ui = UI::inst(); ui && ui->root) {
      auto* tray = ui->root->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "WhisperTray");
      tray->set_separation(4);
      tray->set_mouse_filter(engine::MouseFilter::ignore);
      Style::dock(tray, "br", {TRAY_RIGHT, TRAY_BOTTOM});
      _tray = engine::Weak<Control>(tray);
    }
  }
  if (Game* game = Game::inst()) {
    game->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_event(n, d); });
  }
}

Control* WhisperHub::tray() const { return _tray.get(); }

Control* WhisperHub::panel_of(const std::string& id) const {
  auto it = convos.find(id);
  return it == convos.end() ? nullptr : it->second.win.get();
}

engine::Button* WhisperHub::tab_of(const std::string& id) const {
  auto it = convos.find(id);
  return it == convos.end() ? nullptr : it->second.tab.get();
}

// --- events ---

void WhisperHub::_on_event(const std::string& name, const Json& data) {
  if (!data.is_object()) return;
  // Both directions take the same path: the player's own whisper is shown when its `pm_sent` event
  // comes in, since _send adds nothing on success.
  if (name == "pm_received" || name == "pm_sent") {
    _add_whisper(data);
  } else if (name == "group_invite") {
    const Json* gid = engine::jfind(data, "group_id");
    const std::string id = gid ? text_of(*gid) : std::string();
    if (id.empty()) return;
    const Json* members = engine::jfind(data, "members");
    // An invitation opens the panel at once, whereas a group message below only raises the unread
    // count on the tab. If the group is already known, _make keeps the name and members it has.
    _make(id, "group", engine::jstr(data, "name", "Group"), members ? *members : Json());
    open_convo(id);
  } else if (name == "group_message") {
    const Json* gid = engine::jfind(data, "group_id");
    const std::string id = gid ? text_of(*gid) : std::string();
    if (id.empty()) return;
    std::string gname = engine::jstr(data, "group_name");
    if (gname.empty()) gname = engine::jstr(data, "name", "Group");
    _make(id, "group", gname);
    // The event carries the sender as flat fields; they are packed into the object shape that
    // _add_message reads and that whispers already have.
    Json sender = Json::object();
    sender["pid"] = engine::jstr(data, "from");
    sender["name"] = engine::jstr(data, "from_name");
    _add_message(id, sender, engine::jstr(data, "message"), engine::jstr(data, "time"));
  } else if (name == "game_started") {
    engine::spawn(this, _load());
  }
}

engine::Task<void> WhisperHub::_load() {
  Api* api = Api::inst();
  if (!api) co_return;
  RequestResult r = co_await api->get_json("/api/whisper/blocks");
  // The old set is cleared only once an object has arrived, so a reply that is no object leaves
  // the known blocks in place. Entries may be objects with a `pid` or bare ids.
  if (r.json.is_object()) {
    blocked.clear();
    for (const Json& e : engine::jarr(r.json, "blocked")) {
      const std::string pid = e.is_object() ? engine::jstr(e, "pid") : text_of(e);
      if (!pid.empty()) blocked.insert(pid);
    }
  }
  RequestResult g = co_await api->get_json("/api/whisper/conversations");
  if (!g.json.is_object()) co_return;
  for (const Json& e : engine::jarr(g.json, "groups")) {
    if (!e.is_object()) continue;
    const Json* gid = engine::jfind(e, "group_id");
    const std::string id = gid ? text_of(*gid) : std::string();
    // Groups already made by an event that came in during the requests are left alone. The others
    // get a tab only; their history is fetched when they are first opened.
    if (id.empty() || convos.contains(id)) continue;
    const Json* members = engine::jfind(e, "members");
    _make(id, "group", engine::jstr(e, "name", "Group"), members ? *members : Json());
  }
}

// Finds or creates. For a known id the type, name and members passed in are ignored, so callers
// may call it before each message without resetting anything. Members that are not an array are
// stored as an empty one, which lets _build_panel loop over them unchecked.
WhisperHub::Conversation& WhisperHub::_make(const std::string& id, const std::string& type, const std::string& name,
                                            const Json& members) {
  auto it = convos.find(id);
  if (it != convos.end()) return it->second;
  Conversation& c = convos[id];
  c.type = type;
  c.name = name;
  c.members = members.is_array() ? members : Json::array();
  if (Control* tray = _tray.get()) {
    auto tab = Style::button(tab_text(c), {});
    tab->set_font_size(12);
    tab->set_focus_mode(engine::FocusMode::none);
    tab->set_tooltip_text("Right-click to close");
    // The right button has to be in the mask for `clicked` to report it; without it the tab could
    // not be closed by a right click.
    tab->set_button_mask(engine::MASK_LEFT | engine::MASK_RIGHT);
    tab->clicked.connect(this, [this, id](int button) {
      if (button == engine::MOUSE_RIGHT) {
        close_convo(id);
      } else {
        open_convo(id);
      }
    });
    auto* t = static_cast<engine::Button*>(tray->add_child(std::move(tab)));
    c.tab = engine::Weak<engine::Button>(t);
  }
  return c;
}

// A direct chat named Ann with 3 unread reads "💬 Ann  (3)"; with none unread the count is left
// out.
std::string WhisperHub::tab_text(const Conversation& c) {
  std::string s = (c.type == "group" ? "👥 " : "💬 ") + c.name;
  if (c.unread > 0) s += fmt::format("  ({})", c.unread);
  return s;
}

void WhisperHub::_refresh_tab(const std::string& id) {
  auto it = convos.find(id);
  if (it == convos.end()) return;
  if (engine::Button* t = it->second.tab.get()) t->set_text(tab_text(it->second));
}

// Files a whisper under the other party, whichever side sent it. The peer is `to` when the
// sender's pid is the player's own and `from` otherwise, so both halves of a talk share one
// conversation.
void WhisperHub::_add_whisper(const Json& d) {
  const Json* from = engine::jfind(d, "from");
  const Json* to = engine::jfind(d, "to");
  if (!from || !to || !from->is_object() || !to->is_object()) return;
  const bool own = engine::jstr(*from, "pid") == _own_pid() && !_own_pid().empty();
  const Json& peer = own ? *to : *from;
  const std::string pid = engine::jstr(peer, "pid");
  if (pid.empty()) return;
  // The server drops whispers from blocked players; one that slips through is dropped here.
  if (!own && is_blocked(pid)) return;
  std::string label = engine::jstr(peer, "name");
  const std::string account = engine::jstr(peer, "account");
  // The account is added only when it differs from the character name: name "Ann" with account
  // "red" gives "Ann (red)", while account "Ann" leaves "Ann".
  if (!account.empty() && account != label) label += " (" + account + ")";
  _make(pid, "dm", label);
  _add_message(pid, *from, engine::jstr(d, "message"), engine::jstr(d, "time"));
  // Opening comes after the message is stored: the new panel is built from the stored messages and
  // shows it once. Opened first, the panel would exist without it. The player's own whispers do
  // not open a panel.
  if (!own && !panel_of(pid)) open_convo(pid);
}

// Stores the message first and then, if the panel is open, adds just one bubble instead of
// rebuilding. `sender` is an object with `pid` and `name`, or a bare id that then serves as both.
// An unknown id is ignored, so _make has to come first.
void WhisperHub::_add_message(const std::string& id, const Json& sender, const std::string& text,
                              const std::string& time) {
  auto it = convos.find(id);
  if (it == convos.end()) return;
  Conversation& c = it->second;
  Message m;
  if (sender.is_object()) {
    m.from = engine::jstr(sender, "pid");
    m.name = engine::jstr(sender, "name");
  } else {
    m.from = m.name = text_of(sender);
  }
  m.text = text;
  m.time = time;
  c.messages.push_back(m);
  const bool own = !m.from.empty() && m.from == _own_pid();
  if (Control* win = c.win.get()) {
    // Children are found by the names _build_panel gives them ("Bubbles", "Input", "Scroll").
    // Renaming one there makes the matching lookups fail quietly, as a null result is skipped.
    if (auto* col = dynamic_cast<engine::BoxContainer*>(win->find_child("Bubbles"))) {
      _bubble(col, m.name, m.text, m.time, own);
      _scroll_soon(win);
    }
  }
  if (!own) {
    ++c.unread;
    _refresh_tab(id);
  }
}

// --- opening, closing ---

void WhisperHub::open(const std::string& pid, const std::string& name) {
  if (pid.empty()) return;
  // The name, or the pid when it is empty, labels a new conversation only; an existing one keeps
  // its label.
  _make(pid, "dm", name.empty() ? pid : name);
  open_convo(pid);
}

void WhisperHub::open_convo(const std::string& id) {
  auto it = convos.find(id);
  if (it == convos.end()) return;
  Conversation& c = it->second;
  c.unread = 0;
  _refresh_tab(id);
  if (Control* win = c.win.get()) {
    // An open panel is not built twice; it is moved to the end of its parent's children, which
    // puts it in front of its siblings.
    if (Control* parent = win->get_parent_control()) parent->move_child(win, parent->child_count() - 1);
    return;
  }
  _build_panel(id);
  if (!c.history) {
    // Set before the request starts, so minimising and reopening while it is under way does not
    // ask again. The flag belongs to the conversation: closing drops it, and a later conversation
    // with the same id fetches its history anew.
    c.history = true;
    engine::spawn(this, _request_history(id));
  }
}

// Removes the panel but keeps the tab, the messages and the history flag, so open_convo can
// restore it without a request.
void WhisperHub::minimise(const std::string& id) {
  auto it = convos.find(id);
  if (it == convos.end()) return;
  if (Control* w = it->second.win.get()) w->queue_free();
  // Cleared by hand because a queued widget can still exist for a while; panel_of must report no
  // panel from now on.
  it->second.win.reset();
}

// Forgets the conversation with its stored messages. This can run inside a click on the very tab
// or panel being removed, which is why the widgets are queued for freeing.
void WhisperHub::close_convo(const std::string& id) {
  auto it = convos.find(id);
  if (it == convos.end()) return;
  if (Control* w = it->second.win.get()) w->queue_free();
  if (engine::Button* t = it->second.tab.get()) t->queue_free();
  convos.erase(it);
}

// Joins a history reply with the messages held, so those that came in while the request ran are
// kept. The reply goes first and held messages it lacks follow: reply A, B with held B, C gives A,
// B, C.
std::vector<WhisperHub::Message> WhisperHub::merged(const Json& reply, const Conversation& c) {
  std::vector<Message> out;
  for (const Json& e : engine::jarr(reply, "messages")) {
    if (!e.is_object()) continue;
    Message m;
    m.from = engine::jstr(e, "from");
    // A direct chat's line without a sender name takes the conversation's label. For the player's
    // own lines this does not show, since _bubble prints "you" for them.
    m.name = engine::jstr(e, "from_name", c.type == "dm" ? c.name : std::string());
    m.text = engine::jfind(e, "text") ? engine::jstr(e, "text") : engine::jstr(e, "message");
    m.time = engine::jstr(e, "time");
    out.push_back(std::move(m));
  }
  const size_t from_reply = out.size();
  for (const Message& held : c.messages) {
    // Compares with the reply's part only, not with held messages appended in this loop; two equal
    // held messages that the reply lacks therefore both stay. The iterators are taken afresh each
    // round because push_back may move the storage.
    const bool known = std::any_of(out.begin(), out.begin() + long(from_reply), [&](const Message& m) {
      return m.from == held.from && m.text == held.text && m.time == held.time;
    });
    if (!known) out.push_back(held);
  }
  return out;
}

// Takes the id by value: a coroutine copies its parameters into its frame, whereas a reference
// could dangle once the caller has returned.
engine::Task<void> WhisperHub::_request_history(std::string id) {
  Api* api = Api::inst();
  if (!api) co_return;
  auto it = convos.find(id);
  if (it == convos.end()) co_return;
  const std::string path = it->second.type == "group"
                               ? group_path(id, "history")
                               : "/api/whisper/history/" + engine::percent_encode_segment(id);
  RequestResult r = co_await api->get_json(path);
  // The iterator from before the wait may be stale if the conversation was closed, so it is looked
  // up again and the reply dropped if it is gone.
  it = convos.find(id);
  if (it == convos.end() || !r.json.is_object()) co_return;
  it->second.messages = merged(r.json, it->second);
  _rebuild(id);
}

// --- the panel ---

void WhisperHub::_rebuild(const std::string& id) {
  // Replaces an open panel at the same position, for changes that are fixed when a panel is built:
  // the history, the member line and the block state. A minimised conversation stays minimised and
  // shows the change when reopened.
  auto it = convos.find(id);
  if (it == convos.end()) return;
  Control* win = it->second.win.get();
  if (!win) return;
  const Vec2 at = win->get_position();
  win->queue_free();
  it->second.win.reset();
  _build_panel(id, at);
}

void WhisperHub::_clamp(Control* panel) {
  Control* parent = panel ? panel->get_parent_control() : nullptr;
  if (!parent) return;
  const Vec2 ps = parent->get_size();
  const Vec2 min = panel->get_minimum_size(), cur = panel->get_size();
  // A panel just built may not have its final size yet, so the larger of minimum and current size
  // is used on each axis.
  const Vec2 sz{std::max(min.x, cur.x), std::max(min.y, cur.y)};
  Vec2 p = panel->get_position();
  // The inner max keeps the upper bound from going below 0, which std::clamp does not allow. With
  // a panel 300 wide, a parent 1280 wide lets x run from 0 to 980, and one 200 wide pins it to 0.
  p.x = std::clamp(p.x, 0.0f, std::max(0.0f, ps.x - sz.x));
  p.y = std::clamp(p.y, 0.0f, std::max(0.0f, ps.y - sz.y));
  panel->set_position(p);
}

void WhisperHub::_build_panel(const std::string& id, std::optional<Vec2> at) {
  UI* ui = UI::inst();
  auto it = convos.find(id);
  if (!ui || !ui->root || it == convos.end()) return;
  Conversation& c = it->second;
  const bool group = c.type == "group";
  const bool is_blocked_dm = !group && is_blocked(id);

  // Counts the other open panels, so that each new one is placed a further step left and up from
  // the first position and does not cover the last.
  int others = 0;
  for (auto& [oid, oc] : convos)
    if (oid != id && oc.win.get()) ++others;

  auto* panel = ui->root->make_child<engine::PanelContainer>("WhisperPanel");
  panel->set_theme(Style::theme());
  panel->set_frame_override("panel", Style::box(Color{0.05f, 0.06f, 0.1f, 0.97f}, Color{PINK.r * 0.7f, PINK.g * 0.7f, PINK.b * 0.7f, 1.0f}, 10, 1, 8));
  panel->set_custom_minimum_size({PANEL_W, PANEL_H});
  panel->set_mouse_filter(engine::MouseFilter::stop);
  c.win = engine::Weak<Control>(panel);
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(6);

  auto* header = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Header");
  header->set_mouse_filter(engine::MouseFilter::stop);
  auto title = Style::label((group ? "👥 " : "💬 ") + c.name, 13, TITLE_PINK);
  title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  title->set_overflow(engine::TextOverflow::ellipsis);
  // Lets presses on the title go on to the header, which does the dragging.
  title->set_mouse_filter(engine::MouseFilter::pass);
  header->add_child(std::move(title));
  // Copied for the block handler, which must not refer to a conversation that can be erased while
  // the button still exists.
  const std::string name = c.name;
  if (!group) {
    auto b = flat(is_blocked_dm ? "🔓" : "🚫", is_blocked_dm ? "Unblock" : "Block");
    b->pressed.connect(this, [this, id, name] { toggle_block(id, name); });
    b->set_name("BlockButton");
    header->add_child(std::move(b));
  } else {
    auto b = flat("➕", "Invite player");
    b->pressed.connect(this, [this, id] { start_invite(id); });
    header->add_child(std::move(b));
  }
  auto min = flat("−", "Minimise");
  min->pressed.connect(this, [this, id] { minimise(id); });
  header->add_child(std::move(min));
  auto x = flat("✕", "Close");
  x->pressed.connect(this, [this, id] { close_convo(id); });
  header->add_child(std::move(x));
  header->gui_input.connect(this, [this, id, header](const engine::InputEvent& e) {
    Control* win = panel_of(id);
    if (!win) return;
    // The panel's position is in root coordinates, so the pointer is converted from the header's
    // own. The drag keeps their difference: pressed at (500, 300) with the panel at (480, 290) the
    // offset is (20, 10), and a pointer at (600, 350) puts the panel at (580, 340).
    const Vec2 at_root = header->transform_to_root().xform({e.x, e.y});
    if (e.type == engine::InputEventType::mouse_button && e.button == engine::MOUSE_LEFT) {
      if (e.pressed) {
        _drag = {id, at_root - win->get_position(), true};
        if (Control* parent = win->get_parent_control()) parent->move_child(win, parent->child_count() - 1);
      } else {
        _drag.on = false;
      }
      // `_drag` is shared by the panels, so the id check stops one header from moving its panel on
      // a drag begun on another. Each step is clamped to keep the panel within its parent.
      header->accept_event();
    } else if (e.type == engine::InputEventType::mouse_motion && _drag.on && _drag.id == id) {
      win->set_position(at_root - _drag.offset);
      _clamp(win);
      header->accept_event();
    }
  });

  if (group) {
    std::string names;
    for (const Json& m : c.members) {
      const std::string n = m.is_object() ? engine::jstr(m, "name") : text_of(m);
      if (!names.empty()) names += ", ";
      names += n;
    }
    auto l = Style::label("👥 " + names, 11, Style::DIM);
    l->set_wrap(engine::TextWrap::word);
    col->add_child(std::move(l));
  }

  auto* scroll = col->make_child<engine::ScrollContainer>(engine::ScrollAxis::vertical, "Scroll");
  scroll->set_v_size_flags(engine::SIZE_EXPAND_FILL);
  scroll->set_follow_end(engine::FollowEnd::yes);
  auto* bubbles = scroll->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Bubbles");
  bubbles->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  bubbles->set_separation(4);
  const std::string me = _own_pid();
  for (const Message& m : c.messages) _bubble(bubbles, m.name, m.text, m.time, !m.from.empty() && m.from == me);

  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "InputRow");
  row->set_separation(6);
  auto emoji = flat("😊");
  engine::Button* emoji_btn = emoji.get();
  emoji->pressed.connect(this, [this, id, emoji_btn] { _open_emojis(id, emoji_btn); });
  row->add_child(std::move(emoji));
  auto* field = row->make_child<engine::TextField>("Input");
  field->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  field->set_placeholder("Message…");
  field->set_max_length(MAX_CHARS);
  field->set_focus_mode(engine::FocusMode::click);
  // A blocked direct chat can be read but not written to: the field and SEND are both off, and the
  // focus is not taken below. Groups are not affected by blocks here.
  field->set_editable(!is_blocked_dm);
  field->text_submitted.connect(this, [this, id](const std::string& t) { send(id, t); });
  auto send_b = Style::button("SEND", {});
  send_b->set_disabled(is_blocked_dm);
  send_b->set_name("SendButton");
  send_b->pressed.connect(this, [this, id, field] { send(id, field->text()); });
  row->add_child(std::move(send_b));

  const Vec2 rs = ui->root->get_size();
  panel->set_anchors(0, 0, 0, 0);
  // A rebuild passes the old position; otherwise the panel is placed from the root's right and
  // bottom edges. The clamp that follows brings it back inside if many are open or the root is
  // small.
  panel->set_position(at ? *at
                         : Vec2{rs.x - FIRST_LEFT - STEP_LEFT * float(others), rs.y - FIRST_UP - STEP_UP * float(others)});
  _clamp(panel);
  if (!is_blocked_dm) field->grab_focus_deferred();
  _scroll_soon(panel);
}

void WhisperHub::_bubble(engine::BoxContainer* column, const std::string& name, const std::string& text,
                         const std::string& time, bool own, bool warning) {
  auto* box = column->make_child<engine::PanelContainer>("Bubble");
  box->set_frame_override("panel", Style::box(own ? OWN_BUBBLE : OTHER_BUBBLE, Color::transparent(), 8, 0, 7));
  box->set_h_size_flags(own ? engine::SIZE_SHRINK_END : engine::SIZE_SHRINK_BEGIN);
  auto l = Style::label(text, 13, Style::TEXT);
  l->set_wrap(engine::TextWrap::word);
  // Estimates the width of a short text and caps it for wrapping: 10 characters ask for 20 + 70 =
  // 90, and 30 reach the cap of 230.
  l->set_custom_minimum_size({std::min(230.0f, 20.0f + 7.0f * float(code_points(text))), 0});
  box->add_child(std::move(l));
  // Warnings carry no name or time line below the bubble.
  if (warning || (name.empty() && time.empty())) return;
  auto meta = Style::label(fmt::format("{} · {}", own ? "you" : name, time), 10, Style::MUTED);
  meta->set_h_size_flags(own ? engine::SIZE_SHRINK_END : engine::SIZE_SHRINK_BEGIN);
  column->add_child(std::move(meta));
}

void WhisperHub::_scroll_soon(Control* panel) {
  engine::SceneTree* tree = get_tree();
  if (!tree) return;
  // The wait lets the new bubble be laid out before scrolling to the end. The panel is passed as a
  // weak parameter, since it may be freed in between; a capture would dangle, because the
  // temporary lambda is gone when the coroutine resumes.
  engine::spawn(this, [](engine::Weak<Control> w) -> engine::Task<void> {
    co_await engine::next_frame();
    co_await engine::next_frame();
    if (Control* p = w.get())
      if (auto* s = dynamic_cast<engine::ScrollContainer*>(p->find_child("Scroll"))) s->scroll_to_end();
  }(engine::Weak<Control>(panel)));
}

void WhisperHub::_open_emojis(const std::string& id, engine::Button* from) {
  UI* ui = UI::inst();
  if (!ui || !from) return;
  auto panel = std::make_unique<engine::PanelContainer>("WhisperEmojis");
  panel->set_theme(Style::theme());
  panel->set_frame_override("panel", Style::box(rgb(0x0e1321), Style::BORDER_GOLD, 8, 1, 6));
  auto* grid = panel->make_child<engine::GridContainer>(8);
  for (std::string_view e : EMOJIS) {
    auto b = flat(std::string(e));
    b->pressed.connect(this, [this, id, sym = std::string(e)] {
      // The panel is looked up at the press, not held from when the picker opened, because a
      // rebuild may have replaced it and its field.
      Control* win = panel_of(id);
      auto* field = win ? dynamic_cast<engine::TextField*>(win->find_child("Input")) : nullptr;
      if (UI* u = UI::inst()) u->close_popup();
      if (!field) return;
      field->set_text(field->text() + sym);
      field->set_caret(field->text().size());
      field->grab_focus();
    });
    grid->add_child(std::move(b));
  }
  const engine::Rect2 r = from->get_root_rect();
  ui->popup(std::move(panel), {r.position.x, r.position.y - 170.0f}, this);
}

// --- sending, inviting, blocking ---

void WhisperHub::send(const std::string& id, const std::string& typed) {
  // Trims into a copy before the field is cleared, so clearing cannot alter what is sent even if
  // `typed` refers to the field's own text. Blank input is ignored and left in the field.
  const std::string text = trimmed(typed);
  if (text.empty()) return;
  if (Control* win = panel_of(id))
    if (auto* field = dynamic_cast<engine::TextField*>(win->find_child("Input"))) field->set_text("");
  engine::spawn(this, _send(id, text));
}

engine::Task<void> WhisperHub::_send(std::string id, std::string text) {
  Api* api = Api::inst();
  auto it = convos.find(id);
  if (!api || it == convos.end()) co_return;
  const bool group = it->second.type == "group";
  const std::string path = group ? group_path(id, "send") : std::string("/api/chat/send");
  Json body = Json::object();
  // A direct message names its receiver in the body; a group is already named in the path.
  if (!group) body["to"] = id;
  body["message"] = text;
  RequestResult r = co_await api->post_json(path, std::move(body));
  const std::string err = engine::jstr(r.json, "error");
  if (!r.json.is_object() || err.empty()) co_return;
  if (Control* win = panel_of(id)) {
    if (auto* col = dynamic_cast<engine::BoxContainer*>(win->find_child("Bubbles"))) {
      // The error is drawn in the open panel but not stored in `messages`, so it disappears at the
      // next rebuild. It is marked as a warning and not as the player's own line.
      _bubble(col, "", "⚠ " + err, "", false, true);
      _scroll_soon(win);
    }
  }
}

void WhisperHub::start_invite(const std::string& id) {
  UI* ui = UI::inst();
  if (!ui) return;
  ui->prompt("INVITE", "Character name of an online player to invite:",
             [w = engine::Weak<WhisperHub>(this), id](const std::string& name) {
               if (WhisperHub* hub = w.get()) hub->invite(id, name);
             },
             "Character name");
}

void WhisperHub::invite(const std::string& id, const std::string& name) {
  const std::string n = trimmed(name);
  if (n.empty() || !convos.contains(id)) return;
  engine::spawn(this, _invite(id, n));
}

engine::Task<void> WhisperHub::_invite(std::string id, std::string name) {
  Api* api = Api::inst();
  if (!api) co_return;
  Json body = Json::object();
  body["name"] = name;
  RequestResult r = co_await api->post_json(group_path(id, "invite"), std::move(body));
  if (!r.json.is_object()) co_return;
  const std::string err = engine::jstr(r.json, "error");
  if (!err.empty()) {
    if (UI* ui = UI::inst()) ui->toast("⚠ " + err);
    co_return;
  }
  auto it = convos.find(id);
  if (it == convos.end()) co_return;
  const Json* members = engine::jfind(r.json, "members");
  // The reply's list replaces the old one, with an empty list if it has none. The rebuild is
  // needed because the member line is written only when a panel is built.
  it->second.members = members && members->is_array() ? *members : Json::array();
  _rebuild(id);
}

void WhisperHub::toggle_block(const std::string& pid, const std::string& name) {
  if (pid.empty()) return;
  engine::spawn(this, _toggle(pid, name));
}

engine::Task<void> WhisperHub::_toggle(std::string pid, std::string name) {
  Api* api = Api::inst();
  if (!api) co_return;
  // The direction is fixed before the request and used for the path, the set and the toast, so
  // they agree even if `blocked` is reloaded during the wait.
  const bool blocking = !is_blocked(pid);
  const std::string path = blocking ? "/api/whisper/block" : "/api/whisper/unblock";
  Json body = Json::object();
  body["pid"] = pid;
  RequestResult r = co_await api->post_json(path, std::move(body));
  // Only a plain yes changes the set: an error reply, or `success` false, leaves it as it was.
  if (!engine::jbool(r.json, "success")) co_return;
  if (blocking) {
    blocked.insert(pid);
  } else {
    blocked.erase(pid);
  }
  // fmt::runtime turns off the compile-time check of the pattern; a placeholder that does not fit
  // the one argument would throw here when run.
  const std::string text = blocking ? fmt::format(fmt::runtime(BLOCKED_TEXT), name)
                                    : fmt::format(fmt::runtime(UNBLOCKED_TEXT), name);
  if (UI* ui = UI::inst()) ui->toast(text);
  auto it = convos.find(pid);
  // Rebuilds so that the block button, the field and SEND follow the new state. A group is left
  // alone even if its id equals this pid.
  if (it != convos.end() && it->second.type == "dm") _rebuild(pid);
}

}  // namespace nadrel
