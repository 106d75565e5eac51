#pragma once
// The server's end of the client's Socket.IO line, played by hand on a scripted WebSocket: the
// greetings of a new connection, and the events the client sent.
#include "tests/support/fake_websocket.h"

#include "engine/platform/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The line opens and the server greets it as Engine.IO does, naming the session `sid`.
inline void engine_io_open(FakeWsLine& line, const std::string& sid = "e1") {
  line.state = engine::WebSocketPeer::State::open;
  line.push_text(R"(0{"sid":")" + sid + R"(","pingInterval":25000,"pingTimeout":20000})");
}

// The line opens and the server lets the client's Socket.IO connection in.
inline void socket_io_open(FakeWsLine& line) {
  engine_io_open(line);
  line.push_text(R"(40{"sid":"s"})");
}

// The data of every event the client sent under `name`, in order (null for an event without).
inline std::vector<engine::Json> sent_events(const FakeWebSocketFactory& sockets, const std::string& name) {
  std::vector<engine::Json> out;
  for (const std::string& t : sockets.all_sent_texts()) {
    if (!t.starts_with("42")) continue;
    auto j = engine::json_parse(std::string_view(t).substr(t.find('[')));
    if (j && j->is_array() && (*j)[0] == name) out.push_back(j->size() > 1 ? (*j)[1] : engine::Json());
  }
  return out;
}

}  // namespace testing_support
