#include "client/party.h"

#include "client/game.h"
#include "client/net/api.h"

namespace nadrel {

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
  if (name == "party_update") {
    party = data.is_object() ? data : engine::Json::object();
  } else if (name == "party_left" || name == "game_stopped") {
    party = engine::Json::object();
  } else if (name == "party_invite" && blocked_invites) {
    engine::spawn(this, _decline());
  }
}

engine::Task<void> Party::_decline() {
  engine::Json body = engine::Json::object();
  body["accepted"] = false;
  if (auto* api = Api::inst()) co_await api->post_json("/api/party/respond", std::move(body));
}

bool Party::can_invite(const std::string& pid) const {
  if (party.empty() || !party.contains("members")) return true;
  const engine::Json& members = party["members"];
  const int max = int(engine::jint(party, "max", DEFAULT_MAX));
  if (!members.is_array()) return true;
  if (int(members.size()) >= max) return false;
  for (const auto& m : members) {
    if (m.is_object() && engine::jstr(m, "pid") == pid) return false;
    if (m.is_string() && m.get<std::string>() == pid) return false;
  }
  return true;
}

void Party::invite(const std::string& pid) {
  if (pid.empty()) return;
  if (auto* game = Game::inst()) game->emit("party_invite", {{"target", pid}});
}

}  // namespace nadrel
