#pragma once
// The platform WebSocket: a WebSocketPeer whose connection runs on the network thread
// (Boost.Beast, kept inside beast_web_socket.cpp so that only that file pays its compile
// time).
//
// The network thread owns the connection and records what happens into a mailbox guarded by
// a mutex; this object holds only a shared reference to the mailbox and moves its contents
// in poll(). One object serves one connection. Destroying it marks the mailbox detached
// (nothing recorded afterwards can surface) and tells the network thread to end the
// connection: a close frame (1001) when it is open and no close was asked for, bounded by a
// short time-out.
//
// Error numbers are errno values: EINVAL (malformed URL or handshake header), EPROTONOSUPPORT
// (a scheme other than ws or wss), EALREADY (connect_to_url called twice), ENETDOWN (no
// network thread), ENOTCONN (send while not open, or after close()), EMSGSIZE (a frame
// larger than the outbound buffer), ENOBUFS (outbound buffer or packet queue full).
#include "engine/net/websocket_peer.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace engine {

struct WsMailbox;

class BeastWebSocket : public WebSocketPeer {
 public:
  // Limits until the caller sets its own.
  static constexpr std::size_t DEFAULT_INBOUND_BYTES = std::size_t{1} << 20;
  static constexpr std::size_t DEFAULT_OUTBOUND_BYTES = std::size_t{1} << 20;
  static constexpr std::size_t DEFAULT_MAX_PACKETS = 1024;
  static constexpr std::size_t DEFAULT_MAX_QUEUED_BYTES = std::size_t{16} << 20;

  BeastWebSocket();
  ~BeastWebSocket() override;
  BeastWebSocket(const BeastWebSocket&) = delete;
  BeastWebSocket& operator=(const BeastWebSocket&) = delete;

  void set_handshake_headers(std::vector<std::string> lines) override;
  void set_inbound_buffer_size(std::size_t bytes) override;
  void set_outbound_buffer_size(std::size_t bytes) override;
  void set_max_queued_packets(std::size_t count) override;
  void set_max_queued_bytes(std::size_t bytes) override;

  // A fresh peer is closed; a successful call makes it connecting at once. Every later state
  // change happens inside poll().
  int connect_to_url(const std::string& url) override;

  void poll() override;
  State state() const override { return _state; }

  std::size_t available_packet_count() const override { return _packets.size(); }
  std::optional<Packet> get_packet() override;

  int send_text(std::string_view text) override;
  int send_binary(std::string_view bytes) override;

  // A code outside the ones an endpoint may send becomes 1000; the reason is cut to the 123
  // bytes a close frame holds (at a character boundary).
  void close(int code = 1000, std::string_view reason = "") override;

  // The peer's close code and reason; when this side failed the connection itself (an
  // inbound message over the limit: 1009, too many queued packets: 1008) that code, with an
  // empty reason (also for too many waiting bytes). -1 and "" when the link simply broke.
  int close_code() const override { return _close_code; }
  std::string close_reason() const override { return _close_reason; }

 private:
  int send_frame(std::string_view data, bool is_text);

  std::shared_ptr<WsMailbox> _mailbox;
  std::uint64_t _session = 0;
  std::vector<std::string> _headers;
  std::size_t _inbound_bytes = DEFAULT_INBOUND_BYTES;
  std::size_t _outbound_bytes = DEFAULT_OUTBOUND_BYTES;
  std::size_t _max_packets = DEFAULT_MAX_PACKETS;
  std::size_t _max_queued_bytes = DEFAULT_MAX_QUEUED_BYTES;
  State _state = State::closed;
  std::deque<Packet> _packets;
  int _close_code = -1;
  std::string _close_reason;
};

}  // namespace engine
