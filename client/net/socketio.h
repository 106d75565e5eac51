#pragma once
// SocketIO keeps the client's one real-time connection to the game server: a WebSocket speaking
// Engine.IO 4 that carries Socket.IO packets of the main namespace only. It polls its WebSocket
// once per frame on the main thread (its _process), decodes what arrived and reports it through
// three signals; handlers run inside that poll.
//
// Lifetime: the session controller owns the one instance (a child node named "Socket") and lives
// as long as it. Each open() and each drop puts a fresh WebSocket in place; a replaced one is
// never polled again, so nothing of an old connection surfaces after it was given up. Time comes
// from the scene tree's monotonic clock, so tests drive every time-out with a ManualClock.
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/net/websocket_peer.h"
#include "engine/platform/json.h"
#include "engine/platform/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nadrel {

class SocketIO : public engine::Node {
 public:
  using State = engine::WebSocketPeer::State;
  // Receives the first element of the server's acknowledgement, or null.
  using AckFn = std::function<void(const engine::Json&)>;

  static constexpr std::int64_t CONNECT_TIMEOUT_MS = 15000;
  static constexpr std::int64_t CLOSE_TIMEOUT_MS = 5000;
  // Added to the server's ping interval and time-out before silence counts as a lost link.
  static constexpr std::int64_t PING_GRACE_MS = 5000;
  static constexpr std::int64_t DEFAULT_PING_MS = 25000;
  static constexpr std::int64_t DEFAULT_PING_TIMEOUT_MS = 20000;
  // Ceiling for the server's ping figures, so that absurd values cannot overflow the sums.
  static constexpr std::int64_t MAX_PING_FIGURE_MS = 24LL * 3600 * 1000;
  static constexpr std::size_t INBOUND_BUFFER_BYTES = std::size_t{1} << 22;
  static constexpr std::size_t OUTBOUND_BUFFER_BYTES = std::size_t{1} << 20;
  static constexpr std::size_t MAX_QUEUED_PACKETS = 4096;
  // Received bytes waiting for the poll: several seconds of world snapshots, when the main thread
  // stalls, and room for the largest message many times over.
  static constexpr std::size_t MAX_QUEUED_BYTES = std::size_t{1} << 25;
  // A binary packet announcing more attachments than this is dropped.
  static constexpr std::size_t MAX_ATTACHMENTS = 64;
  // ... or whose attachments add up to more than this.
  static constexpr std::size_t MAX_ATTACHMENT_BYTES = std::size_t{1} << 24;
  // Deeper JSON is refused by the reader: every walk over event data stays shallow.
  static constexpr int MAX_JSON_DEPTH = engine::JsonReader::MAX_DEPTH;
  static constexpr std::string_view SOCKET_PATH = "/socket.io/?EIO=4&transport=websocket";

  explicit SocketIO(std::string name = "Socket");
  ~SocketIO() override;

  // The handshake's user agent: Api::USER_AGENT unless another source was installed (an empty
  // function restores the default).
  static void set_user_agent_source(std::function<std::string()> source);
  static std::string user_agent();

  // Starts over: a fresh WebSocket to base_url (http -> ws, https -> wss) with the login cookies.
  void open(const std::string& base_url, const std::string& cookie);
  // Ends the connection, reporting `reason` once the close completes; an attempt still connecting
  // is given up (and reported) at once.
  void close(const std::string& reason = "client");
  // Sends [name, data] (data left out when null). Dropped silently unless the WebSocket is open.
  void emit_event(const std::string& name, const engine::Json& data = nullptr, AckFn ack = {});
  // Gives up the connection at once ("no connection"), for the session controller's watchdog.
  void drop_and_retry();

  // From the server's Socket.IO connect until the connection is dropped, the server's disconnect
  // arrives or the poll sees the WebSocket closed.
  bool is_open() const { return _is_open; }
  const std::string& url() const { return _url; }
  engine::WebSocketPeer* ws() const { return _ws.get(); }
  std::size_t pending_ack_count() const { return _acks.size(); }
  std::int64_t ping_ms() const { return _ping_ms; }
  std::int64_t ping_timeout_ms() const { return _ping_timeout_ms; }
  // Longest silence of an open link before it counts as lost.
  std::int64_t silence_limit_ms() const { return _ping_ms + _ping_timeout_ms + PING_GRACE_MS; }

  // Whether events are decoded into the storage an earlier event of the kind left behind (the
  // default). Off, every event is read into frame memory of its own (engine::JsonFrame), given
  // back at once after its handlers: for measuring what the reuse saves.
  void set_reuse_event_storage(bool on);

  // Turns an origin into the socket URL: scheme swapped, the Engine.IO path appended.
  static std::string socket_url(std::string_view base_url);

  engine::Signal<> connected;
  engine::Signal<const std::string&> disconnected;
  // The data lives only for the call: the next event of its kind is decoded into the same storage,
  // so a handler that keeps any of it keeps a copy (never a pointer or reference).
  engine::Signal<const std::string&, const engine::Json&> event;

 protected:
  void _process(double delta_s) override;

 private:
  struct BinaryHead {
    char kind = '5';
    std::size_t n = 0;
    std::string json;
    std::int64_t id = -1;
  };

  std::int64_t _now_ms() const;
  // Replaces the WebSocket by a fresh one and forgets what belonged to the old connection.
  std::unique_ptr<engine::WebSocketPeer> _swap_ws();
  void _drop(const std::string& reason);
  // Each returns false when a handler gave up this connection (or this node) meanwhile: the caller
  // then stops touching the old connection's state.
  bool _on_frame(engine::WebSocketPeer::Packet& packet);
  bool _on_engine_packet(std::string_view text);
  bool _on_socket_packet(std::string_view text);
  bool _on_attachment(std::string&& bytes);
  bool _finish_binary();
  bool _complete_ack(std::int64_t id, engine::Json* args);
  // Static on purpose: `sock` may already be gone, and must not be touched (or called) then.
  static bool _still_current(const SocketIO* sock, const engine::Weak<engine::Node>& self,
                             std::uint64_t generation);
  void _send(std::string_view text);
  // The value a decoded event is parsed into: what an earlier event of the kind left behind.
  engine::Json _take_scratch(std::string_view packet);
  void _keep_scratch(engine::Json&& tree);

  std::unique_ptr<engine::WebSocketPeer> _ws;
  std::uint64_t _generation = 0;  // bumped at every swap of _ws
  std::string _url;
  bool _is_open = false;
  State _state = State::closed;
  std::int64_t _ack_id = 0;
  std::map<std::int64_t, AckFn> _acks;
  std::optional<BinaryHead> _bin_head;
  std::vector<std::string> _bin_parts;
  std::size_t _bin_bytes = 0;
  std::string _closing_reason;
  // The server ended the session (disconnect, connect error, close packet): its reason is still
  // owed to the owner even after is_open went false.
  bool _server_reason_owed = false;
  std::int64_t _ping_ms = DEFAULT_PING_MS;
  std::int64_t _ping_timeout_ms = DEFAULT_PING_TIMEOUT_MS;
  std::int64_t _rx_at = 0;
  std::int64_t _opened_at = 0;
  std::int64_t _closing_at = -1;  // first poll that saw the closing state; -1 for none
  std::int64_t _debug_bucket = -1;
  // Decoded trees of the last few event kinds, newest first, kept for their storage only.
  static constexpr std::size_t SCRATCH_KINDS = 4;
  // Bigger frames are read into frame memory and not kept: a rare huge event must not pin its
  // memory for the run.
  static constexpr std::size_t SCRATCH_MAX_FRAME_BYTES = std::size_t{1} << 20;
  std::vector<std::pair<std::string, engine::Json>> _scratch;
  bool _reuse_storage = true;
  engine::JsonReader _reader;
};

}  // namespace nadrel
