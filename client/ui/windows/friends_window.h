#pragma once
// FriendsWindow lists the player's friends with the requests received and sent, and lets the
// player add (by character name), accept, decline, cancel and remove friends. Per friend it sets
// what that friend may do on the player's homestead and shows what the friend allows the player on
// theirs.
//
// The window shows only what the server sends: every change is a POST, and a reply carrying
// `friends` becomes the state; a successful reply without it reloads, so a permission just chosen
// never shows its old value. A reply of any status that carries an `error` is a failure. Loads are
// tagged: the latest request wins, not the latest reply.
//
// Lifetime: a window on UI's stack, opened by the windows host under the key "friends"; the host
// calls `refresh` on "friend_update" and after an accepted request. Replies that arrive after the
// window closed are dropped. Main thread only.
#include "client/net/api.h"
#include "client/ui/game_window.h"
#include "client/ui/window_hooks.h"

#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class BoxContainer;
class Label;
class TextField;
}  // namespace engine

namespace nadrel {

// GET /api/friends, and any change whose reply carries `friends`; missing keys read as defaults.
struct FriendsState {
  struct Person {
    std::string pid;
    std::string name;
    bool online = false;
    std::string perm = "helper";  // what they may do on the player's homestead
    std::string their_perm;       // what they let the player do on theirs; empty: nothing said
  };
  static constexpr std::int64_t DEFAULT_MAX = 100;
  std::vector<Person> incoming;
  std::vector<Person> friends;
  std::vector<Person> outgoing;
  std::int64_t max = DEFAULT_MAX;
  static FriendsState from(const engine::Json& reply);
};

class FriendsWindow : public GameWindow, public RefreshWindow {
 public:
  static constexpr float WIDTH_PX = 640.0f;
  static constexpr float HEIGHT_PX = 600.0f;
  static constexpr const char* ONLINE_HEX = "#6fcf8a";

  struct Perm {
    std::string_view key;
    std::string_view label;
    std::string_view tip;
  };
  // The homestead permissions in the order they are offered.
  static constexpr std::array<Perm, 3> PERMS{{
      {"visitor", "Visitor", "can look around your homestead"},
      {"helper", "Helper", "can also water, weed, plant and harvest (the harvest is yours)"},
      {"builder", "Builder", "can also place furniture and build your house"},
  }};

  static constexpr const char* PLACEHOLDER_TEXT = "Character name of an online player";
  static constexpr const char* NO_FRIENDS_TEXT =
      "No friends yet. Type an online player's character name above, or right-click a player and pick Add friend.";
  static constexpr const char* CLOSING_NOTE_TEXT =
      "Friends who let you in can be visited from the Homestead Gate in Vadudadoz while they're in the game. "
      "What they may do on yours: Visitor looks around · Helper also waters, weeds, plants and harvests (the "
      "harvest is yours) · Builder also places furniture and builds.";
  static constexpr const char* FAILED_TEXT = "Something went wrong.";
  static constexpr const char* CONNECTION_TEXT = "Connection problem — try again.";

  FriendsWindow();
  ~FriendsWindow() override;

  FriendsWindow* setup();
  void refresh() override;
  void status(const std::string& text, bool success = true);

  // The label of a permission, or the value itself for one it does not know.
  static std::string perm_label(std::string_view perm);
  // "" for a permission it does not know.
  static std::string_view perm_tip(std::string_view perm);
  // The tooltip of "lets you: …": "On their homestead you may …." ("" for an unknown value).
  static std::string their_tip(std::string_view perm);
  // "Friends  ·  3 / 100".
  static std::string friends_heading(const FriendsState& s);
  // What a failed change says, or "" when the reply is a success.
  static std::string failure_text(const RequestResult& r);

  // The player's doings, as the buttons and the field do them.
  void add(const std::string& typed);
  void respond(const std::string& pid, bool accept);
  void set_perm(const std::string& pid, const std::string& perm);
  void ask_remove(const std::string& pid, const std::string& name);
  void remove(const std::string& pid);

  FriendsState state;
  std::string status_text;
  bool status_success = true;

  engine::TextField* name_field() const { return _field; }
  engine::BoxContainer* list() const { return _list; }
  engine::Label* status_label() const { return _status; }

 private:
  engine::Task<void> _load(std::uint64_t token);
  engine::Task<void> _post(std::string path, engine::Json body);
  void _redraw();
  void _row(const FriendsState::Person& p, int kind);

  std::uint64_t _load_token = 0;
  engine::TextField* _field = nullptr;
  engine::BoxContainer* _list = nullptr;
  engine::Label* _status = nullptr;
};

}  // namespace nadrel
