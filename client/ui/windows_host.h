#pragma once
// WindowsHost decides which window belongs to an action id and which window a server event opens
// or closes, and shows the social prompts and notices the server pushes: friend requests, guild
// invitations, duel challenges, the homestead gate, the server announcement banner, achievement
// toasts and mail counts. After each game start it asks for the unread mail and runs the daily
// chest and login reward sequence. It owns the whisper manager and keeps the last guild state for
// the player menu.
//
// Windows are made through `makers`, one function per window key that builds the window for its
// `setup` argument (the server payload, the world map's travel flag, the login reward's reply, or
// null) and returns it; `default_makers()` is the client's table, and a window class joins the
// client by taking its key's entry there. The host then opens the window with UI::open under its
// key and calls only the hooks of window_hooks.h on it (`d`, `fill`, `server_closed`, `refresh`,
// `_load`) besides `on_close` and `close`.
//
// Lifetime: made once per run by the main shell on its first page build, kept through theme
// rebuilds (so `guild_state` and the whisper manager survive them). It holds no window itself: UI
// keeps them by key. Its waits (HTTP replies, the reward sequence) belong to it. Main thread only.
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"
#include "engine/ui/control.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace nadrel {

class GameWindow;
class WhisperHub;
class WorldHud;

class WindowsHost : public engine::Node {
 public:
  using WindowMaker = std::function<std::unique_ptr<GameWindow>(const engine::Json& args)>;

  // Action ids that toggle a window, each opening the window under the key of the same name.
  static constexpr std::array<std::string_view, 11> ACTION_WINDOWS{
      "map",  "party",       "achievements", "guild",    "friends", "premium-shop",
      "mail", "leaderboard", "options",      "feedback", "admin"};
  // The windows the server closes on "close_modals", in this order; they do not answer it.
  static constexpr std::array<std::string_view, 5> MODAL_KEYS{"shop", "blacksmith", "craft", "stash", "broker"};
  static constexpr const char* GATE_KEY = "homestead_pick";
  static constexpr float GATE_WIDTH_PX = 420.0f;
  static constexpr double REWARD_DELAY_S = 1.2;
  static constexpr double CHEST_POLL_S = 0.3;
  static constexpr double BANNER_STAY_S = 20.0;
  static constexpr double BANNER_FADE_S = 0.6;
  static constexpr float BANNER_TOP_PX = 90.0f;
  static constexpr float BANNER_TEXT_MIN_W_PX = 460.0f;

  static constexpr const char* NOT_AVAILABLE_TEXT = "Not available yet.";
  static constexpr const char* ADMIN_OFF_TEXT = "Admin mode is off.";
  static constexpr const char* NEW_MAIL_TEXT = "✉ You have new mail";

  WindowsHost();
  ~WindowsHost() override;

  // The client's window table: every key of the action and event tables, each with its stand-in
  // until the real window exists.
  static std::map<std::string, WindowMaker> default_makers();
  std::map<std::string, WindowMaker> makers = default_makers();

  // The last guild state seen (the guild window writes it whenever it loads).
  engine::Json guild_state = engine::Json::object();
  // The whisper manager, the child "whispers".
  WhisperHub* whispers = nullptr;

  // The window of an action id: toggles the window under its key; "events" reopens the HUD's
  // events widget; "admin" needs administrator rights; anything else says "Not available yet.".
  void open(const std::string& id);

  void open_whisper(const std::string& pid, const std::string& name);
  bool whisper_blocked(const std::string& pid) const;
  void toggle_whisper_block(const std::string& pid, const std::string& name);
  // Whether the player is in a guild whose rights let them invite.
  bool guild_can_invite() const;
  // Invites a player into the guild and says what the server answered.
  void guild_invite(const std::string& pid);

  // Server events (connected to Game::server_event while both are in the tree).
  void _on_event(const std::string& name, const engine::Json& data);

  // The announcement banners standing now, oldest first.
  std::vector<engine::Control*> banners() const;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;

 private:
  // Makes the window under `key` with `args` and opens it there; null without a maker.
  GameWindow* _open_key(const std::string& key, const engine::Json& args);
  GameWindow* _window(std::string_view key) const;
  void _close_key(std::string_view key);
  WorldHud* _hud() const;
  void _tutorial_step(const std::string& step);
  void _friend_request(const engine::Json& data);
  void _guild_invitation(const engine::Json& data);
  void _duel_request(const engine::Json& data);
  void _homestead_gate(const engine::Json& data);
  void _banner(const engine::Json& data);
  void _achievement(const engine::Json& data);
  void _mail_new(const engine::Json& data);
  void _refresh(std::string_view key);
  void _fit_banners();
  engine::Task<void> _answer_friend(std::string pid, bool accept);
  engine::Task<void> _answer_guild(bool accept);
  engine::Task<void> _invite(std::string pid);
  engine::Task<void> _mail_count();
  engine::Task<void> _rewards();

  engine::Weak<engine::Control> _banner_box;
  engine::Weak<engine::Node> _game_seen;
  engine::ScopedConnection _event_conn;
};

}  // namespace nadrel
