/*
 * Keeps the client's picture of the player's party and shows it as a draggable frame, toasts and
 * timed prompts. Server events arrive in _on_event, which replaces or edits the party object,
 * remembers display names and then refreshes the widgets. Requests go back out either as Game
 * events or as HTTP posts through Api. The frame and prompts hang under the UI root rather than
 * under this node, so they are held by weak references and looked up again before use. An empty
 * party object is what "not in a party" means throughout.
 */
#include "client/party.h"

#include "client/game.h"
#include "client/net/api.h"
#include "client/ui/style.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/ui_root.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Color;
using engine::Control;
using engine::Json;
using engine::Vec2;

namespace {

// A question with a countdown: the answer runs once, from a button or (as a "no") at the end of
// the countdown; a prompt removed any other way answers nothing.
class PartyPrompt : public engine::PanelContainer {
 public:
  PartyPrompt() : engine::PanelContainer("PartyPrompt") {}
  std::function<void(bool)> answer;
  // Party also sets this from outside to retire a prompt silently: once it is true, neither a
  // button nor the countdown can send a reply.
  bool answered = false;
  engine::Label* countdown = nullptr;
  engine::Button* accept = nullptr;

  void finish(bool yes) {
    // The flag goes up before the callback runs, so a click and the end of the countdown can't
    // both answer. The callback is moved into a local, which keeps it independent of the prompt's
    // own lifetime.
    if (answered) return;
    answered = true;
    auto fn = std::move(answer);
    queue_free();
    if (fn) fn(yes);
  }
};

// Ids may arrive as strings or numbers; both become text, so 42 and "42" compare equal later.
// Null, booleans, arrays and objects give an empty string, which callers treat as no id.
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) return v.dump();
  return {};
}

// A party description as the service keeps it: the leader, the members' ids in the server's
// order (a member given as a record counts by its "username") and the size limit.
Json party_of(const Json& data) {
  // The result has its three keys even when the input is empty, so storing it makes in_party()
  // true. Members come out as plain non-empty strings, which the later comparisons rely on.
  Json party = Json::object();
  const Json* leader = engine::jfind(data, "leader");
  party["leader"] = leader ? text_of(*leader) : std::string();
  Json members = Json::array();
  for (const Json& m : engine::jarr(data, "members")) {
    if (m.is_object()) {
      const Json* u = engine::jfind(m, "username");
      const std::string id = u ? text_of(*u) : std::string();
      if (!id.empty()) members.push_back(id);
    } else {
      const std::string id = text_of(m);
      if (!id.empty()) members.push_back(id);
    }
  }
  party["members"] = std::move(members);
  party["max"] = engine::jint(data, "max", Party::DEFAULT_MAX);
  return party;
}

// Rounds to the nearest whole number, so 99.6 shows as "100". NaN and infinity show as "0",
// because llround has no meaningful result for them.
std::string whole(double v) { return std::isfinite(v) ? fmt::format("{}", (long long)std::llround(v)) : "0"; }

}  // namespace

Party::Party() : engine::Node("Party") {}

Party::~Party() {
  // The check matters when another Party has already taken over as the instance; its pointer must
  // not be cleared.
  if (_inst == this) _inst = nullptr;
  // These widgets are children of the UI root, so destroying this node wouldn't remove them.
  for (auto* w : {&_frame, &_invite_prompt, &_encounter_prompt})
    if (Control* c = w->get()) c->queue_free();
}

Party* Party::inst() { return _inst; }

void Party::_enter_tree() {
  _inst = this;
  if (auto* ui = UI::inst()) ui->party = engine::Weak<engine::Node>(this);
  // Events are connected only if Game already exists when this node enters the tree, so Game has
  // to be set up first.
  if (auto* game = Game::inst()) {
    game->server_event.connect(this, [this](const std::string& n, const Json& d) { _on_event(n, d); });
  }
}

void Party::_exit_tree() {
  if (_inst == this) _inst = nullptr;
}

void Party::_toast(const std::string& text) {
  if (UI* ui = UI::inst()) ui->toast(text);
}

std::string Party::name_of(const std::string& pid) const {
  // An unknown id and a stored empty name both end up with the generic wording, so toasts never
  // show a raw id.
  const std::string n = engine::jstr(names, pid.c_str());
  return n.empty() ? "A party member" : n;
}

void Party::_on_event(const std::string& name, const Json& data) {
  // A payload that isn't an object is replaced by an empty one, so the lookups below fall back to
  // their defaults.
  const Json& d = data.is_object() ? data : Json::object();
  if (name == "party_formed") {
    party = party_of(d);
    // Names are merged into the map and not removed when someone leaves, so a later "left the
    // party" toast can still name that player.
    for (const auto& [pid, n] : engine::jobj(d, "names").items()) {
      if (n.is_string()) names[pid] = n;
    }
    _show_frame();
    const Json* j = engine::jfind(d, "joined");
    const std::string joined = j ? text_of(*j) : std::string();
    const std::string me = Game::inst() ? Game::inst()->pid : std::string();
    if (!joined.empty() && joined == me) {
      std::vector<std::string> others;
      for (const Json& m : party["members"])
        if (m.get<std::string>() != me) others.push_back(m.get<std::string>());
      // others leaves out the local player. With members A, B and me it holds two, so the toast
      // names the leader's party; with A and me it holds one, and the toast says the party was
      // formed with A.
      if (others.size() > 1) {
        _toast(fmt::format("Joined {}'s party!", name_of(engine::jstr(party, "leader"))));
      } else {
        _toast(fmt::format("Party formed with {}!", name_of(others.empty() ? std::string() : others.front())));
      }
    } else if (!joined.empty()) {
      _toast(fmt::format("{} joined the party!", name_of(joined)));
    }
  } else if (name == "party_hud_update") {
    party = party_of(d);
    for (const Json& m : engine::jarr(d, "members")) {
      if (!m.is_object()) continue;
      const Json* u = engine::jfind(m, "username");
      const std::string id = u ? text_of(*u) : std::string();
      if (!id.empty()) names[id] = engine::jstr(m, "name");
    }
    // The frame must exist before the title and rows are filled, since _show_frame creates both on
    // first use. party was replaced above because _fill_frame reads the leader from it.
    _show_frame();
    if (engine::Label* t = _title.get()) {
      t->set_text(fmt::format("⚔ PARTY {}/{}", party["members"].size(), engine::jint(party, "max", DEFAULT_MAX)));
    }
    _fill_frame(engine::jarr(d, "members"));
  } else if (name == "party_member_left") {
    const Json* u = engine::jfind(d, "username");
    const std::string gone = u ? text_of(*u) : std::string();
    if (in_party()) {
      Json& members = party["members"];
      // party_of stored the ids as strings, so comparing with Json(gone) also matches an id the
      // server sent as a number. An id not in the list changes nothing.
      members.erase(std::remove(members.begin(), members.end(), Json(gone)), members.end());
    }
    const std::string msg = engine::jstr(d, "msg");
    _toast(msg.empty() ? fmt::format("{} left the party.", name_of(gone)) : msg);
  } else if (name == "party_dissolved") {
    // The empty object makes in_party() false. The frame is hidden rather than freed, so a later
    // party finds it where the player left it, folded or open as before.
    party = Json::object();
    if (Control* f = _frame.get()) f->hide();
    const std::string msg = engine::jstr(d, "msg");
    _toast(msg.empty() ? "Party disbanded." : msg);
  } else if (name == "party_error") {
    const std::string msg = engine::jstr(d, "msg");
    _toast(msg.empty() ? "Party error." : msg);
  } else if (name == "party_invite_received") {
    // With invites blocked, the refusal is sent at once and no prompt appears.
    if (blocked_invites) {
      engine::spawn(this, _respond(false));
      return;
    }
    _invitation(d);
  } else if (name == "party_invite_sent") {
    _toast(fmt::format("Party invite sent to {}", engine::jstr(d, "to")));
  } else if (name == "party_invite_declined") {
    _toast(fmt::format("{} declined the party invite.", engine::jstr(d, "by")));
  } else if (name == "party_invite_expired") {
    _toast(fmt::format("Party invite to {} expired.", engine::jstr(d, "target")));
  } else if (name == "party_encounter_request") {
    _encounter(d);
  } else if (name == "party_encounter_cancel") {
    const Json* f = engine::jfind(d, "from");
    const std::string from = f ? text_of(*f) : std::string();
    // The cancel must come from the sender of the prompt on screen; one from somebody else leaves
    // it open. Marking it answered first stops the countdown from sending a "no" for a withdrawn
    // request.
    if (auto* p = dynamic_cast<PartyPrompt*>(_encounter_prompt.get()); p && from == _encounter_from) {
      p->answered = true;
      p->queue_free();
      _encounter_prompt.reset();
    }
  } else if (name == "party_encounter_declined") {
    const std::string by = engine::jstr(d, "by", "Your party mate");
    _toast(fmt::format("{} passed on \"{}\".", by, engine::jstr(d, "encounter")));
  }
}

engine::Task<void> Party::_respond(bool accepted) {
  Json body = Json::object();
  body["accepted"] = accepted;
  if (auto* api = Api::inst()) co_await api->post_json("/api/party/respond", std::move(body));
}

bool Party::in_party() const { return !party.empty(); }

// Without a party, or without a usable member list, the answer is yes. Otherwise the party must
// have room and the player must not be in it already: with max 4, a fourth member makes this false
// for everyone.
bool Party::can_invite(const std::string& pid) const {
  if (!in_party()) return true;
  const Json* members = engine::jfind(party, "members");
  if (!members || !members->is_array()) return true;
  const int max = int(engine::jint(party, "max", DEFAULT_MAX));
  if (int(members->size()) >= max) return false;
  for (const auto& m : *members) {
    if (m.is_string() && m.get<std::string>() == pid) return false;
  }
  return true;
}

void Party::invite(const std::string& pid) {
  if (pid.empty()) return;
  if (auto* game = Game::inst()) game->emit("party_invite", {{"target", pid}});
}

// Leaves at once through a Game event. The frame's button goes through ask_leave instead, which
// asks first and posts over HTTP.
void Party::leave() {
  if (auto* game = Game::inst()) game->emit("party_leave", Json::object());
}

// --- the party frame ---

void Party::set_collapsed(bool on) {
  // Folding hides the rows alone; the header with its title and buttons stays, so the frame can be
  // opened again. "+" means folded.
  _collapsed = on;
  if (engine::BoxContainer* rows = _rows.get()) rows->set_visible(!on);
  if (engine::Button* b = _fold_btn.get()) b->set_text(on ? "+" : "−");
}

void Party::ask_leave() {
  UI* ui = UI::inst();
  if (!ui) return;
  ui->confirm("Leave the party?",
              [w = engine::Weak<Party>(this)] {
                if (!w.get()) return;
                // The coroutine takes its state as a parameter, not a capture. Parameters are kept
                // in the coroutine's frame, while the lambda object itself is a temporary that is
                // gone before the post completes.
                engine::spawn(w.get(), [](engine::Weak<Party> p) -> engine::Task<void> {
                  if (auto* api = Api::inst()) co_await api->post_json("/api/party/leave", Json::object());
                  (void)p;
                }(w));
              },
              "Leave", Danger::no, {}, "LEAVE PARTY");
}

void Party::_clamp_frame() {
  Control* f = _frame.get();
  Control* parent = f ? f->get_parent_control() : nullptr;
  if (!parent) return;
  const Vec2 ps = parent->get_size();
  const Vec2 min = f->get_minimum_size(), cur = f->get_size();
  // The larger of minimum and current size is used, because a frame that was just built may not
  // have its final size yet.
  const Vec2 sz{std::max(min.x, cur.x), std::max(min.y, cur.y)};
  Vec2 p = f->get_position();
  // A 240 pixel wide frame in a 1280 pixel parent may have x from 0 to 1040. If the frame is wider
  // than the parent, the inner max makes the upper bound 0 and it sticks to the left edge.
  p.x = std::clamp(p.x, 0.0f, std::max(0.0f, ps.x - sz.x));
  p.y = std::clamp(p.y, 0.0f, std::max(0.0f, ps.y - sz.y));
  f->set_position(p);
}

void Party::_show_frame() {
  // The frame is built once and then only shown again, which also keeps the signal connections
  // below from being made twice.
  if (Control* f = _frame.get()) {
    f->show();
    return;
  }
  UI* ui = UI::inst();
  if (!ui || !ui->root) return;
  auto* panel = ui->root->make_child<engine::PanelContainer>("PartyFrame");
  panel->set_theme(Style::theme());
  panel->set_frame_override("panel", Style::box(Color{0.04f, 0.05f, 0.09f, 0.92f}, Style::BORDER_GOLD, 8, 1, 8));
  panel->set_custom_minimum_size({FRAME_MIN_W, 0});
  panel->set_mouse_filter(engine::MouseFilter::stop);
  _frame = engine::Weak<Control>(panel);
  auto* col = panel->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(4);
  auto* header = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal, "Header");
  header->set_mouse_filter(engine::MouseFilter::stop);
  auto title = Style::label("⚔ PARTY", 12, Style::ACCENT_LIGHT);
  title->set_h_size_flags(engine::SIZE_EXPAND_FILL);
  title->set_mouse_filter(engine::MouseFilter::pass);
  _title = engine::Weak<engine::Label>(static_cast<engine::Label*>(header->add_child(std::move(title))));
  auto fold = Style::button("+", [this] { set_collapsed(!_collapsed); });
  fold->set_flat(true);
  _fold_btn = engine::Weak<engine::Button>(static_cast<engine::Button*>(header->add_child(std::move(fold))));
  auto leave_b = Style::button("Leave", [this] { ask_leave(); });
  leave_b->set_flat(true);
  leave_b->set_font_size(11);
  leave_b->set_color_override("font_color", rgb(0xff8a7a));
  leave_b->set_color_override("font_hover_color", rgb(0xff8a7a));
  header->add_child(std::move(leave_b));
  header->gui_input.connect(this, [this, header](const engine::InputEvent& e) {
    Control* f = _frame.get();
    if (!f) return;
    // The pointer is taken to root coordinates because the header moves along with the frame, so
    // its local coordinates would shift during the drag.
    const Vec2 at = header->transform_to_root().xform({e.x, e.y});
    if (e.type == engine::InputEventType::mouse_button && e.button == engine::MOUSE_LEFT) {
      _dragging = e.pressed;
      // The offset keeps the grabbed spot under the pointer. With the frame at x 100 and a press
      // at 130 it is 30, so a move to 180 puts the frame at 150.
      _drag_offset = at - f->get_position();
      header->accept_event();
    } else if (e.type == engine::InputEventType::mouse_motion && _dragging) {
      f->set_position(at - _drag_offset);
      _clamp_frame();
      header->accept_event();
    }
  });
  auto* rows = col->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Rows");
  rows->set_separation(6);
  _rows = engine::Weak<engine::BoxContainer>(rows);
  const Vec2 rs = ui->root->get_size();
  panel->set_anchors(0, 0, 0, 0);
  panel->set_position({rs.x - FRAME_RIGHT, FRAME_TOP});
  _clamp_frame();
  // A new frame starts folded. This comes last because set_collapsed needs both _rows and
  // _fold_btn in place.
  set_collapsed(true);
}

void Party::_fill_frame(const Json& members) {
  engine::BoxContainer* rows = _rows.get();
  if (!rows) return;
  // Rows are rebuilt from scratch on each update, so members who left vanish and the order follows
  // the server's list.
  rows->clear_children();
  const std::string me = Game::inst() ? Game::inst()->pid : std::string();
  const std::string leader = engine::jstr(party, "leader");
  const auto bar_row = [](engine::BoxContainer* block, const char* label, Color fill, double v, double max) {
    auto* row = block->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
    row->set_separation(6);
    row->add_child(Style::label(label, 10, Style::DIM));
    auto* bar = row->make_child<engine::ProgressBar>("Bar");
    bar->set_show_percent(engine::ShowPercent::no);
    bar->set_mouse_filter(engine::MouseFilter::ignore);
    bar->set_frame_override("fill", Style::box(fill, Color::transparent(), 2, 0, 0));
    bar->set_frame_override("background", Style::box(Color{1, 1, 1, 0.07f}, Color::transparent(), 2, 0, 0));
    bar->set_custom_minimum_size({BAR_W, BAR_H});
    bar->set_v_size_flags(engine::SIZE_SHRINK_CENTER);
    // The range is at least 1 wide, so a max of 0 doesn't give an empty bar range. The label
    // beside it still shows the real figure, such as "0/0".
    bar->set_range(0, std::max(1.0, max));
    bar->set_value(v);
    row->add_child(Style::label(whole(v) + "/" + whole(max), 10, Style::DIM));
  };
  for (const Json& m : members) {
    if (!m.is_object()) continue;
    const Json* u = engine::jfind(m, "username");
    const std::string id = u ? text_of(*u) : std::string();
    auto* block = rows->make_child<engine::BoxContainer>(engine::Orientation::vertical, "Member");
    block->set_separation(1);
    std::string line = fmt::format("{}  Lv{}", engine::jstr(m, "name"), engine::jint(m, "level", 1));
    // The empty check stops a member without an id from matching an unset leader; the same applies
    // to the player's own mark below.
    if (id == leader && !id.empty()) line += "  ♛";
    if (id == me && !id.empty()) line += "  ★";
    const std::string account = engine::jstr(m, "account");
    if (!account.empty()) line += "  (" + account + ")";
    block->add_child(Style::label(line, 12, Style::TEXT_BRIGHT));
    // Offline is tested before fallen, so a dead member who is offline shows as "Offline". Missing
    // flags count as online and alive, which leads to the bars.
    if (!engine::jbool(m, "online", true)) {
      block->add_child(Style::label("Offline", 11, Style::MUTED));
    } else if (!engine::jbool(m, "is_alive", true)) {
      block->add_child(Style::label("✦ Fallen", 11, Style::DANGER));
    } else {
      bar_row(block, "HP", rgb(0xc0392b), engine::jnum(m, "hp", 0), engine::jnum(m, "max_hp", 1));
      bar_row(block, "MP", rgb(0x3a7bd5), engine::jnum(m, "mp", 0), engine::jnum(m, "max_mp", 1));
    }
  }
}

// --- prompts ---

Control* Party::_prompt(const std::string& question, int seconds, const std::string& accept_label,
                        bool accept_enabled, std::function<void(bool)> answer) {
  UI* ui = UI::inst();
  // Without a UI nothing is shown and the answer is never called. The caller then stores an empty
  // reference, which later checks treat as no prompt.
  if (!ui || !ui->root) return nullptr;
  auto* p = ui->root->make_child<PartyPrompt>();
  p->set_theme(Style::theme());
  p->answer = std::move(answer);
  p->set_frame_override("panel", Style::box(Color{0.06f, 0.07f, 0.12f, 0.97f}, Style::ACCENT, 10, 1, 14));
  p->set_mouse_filter(engine::MouseFilter::stop);
  auto* col = p->make_child<engine::BoxContainer>(engine::Orientation::vertical);
  col->set_separation(8);
  auto q = Style::label(question, 15, Style::ACCENT_PALE);
  q->set_wrap(engine::TextWrap::word);
  q->set_custom_minimum_size({320, 0});
  col->add_child(std::move(q));
  p->countdown = static_cast<engine::Label*>(col->add_child(Style::label("", 12, Style::DIM)));
  auto* row = col->make_child<engine::BoxContainer>(engine::Orientation::horizontal);
  row->set_separation(8);
  row->set_alignment(engine::Alignment::end);
  // The buttons hold weak references to the prompt, so a click arriving after it is gone does
  // nothing.
  row->add_child(Style::button("Decline", [w = engine::Weak<PartyPrompt>(p)] {
    if (PartyPrompt* pp = w.get()) pp->finish(false);
  }));
  auto ok = Style::button(accept_label, [w = engine::Weak<PartyPrompt>(p)] {
    if (PartyPrompt* pp = w.get()) pp->finish(true);
  }, ButtonLook::primary);
  // Disabling this button leaves Decline and the countdown working, so the prompt can still end
  // with a "no".
  ok->set_disabled(!accept_enabled);
  p->accept = static_cast<engine::Button*>(row->add_child(std::move(ok)));
  Style::dock(p, "tc", {0, PROMPT_TOP});
  // The task is tied to the prompt, and the countdown label must already be set because the task
  // writes to it.
  engine::spawn(p, _count_down(engine::Weak<Control>(p), seconds));
  return p;
}

engine::Task<void> Party::_count_down(engine::Weak<Control> prompt, int seconds) {
  int left = seconds;
  while (left > 0) {
    // The prompt is looked up afresh after each wait, since it may have been answered, replaced or
    // freed in that second. With 3 seconds the label shows 3, 2 and 1, and the refusal follows
    // after the third wait. Zero or less skips the loop and declines straight away.
    auto* p = dynamic_cast<PartyPrompt*>(prompt.get());
    if (!p || p->answered || p->is_queued_for_deletion()) co_return;
    p->countdown->set_text(fmt::format("{}s to respond", left));
    co_await engine::wait_seconds(1.0);
    --left;
  }
  auto* p = dynamic_cast<PartyPrompt*>(prompt.get());
  if (p && !p->answered && !p->is_queued_for_deletion()) p->finish(false);
}

void Party::_invitation(const Json& d) {
  if (auto* old = dynamic_cast<PartyPrompt*>(_invite_prompt.get())) {
    // A newer invitation replaces the old prompt. Marking the old one answered means no reply is
    // sent for it, neither now nor when its countdown runs out.
    old->answered = true;
    old->queue_free();
  }
  const std::string from = engine::jstr(d, "from_name", "A player");
  const int seconds = int(engine::jint(d, "expires_in", DEFAULT_EXPIRES_S));
  // Accept is enabled only if the player is in the game when the invitation arrives; the state
  // isn't checked again while the prompt is open.
  const bool playing = Game::inst() && Game::inst()->playing;
  Control* p = _prompt(fmt::format("{} wants to form a party!", from.empty() ? "A player" : from), seconds, "Accept",
                       playing, [w = engine::Weak<Party>(this)](bool yes) {
                         if (Party* party = w.get()) engine::spawn(party, party->_respond(yes));
                       });
  _invite_prompt = engine::Weak<Control>(p);
}

void Party::_encounter(const Json& d) {
  if (auto* old = dynamic_cast<PartyPrompt*>(_encounter_prompt.get())) {
    old->answered = true;
    old->queue_free();
  }
  const Json* f = engine::jfind(d, "from");
  const std::string from = f ? text_of(*f) : std::string();
  // Kept so that a later cancel can be matched to this prompt. The answer callback has its own
  // copy, so a newer request can't change whom an older answer names.
  _encounter_from = from;
  const std::string encounter = engine::jstr(d, "encounter");
  std::string question;
  if (!from.empty()) {
    std::string who = engine::jstr(d, "from_name");
    if (who.empty()) who = "Your party mate";
    question = fmt::format("{}: join \"{}\"?", who, encounter);
  } else {
    question = fmt::format("Join \"{}\"?", encounter);
  }
  const int seconds = int(engine::jint(d, "expires_in", DEFAULT_EXPIRES_S));
  // The reply goes out as a Game event with the sender's id. The callback doesn't touch Party, so
  // it needs no weak reference to it.
  Control* p = _prompt(question, seconds, "Join", true, [from](bool yes) {
    if (Game* game = Game::inst()) game->emit("party_encounter_respond", {{"accepted", yes}, {"from", from}});
  });
  _encounter_prompt = engine::Weak<Control>(p);
}

}  // namespace nadrel
