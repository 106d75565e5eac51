/*
 * Drives a Socket.IO client over fake WebSockets and a hand-stepped clock, then checks the signals
 * it raised and the text frames it sent. A test queues frames or sets a state on the fake, and
 * nothing reaches the client until a tree step polls it; its signals and acknowledgement callbacks
 * then append to one log that the test compares as a whole. Most protocol and time-out behaviour
 * is written as short text scripts run by a small interpreter. Behaviour that scripts cannot
 * express, such as handlers that free the socket, malformed input, debug output and JSON decoding,
 * has hand-written tests on the same rig.
 */
#include "client/net/api.h"
#include "client/net/socketio.h"
#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "tests/support/fake_websocket.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using engine::Json;
using nadrel::SocketIO;
using testing_support::FakeWebSocketFactory;
using testing_support::FakeWsLine;
using State = engine::WebSocketPeer::State;

constexpr const char* ORIGIN = "http://127.0.0.1:8765";
// One script spells this value out in its expected header, and the debug log test searches for a
// piece of it, so a change here must be carried to both places.
constexpr const char* COOKIE = "nadrel_session=s3cr3t-cookie";

// A socket on a tree of its own, with a hand-stepped clock and fake WebSockets. Every signal and
// every acknowledgement callback lands in `log` as one line.
struct Rig {
  // Time moves only through wait_ms, which lets a test stand exactly on a limit and then pass it
  // by one millisecond. The clock and the factory are declared before the tree, so both exist when
  // the socket is made and outlive it.
  engine::ManualClock clock{1000};
  FakeWebSocketFactory factory;
  std::unique_ptr<engine::SceneTree> tree = std::make_unique<engine::SceneTree>(clock);
  // A plain pointer to a node that the tree owns. It dangles once a test removes the child and
  // resets the result, so such tests read only the log afterwards.
  SocketIO* sock = tree->root()->make_child<SocketIO>();
  std::vector<std::string> log;
  // Turned off by the attachment size test, which would otherwise dump megabytes of binary data
  // into the log as JSON text.
  bool log_data = true;

  Rig() {
    // A static member, so the value stays set after this rig is gone. It has to be in place before
    // open, because a script checks it in the handshake headers.
    nadrel::Api::USER_AGENT = "NadrelClient/5 (NadrelEngine; Test)";
    sock->connected.connect([this] { log.push_back("connected"); });
    sock->disconnected.connect([this](const std::string& r) { log.push_back("disconnected: " + r); });
    sock->event.connect([this](const std::string& n, const Json& d) {
      log.push_back("event " + n + (log_data ? " " + engine::json_dump(d) : ""));
    });
  }
  // Members are destroyed in reverse order, which would take log away before tree. Dropping the
  // tree first means a handler that runs during teardown still finds log alive.
  ~Rig() { tree.reset(); }

  // Open and drop each make a new fake, so a reference taken earlier no longer stands for the
  // current connection. Older fakes are reached through factory.lines.
  FakeWsLine& ws() { return *factory.last(); }
  void step() { tree->step(); }
  // However long the wait, the clock makes one jump and the tree is stepped once. Silence is
  // therefore judged at the end of the wait, not along the way.
  void wait_ms(std::int64_t ms) {
    clock.advance_ms(ms);
    tree->step();
  }
  SocketIO::AckFn ack_logger(const std::string& tag) {
    // The tag is captured by value because the callback runs in a later step, when the script line
    // that supplied it is gone.
    return [this, tag](const Json& a) { log.push_back("ack " + tag + " " + engine::json_dump(a)); };
  }
  // Handshake up to the server's Socket.IO connect.
  void connect(const std::string& open_packet = R"(0{"sid":"e1","upgrades":[]})") {
    sock->open(ORIGIN, COOKIE);
    step();
    // Both frames are queued before the step, so a single poll reads the open packet, answers it
    // with the client's own 40, then reads the server's 40 and raises connected. Scripts rely on
    // this: the first entry of want_sent after a connect is that 40.
    ws().state = State::open;
    ws().push_text(open_packet);
    ws().push_text("40");
    step();
  }

  // Runs one line of a case script; returns a failure text, or "" when the line held.
  std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    std::string rest;
    std::getline(in, rest);
    // Only one separating space is removed, so the payload keeps any further spaces. The line `< `
    // ends up with an empty rest and pushes an empty text frame.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    const auto word = [&](std::size_t i) {
      std::istringstream w(rest);
      std::string s;
      for (std::size_t k = 0; k <= i; ++k) w >> s;
      return s;
    };
    if (op == "open") {
      sock->open(rest, COOKIE);
    } else if (op == "connect") {
      // The argument replaces the server's open packet, which is how scripts choose the ping
      // figures.
      rest.empty() ? connect() : connect(rest);
    } else if (op == "up") {
      ws().state = State::open;
    } else if (op == "state") {
      // Any word other than closing or closed sets the state to open.
      ws().state = rest == "closing" ? State::closing : rest == "closed" ? State::closed : State::open;
    } else if (op == "peer_close") {
      // The line holds the code, a space and then the reason, which may contain spaces itself:
      // `peer_close 1001 going away` gives code 1001 and reason `going away`. The client learns of
      // it at the next step.
      ws().state = State::closed;
      ws().peer_close_code = std::stoi(word(0));
      ws().peer_close_reason = rest.substr(rest.find(' ') + 1);
    } else if (op == "<") {
      ws().push_text(rest);
    } else if (op == "<b") {
      ws().push_binary(rest);
    } else if (op == "step") {
      step();
    } else if (op == "wait") {
      wait_ms(std::stoll(rest));
    } else if (op == "emit" || op == "ask") {
      const std::string name = word(0);
      // For `emit heartbeat {"session_id":"s1"}` the name is 9 characters long, so the JSON starts
      // at index 10. With a bare name the data is null, and the socket leaves it out of the frame:
      // `emit hello` sends 42["hello"].
      const std::string json = rest.size() > name.size() ? rest.substr(name.size() + 1) : "";
      const Json data = json.empty() ? Json(nullptr) : Json::parse(json);
      // An empty callback asks for no acknowledgement, so the frame carries no id. With `ask` the
      // frame gets an id, and the answer is logged under the event's name.
      sock->emit_event(name, data, op == "ask" ? ack_logger(name) : SocketIO::AckFn{});
    } else if (op == "drop") {
      sock->drop_and_retry();
    } else if (op == "close") {
      // Without an argument the socket's default reason applies, which the scripts expect to see
      // reported as `client`.
      rest.empty() ? sock->close() : sock->close(rest);
    } else if (op == "url=") {
      // Operations ending in = only check. A mismatch comes back as text that shows the actual
      // value, and the connection is left as it was.
      if (ws().url != rest) return "url is " + ws().url;
    } else if (op == "header=") {
      if (!ws().has_header(rest)) return "no header line '" + rest + "'";
    } else if (op == "acks=") {
      if (sock->pending_ack_count() != std::stoul(rest))
        return "pending acks: " + std::to_string(sock->pending_ack_count());
    } else if (op == "is_open=") {
      if (sock->is_open() != (rest == "1")) return std::string("is_open is ") + (sock->is_open() ? "1" : "0");
    } else if (op == "limit=") {
      if (sock->silence_limit_ms() != std::stoll(rest))
        return "limit is " + std::to_string(sock->silence_limit_ms());
    } else {
      // Reported as a failure, so that a misspelt operation fails its case instead of being
      // skipped.
      return "unknown step " + op;
    }
    return "";
  }
};

// Both expected lists are compared whole and in order, so one signal or frame too many fails a
// case just as a lacking one does.
struct Case {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> want_log;
  std::vector<std::string> want_sent;  // every text frame the client sent, over all connections
};

// Each case gets a rig of its own, so acknowledgement ids start again at 1 and nothing leaks
// between cases. A failing step does not stop the script, so later failures may be consequences of
// the first one reported.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const auto& step : c.steps) {
      const std::string failure = rig.run(step);
      EXPECT_EQ(failure, "") << "at step: " << step;
    }
    EXPECT_EQ(rig.log, c.want_log);
    EXPECT_EQ(rig.factory.all_sent_texts(), c.want_sent);
  }
}

// Reads as message 4, binary event 5, one attachment, then the JSON. The second placeholder has no
// num and is filled from attachment 0 as well, so the case expects the same two bytes under both a
// and b.
const std::string BIN_EVENT =
    R"(451-["upload",{"a":{"_placeholder":true,"num":0},"b":[{"_placeholder":true}]}])";

// In 421["a"] the 4 is the Engine.IO message type, 2 the Socket.IO event type and 1 the
// acknowledgement id; 433[...] answers id 3. Ping figures of 10000 and 5000 give a silence limit
// of 20000, which fits their sum plus 5000. By the same sum 1000 and 1000 give 7000, so a wait of
// 6999 after the last frame holds and 2 ms more drops the connection.
TEST(SocketIOTest, BehavesAsTheProtocolAsks) {
  run_cases({
      {"https with a port becomes wss on the same host and port",
       {"open https://game.example:8443", "url= wss://game.example:8443/socket.io/?EIO=4&transport=websocket",
        "header= Cookie: nadrel_session=s3cr3t-cookie",
        "header= User-Agent: NadrelClient/5 (NadrelEngine; Test)"},
       {},
       {}},
      {"http becomes ws",
       {"open http://127.0.0.1:8765", "url= ws://127.0.0.1:8765/socket.io/?EIO=4&transport=websocket"},
       {},
       {}},
      {"the open packet's ping figures set the silence limit",
       {R"(connect 0{"sid":"x","pingInterval":10000,"pingTimeout":5000})", "limit= 20000", "wait 20000",
        "wait 1"},
       {"connected", "disconnected: ping timeout"},
       {"40"}},
      {"an open packet without ping figures keeps the defaults",
       {R"(connect 0{"sid":"x"})", "limit= 50000", "wait 50000", "is_open= 1", "wait 1", "is_open= 0"},
       {"connected", "disconnected: ping timeout"},
       {"40"}},
      {"received frames restart the silence count",
       {R"(connect 0{"pingInterval":1000,"pingTimeout":1000})", "wait 6000", "< 2", "wait 1", "wait 6999",
        "wait 2"},
       {"connected", "disconnected: ping timeout"},
       {"40", "3"}},
      {"a ping is answered at once; pong, upgrade and noop are ignored",
       {"connect", "< 2", "< 3", "< 5", "< 6", "< ", "step"},
       {"connected"},
       {"40", "3"}},
      {"emit while connecting or closing sends nothing and keeps no callback",
       {"open http://h", "step", "ask early {}", "acks= 0", "up", "state closing", "ask late {}", "acks= 0"},
       {},
       {}},
      {"emit is allowed before the Socket.IO connect; data null leaves it out",
       {"open http://h", "step", "up", "emit hello", R"(emit heartbeat {"session_id":"s1"})"},
       {},
       {R"(42["hello"])", R"(42["heartbeat",{"session_id":"s1"}])"}},
      {"acknowledgement ids keep rising across a drop and a reconnect",
       {"connect", "ask a", "ask b 1", "drop", "connect", "ask c"},
       {"connected", "disconnected: no connection", "connected"},
       {"40", R"(421["a"])", R"(422["b",1])", "40", R"(423["c"])"}},
      {"acknowledgements call their callback once with the first element or null",
       {"connect", "ask a", "ask b", "ask c", "ask d", R"(< 433[{"ok":true},7])", R"(< 433[{"again":1}])",
        "< 434[]", "< 432not json", "< 43[1]", "< 4399[1]", "step", "acks= 1"},
       {"connected", R"(ack c {"ok":true})", "ack d null", "ack b null"},
       {"40", R"(421["a"])", R"(422["b"])", R"(423["c"])", R"(424["d"])"}},
      {"events give the name and first argument; the server's ack id is not answered",
       {"connect", R"(< 42["output"])", R"(< 4212["toast",{"text":"hi"},5])", R"(< 42[7,"x"])", "< 42[]",
        "< 42{}", R"(< 42["n",[1,2]])", R"(< 42["s","text"])", "step"},
       {"connected", "event output null", R"(event toast {"text":"hi"})", R"(event 7 "x")", "event n [1,2]",
        R"(event s "text")"},
       {"40"}},
      {"a binary event fills its placeholders; a missing attachment is empty bytes",
       {"connect", "< " + BIN_EVENT, "step", "<b \x01\x02", "step"},
       {"connected",
        R"(event upload {"a":{"bytes":[1,2],"subtype":null},"b":[{"bytes":[1,2],"subtype":null}]})"},
       {"40"}},
      {"a placeholder past the attachments becomes empty bytes",
       {"connect", R"(< 451-["up",{"a":{"_placeholder":true,"num":1}}])", "<b Z", "step"},
       {"connected", R"(event up {"a":{"bytes":[],"subtype":null}})"},
       {"40"}},
      {"a binary acknowledgement completes its callback with the filled first element",
       {"connect", "ask a", "ask b", "ask c", "ask d", R"(< 461-4[{"_placeholder":true,"num":0}])", "<b AB",
        "step", "acks= 3"},
       {"connected", R"(ack d {"bytes":[65,66],"subtype":null})"},
       {"40", R"(421["a"])", R"(422["b"])", R"(423["c"])", R"(424["d"])"}},
      {"a binary packet with no attachments finishes at once",
       {"connect", R"(< 450-["zero",{"k":1}])", "step"},
       {"connected", R"(event zero {"k":1})"},
       {"40"}},
      {"a binary frame with no header pending is ignored",
       {"connect", "<b stray", "step"},
       {"connected"},
       {"40"}},
      {"a drop forgets pending callbacks: a late answer is ignored",
       {"connect", "ask a", "drop", "acks= 0", "connect", "< 431[1]", "step"},
       {"connected", "disconnected: no connection", "connected"},
       {"40", R"(421["a"])", "40"}},
      {"the peer's close is reported with its code and reason",
       {"connect", "peer_close 1001 going away", "step", "is_open= 0"},
       {"connected", "disconnected: closed (1001 going away)"},
       {"40"}},
      {"close while open sends the disconnect and reports the reason when closed",
       {"connect", "close shard switch", "is_open= 1", "step", "state closed", "step", "is_open= 0"},
       {"connected", "disconnected: shard switch"},
       {"40", "41"}},
      {"the Engine.IO close packet closes with server closed",
       {"connect", "< 1", "step", "state closed", "step"},
       {"connected", "disconnected: server closed"},
       {"40"}},
  });
}

// Each limit is tested from both sides: at exactly 15000, 50000 or 5000 ms nothing happens, and 1
// ms later the drop is reported. The long wait that ends three of the cases shows that no second
// report follows.
TEST(SocketIOTest, TimesOut) {
  run_cases({
      {"connect time-out after 15 s",
       {"open http://h", "wait 15000", "wait 1", "wait 60000"},
       {"disconnected: connect timeout"},
       {}},
      {"ping time-out with the defaults after 50 s of silence",
       {"connect", "wait 50000", "wait 1", "wait 60000"},
       {"connected", "disconnected: ping timeout"},
       {"40"}},
      {"a close that hangs is dropped with its reason after 5 s",
       {"connect", "close", "step", "wait 5000", "is_open= 1", "wait 1", "is_open= 0", "wait 10000"},
       {"connected", "disconnected: client"},
       {"40", "41"}},
      {"a peer's close that hangs is dropped as close timeout",
       {"connect", "state closing", "step", "wait 5000", "wait 1"},
       {"connected", "disconnected: close timeout"},
       {"40"}},
  });
}

// The reason for a close and its report come at different times: a server packet such as 41
// settles the reason, but disconnected is raised only when a poll sees the closed state. After the
// server's 41 is_open turns false at once, while after the client's own close on a live connection
// it stays true until the close completes. An attempt that is still connecting has no close to
// wait for, so closing it reports at once.
TEST(SocketIOTest, MendsTheKnownFaults) {
  run_cases({
      {"the server's disconnect is reported once, when the close completes",
       {"connect", "< 41", "step", "is_open= 0", "step", "state closed", "step", "wait 60000"},
       {"connected", "disconnected: io server disconnect"},
       {"40"}},
      {"a connect error is reported once with the server's text",
       {"open http://h", "step", "up", R"(< 0{"sid":"x"})", R"(< 44{"message":"not logged in"})", "step",
        "step", "state closed", "step", "wait 60000"},
       {R"(disconnected: refused: {"message":"not logged in"})"},
       {"40"}},
      {"the server's close packet before the connect is still reported",
       {"open http://h", "step", "up", "< 1", "step", "state closed", "step"},
       {"disconnected: server closed"},
       {}},
      {"frames that came just before the close are still read",
       {"connect", R"(< 42["banned"])", "< 41", "state closed", "step", "step"},
       {"connected", "event banned null", "disconnected: io server disconnect"},
       {"40"}},
      {"frames that came while closing are read",
       {"connect", "close", "step", R"(< 42["bye",1])", "step", "state closed", "step"},
       {"connected", "event bye 1", "disconnected: client"},
       {"40", "41"}},
      {"pending acknowledgements are emptied when a close completes",
       {"connect", "ask a", "close", "acks= 1", "state closed", "step", "acks= 0", "connect", "< 431[1]",
        "step"},
       {"connected", "disconnected: client", "connected"},
       {"40", R"(421["a"])", "41", "40"}},
      {"pending acknowledgements are emptied when open starts over",
       {"connect", "ask a", "open http://h", "acks= 0"},
       {"connected"},
       {"40", R"(421["a"])"}},
      {"close while still connecting gives the attempt up at once",
       {"open http://h", "step", "close admin mode", "step", "wait 20000"},
       {"disconnected: admin mode"},
       {}},
      {"an attempt that fails before the first poll is reported",
       {"open http://h", "state closed", "step", "wait 20000"},
       {"disconnected: closed (-1 )"},
       {}},
  });

  Rig rig;
  // Set before open, which is the call that receives this result from the fake. The number must
  // appear in the reported reason, and the long wait below shows that it is reported just once.
  rig.factory.next_connect_result = 22;
  rig.sock->open(ORIGIN, "");
  EXPECT_TRUE(rig.ws().has_header("Cookie: ")) << "an empty cookie still sends the header";
  rig.wait_ms(60000);
  EXPECT_EQ(rig.log, std::vector<std::string>{"disconnected: connect failed (22)"});
}

TEST(SocketIOTest, AppliesTheTransportLimitsToEveryFreshPeer) {
  Rig rig;
  rig.connect();
  rig.sock->drop_and_retry();
  rig.connect();
  ASSERT_EQ(rig.factory.lines.size(), 3u) << "open, drop and open each make a fresh peer";
  // Index 1 is the peer that the drop put in place. The test opens no connection on it, so only
  // the two opened peers are checked: 4 MiB inbound, 1 MiB outbound, 4096 packets and 32 MiB
  // queued.
  for (std::size_t i : {0u, 2u}) {
    const FakeWsLine& line = *rig.factory.lines[i];
    EXPECT_EQ(line.inbound_buffer, std::size_t{1} << 22);
    EXPECT_EQ(line.outbound_buffer, std::size_t{1} << 20);
    EXPECT_EQ(line.max_packets, 4096u);
    EXPECT_EQ(line.max_queued_bytes, std::size_t{1} << 25);
  }
  EXPECT_FALSE(rig.factory.lines[0]->alive) << "the dropped peer is discarded";
  EXPECT_EQ(rig.factory.lines[0]->close_calls.size(), 1u);
  // The count is taken after the drop and compared after one more step, which shows that the
  // socket has stopped polling the old peer.
  const int polls = rig.factory.lines[0]->polls;
  rig.wait_ms(10);
  EXPECT_EQ(rig.factory.lines[0]->polls, polls);
}

// Garbage from the server must never crash, throw or raise a signal.
TEST(SocketIOTest, SurvivesHostileFrames) {
  // This text is never closed, while the object built below is balanced 20000 levels deep and
  // correct JSON. Refusing the object therefore has to come from a depth limit, not from a syntax
  // error.
  std::string deep_array(100000, '[');
  std::string deep_object;
  for (int i = 0; i < 20000; ++i) deep_object += R"({"a":)";
  // Integers past 64 bits still make a valid event (as floats); the rest must vanish.
  for (const char* frame :
       {"42[\"x\",123456789012345678901234567890]", "42[\"x\",-123456789012345678901234567890e-999]"}) {
    SCOPED_TRACE(frame);
    Rig rig;
    rig.connect();
    rig.ws().push_text(frame);
    EXPECT_NO_THROW(rig.step());
    // Two entries are the connected line and the event itself.
    EXPECT_EQ(rig.log.size(), 2u);
    EXPECT_TRUE(rig.sock->is_open());
  }
  // None of these may raise a signal or close the socket. Some are broken JSON or bad UTF-8, some
  // name another namespace, some announce impossible attachment counts. The last one is built with
  // an explicit length of 9 because it holds a NUL, where a plain literal would end early.
  const std::vector<std::string> frames = {
      "42[\"x\"",
      "42[\"x\",{\"a\":1e999999}]",
      "43999999999999999999999999[1]",
      "42" + deep_array,
      "42[\"x\"," + deep_object + "1" + std::string(20000, '}') + "]",
      "42/admin,[\"x\",{}]",
      "40/admin,",
      "41/admin,",
      "44/admin,{\"message\":\"no\"}",
      "45999999999-[\"x\"]",
      "465-1[{\"_placeholder\":true}]",
      "45-[\"x\"]",
      "45a-[\"x\"]",
      "451",
      "451-/admin,[\"x\",{\"_placeholder\":true,\"num\":0}]",
      "0not json",
      "0[]",
      "0{\"pingInterval\":\"soon\",\"pingTimeout\":-5}",
      "0{\"pingInterval\":1e300,\"pingTimeout\":9223372036854775807}",
      "4",
      "42\xff\xfe",
      "42[\"\xff\"]",
      std::string("42[\"a\0b\"]", 9),
  };
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame.substr(0, 40));
    Rig rig;
    rig.connect();
    rig.ws().push_text(frame);
    // Follows each frame so that a header wrongly kept as pending would take it as its attachment
    // and show up in the log.
    rig.ws().push_binary("tail");
    EXPECT_NO_THROW(rig.step());
    EXPECT_EQ(rig.log, std::vector<std::string>{"connected"});
    EXPECT_TRUE(rig.sock->is_open());
    // Two of the frames carry ping figures such as 1e300 and the largest signed 64-bit integer.
    // This bound shows that they do not enter the silence limit as they stand.
    EXPECT_LE(rig.sock->silence_limit_ms(), 3 * SocketIO::MAX_PING_FIGURE_MS);
  }

  // Attachment counts and sizes have ceilings: up to them the packet is assembled, past them dropped.
  struct Attach {
    std::size_t count;
    std::size_t bytes_each;
    bool emits;
  };
  // The first pair brackets the count: 64 attachments pass and 65 do not. The second pair brackets
  // the total size with few attachments: 4 of 4 MiB make 16 MiB and pass, 5 make 20 MiB and do
  // not.
  for (const Attach& a :
       {Attach{64, 8, true}, Attach{65, 8, false}, Attach{4, 1u << 22, true}, Attach{5, 1u << 22, false}}) {
    SCOPED_TRACE(a.count);
    Rig rig;
    rig.log_data = false;
    rig.connect();
    std::size_t last_size = 0;
    // The placeholder names the last attachment, for example num 63 of 64. An attachment that was
    // not kept would come out as empty bytes, so a full size here shows that assembly reached the
    // end.
    rig.sock->event.connect(
        [&](const std::string&, const Json& d) { last_size = d["last"].get_binary().size(); });
    rig.ws().push_text(
        fmt::format(R"(45{}-["big",{{"last":{{"_placeholder":true,"num":{}}}}}])", a.count, a.count - 1));
    for (std::size_t i = 0; i < a.count; ++i) rig.ws().push_binary(std::string(a.bytes_each, 'b'));
    // One binary frame more than announced. It must be ignored both after a finished packet and
    // after a refused one.
    rig.ws().push_binary("stray");
    rig.step();
    // The connected line is there in both cases, so an emitted event makes two entries and a
    // dropped packet leaves one.
    ASSERT_EQ(rig.log.size(), a.emits ? 2u : 1u);
    rig.log.resize(1);
    EXPECT_EQ(last_size, a.emits ? a.bytes_each : 0u);
  }

  // Random bytes behind every packet prefix.
  std::mt19937 rng(7);
  Rig rig;
  rig.connect();
  const char* prefixes[] = {"42", "43", "451-", "461-1", "0", "4", "2", ""};
  for (int i = 0; i < 3000; ++i) {
    std::string frame = prefixes[i % 8];
    const int len = static_cast<int>(rng() % 40);
    // The literal has 25 characters plus its closing NUL, so an index from 0 to 25 can also put a
    // NUL into the frame.
    for (int k = 0; k < len; ++k) frame += "[]{}\",:0123456789-_/aeu\x01\xff"[rng() % 26];
    rig.ws().push_text(frame);
    if (i % 5 == 0) rig.ws().push_binary(frame);
    // Frames pile up between polls, so one step has to work through about 50 of them. Random text
    // can form a real packet, such as prefix 4 followed by 1 for a disconnect, so only the absence
    // of exceptions is checked, not the log or the state.
    if (i % 50 == 0) {
      EXPECT_NO_THROW(rig.step());
    }
  }
  // Reads the 49 text frames queued since the last poll at i = 2950.
  EXPECT_NO_THROW(rig.step());
}

// The handlers run inside the socket's own poll, with more frames still queued in some cases.
// After calling out, the poll must notice that its connection was replaced or that the socket
// itself is gone.
TEST(SocketIOTest, HandlersMayReopenCloseOrFreeTheSocketMidPoll) {
  {
    // An event handler that starts over: the old connection's later frames never surface.
    Rig rig;
    rig.connect();
    rig.sock->event.connect([&](const std::string& n, const Json&) {
      if (n == "switch") rig.sock->open(ORIGIN, COOKIE);
    });
    // Both frames wait for the same poll. The first one's handler replaces the connection, so the
    // second belongs to the old peer and must be discarded.
    rig.ws().push_text(R"(42["switch"])");
    rig.ws().push_text(R"(42["stale"])");
    rig.step();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"connected", "event switch null"}));
    EXPECT_EQ(rig.factory.lines.size(), 2u);
  }
  {
    // A disconnect handler that reopens at once gets a clean new connection, reported once.
    Rig rig;
    rig.connect();
    // The handler would reopen again on a second report, so the extra step below also checks that
    // the new attempt does not inherit the old closed state. The -1 and the blank reason are what
    // the fake gives when a script sets neither.
    rig.sock->disconnected.connect([&](const std::string&) { rig.sock->open(ORIGIN, COOKIE); });
    rig.ws().state = State::closed;
    rig.step();
    rig.step();
    EXPECT_EQ(rig.log, (std::vector<std::string>{"connected", "disconnected: closed (-1 )"}));
    EXPECT_EQ(rig.ws().state, State::connecting);
  }
  {
    // An acknowledgement handler that frees the socket's owner mid-poll.
    Rig rig;
    rig.connect();
    rig.sock->emit_event("a", nullptr, [&](const Json&) {
      // The removed child is owned by the local variable, and resetting it destroys the socket
      // while its poll is still on the call stack. The frame queued behind the answer must then
      // stay unread.
      auto gone = rig.tree->root()->remove_child(rig.sock);
      gone.reset();
    });
    rig.ws().push_text("431[1]");
    rig.ws().push_text(R"(42["after"])");
    EXPECT_NO_THROW(rig.step());
    EXPECT_EQ(rig.log, std::vector<std::string>{"connected"});
  }
  {
    // An event handler that frees the socket while the event lies in frame memory, keeping a copy.
    Rig rig;
    rig.connect();
    rig.sock->set_reuse_event_storage(false);
    Json kept;
    rig.sock->event.connect([&](const std::string&, const Json& d) {
      // The copy has to come before the reset, since the event data may not outlive the socket.
      // The text is long so that the copy needs memory of its own, and it is read again only after
      // the step has ended.
      kept = d;
      auto gone = rig.tree->root()->remove_child(rig.sock);
      gone.reset();
    });
    rig.ws().push_text(R"(42["bye",{"why":"a reason long enough to take memory of its own"}])");
    rig.ws().push_text(R"(42["after"])");
    EXPECT_NO_THROW(rig.step());
    EXPECT_EQ(engine::jstr(kept, "why"), "a reason long enough to take memory of its own");
  }
}

TEST(SocketIOTest, DebugLinesNeverCarryTheCookie) {
  std::mutex m;
  std::vector<std::string> lines;
  const auto sink =
      engine::add_log_sink([&](engine::LogKind, const std::string& text, const engine::SourceLocation&) {
        std::lock_guard lock(m);
        lines.push_back(text);
      });
  engine::set_console_log(engine::ConsoleLog::OFF);
  // Set before the rig exists, so the switch is on for the whole life of the socket.
  engine::env_override("NADREL_DEBUG_NET", "1");
  {
    Rig rig;
    rig.connect();
    // The handshake gives no ping figures, so the default limit of 50000 ms applies. This wait
    // passes it and makes the socket log both its state line and its drop line.
    rig.wait_ms(51000);
  }
  // These settings are global and would carry over into other tests. The sink also refers to the
  // local list and mutex, so it has to be removed before they go out of scope.
  engine::env_clear_override("NADREL_DEBUG_NET");
  engine::set_console_log(engine::ConsoleLog::ON);
  engine::remove_log_sink(sink);

  bool state_line = false, drop_line = false;
  for (const auto& l : lines) {
    EXPECT_EQ(l.find("s3cr3t"), std::string::npos) << l;
    // rfind with position 0 tests for a prefix. The silent figure itself is left unchecked.
    state_line |= l.rfind("[sock] state=1 silent=", 0) == 0 && l.find("limit=50000ms") != std::string::npos;
    drop_line |= l == "[sock] drop: ping timeout";
  }
  // Both flags prove that debug logging was really on; with an empty list the search for the
  // cookie would pass without testing anything.
  EXPECT_TRUE(state_line);
  EXPECT_TRUE(drop_line);
}

}  // namespace

namespace {

// Events are decoded into the tree an earlier event left behind; whatever shapes follow each
// other, each must come out exactly as a fresh parse would give it (values, types, key order).
TEST(SocketIOTest, DecodesEventDataExactlyAsAFreshParseWould) {
  // The two lists only group the samples: what counts as valid is decided later by json_parse,
  // which also supplies the expected value. The integers sit on the edges of the 64-bit ranges,
  // for example 18446744073709551615 is the largest unsigned one and the next sample is one more.
  // The list also holds a repeated key and a number too small for a double.
  const std::vector<std::string> valid = {
      R"({"a":1,"b":[1,2,3],"c":{"d":"e"}})",
      R"({"b":[1],"a":2.5,"c":{"d":null,"x":true}})",
      R"({"a":"now a string","b":{"k":[]},"c":[{"d":"e"},{"d":"f"}]})",
      R"({"a":1,"b":2,"a":3})",
      R"({"players":[{"id":"p1","x":1.5,"y":-2.25,"look":{"hat":"","hair":"hair_03"}},{"id":"p2","x":0,"y":0}]})",
      R"({"players":[{"id":"p2","y":0,"x":0}]})",
      R"([1,"two",[3],{"four":4},null,true,false])",
      R"("\ud83d\ude00 caf\u00e9 \"q\" \\ \/ \b\f\n\r\t")",
      "\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"",
      "-0",
      "0",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1.5e300",
      "1E2",
      "-1.25e-5",
      "1e-400",
      "[]",
      "{}",
      "[[],[[]],{}]",
      " \t\r\n[ 1 , { \"a\" : [ ] } ]\n",
      R"({"":"empty key","long key past the short string size":"long value past the short string size"})",
  };
  const std::vector<std::string> invalid = {
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      "[1,]",
      R"({"a":1,})",
      R"("\x")",
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800\u0041")",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xe2\x82\"",
      "tru",
      "nul",
      "[1 2]",
      R"({"a" 1})",
      "{1:2}",
      "\"a\tb\"",
      "1e999",
      "[1]]",
      "\"open",
      "NaN",
      "Infinity",
      "",
  };

  // Numbers as servers write them: shortest forms, fixed decimals, exponents of every size.
  std::mt19937_64 bits(11);
  std::string numbers = "[";
  for (int i = 0; i < 3000; ++i) {
    double d = 0;
    switch (i % 4) {
      // The four kinds take turns: values between -7000 and 7000, amounts with two decimals up to
      // 99999.99, magnitudes around powers of two from -100 to 99, and raw bit patterns.
      case 0:
        d = std::uniform_real_distribution<double>(-7000, 7000)(bits);
        break;
      case 1:
        d = static_cast<double>(bits() % 10000000) / 100.0;
        break;
      case 2:
        d = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(bits),
                       static_cast<int>(bits() % 200) - 100);
        break;
      default: {
        // Random bits taken as a double reach exponents that the other kinds do not. Infinity and
        // NaN have no spelling in JSON, so they are replaced by 1.0.
        const std::uint64_t raw = bits();
        std::memcpy(&d, &raw, sizeof d);
        if (!std::isfinite(d)) d = 1.0;
      }
    }
    numbers += (i ? "," : "") + engine::json_dump(Json(d));
    // Adds spellings that json_dump would not choose. With a value near 1e300, two fixed decimals
    // mean about 300 digits before the point.
    if (i % 7 == 0) numbers += fmt::format(",{:.2f},{:.6e},{:.3f}", d, d, d / 1000);
  }
  numbers += "]";
  std::vector<std::string> docs = valid;
  docs.push_back(numbers);
  // Past the size whose trees are kept for the next event: read into frame memory even with reuse.
  std::string big = "[";
  for (int i = 0; big.size() <= nadrel::SocketIO::INBOUND_BUFFER_BYTES / 4; ++i)
    big += fmt::format("{}{{\"name\":\"a player name of some length {}\",\"x\":{}}}", i ? "," : "", i, i);
  docs.push_back(big + "]");

  // With the storage reuse, and with every event in frame memory of its own.
  for (const bool reuse : {true, false}) {
    SCOPED_TRACE(reuse ? "reusing storage" : "fresh storage");
    Rig rig;
    rig.connect();
    rig.sock->set_reuse_event_storage(reuse);
    std::vector<Json> got;
    rig.sock->event.connect([&](const std::string&, const Json& d) { got.push_back(d); });
    // Seeded inside the loop, so both storage modes see the same four orders. Reshuffling gives a
    // document new predecessors in each round, which matters when its tree is decoded over the one
    // left behind.
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
      std::vector<std::string> order = docs;
      order.insert(order.end(), invalid.begin(), invalid.end());
      std::shuffle(order.begin(), order.end(), rng);
      for (const auto& doc : order) {
        SCOPED_TRACE(doc.substr(0, 80));
        const auto want = engine::json_parse(doc);
        got.clear();
        // The document becomes the event's first argument: [] is sent as 42["k",[]].
        rig.ws().push_text(R"(42["k",)" + doc + "]");
        rig.step();
        if (!want) {
          // The message is built only when the check fails, so got[0] exists whenever it is read.
          EXPECT_TRUE(got.empty()) << "accepted " << engine::json_dump(got[0]);
          continue;
        }
        // Stops the test here on failure, because the checks below read got[0].
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], *want);
        // Equality need not tell an integer from a float of the same value, so the type is
        // compared too. The dumped text extends the check to nested values and to key order.
        EXPECT_EQ(got[0].type(), want->type());
        EXPECT_EQ(engine::json_dump(got[0]), engine::json_dump(*want));
      }
    }
  }
}

}  // namespace
