#pragma once
// One WebSocket connection (ws or wss), driven by a per-frame poll on the main thread.
//
// The transfer itself runs on the network thread; poll() moves what arrived since the last
// poll (frames, state changes, the peer's close) into this object, so state() and the
// packet queue only change inside poll(). An object serves one connection: to reconnect,
// make a fresh one. Destroying it detaches it from the network thread at once; nothing it
// started surfaces afterwards.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class WebSocketPeer {
 public:
  enum class State { connecting = 0, open = 1, closing = 2, closed = 3 };

  struct Packet {
    std::string data;
    bool is_text = true;
  };

  virtual ~WebSocketPeer() = default;

  // Extra handshake header lines ("Name: value"); set before connect_to_url.
  virtual void set_handshake_headers(std::vector<std::string> lines) = 0;
  // Largest inbound message; a bigger one closes the connection with 1009.
  virtual void set_inbound_buffer_size(std::size_t bytes) = 0;
  // Most bytes waiting to be sent; a send beyond it fails.
  virtual void set_outbound_buffer_size(std::size_t bytes) = 0;
  // Most packets waiting in either direction; beyond it inbound ones close the connection
  // with 1008 and outbound sends fail.
  virtual void set_max_queued_packets(std::size_t count) = 0;
  // Most bytes of received packets waiting to be taken with get_packet; a packet that would go
  // beyond it closes the connection with 1008. A packet that arrives while none waits is always
  // taken (its size is bounded by the inbound buffer size alone).
  virtual void set_max_queued_bytes(std::size_t bytes) = 0;

  // Starts connecting. Returns 0, or a non-zero error number when it cannot even start
  // (a malformed URL, an unsupported scheme, a second call).
  virtual int connect_to_url(const std::string& url) = 0;

  virtual void poll() = 0;
  virtual State state() const = 0;

  virtual std::size_t available_packet_count() const = 0;
  // Takes the oldest received packet; empty when none waits.
  virtual std::optional<Packet> get_packet() = 0;

  // Queue a frame. Return 0, or a non-zero error number (not open, queue or buffer full).
  virtual int send_text(std::string_view text) = 0;
  virtual int send_binary(std::string_view bytes) = 0;

  // Starts a normal close handshake; state() becomes closing, then closed.
  virtual void close(int code = 1000, std::string_view reason = "") = 0;

  // What the peer gave when it closed: -1 and "" when it gave nothing (or the link broke).
  virtual int close_code() const = 0;
  virtual std::string close_reason() const = 0;
};

// Makes the platform's WebSocket (Boost.Beast on the network thread). Tests may install a
// factory of their own; an empty function restores the real one.
using WebSocketFactory = std::function<std::unique_ptr<WebSocketPeer>()>;
std::unique_ptr<WebSocketPeer> make_websocket_peer();
void set_websocket_factory(WebSocketFactory factory);

}  // namespace engine
