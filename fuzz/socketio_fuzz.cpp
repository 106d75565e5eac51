// The socket's Engine.IO and Socket.IO decoding, fed frame by frame into a real SocketIO over a
// fake WebSocket inside a scene tree on a hand-stepped clock. Any frames in any order (text,
// binary headers with their attachments, acknowledgements, pings, closes), with handlers that
// give up the connection while they run, must leave the socket working and every callback called
// at most once.
//
// The input is a script, one line each: "~b" + bytes is a binary frame, "~x" + hex a binary frame
// written in hex, "~s" a frame of the tree, "~w" + ms time passing, "~c" the link breaking, "~k" +
// code the server closing, "~u" the newest link coming up, "~e" + name + JSON an event we send
// asking for an answer, "~o" opening again, "~d" a dropped link, "~q" a close; any other line is
// a text frame.
#include "fuzz/fuzz_lines.h"
#include "tests/support/fake_websocket.h"

#include "client/net/socketio.h"
#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/platform/json.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

using engine::Json;
using State = engine::WebSocketPeer::State;

constexpr const char* ORIGIN = "http://127.0.0.1:8765";
constexpr const char* COOKIE = "nadrel_session=fuzz";
constexpr int MAX_ASKS = 64;

struct Rig {
  engine::ManualClock clock{1000};
  testing_support::FakeWebSocketFactory factory;
  std::unique_ptr<engine::SceneTree> tree = std::make_unique<engine::SceneTree>(clock);
  nadrel::SocketIO* sock = tree->root()->make_child<nadrel::SocketIO>();
  std::map<int, int> answers;  // ask number -> callbacks run
  int asks = 0;

  Rig() {
    sock->connected.connect(
        [this] { fuzzing::check(sock->is_open(), "connected reported on a socket not open"); });
    sock->event.connect([this](const std::string& name, const Json& data) {
      volatile std::size_t sink = engine::json_dump(data).size() + name.size();
      (void)sink;
      // Handlers that act on the socket from inside its poll.
      if (name == "drop") sock->drop_and_retry();
      if (name == "close") sock->close("fuzz");
      if (name == "echo" && asks < MAX_ASKS) ask("echo", data);
    });
  }
  ~Rig() {
    tree.reset();
    engine::drain_main_queue();
  }

  testing_support::FakeWsLine& line() { return *factory.last(); }
  void ask(const std::string& name, const Json& data) {
    const int n = ++asks;
    sock->emit_event(name, data, [this, n](const Json& reply) {
      fuzzing::check(++answers[n] == 1, "an acknowledgement callback ran twice");
      volatile std::size_t sink = engine::json_dump(reply).size();
      (void)sink;
    });
  }
  void step() { tree->step(); }
};

void run_line(Rig& rig, std::string_view line) {
  if (line.size() < 2 || line[0] != '~') {
    rig.line().push_text(std::string(line));
    return;
  }
  const std::string_view arg = line.substr(2);
  switch (line[1]) {
    case 'b':
      rig.line().push_binary(std::string(arg));
      break;
    case 'x':
      rig.line().push_binary(fuzzing::from_hex(arg));
      break;
    case 's':
      rig.step();
      break;
    case 'w':
      rig.clock.advance_ms(fuzzing::leading_number(arg, 1000));
      rig.step();
      break;
    case 'c':
      rig.line().state = State::closed;
      break;
    case 'k': {
      rig.line().state = State::closed;
      rig.line().peer_close_code = static_cast<int>(fuzzing::leading_number(arg, 1000));
      const std::size_t blank = arg.find(' ');
      rig.line().peer_close_reason =
          blank == std::string_view::npos ? "" : std::string(arg.substr(blank + 1));
      break;
    }
    case 'u':
      rig.line().state = State::open;
      break;
    case 'e': {
      if (rig.asks >= MAX_ASKS) break;
      const std::size_t blank = arg.find(' ');
      const std::string name(arg.substr(0, blank));
      Json data = nullptr;
      if (blank != std::string_view::npos)
        data = engine::json_parse(arg.substr(blank + 1)).value_or(Json(nullptr));
      rig.ask(name, data);
      break;
    }
    case 'o':
      rig.sock->open(ORIGIN, COOKIE);
      break;
    case 'd':
      rig.sock->drop_and_retry();
      break;
    case 'q':
      rig.sock->close();
      break;
    default:
      rig.line().push_text(std::string(line));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig rig;
  rig.sock->open(ORIGIN, COOKIE);
  rig.step();
  rig.line().state = State::open;

  fuzzing::FuzzLines lines(data, size);
  while (auto line = lines.next()) run_line(rig, *line);
  rig.step();
  // Let every time-out run out: connect, ping silence, close.
  for (int i = 0; i < 4; ++i) {
    rig.clock.advance_ms(30000);
    rig.step();
  }
  fuzzing::check(rig.sock->pending_ack_count() <= static_cast<std::size_t>(rig.asks),
                 "more pending answers than asks");
  return 0;
}
