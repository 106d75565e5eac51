// The socket against the development server's real socket.io, through the platform WebSocket:
// handshake with the login cookie, heartbeats, events both ways with and without
// acknowledgements, attachments, and every way the server can end or refuse a connection.
#include "client/net/api.h"
#include "client/net/socketio.h"
#include "engine/core/scene_tree.h"
#include "engine/net/websocket_peer.h"
#include "tests/support/devserver.h"
#include "tests/support/real_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Json;
using nadrel::SocketIO;
using testing_support::DevServer;
using namespace std::chrono_literals;

// Set as the client's user agent before a socket opens, and compared with what the server saw in
// the upgrade request.
constexpr const char* TEST_AGENT = "NadrelClient/77 (NadrelEngine; Linux)";

// "nadrel_session=..." from a plain website login, or "" when it failed.
std::string login_cookie(const DevServer& server, const std::string& user = "tester") {
  auto reply = server.request("POST", "/login", "username=" + user + "&password=tester-pass",
                              {"Content-Type: application/x-www-form-urlencoded"});
  for (const auto& h : reply.headers) {
    const std::string lower_prefix = "set-cookie:";
    // A header shorter than the prefix cannot match, and skipping it keeps the `substr` calls
    // below within the text.
    if (h.size() < lower_prefix.size()) continue;
    std::string head = h.substr(0, lower_prefix.size());
    // Header names are case-insensitive, so the name is lowered for the comparison. The value is
    // cut from the untouched header, because the cookie's own case matters.
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != lower_prefix) continue;
    std::string value = h.substr(lower_prefix.size());
    value.erase(0, value.find_first_not_of(' '));
    // Drops the cookie's attributes: "nadrel_session=abc; Path=/" becomes "nadrel_session=abc".
    // Without a semicolon `find` gives npos and the whole value stays.
    value = value.substr(0, value.find(';'));
    if (value.rfind("nadrel_session=", 0) == 0) return value;
  }
  return "";
}

// One client with its own tree, recording what the socket reports. `sock` belongs to the tree,
// which must be declared first because the initialiser uses it. The handlers capture `this`, so a
// Client must stay where it was made.
struct Client {
  engine::SceneTree tree;  // the system clock: real time-outs
  SocketIO* sock = tree.root()->make_child<SocketIO>();
  std::vector<std::string> disconnects;
  std::vector<std::pair<std::string, Json>> events;
  int connects = 0;

  Client() {
    nadrel::Api::USER_AGENT = TEST_AGENT;
    sock->connected.connect([this] { ++connects; });
    sock->disconnected.connect([this](const std::string& r) { disconnects.push_back(r); });
    sock->event.connect([this](const std::string& n, const Json& d) { events.emplace_back(n, d); });
  }

  // Runs frames until `done` holds or the time is up.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return testing_support::step_until(tree, done, limit);
  }
  void run_for(std::chrono::milliseconds span) {
    // The condition never holds, so frames run for the whole span. Tests use it to show that
    // nothing more happens.
    run_until([] { return false; }, span);
  }
  // Gives the data of the first event with that name, or null. The pointer goes into `events` and
  // may dangle once another event is added, so use it before running more frames.
  const Json* find_event(const std::string& name) const {
    for (const auto& [n, d] : events)
      if (n == name) return &d;
    return nullptr;
  }
};

class SocketIOE2E : public ::testing::Test {
 protected:
  // Every test gets its own server and login, which is why the tests can expect exact numbers of
  // recorded connections and events.
  void SetUp() override {
    ASSERT_TRUE(server.start());
    cookie = login_cookie(server);
    ASSERT_FALSE(cookie.empty()) << "the website login gave no session cookie";
  }
  // Opens and waits for the Socket.IO connect.
  void connect(Client& c) {
    c.sock->open(server.origin(), cookie);
    ASSERT_TRUE(c.run_until([&] { return c.sock->is_open(); })) << server.output();
    ASSERT_EQ(c.connects, 1);
  }

  DevServer server;
  std::string cookie;
};

TEST_F(SocketIOE2E, HandshakesWithTheLoginCookieAndTheUserAgent) {
  Client c;
  connect(c);
  const Json upgrades = server.wait_received("kind=upgrade", 2s);
  ASSERT_EQ(upgrades.size(), 1u);
  EXPECT_EQ(upgrades[0].value("user_agent", ""), TEST_AGENT);
  // The Engine.IO protocol version, sent as a query parameter; 4 is the one Socket.IO servers from
  // version 3 on speak.
  EXPECT_EQ(upgrades[0].value("query", Json::object()).value("EIO", ""), "4");
  const Json names = upgrades[0].value("cookie_names", Json::array());
  EXPECT_NE(std::find(names.begin(), names.end(), "nadrel_session"), names.end()) << names.dump();
  EXPECT_EQ(server.wait_received("kind=connect", 2s).size(), 1u);
  EXPECT_TRUE(c.disconnects.empty());
}

TEST_F(SocketIOE2E, AnswersPingsAndTimesOutWhenTheServerFallsSilent) {
  // Has to come before the connection, since the client learns the ping times from the handshake.
  // The limit checked below is then 200 + 300 ms plus the 5 s grace, 5500 ms in all.
  ASSERT_TRUE(
      server.post_json("/__test/config", R"({"ping_interval_ms": 200, "ping_timeout_ms": 300})").ok());
  Client c;
  connect(c);
  EXPECT_EQ(c.sock->silence_limit_ms(), 200 + 300 + SocketIO::PING_GRACE_MS);
  // Many ping rounds: a missing pong would make the server cut us after 500 ms.
  c.run_for(2000ms);
  EXPECT_TRUE(c.sock->is_open());
  EXPECT_TRUE(c.disconnects.empty()) << c.disconnects.front();

  ASSERT_TRUE(server.post_json("/__test/fault", R"({"kind": "drop_socket_pings"})").ok());
  const auto silent_from = std::chrono::steady_clock::now();
  // The 10 s allowed here must stay above the 5.5 s silence limit, or the wait would give up
  // before the client does.
  ASSERT_TRUE(c.run_until([&] { return !c.disconnects.empty(); }, 10s));
  const auto waited = std::chrono::steady_clock::now() - silent_from;
  EXPECT_EQ(c.disconnects, std::vector<std::string>{"ping timeout"});
  // The bound is 5000 and not 5500 ms because the silence is counted from the last ping, which may
  // have come shortly before the clock was started here.
  EXPECT_GE(waited, 5000ms) << "the silence limit is ping interval + time-out + 5 s";
  EXPECT_FALSE(c.sock->is_open());
}

TEST_F(SocketIOE2E, CarriesEventsBothWaysWithAndWithoutAcknowledgements) {
  Client c;
  connect(c);

  c.sock->emit_event("probe", Json{{"n", 1}});
  std::vector<Json> answers;
  // The two bytes are "é" in UTF-8, so the echo also shows that text beyond ASCII survives both
  // directions.
  c.sock->emit_event("probe_ack", Json{{"n", 2}, {"s", "h\xc3\xa9"}},
                     [&](const Json& a) { answers.push_back(a); });
  ASSERT_TRUE(c.run_until([&] { return !answers.empty(); }));
  EXPECT_EQ(answers[0], (Json{{"ok", true}, {"echo", Json{{"n", 2}, {"s", "h\xc3\xa9"}}}}));
  // An answered request must be forgotten, or the pending list would grow with each one.
  EXPECT_EQ(c.sock->pending_ack_count(), 0u);

  const Json plain = server.wait_received("kind=socket&event=probe", 2s);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0]["data"], (Json{{"n", 1}}));
  EXPECT_TRUE(plain[0]["ack"].is_null());
  const Json asked = server.wait_received("kind=socket&event=probe_ack", 2s);
  ASSERT_EQ(asked.size(), 1u);
  // "probe" was sent first but wanted no answer, so it used up no id.
  EXPECT_EQ(asked[0]["ack"], 1) << "the first acknowledgement id of the run";

  ASSERT_TRUE(server.post_json("/__test/emit", R"({"event": "toast", "data": {"text": "hello"}})").ok());
  ASSERT_TRUE(server.post_json("/__test/emit", R"({"event": "output"})").ok());
  // "toast" was sent first and events keep their order, so once "output" is here "toast" must be
  // too.
  ASSERT_TRUE(c.run_until([&] { return c.find_event("output") != nullptr; }));
  ASSERT_NE(c.find_event("toast"), nullptr);
  EXPECT_EQ(*c.find_event("toast"), (Json{{"text", "hello"}}));
  // The server sent this event without data, which arrives as null and not as an empty object.
  EXPECT_TRUE(c.find_event("output")->is_null());

  // A server event asking for an answer gets none from this client.
  auto asked_back =
      server.post_json("/__test/ack_request", R"({"event": "poll", "data": {"q": 1}, "timeout_ms": 300})");
  ASSERT_TRUE(asked_back.ok()) << asked_back.body;
  const Json replies = Json::parse(asked_back.body)["replies"];
  ASSERT_EQ(replies.size(), 1u);
  // The time-out is the expected result: the client stays silent, yet the event still reaches its
  // handlers with its data.
  EXPECT_EQ(replies[0].value("error", ""), "timeout");
  ASSERT_TRUE(c.run_until([&] { return c.find_event("poll") != nullptr; }));
  EXPECT_EQ(*c.find_event("poll"), (Json{{"q", 1}}));
}

TEST_F(SocketIOE2E, FillsAttachmentsOfABinaryEvent) {
  Client c;
  connect(c);
  // "AAEC/w==" is the bytes 00 01 02 ff.
  ASSERT_TRUE(server
                  .post_json("/__test/emit", R"({"event": "blob", "binary": ["AAEC/w==", "aGk="],
                    "data": {"name": "x", "parts": [{"_placeholder": true, "num": 1},
                                                     {"_placeholder": true, "num": 0}]}})")
                  .ok());
  // The placeholders name the attachments in reverse: the first part has num 1 and gets "hi", the
  // second has num 0 and gets the four bytes. Filling them in order of arrival would swap the two.
  ASSERT_TRUE(c.run_until([&] { return c.find_event("blob") != nullptr; }));
  const Json& blob = *c.find_event("blob");
  EXPECT_EQ(blob["name"], "x");
  ASSERT_TRUE(blob["parts"][0].is_binary());
  EXPECT_EQ(blob["parts"][0].get_binary(), (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ(blob["parts"][1].get_binary(), (std::vector<std::uint8_t>{0, 1, 2, 0xff}));
}

TEST_F(SocketIOE2E, ReportsEachWayTheServerEndsTheConnectionOnce) {
  struct Case {
    const char* mode;
    const char* reason_prefix;
  };
  // The reason is compared by prefix, as "closed (" is followed by details that depend on how the
  // connection ended.
  const Case cases[] = {
      {"server", "io server disconnect"},
      {"namespace", "io server disconnect"},
      {"engine_close", "server closed"},
      {"close", "closed ("},
      {"abort", "closed ("},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    // A new client for each case, so the counts of connects and disconnects start from zero.
    Client c;
    connect(c);
    ASSERT_TRUE(server.post_json("/__test/disconnect", std::string(R"({"mode": ")") + k.mode + "\"}").ok());
    ASSERT_TRUE(c.run_until([&] { return !c.disconnects.empty(); }, 8s));
    // Runs on after the first report, so that a second one for the same ending would be caught.
    c.run_for(300ms);
    ASSERT_EQ(c.disconnects.size(), 1u) << c.disconnects.back();
    EXPECT_EQ(c.disconnects[0].rfind(k.reason_prefix, 0), 0u) << c.disconnects[0];
    EXPECT_FALSE(c.sock->is_open());
  }
}

TEST_F(SocketIOE2E, ReportsTheConnectErrorOfABadCookieOnce) {
  Client c;
  c.sock->open(server.origin(), "nadrel_session=not-a-session");
  ASSERT_TRUE(c.run_until([&] { return !c.disconnects.empty(); }, 8s));
  c.run_for(300ms);
  // The WebSocket itself may open, but a refused login must never be reported as connected.
  EXPECT_EQ(c.connects, 0);
  ASSERT_EQ(c.disconnects.size(), 1u);
  EXPECT_EQ(c.disconnects[0], R"(refused: {"message":"not logged in"})");
  EXPECT_EQ(server.wait_received("kind=connect_refused", 2s).size(), 1u);
}

TEST_F(SocketIOE2E, ClosesOnRequestAndCanOpenAgain) {
  Client c;
  connect(c);
  c.sock->close();
  ASSERT_TRUE(c.run_until([&] { return !c.disconnects.empty(); }));
  EXPECT_EQ(c.disconnects, std::vector<std::string>{"client"});
  const Json gone = server.wait_received("kind=disconnect", 2s);
  ASSERT_EQ(gone.size(), 1u);
  // The server saw the client take leave with a disconnect packet, and not just a connection that
  // dropped.
  EXPECT_EQ(gone[0].value("reason", ""), "client namespace disconnect");

  // Opens the same socket object again. The `connect` helper would not do here, as it expects a
  // count of one and this is the second connect.
  c.sock->open(server.origin(), cookie);
  ASSERT_TRUE(c.run_until([&] { return c.sock->is_open(); }));
  EXPECT_EQ(c.connects, 2);
}

}  // namespace
