#pragma once
// Party is the party service: for now the least the shell and the player menu need. It keeps the
// party the server last described ("party_formed", "party_hud_update", "party_member_left",
// "party_dissolved"), declines invitations ("party_invite_received") at once while invitations
// are blocked, says whether a player may be invited, and sends invitations and leaving.
//
// Lifetime: one node for the whole run, made at start-up after UI; inst() is the live one while
// it is in the tree, and UI's `party` handle points to it. Main thread only.
#include "client/ui/ui.h"

#include "engine/core/node.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <algorithm>
#include <string>

namespace nadrel {

class Party : public engine::Node, public UI::Party {
 public:
  static constexpr int DEFAULT_MAX = 6;

  Party();
  ~Party() override;
  static Party* inst();

  // While true an incoming invite is declined at once and not shown.
  bool blocked_invites = false;
  // The party the server last described: {"leader", "members" (player ids in the server's
  // order), "max"}; empty when the player is in none.
  engine::Json party = engine::Json::object();

  bool in_party() const;
  bool can_invite(const std::string& pid) const override;
  void invite(const std::string& pid) override;
  void leave();

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _on_event(const std::string& name, const engine::Json& data);
  engine::Task<void> _decline();

  static inline Party* _inst = nullptr;
};

}  // namespace nadrel
