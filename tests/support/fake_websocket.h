#pragma once
// A scripted stand-in for the platform WebSocket, for tests of code that polls one.
//
// Each FakeWebSocket writes into a FakeWsLine that the test holds too, so the test can keep
// steering and reading a connection after its owner replaced (and destroyed) the peer object.
// The test sets the state and queues inbound frames by hand; the peer records what its owner did
// (URL, headers, limits, sent frames, close calls). FakeWebSocketFactory installs itself as the
// engine's WebSocket factory for its lifetime and keeps the line of every peer it made, oldest
// first. One factory at a time; main thread only.
#include "engine/net/websocket_peer.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct FakeWsLine {
  using State = engine::WebSocketPeer::State;

  // What the owner set.
  std::string url;
  std::vector<std::string> headers;
  std::size_t inbound_buffer = 0;
  std::size_t outbound_buffer = 0;
  std::size_t max_packets = 0;
  std::size_t max_queued_bytes = 0;
  std::vector<std::pair<int, std::string>> close_calls;
  std::vector<engine::WebSocketPeer::Packet> sent;
  int polls = 0;
  bool alive = true;  // false once the peer object is gone

  // What the test steers.
  State state = State::closed;
  int connect_result = 0;  // non-zero: connect_to_url fails with it
  int send_result = 0;     // non-zero: every send fails with it
  int peer_close_code = -1;
  std::string peer_close_reason;
  std::deque<engine::WebSocketPeer::Packet> inbound;

  void push_text(std::string text) { inbound.push_back({std::move(text), true}); }
  void push_binary(std::string bytes) { inbound.push_back({std::move(bytes), false}); }
  // The texts sent so far, in order (binary frames left out).
  std::vector<std::string> sent_texts() const;
  bool has_header(const std::string& line) const;
};

class FakeWebSocket : public engine::WebSocketPeer {
 public:
  explicit FakeWebSocket(std::shared_ptr<FakeWsLine> line) : _line(std::move(line)) {}
  ~FakeWebSocket() override { _line->alive = false; }

  void set_handshake_headers(std::vector<std::string> lines) override { _line->headers = std::move(lines); }
  void set_inbound_buffer_size(std::size_t bytes) override { _line->inbound_buffer = bytes; }
  void set_outbound_buffer_size(std::size_t bytes) override { _line->outbound_buffer = bytes; }
  void set_max_queued_packets(std::size_t count) override { _line->max_packets = count; }
  void set_max_queued_bytes(std::size_t bytes) override { _line->max_queued_bytes = bytes; }

  // Succeeds (state connecting) unless the test set connect_result.
  int connect_to_url(const std::string& url) override;
  void poll() override { ++_line->polls; }
  State state() const override { return _line->state; }
  std::size_t available_packet_count() const override { return _line->inbound.size(); }
  std::optional<Packet> get_packet() override;
  int send_text(std::string_view text) override { return send(text, true); }
  int send_binary(std::string_view bytes) override { return send(bytes, false); }
  // Records the call; connecting or open becomes closing, as the real peer does.
  void close(int code, std::string_view reason) override;
  int close_code() const override { return _line->peer_close_code; }
  std::string close_reason() const override { return _line->peer_close_reason; }

 private:
  int send(std::string_view data, bool is_text);
  std::shared_ptr<FakeWsLine> _line;
};

class FakeWebSocketFactory {
 public:
  FakeWebSocketFactory() {
    engine::set_websocket_factory([this] {
      lines.push_back(std::make_shared<FakeWsLine>());
      lines.back()->connect_result = next_connect_result;
      return std::make_unique<FakeWebSocket>(lines.back());
    });
  }
  ~FakeWebSocketFactory() { engine::set_websocket_factory({}); }
  FakeWebSocketFactory(const FakeWebSocketFactory&) = delete;
  FakeWebSocketFactory& operator=(const FakeWebSocketFactory&) = delete;

  // The newest peer's line; nullptr before the first.
  FakeWsLine* last() const { return lines.empty() ? nullptr : lines.back().get(); }
  // Every text frame any peer sent, in order.
  std::vector<std::string> all_sent_texts() const;

  std::vector<std::shared_ptr<FakeWsLine>> lines;
  int next_connect_result = 0;  // given to every new peer: non-zero makes its connect fail
};

}  // namespace testing_support
