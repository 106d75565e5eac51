/*
 * Passes each call on a fake peer through to the line it shares with the test: scripted results
 * come back from there and requests are recorded there, so the peer keeps no state of its own.
 */
#include "tests/support/fake_websocket.h"

#include <algorithm>

namespace testing_support {

std::vector<std::string> FakeWsLine::sent_texts() const {
  std::vector<std::string> out;
  for (const auto& p : sent)
    if (p.is_text) out.push_back(p.data);
  return out;
}

bool FakeWsLine::has_header(const std::string& line) const {
  return std::find(headers.begin(), headers.end(), line) != headers.end();
}

// The URL is recorded even when the scripted result makes the connect fail; the state then stays
// as it was.
int FakeWebSocket::connect_to_url(const std::string& url) {
  _line->url = url;
  if (_line->connect_result != 0) return _line->connect_result;
  _line->state = State::connecting;
  return 0;
}

std::optional<engine::WebSocketPeer::Packet> FakeWebSocket::get_packet() {
  if (_line->inbound.empty()) return std::nullopt;
  Packet p = std::move(_line->inbound.front());
  _line->inbound.pop_front();
  return p;
}

void FakeWebSocket::close(int code, std::string_view reason) {
  _line->close_calls.emplace_back(code, std::string(reason));
  if (_line->state == State::connecting || _line->state == State::open) _line->state = State::closing;
}

// The open state is checked before send_result, and a refused frame is not added to sent.
int FakeWebSocket::send(std::string_view data, bool is_text) {
  if (_line->state != State::open) return 1;
  if (_line->send_result != 0) return _line->send_result;
  _line->sent.push_back({std::string(data), is_text});
  return 0;
}

// Goes peer by peer, oldest first.
std::vector<std::string> FakeWebSocketFactory::all_sent_texts() const {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    auto texts = line->sent_texts();
    out.insert(out.end(), texts.begin(), texts.end());
  }
  return out;
}

}  // namespace testing_support
