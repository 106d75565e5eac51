/*
 * Speaks the Socket.IO client protocol over one WebSocket by polling: open() starts a connection,
 * and _process() polls it, applies the time limits, passes waiting frames down through the engine
 * and socket packet layers, and reports a close. What arrives leaves as the connected, event and
 * disconnected signals or through an ack callback. Those handlers may reopen the connection or
 * free the node, so the frame methods return false when that has happened, and their caller must
 * then return without touching a member. _generation, raised at each socket swap, is how a
 * replaced connection is noticed.
 */
#include "client/net/socketio.h"

#include "client/net/api.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

namespace nadrel {
namespace {

using engine::Json;
using State = SocketIO::State;

constexpr const char* DEBUG_ENV = "NADREL_DEBUG_NET";

// A function-local static is built on first use, so the source can be set before any SocketIO
// exists; all instances share it.
std::function<std::string()>& user_agent_source() {
  static std::function<std::string()> source;
  return source;
}

bool debug_net() { return engine::env_has(DEBUG_ENV); }

int state_number(State s) { return static_cast<int>(s); }

// Splits off leading decimal digits. No digits, or more than fit, give -1 (no id).
std::int64_t take_id(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::int64_t id = -1;
  // Eighteen digits reach at most 999999999999999999, which fits an int64; nineteen might not.
  if (i > 0 && i <= 18) {
    id = 0;
    for (std::size_t k = 0; k < i; ++k) id = id * 10 + (text[k] - '0');
  }
  // The digits go even when the id is refused, so the text left starts at the JSON: "12[...]"
  // gives 12 and "[...]".
  text.remove_prefix(i);
  return id;
}

// Returns a reference so that a choice between args[1] and null yields a reference too, without
// copying the event's tree.
const Json& null_json() {
  static const Json none;
  return none;
}

// A first element that is not a string is named by its JSON text: the number 7 becomes "7".
std::string name_of(const Json& first) {
  if (first.is_string()) return first.get_ref<const std::string&>();
  return engine::json_dump(first);
}

// Walks the tree and swaps each {"_placeholder": true, "num": k} object for attachment k as
// binary. A missing num counts as 0, and a num outside parts gives empty bytes. Parts are copied,
// not moved, because two placeholders may name the same one.
void fill_placeholders(Json& value, const std::vector<std::string>& parts) {
  if (value.is_object()) {
    auto flag = value.find("_placeholder");
    if (flag != value.end() && flag->is_boolean() && flag->get<bool>()) {
      const std::int64_t num = engine::jint(value, "num", 0);
      Json::binary_t bytes;
      if (num >= 0 && static_cast<std::uint64_t>(num) < parts.size()) {
        const std::string& part = parts[static_cast<std::size_t>(num)];
        bytes.assign(part.begin(), part.end());
      }
      value = Json::binary(std::move(bytes));
      // The object has just been replaced, so there are no children left to walk.
      return;
    }
    for (auto& [key, child] : value.items()) {
      (void)key;
      fill_placeholders(child, parts);
    }
  } else if (value.is_array()) {
    for (auto& child : value) fill_placeholders(child, parts);
  }
}

}  // namespace

// Without processing switched on, _process() would not run, and nothing would be polled, timed out
// or reported.
SocketIO::SocketIO(std::string name) : Node(std::move(name)) { set_process(true); }

SocketIO::~SocketIO() = default;

void SocketIO::set_user_agent_source(std::function<std::string()> source) {
  user_agent_source() = std::move(source);
}

std::string SocketIO::user_agent() {
  // An empty source tests false, so setting one brings back Api::USER_AGENT.
  if (auto& source = user_agent_source()) return source();
  return Api::USER_AGENT;
}

std::string SocketIO::socket_url(std::string_view base_url) {
  std::string url;
  if (base_url.starts_with("https://")) {
    url = "wss://" + std::string(base_url.substr(8));
  } else if (base_url.starts_with("http://")) {
    url = "ws://" + std::string(base_url.substr(7));
  } else {
    url = std::string(base_url);
  }
  if (url.ends_with('/')) url.pop_back();
  url += SOCKET_PATH;
  return url;
}

// Outside a tree, the node borrows the current tree's clock, so open() can still stamp its times;
// with no tree at all the time is 0.
std::int64_t SocketIO::_now_ms() const {
  if (auto* tree = get_tree()) return tree->clock().monotonic_ms();
  if (auto* tree = engine::SceneTree::current()) return tree->clock().monotonic_ms();
  return 0;
}

// Installs a fresh peer and resets what belongs to one connection. The old peer is handed back so
// that the caller decides how it ends: open() just destroys it, _drop() closes it first. _acks,
// _is_open and _closing_reason are left to the caller.
std::unique_ptr<engine::WebSocketPeer> SocketIO::_swap_ws() {
  auto old = std::move(_ws);
  _ws = engine::make_websocket_peer();
  ++_generation;
  _state = State::closed;
  _closing_at = -1;
  _bin_head.reset();
  _bin_parts.clear();
  _bin_bytes = 0;
  _server_reason_owed = false;
  return old;
}

void SocketIO::open(const std::string& base_url, const std::string& cookie) {
  _url = socket_url(base_url);
  auto old = _swap_ws();
  old.reset();
  // Answers meant for the old connection can never arrive now.
  _acks.clear();
  _is_open = false;
  _closing_reason.clear();
  // Both limits count from here: connecting from _opened_at, and silence from _rx_at until the
  // first packet arrives.
  _opened_at = _rx_at = _now_ms();
  if (!_ws) {
    disconnected.emit(fmt::format("connect failed ({})", -1));
    return;
  }
  _ws->set_inbound_buffer_size(INBOUND_BUFFER_BYTES);
  _ws->set_outbound_buffer_size(OUTBOUND_BUFFER_BYTES);
  _ws->set_max_queued_packets(MAX_QUEUED_PACKETS);
  _ws->set_max_queued_bytes(MAX_QUEUED_BYTES);
  _ws->set_handshake_headers({"Cookie: " + cookie, "User-Agent: " + user_agent()});
  const int err = _ws->connect_to_url(_url);
  // _state is still closed from the swap, so _process() sees no transition and does not report
  // this failure a second time.
  if (err != 0) {
    disconnected.emit(fmt::format("connect failed ({})", err));
    return;
  }
  // What this side saw at the start: an attempt that fails before the first poll still counts as
  // a connection that was under way, and gets reported.
  _state = _ws->state();
}

// On an open socket this only starts the close; disconnected follows from a later _process(),
// carrying this reason. While connecting, the signal fires inside this call. An empty reason lets
// _process() build one from the close code.
void SocketIO::close(const std::string& reason) {
  _closing_reason = reason;
  if (!_ws) return;
  switch (_ws->state()) {
    case State::open:
      _send("41");
      _ws->close(1000, "");
      break;
    case State::connecting:
      // A half-made connection would otherwise open later and serve an owner that asked to close.
      _drop(reason);
      break;
    default:
      break;
  }
}

// Sends nothing unless the WebSocket is open, and the ack is then never called. Null data is left
// out of the array. With ack id 7 the frame begins 427[, without an ack 42[.
void SocketIO::emit_event(const std::string& name, const engine::Json& data, AckFn ack) {
  if (!_ws || _ws->state() != State::open) return;
  Json args = Json::array();
  args.push_back(name);
  if (!data.is_null()) args.push_back(data);
  std::string frame = "42";
  std::int64_t id = -1;
  if (ack) {
    id = ++_ack_id;
    frame += std::to_string(id);
  }
  frame += engine::json_dump(args);
  const int err = _ws->send_text(frame);
  // A frame that never left can never be answered: keep no callback for it.
  if (ack && err == 0) _acks.emplace(id, std::move(ack));
}

// Only drops the connection and emits disconnected; no new attempt is started here.
void SocketIO::drop_and_retry() { _drop("no connection"); }

// Ends the connection at once, without waiting for the peer's close. Pending acks are discarded
// uncalled. The signal comes last, when the new peer is already in place, so a handler can call
// open() or free the node.
void SocketIO::_drop(const std::string& reason_in) {
  const std::string reason = reason_in;  // may name _closing_reason, which the swap keeps
  if (debug_net()) engine::log_info("[sock] drop: " + reason);
  _is_open = false;
  _acks.clear();
  auto old = _swap_ws();
  if (old) old->close(1000, "");
  old.reset();
  disconnected.emit(reason);
}

void SocketIO::_send(std::string_view text) {
  if (_ws) _ws->send_text(text);
}

bool SocketIO::_still_current(const SocketIO* sock, const engine::Weak<engine::Node>& self,
                              std::uint64_t generation) {
  // The weak reference must be tested first: if the node is gone, sock dangles and reading
  // _generation would be invalid.
  return self.get() != nullptr && sock->_generation == generation;
}

void SocketIO::_process(double /*delta_s*/) {
  if (!_ws) return;
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;

  _ws->poll();
  const State st = _ws->state();
  const std::int64_t now = _now_ms();
  const State prev = _state;
  const bool debug = debug_net();

  if (debug) {
    // Logs once per five-second bucket: 4999 ms falls in bucket 0, 5000 ms in bucket 1.
    const std::int64_t bucket = now / 5000;
    if (bucket != _debug_bucket) {
      _debug_bucket = bucket;
      engine::log_info(fmt::format("[sock] state={} silent={}ms limit={}ms", state_number(st), now - _rx_at,
                                   silence_limit_ms()));
    }
  }

  if (st == State::open && now - _rx_at > silence_limit_ms()) {
    _drop("ping timeout");
    return;
  }
  if (st == State::connecting && now - _opened_at > CONNECT_TIMEOUT_MS) {
    _drop("connect timeout");
    return;
  }
  if (st == State::closing) {
    // -1 means no close is being timed. The first poll that finds the socket closing starts the
    // clock; a peer that never completes the close is dropped after CLOSE_TIMEOUT_MS.
    if (_closing_at < 0) {
      _closing_at = now;
    } else if (now - _closing_at > CLOSE_TIMEOUT_MS) {
      _closing_at = -1;
      _drop(_closing_reason.empty() ? std::string("close timeout") : _closing_reason);
      return;
    }
  } else {
    _closing_at = -1;
  }

  // Stored before the handlers run, so that a handler's own calls see this poll's state.
  _state = st;

  // Frames that arrived before a close are read too, in whatever state this poll found: the
  // server's last words (a ban, its disconnect) often come in the same moment as the close.
  {
    std::size_t waiting = _ws->available_packet_count();
    if (waiting > 0) _rx_at = now;
    while (waiting-- > 0) {
      auto packet = _ws->get_packet();
      if (!packet) break;
      // False means the node is gone or _ws is another socket, so neither the loop nor the code
      // below may go on.
      if (!_on_frame(*packet)) return;
    }
  }

  // Only the step into closed counts, so later polls of the same closed socket stay silent.
  if (st == State::closed && prev != State::closed) {
    const bool was_open = _is_open;
    _is_open = false;
    std::string reason = _closing_reason;
    if (reason.empty()) reason = fmt::format("closed ({} {})", _ws->close_code(), _ws->close_reason());
    if (debug)
      engine::log_info(
          fmt::format("[sock] closed: {} (was={} prev={})", reason, was_open, state_number(prev)));
    // The server's own disconnect has already cleared _is_open, and the socket may have passed
    // through closing since; this flag remembers that the signal is still due.
    const bool owed = _server_reason_owed;
    _server_reason_owed = false;
    _acks.clear();
    _bin_head.reset();
    _bin_parts.clear();
    _bin_bytes = 0;
    if (was_open || owed || prev == State::connecting || prev == State::open) {
      disconnected.emit(reason);
      // A handler that called open() has set _state for the new connection; the store below would
      // overwrite it.
      if (!_still_current(this, self, generation)) return;
    }
  }

  _state = st;
}

bool SocketIO::_on_frame(engine::WebSocketPeer::Packet& packet) {
  if (packet.is_text) return _on_engine_packet(packet.data);
  return _on_attachment(std::move(packet.data));
}

bool SocketIO::_on_engine_packet(std::string_view text) {
  if (text.empty()) return true;
  const char type = text.front();
  text.remove_prefix(1);
  switch (type) {
    case '0': {
      // A figure missing from the handshake keeps its current value; both are held within 0 and
      // MAX_PING_FIGURE_MS. The main namespace is joined with "40" even if the JSON cannot be
      // read.
      if (auto open = _reader.read(text); open && open->is_object()) {
        _ping_ms =
            std::clamp<std::int64_t>(engine::jint(*open, "pingInterval", _ping_ms), 0, MAX_PING_FIGURE_MS);
        _ping_timeout_ms = std::clamp<std::int64_t>(engine::jint(*open, "pingTimeout", _ping_timeout_ms), 0,
                                                    MAX_PING_FIGURE_MS);
      }
      _send("40");
      return true;
    }
    case '2':
      _send("3");
      return true;
    case '1':
      // The reason is only stored here; _process() emits it once the socket is closed.
      _closing_reason = "server closed";
      _server_reason_owed = true;
      _ws->close(1000, "");
      return true;
    case '4':
      return _on_socket_packet(text);
    default:
      return true;
  }
}

bool SocketIO::_on_socket_packet(std::string_view text) {
  if (text.empty()) return true;
  const char type = text.front();
  text.remove_prefix(1);
  // Only the main namespace is spoken; anything addressed elsewhere is not ours.
  if (!text.empty() && text.front() == '/') return true;

  // Taken before any signal is emitted, since afterwards the members may be gone or belong to a
  // new connection.
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;
  switch (type) {
    case '0':
      _is_open = true;
      connected.emit();
      return _still_current(this, self, generation);
    case '1':
      _is_open = false;
      _closing_reason = "io server disconnect";
      _server_reason_owed = true;
      _ws->close(1000, "");
      return true;
    case '4':
      // The server's payload is kept as raw text, so the reason may contain JSON.
      _closing_reason = "refused: " + std::string(text);
      _server_reason_owed = true;
      _ws->close(1000, "");
      return true;
    case '2': {
      take_id(text);  // the client never answers the server's events
      // A tree that will not be kept is read into frame memory, given back at once afterwards.
      if (!_reuse_storage || text.size() > SCRATCH_MAX_FRAME_BYTES) {
        engine::JsonFrame frame;
        if (!_reader.read_frame(text, frame) || !frame.value().is_array() || frame.value().empty()) return true;
        const Json& args = frame.value();
        const std::string name = name_of(args[0]);
        event.emit(name, args.size() > 1 ? args[1] : null_json());
        if (!self.get()) return false;  // the frame ends with this call, wherever its reader went
        return _still_current(this, self, generation);
      }
      // Decoded into the tree the last such event left behind, so that its storage is reused.
      Json args = _take_scratch(text);
      if (!_reader.read_into(text, args) || !args.is_array() || args.empty()) {
        _keep_scratch(std::move(args));
        return true;
      }
      const std::string name = name_of(args[0]);
      event.emit(name, args.size() > 1 ? args[1] : null_json());
      if (!self.get()) return false;  // the event's tree goes with this frame
      // Kept even if the handler reopened the connection: the tree is mere storage and belongs to
      // no connection.
      _keep_scratch(std::move(args));
      return _still_current(this, self, generation);
    }
    case '3': {
      const std::int64_t id = take_id(text);
      // An answer nobody waits for is skipped before its JSON is parsed.
      if (!_acks.contains(id)) return true;
      auto args = _reader.read(text);
      // Unreadable JSON still completes the ack, with null as its answer.
      return _complete_ack(id, args ? &*args : nullptr);
    }
    case '5':
    case '6': {
      // A new head abandons a binary packet whose attachments had not all arrived.
      _bin_head.reset();
      _bin_parts.clear();
      _bin_bytes = 0;
      const std::size_t dash = text.find('-');
      // At most four digits may precede the dash, so n stays below 10000 while it is summed.
      // "2-7[...]" gives two attachments and id 7.
      if (dash == std::string_view::npos || dash == 0 || dash > 4) return true;
      std::size_t n = 0;
      for (std::size_t i = 0; i < dash; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return true;
        n = n * 10 + static_cast<std::size_t>(c - '0');
      }
      if (n > MAX_ATTACHMENTS) return true;
      text.remove_prefix(dash + 1);
      // The namespace follows the attachment count here, so the check at the top of the method
      // could not see it.
      if (!text.empty() && text.front() == '/') return true;
      BinaryHead head;
      head.kind = type;
      head.n = n;
      head.id = take_id(text);
      head.json = std::string(text);
      _bin_head = std::move(head);
      // With no attachments to wait for, _on_attachment() would never finish this packet.
      if (n == 0) return _finish_binary();
      return true;
    }
    default:
      return true;
  }
}

namespace {

// The event name when the array opens with a plain string (no escapes), else "".
std::string_view peek_name(std::string_view args) {
  // In ["move",1] the closing quote is at index 6, so the name is the 4 characters from index 2.
  // The result only picks a scratch tree; the event's real name comes from the parsed array.
  if (args.size() < 3 || args[0] != '[' || args[1] != '"') return {};
  const std::size_t close = args.find('"', 2);
  if (close == std::string_view::npos) return {};
  const std::string_view name = args.substr(2, close - 2);
  return name.find('\\') == std::string_view::npos ? name : std::string_view{};
}

}  // namespace

void SocketIO::set_reuse_event_storage(bool on) {
  _reuse_storage = on;
  if (!on) _scratch.clear();
}

// Moves the tree out of the list, so nothing a handler does to _scratch can touch the one in use.
// Expects the packet id to be stripped already; an unknown name gets a new null tree.
engine::Json SocketIO::_take_scratch(std::string_view packet) {
  const std::string_view name = peek_name(packet);
  for (auto it = _scratch.begin(); it != _scratch.end(); ++it) {
    if (it->first == name) {
      Json tree = std::move(it->second);
      _scratch.erase(it);
      return tree;
    }
  }
  return Json();
}

void SocketIO::_keep_scratch(engine::Json&& tree) {
  // Trees are filed under their event name, so one without a string in front cannot be found again
  // and is released.
  if (!tree.is_array() || tree.empty() || !tree[0].is_string()) {
    engine::json_release(tree);
    return;
  }
  // Newest first; the kinds seen least recently make room.
  _scratch.emplace(_scratch.begin(), tree[0].get<std::string>(), std::move(tree));
  if (_scratch.size() > SCRATCH_KINDS) {
    engine::json_release(_scratch.back().second);
    _scratch.pop_back();
  }
}

bool SocketIO::_on_attachment(std::string&& bytes) {
  // Also swallows the attachments of a packet whose head was refused or given up.
  if (!_bin_head) return true;
  _bin_bytes += bytes.size();
  // The limit covers all attachments of one packet together. Going over it gives up the whole
  // packet.
  if (_bin_bytes > MAX_ATTACHMENT_BYTES) {
    _bin_head.reset();
    _bin_parts.clear();
    _bin_bytes = 0;
    return true;
  }
  _bin_parts.push_back(std::move(bytes));
  if (_bin_parts.size() < _bin_head->n) return true;
  return _finish_binary();
}

bool SocketIO::_finish_binary() {
  // Everything moves into locals and the members are reset before any handler runs, so a handler
  // that reopens or frees the node leaves this packet's data intact.
  BinaryHead head = std::move(*_bin_head);
  _bin_head.reset();
  std::vector<std::string> parts = std::move(_bin_parts);
  _bin_parts.clear();
  _bin_bytes = 0;

  auto args = _reader.read(head.json);
  if (!args || !args->is_array() || args->empty()) return true;
  fill_placeholders(*args, parts);
  if (head.kind == '6') {
    if (!_acks.contains(head.id)) return true;
    return _complete_ack(head.id, &*args);
  }
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;
  // The name is copied before the data is moved out of the same array.
  const std::string name = name_of((*args)[0]);
  Json data = args->size() > 1 ? std::move((*args)[1]) : Json(nullptr);
  event.emit(name, data);
  return _still_current(this, self, generation);
}

bool SocketIO::_complete_ack(std::int64_t id, engine::Json* args) {
  auto it = _acks.find(id);
  if (it == _acks.end()) return true;
  // The callback leaves the map before it runs: it may add acks, clear them through open() or free
  // the node, and still exists until it returns. A repeated answer finds no entry.
  AckFn fn = std::move(it->second);
  _acks.erase(it);
  // Only the first argument reaches the callback; an empty or non-array answer gives null.
  Json first = (args && args->is_array() && !args->empty()) ? std::move((*args)[0]) : Json(nullptr);
  const engine::Weak<engine::Node> self(this);
  const std::uint64_t generation = _generation;
  if (fn) fn(first);
  return _still_current(this, self, generation);
}

}  // namespace nadrel
