#pragma once
// Party is the party service: it follows the party of players the server forms from invitations
// ("party_formed", "party_hud_update", "party_member_left", "party_dissolved"), shows a small
// movable party frame with each member's level, state and bars, asks the player about an
// invitation and about joining a party mate's encounter with a countdown (an expired question is
// a "no"), reports party news as toasts, and sends invitations, answers and leaving. While
// invitations are blocked one is declined at once and nothing is shown.
//
// Lifetime: one node for the whole run, made at start-up after UI; inst() is the live one while
// it is in the tree, and UI's `party` handle points to it. The frame and the prompts live on UI's
// root; the frame is kept for the run once made (page rebuilds do not touch it), a prompt until it
// is answered, expires, is replaced or cancelled. A countdown is a wait owned by its prompt. Main
// thread only.
#include "client/ui/ui.h"

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/render/geometry.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

#include <functional>
#include <string>

namespace nadrel {

class Party : public engine::Node, public UI::Party {
 public:
  static constexpr int DEFAULT_MAX = 6;
  static constexpr int DEFAULT_EXPIRES_S = 120;
  static constexpr float FRAME_MIN_W = 230.0f;
  static constexpr float FRAME_RIGHT = 260.0f;  // first place: this far left of the right edge
  static constexpr float FRAME_TOP = 300.0f;
  static constexpr float PROMPT_TOP = 120.0f;
  static constexpr float BAR_W = 120.0f;
  static constexpr float BAR_H = 7.0f;

  Party();
  ~Party() override;
  static Party* inst();

  // While true an incoming invite is declined at once and not shown.
  bool blocked_invites = false;
  // The party the server last described: {"leader", "members" (player ids in the server's
  // order), "max"}; empty when the player is in none.
  engine::Json party = engine::Json::object();
  // Player id to character name, from every "party_formed" and "party_hud_update".
  engine::Json names = engine::Json::object();

  bool in_party() const;
  bool can_invite(const std::string& pid) const override;
  void invite(const std::string& pid) override;
  void leave();
  std::string name_of(const std::string& pid) const;

  // --- what the player sees (null until made) ---
  engine::Control* frame() const { return _frame.get(); }
  engine::Label* frame_title() const { return _title.get(); }
  engine::BoxContainer* frame_rows() const { return _rows.get(); }
  bool collapsed() const { return _collapsed; }
  void set_collapsed(bool on);
  engine::Control* invite_prompt() const { return _invite_prompt.get(); }
  engine::Control* encounter_prompt() const { return _encounter_prompt.get(); }
  // "Leave" on the frame: asks, then POST /api/party/leave.
  void ask_leave();

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _on_event(const std::string& name, const engine::Json& data);
  engine::Task<void> _respond(bool accepted);
  void _toast(const std::string& text);
  void _show_frame();
  void _fill_frame(const engine::Json& members);
  void _clamp_frame();
  engine::Control* _prompt(const std::string& question, int seconds, const std::string& accept_label,
                           bool accept_enabled, std::function<void(bool)> answer);
  engine::Task<void> _count_down(engine::Weak<engine::Control> prompt, int seconds);
  void _invitation(const engine::Json& d);
  void _encounter(const engine::Json& d);

  static inline Party* _inst = nullptr;
  engine::Weak<engine::Control> _frame;
  engine::Weak<engine::Label> _title;
  engine::Weak<engine::Button> _fold_btn;
  engine::Weak<engine::BoxContainer> _rows;
  bool _collapsed = true;
  bool _dragging = false;
  engine::Vec2 _drag_offset;
  engine::Weak<engine::Control> _invite_prompt;
  engine::Weak<engine::Control> _encounter_prompt;
  std::string _encounter_from;
};

}  // namespace nadrel
