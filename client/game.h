#pragma once
// Game owns the player's connection to a running game: it opens the socket with the website
// login's cookies, asks the server for a game session over HTTP and joins it over the socket,
// keeps it alive with a heartbeat, reconnects after a loss, follows shard switches, sends the
// player's answers to the server's prompts, and relays every server event on one signal,
// server_event, after keeping its own state from a few of them. It also holds the logged-in
// player's account facts and the unread-mail count.
//
// Lifetime: one node for the whole run, reached through Game::inst() while it is in the tree. On
// first entering the tree it makes its children "Diag" (the run log) and then "Socket" (the
// SocketIO connection); both live as long as it. Waits (session requests, answer retries) belong to
// this node and stop when it dies. Main thread only.
#include "client/net/socketio.h"

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/platform/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nadrel {

class Diag;

enum class Resume { no, yes };

class Game : public engine::Node {
 public:
  static constexpr double HEARTBEAT_S = 30.0;
  // Wanting a connection without one for longer than this drops the socket and retries.
  static constexpr double WATCHDOG_S = 12.0;
  static constexpr double RETRY_MIN_S = 0.8;
  static constexpr double RETRY_SPREAD_S = 2.2;
  static constexpr double SHARD_RETRY_S = 0.05;
  static constexpr int MAX_START_RETRIES = 20;
  static constexpr double MAX_START_WAIT_S = 8.0;
  static constexpr int CHOICE_TRIES = 7;
  static constexpr double CHOICE_WAIT_S = 0.5;
  // A hold of the server events that nobody released lets go after this long.
  static constexpr double MAX_HOLD_S = 1.0;

  static constexpr const char* CONNECTING_TEXT = "Connecting…";
  static constexpr const char* RECONNECTING_TEXT = "Reconnecting…";
  static constexpr const char* LOST_TEXT = "Connection lost — reconnecting…";
  static constexpr const char* RESTARTING_TEXT = "Server restarting — reconnecting…";
  static constexpr const char* ELSEWHERE_TEXT = "You're playing on another device or tab now.";

  Game();
  ~Game() override;

  static Game* inst();

  // The event bus: (name, data) of every server event, after Game kept its own state.
  engine::Signal<const std::string&, const engine::Json&> server_event;
  // A connection status text for the player; "" once the connection is back.
  engine::Signal<const std::string&> net_state;
  // An answer that never reached the server (its value), just before the prompt is given back.
  engine::Signal<const std::string&> choice_lost;
  engine::Signal<int> mail_changed;
  // The server refused the socket's connect for the login (its connect error): reconnecting stops,
  // and the text is the server's reason. The player must log in again.
  engine::Signal<const std::string&> login_refused;

  SocketIO* socket = nullptr;
  Diag* diag = nullptr;

  std::string username;
  bool is_admin = false;
  bool can_admin = false;
  std::string pid;
  std::string session_id;
  int mail_unread = 0;
  // The last prompt received; empty when there is none or an answer is on its way.
  engine::Json input_request = engine::Json::object();
  bool playing = false;

  // After a login: opens the socket; the first connection then asks for a session.
  void connect_and_start();
  // No more reconnects; the session is forgotten and the socket closed.
  void shutdown();
  // A socket event; dropped when the socket is not open. `ack` gets the server's first reply value.
  void emit(const std::string& name, const engine::Json& data = engine::Json::object(),
            SocketIO::AckFn ack = {});
  // Answers the current prompt over HTTP, retrying only while no answer can have been applied.
  void send_choice(std::string value);
  // Takes the account record of GET /api/me.
  void set_me(const engine::Json& d);
  void set_mail_unread(int n);
  // Asks the server for a game session, retrying while it restarts.
  void start_game(Resume resume = Resume::no);

  // While held, server events wait (in order, copied) instead of being handled and relayed; the
  // release hands them on as if they had just arrived. The main shell holds them for the frame
  // in which it rebuilds its screens, so the new screens see them.
  void hold_events();
  void release_events();
  bool holding_events() const { return _hold_events; }

  // The server's reason in a socket close reason that reports a refused connect; nullopt for any
  // other reason.
  static std::optional<std::string> refusal_of(std::string_view reason);

  // For tests and status displays.
  bool wants_connection() const { return _want_connected; }
  double retry_in_s() const { return _retry_at; }
  bool starting() const { return _starting; }

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;
  void _notification(int what) override;

 private:
  void _on_connected();
  void _on_disconnected(const std::string& reason);
  void _on_event(const std::string& name, const engine::Json& data);
  void _handle_event(const std::string& name, const engine::Json& data);
  void _open_socket();
  void _log(const std::string& text);
  std::int64_t _now_ms() const;
  engine::Task<void> _run_start(Resume resume);
  engine::Task<void> _run_choice(std::string value, engine::Json kept);

  static inline Game* _inst = nullptr;
  bool _want_connected = false;
  bool _connected_once = false;
  bool _starting = false;
  double _hb = 0.0;
  double _retry_at = -1.0;
  std::optional<std::int64_t> _lost_ms;
  bool _switching = false;
  int _start_tries = 0;
  double _down_s = 0.0;
  bool _focused = true;
  bool _hold_events = false;
  double _held_s = 0.0;
  std::vector<std::pair<std::string, engine::Json>> _held;
};

}  // namespace nadrel
