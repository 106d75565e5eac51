/*
 * Keeps the player connected to a game session, with a socket for events and HTTP requests for
 * starting a session and answering prompts. connect_and_start opens the socket; once connected,
 * _run_start obtains a session id and joins it, while later reconnects rejoin the id already held.
 * A lost connection sets a countdown that _process runs down before reopening. Server events pass
 * through _on_event, wait in a queue while held, and reach _handle_event, which updates the state
 * and hands them on. _want_connected, _switching and session_id decide which of these paths is
 * taken, so the order in which they change matters.
 */
#include "client/game.h"

#include "client/diag.h"
#include "client/net/api.h"

#include "engine/core/env.h"
#include "engine/core/future.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace nadrel {
namespace {

// A server id as text: strings as they are, numbers written out; "" for anything else.
std::string text_of(const engine::Json& j, std::string_view key) {
  const engine::Json* v = engine::jfind(j, key);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  // The number 42 and the text "42" both give "42", so an id compares equal whichever way the
  // server sends it.
  if (v->is_number()) return engine::json_dump(*v);
  return {};
}

bool truth_of(const engine::Json& j, std::string_view key) {
  const engine::Json* v = engine::jfind(j, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  // Text counts by being non-empty: "0" is true while the number 0 is false. Null, lists and
  // objects are false.
  if (v->is_string()) return !v->get<std::string>().empty();
  return false;
}

// A cookie name the server asks us to set goes into every Cookie header: only a plain token may.
bool is_cookie_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  // Shuts out ';', '=', blanks and line breaks, which would change the header's structure. The
  // cast matters because isalnum is undefined for negative char values.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  });
}

// Braced JSON lists are kept out of coroutine bodies (g++ 12 mishandles their temporaries there).
engine::Json session_body(const std::string& id) {
  engine::Json j = engine::Json::object();
  j["session_id"] = id;
  return j;
}

bool debug_net() { return engine::env_has("NADREL_DEBUG_NET"); }

// The result that stands when there is no Api to ask, so the failure message still has a reason to
// show.
RequestResult no_api_result() {
  RequestResult r;
  r.error = "Can't reach the server.";
  return r;
}

}  // namespace

Game::Game() : engine::Node("Game") {}

Game::~Game() {
  // The check leaves the pointer alone if another Game has taken it over.
  if (_inst == this) _inst = nullptr;
}

Game* Game::inst() { return _inst; }

void Game::_enter_tree() {
  _inst = this;
  SocketIO::set_user_agent_source([] { return Api::USER_AGENT; });
  // The null checks let the node enter the tree again without making second children or connecting
  // the socket's signals twice.
  if (!diag) diag = make_child<Diag>();
  if (!socket) {
    socket = make_child<SocketIO>("Socket");
    socket->connected.connect(this, &Game::_on_connected);
    socket->disconnected.connect(this, &Game::_on_disconnected);
    socket->event.connect(this, &Game::_on_event);
  }
  set_process(true);
}

void Game::_exit_tree() {
  // Only the current instance resets the user agent source; otherwise an old Game would remove the
  // one a newer Game has set.
  if (_inst == this) {
    _inst = nullptr;
    SocketIO::set_user_agent_source({});
  }
}

std::int64_t Game::_now_ms() const {
  engine::SceneTree* tree = get_tree();
  return tree ? tree->clock().monotonic_ms() : 0;
}

void Game::_log(const std::string& text) {
  if (diag) diag->line(text);
}

void Game::_notification(int what) {
  if (what == engine::NOTIFICATION_WM_FOCUS_IN) _focused = true;
  if (what == engine::NOTIFICATION_WM_FOCUS_OUT) _focused = false;
}

void Game::_open_socket() {
  Api* api = Api::inst();
  if (!api || !socket) {
    engine::log_warning("[game] no HTTP service: the socket cannot be opened");
    return;
  }
  // The cookies are read at each opening, so a shard cookie set just before a reconnect goes out
  // with it.
  socket->open(api->base, api->cookie_header());
}

void Game::connect_and_start() {
  _want_connected = true;
  // Makes the next connection start a session through start_game instead of rejoining an old one.
  _connected_once = false;
  session_id.clear();
  net_state.emit(CONNECTING_TEXT);
  _open_socket();
}

void Game::shutdown() {
  // Cleared before the close, so a disconnect reported by it is not logged as a loss and schedules
  // no retry.
  _want_connected = false;
  session_id.clear();
  playing = false;
  if (socket) socket->close();
}

void Game::emit(const std::string& name, const engine::Json& data, SocketIO::AckFn ack) {
  if (socket) socket->emit_event(name, data, std::move(ack));
}

void Game::set_me(const engine::Json& d) {
  // A missing or null name keeps the former one, while the flags and pid below fall back to false
  // and empty.
  if (const engine::Json* name = engine::jfind(d, "username"); name && !name->is_null()) {
    username = name->is_string() ? name->get<std::string>() : engine::json_dump(*name);
  }
  is_admin = truth_of(d, "is_admin");
  can_admin = truth_of(d, "can_admin");
  pid = text_of(d, "pid");
  // May run at each login: send_previous lets only one upload through per run.
  if (diag) diag->send_previous();
}

void Game::set_mail_unread(int n) {
  if (n == mail_unread) return;
  mail_unread = n;
  mail_changed.emit(n);
}

void Game::_process(double dt) {
  if (_hold_events) {
    _held_s += dt;
    // A limit on holding, so that a missing release_events cannot keep server events back for
    // good.
    if (_held_s > MAX_HOLD_S) {
      engine::log_warning("[game] server events were held too long: handing them on");
      release_events();
    }
  }
  const bool open = socket && socket->is_open();
  // 1. heartbeat
  if (!session_id.empty() && open) {
    _hb += dt;
    if (_hb >= HEARTBEAT_S) {
      _hb = 0.0;
      emit("heartbeat", {{"session_id", session_id}});
    }
  }
  // 2. watchdog: a socket can die without ever saying so.
  if (_want_connected && !open && !_starting) {
    _down_s += dt;
    if (_down_s > WATCHDOG_S && _retry_at < 0.0) {
      _down_s = 0.0;
      if (socket) socket->drop_and_retry();  // reports "no connection", which schedules the retry
    }
  } else {
    _down_s = 0.0;
  }
  // 3. retry
  if (_retry_at >= 0.0) {
    _retry_at -= dt;
    if (_retry_at < 0.0) {
      _retry_at = -1.0;
      // Asked afresh, because the connection may have come back or been given up during the
      // countdown.
      if (_want_connected && !(socket && socket->is_open())) {
        if (!_switching) net_state.emit(RECONNECTING_TEXT);
        _open_socket();
      }
    }
  }
}

void Game::_on_connected() {
  net_state.emit("");
  // Set only by a loss that was neither wanted nor part of a shard switch, so first connections
  // and switches send no report. Lost at 10000 ms and back at 13500 ms gives "3.5s".
  if (_lost_ms) {
    const double gone = double(_now_ms() - *_lost_ms) / 1000.0;
    _lost_ms.reset();
    _log(fmt::format("[net] connected again after {:.1f}s", gone));
    if (diag) diag->send_net_report(fmt::format("reconnected after {:.1f}s", gone));
  }
  if (_switching || !_connected_once) {
    // Copied because the flag is cleared before start_game needs it.
    const bool was_switch = _switching;
    _connected_once = true;
    _switching = false;
    // The first connection after a login resumes the player's game; a new shard starts afresh.
    start_game(was_switch ? Resume::no : Resume::yes);
  } else if (!session_id.empty()) {
    // Same session, new socket: the server is told to rejoin. With no session id nothing is sent,
    // as there is nothing to rejoin.
    emit("join_session", {{"session_id", session_id}, {"reconnect", true}});
  }
}

// "refused: {"message":"banned"}" gives "banned", "refused: no" gives "no" because it is not JSON,
// and "refused: {}" gives "not logged in". Any other reason gives nothing and is treated as a lost
// connection.
std::optional<std::string> Game::refusal_of(std::string_view reason) {
  constexpr std::string_view PREFIX = "refused: ";
  if (!reason.starts_with(PREFIX)) return std::nullopt;
  const std::string_view rest = reason.substr(PREFIX.size());
  // Socket.IO sends the refusal as {"message": ...}; older servers send the bare text.
  if (auto parsed = engine::json_parse(rest); parsed && parsed->is_object()) {
    const std::string message = engine::jstr(*parsed, "message");
    if (!message.empty()) return message;
  } else if (parsed && parsed->is_string()) {
    if (!parsed->get<std::string>().empty()) return parsed->get<std::string>();
  }
  std::string text(rest);
  if (text.empty() || text == "{}") text = "not logged in";
  return text;
}

void Game::_on_disconnected(const std::string& reason) {
  if (auto refused = refusal_of(reason); refused && _want_connected) {
    // The server no longer takes this login (it restarted and forgot it, or the login ended):
    // retrying can only be refused again, so the player is sent back to log in.
    _log(fmt::format("[net] refused: {}", *refused));
    _want_connected = false;
    _switching = false;
    _retry_at = -1.0;
    _lost_ms.reset();
    session_id.clear();
    playing = false;
    // Emitted last: a handler that calls connect_and_start at once finds no leftover state, and
    // nothing after it undoes the new attempt.
    login_refused.emit(*refused);
    return;
  }
  // During a shard switch the disconnect is expected, so it is neither logged nor timed.
  if (_want_connected && !_switching) {
    _log(fmt::format("[net] lost: {} (focused {})", reason, _focused ? "true" : "false"));
    _lost_ms = _now_ms();
  }
  if (debug_net()) {
    engine::log_info(fmt::format("[game] disconnected: {} want={} switching={}", reason,
                                 _want_connected ? "true" : "false", _switching ? "true" : "false"));
  }
  if (!_want_connected) return;
  if (!_switching) net_state.emit(LOST_TEXT);
  engine::SceneTree* tree = get_tree();
  // The random share keeps clients cut off together from all returning at the same moment. Outside
  // a tree the middle value is used.
  const double spread = tree ? tree->rng().randf() : 0.5;
  _retry_at = _switching ? SHARD_RETRY_S : RETRY_MIN_S + spread * RETRY_SPREAD_S;
}

void Game::start_game(Resume resume) {
  // One request at a time: a call made while another is running is dropped, not queued.
  if (_starting) return;
  engine::spawn(this, _run_start(resume));
}

engine::Task<void> Game::_run_start(Resume resume) {
  _starting = true;
  // A prompt from the earlier session must not be answered in the new one.
  input_request = engine::Json::object();
  engine::Json body = engine::Json::object();
  body["resume"] = resume == Resume::yes;
  body["rich"] = !engine::env_has("NADREL_NO_RICH");
  RequestResult r = no_api_result();
  if (Api* api = Api::inst()) r = co_await api->post_json("/api/session/new", std::move(body));
  // Cleared before the retry below, whose start_game would otherwise return at once.
  _starting = false;
  const std::string id = r.json.is_object() ? text_of(r.json, "session_id") : std::string{};
  // The id alone decides success, whatever the status code was.
  if (!id.empty()) {
    session_id = id;
    _hb = 0.0;
    _start_tries = 0;
    emit("join_session", session_body(session_id));
    co_return;
  }
  // Only no answer or a server error is worth repeating; a 4xx goes straight to the message below.
  if (_want_connected && (r.code == 0 || r.code >= 500) && _start_tries < MAX_START_RETRIES) {
    ++_start_tries;
    net_state.emit(RESTARTING_TEXT);
    // The count is already raised, so the waits are 3 s, then 4 s, up to MAX_START_WAIT_S.
    co_await engine::wait_seconds(std::min(2.0 + _start_tries, MAX_START_WAIT_S));
    // Checked again because a shutdown or another start may have happened during the wait.
    if (_want_connected && session_id.empty()) start_game(resume);
    co_return;
  }
  _start_tries = 0;
  net_state.emit(
      fmt::format("Couldn't start a game session ({}).", r.error.empty() ? std::to_string(r.code) : r.error));
}

void Game::send_choice(std::string value) {
  if (session_id.empty()) return;
  engine::Json kept = std::move(input_request);
  // An empty object means that no prompt is open. It is assigned anew because a moved-from value
  // cannot be relied on to be one; kept holds the prompt in case the answer is lost.
  input_request = engine::Json::object();
  engine::spawn(this, _run_choice(std::move(value), std::move(kept)));
}

engine::Task<void> Game::_run_choice(std::string value, engine::Json kept) {
  // One answer must never be applied twice: a retry goes out only when the server cannot have taken
  // the first one (no answer at all, or a gateway that did not reach it), and only for the session
  // the answer was meant for.
  const std::string sid = session_id;
  for (int attempt = 0; attempt < CHOICE_TRIES; ++attempt) {
    RequestResult r = no_api_result();
    if (Api* api = Api::inst()) {
      engine::Json body = session_body(sid);
      body["choice"] = value;
      r = co_await api->post_json("/api/session/input", std::move(body));
    }
    if (r.ok) co_return;
    const bool unapplied = r.code == 0 || r.code == 502 || r.code == 503 || r.code == 504;
    // A 400 or 500 comes from a server that may have handled the answer, so it is not sent again.
    if (!unapplied) break;
    co_await engine::wait_seconds(CHOICE_WAIT_S);
    if (session_id != sid) co_return;  // another session now: the old prompt is gone with it
  }
  // The prompt comes back only if no newer one arrived meanwhile. It is emitted directly, as
  // input_request has just been restored and needs no pass through _handle_event.
  if (!kept.empty() && input_request.empty()) {
    input_request = kept;
    choice_lost.emit(value);
    server_event.emit("input_request", kept);
  }
}

void Game::hold_events() {
  // Holding again does not restart the timer: MAX_HOLD_S counts from the first hold.
  if (!_hold_events) _held_s = 0.0;
  _hold_events = true;
}

void Game::release_events() {
  if (!_hold_events) return;
  _hold_events = false;
  // A handler may hold again (another rebuild): what is still waiting then waits on.
  auto held = std::move(_held);
  // Emptied after the move so that events held anew by a handler start in a clean list, apart from
  // the one being walked.
  _held.clear();
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (_hold_events) {
      // Unhandled events go back in front to keep their order: with A, B, C held and A's handler
      // holding again as D arrives, the queue becomes B, C, D.
      _held.insert(_held.begin(), std::make_move_iterator(held.begin() + std::ptrdiff_t(i)),
                   std::make_move_iterator(held.end()));
      return;
    }
    _handle_event(held[i].first, held[i].second);
  }
}

void Game::_on_event(const std::string& name, const engine::Json& data) {
  if (_hold_events) {
    _held.emplace_back(name, data);  // the socket's data lives only for this call: a copy
    return;
  }
  _handle_event(name, data);
}

void Game::_handle_event(const std::string& name, const engine::Json& data) {
  if (name == "input_request") {
    // Anything but an object counts as no prompt.
    input_request = data.is_object() ? data : engine::Json::object();
  } else if (name == "game_started") {
    playing = true;
  } else if (name == "game_stopped") {
    playing = false;
  } else if (name == "shard_switch") {
    const std::string cookie = engine::jstr(data, "cookie");
    if (Api* api = Api::inst(); api && is_cookie_name(cookie)) {
      // Stored before the socket is reopened, since the reopening reads the cookies.
      api->cookies.set(cookie, std::to_string(engine::jint(data, "shard")));
    } else if (!cookie.empty()) {
      engine::log_warning("[game] shard switch with an unusable cookie name ignored");
    }
    session_id.clear();
    // Set before the close, so the disconnect is taken as planned: no "lost" text, and the shorter
    // shard delay.
    _switching = true;
    if (socket) socket->close("shard switch");
    // Set here as well, so the reopening does not depend on the close reporting a disconnect.
    _retry_at = SHARD_RETRY_S;
  } else if (name == "session_retired") {
    // A late notice about an older session must not end the current one. A missing id reads as
    // empty and cannot match.
    if (!session_id.empty() && text_of(data, "session_id") == session_id) {
      session_id.clear();
      net_state.emit(ELSEWHERE_TEXT);
    }
  } else if (name == "session_not_found") {
    if (!session_id.empty() && text_of(data, "session_id") == session_id) {
      session_id.clear();
      // A replaced session is only announced; one that is simply gone is started again with
      // resume.
      if (engine::jbool(data, "replaced")) {
        net_state.emit(ELSEWHERE_TEXT);
      } else {
        start_game(Resume::yes);
      }
    }
  } else if (name == "banned") {
    // Stops the watchdog and pending retries from reopening the connection; the socket itself is
    // not closed here.
    _want_connected = false;
  }
  // Reached by each event, known or not, after the state above has changed, so listeners see the
  // new state.
  server_event.emit(name, data);
}

}  // namespace nadrel
