#include "client/party.h"

#include "client/game.h"
#include "client/net/api.h"

namespace nadrel {
namespace {

// A party description as the service keeps it: the leader, the members' ids in the server's
// order (a member given as a record counts by its "username") and the size limit.
engine::Json party_of(const engine::Json& data) {
  engine::Json party = engine::Json::object();
  party["leader"] = engine::jstr(data, "leader");
  engine::Json members = engine::Json::array();
  if (const engine::Json* list = engine::jfind(data, "members"); list && list->is_array()) {
    for (const engine::Json& m : *list) {
      if (m.is_string()) {
        members.push_back(m);
      } else if (m.is_object()) {
        const std::string id = engine::jstr(m, "username");
        if (!id.empty()) members.push_back(id);
      }
    }
  }
  party["members"] = std::move(members);
  party["max"] = engine::jint(data, "max", Party::DEFAULT_MAX);
  return party;
}

}  // namespace

Party::Party() : engine::Node("Party") {}

Party::~Party() {
  if (_inst == this) _inst = nullptr;
}

Party* Party::inst() { return _inst; }

void Party::_enter_tree() {
  _inst = this;
  if (auto* ui = UI::inst()) ui->party = engine::Weak<engine::Node>(this);
  if (auto* game = Game::inst()) {
    game->server_event.connect(this,
                               [this](const std::string& n, const engine::Json& d) { _on_event(n, d); });
  }
}

void Party::_exit_tree() {
  if (_inst == this) _inst = nullptr;
}

void Party::_on_event(const std::string& name, const engine::Json& data) {
  const engine::Json& d = data.is_object() ? data : engine::Json::object();
  if (name == "party_formed" || name == "party_hud_update") {
    party = party_of(d);
  } else if (name == "party_dissolved") {
    party = engine::Json::object();
  } else if (name == "party_member_left") {
    if (!in_party()) return;
    const std::string gone = engine::jstr(d, "username");
    engine::Json& members = party["members"];
    if (members.is_array()) {
      members.erase(std::remove(members.begin(), members.end(), engine::Json(gone)), members.end());
    }
  } else if (name == "party_invite_received" && blocked_invites) {
    engine::spawn(this, _decline());
  }
}

engine::Task<void> Party::_decline() {
  engine::Json body = engine::Json::object();
  body["accepted"] = false;
  if (auto* api = Api::inst()) co_await api->post_json("/api/party/respond", std::move(body));
}

bool Party::in_party() const { return !party.empty(); }

bool Party::can_invite(const std::string& pid) const {
  if (!in_party()) return true;
  const engine::Json* members = engine::jfind(party, "members");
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

void Party::leave() {
  if (auto* game = Game::inst()) game->emit("party_leave", engine::Json::object());
}

}  // namespace nadrel
