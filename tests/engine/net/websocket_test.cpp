/*
 * Drives BeastWebSocket against a real server on the loopback address and checks both ends: what
 * the peer reports and what the server recorded. Network work happens on another thread, and its
 * results reach the peer only when the test drains the main queue and calls poll(), which the
 * helpers below do in a loop. Conditions on the server's side are awaited with wait_until, which
 * polls nothing. The tests cover the handshake, closing, the queue limits in both directions,
 * destruction, URL checks, TLS trust, the peer factory and shutdown.
 */
#include "engine/net/beast_web_socket.h"
#include "engine/net/net_thread.h"
#include "engine/net/websocket_peer.h"
#include "tests/engine/net/local_http_server.h"
#include "tests/engine/net/local_ws_server.h"
#include "tests/engine/net/pump.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

using engine::BeastWebSocket;
using engine::WebSocketPeer;
using net_test::LocalWsServer;
using net_test::pump_until;
using net_test::wait_until;
using State = WebSocketPeer::State;

// Each round drains the main queue first and then polls, so whatever the network thread has handed
// over can show in the same round. The condition is tested once more after the deadline, and the
// result tells whether it held.
bool poll_until(WebSocketPeer& peer, const std::function<bool()>& done, double timeout_s = 5.0) {
  return pump_until(
      [&] {
        peer.poll();
        return done();
      },
      timeout_s);
}

// Waits for the state to leave connecting rather than to become open, so a failed connection
// returns false at once instead of using up the whole timeout.
bool open(WebSocketPeer& peer, const std::string& url) {
  if (peer.connect_to_url(url) != 0) return false;
  return poll_until(peer, [&] { return peer.state() != State::connecting; }) && peer.state() == State::open;
}

// Gives nullopt when nothing arrives in time, so callers assert on the result before they read it.
// A packet that already waits is returned after a single poll.
std::optional<WebSocketPeer::Packet> next_packet(WebSocketPeer& peer) {
  if (!poll_until(peer, [&] { return peer.available_packet_count() > 0; })) return std::nullopt;
  return peer.get_packet();
}

TEST(WebSocketTest, RoundTripsTextAndBinaryWithTheHandshakeHeaders) {
  LocalWsServer server;
  BeastWebSocket peer;
  EXPECT_EQ(peer.state(), State::closed) << "a fresh peer is closed";
  peer.set_handshake_headers({"Cookie: ", "User-Agent: NadrelClient/7 (Test; Linux)", "X-Extra: 1"});
  ASSERT_TRUE(open(peer, server.url("127.0.0.1", "/socket.io/?EIO=4&transport=websocket")));

  EXPECT_EQ(peer.send_text("40"), 0);
  // The explicit length keeps the leading zero byte, which would otherwise end the string: 4 raw
  // bytes and 7 characters of text make 11.
  const std::string bytes("\x00\x01\xfe\xff binary", 11);
  EXPECT_EQ(peer.send_binary(bytes), 0);
  EXPECT_EQ(peer.send_text("h\xc3\xa9llo"), 0);

  auto first = next_packet(peer);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data, "40");
  EXPECT_TRUE(first->is_text);
  auto second = next_packet(peer);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->data, bytes);
  EXPECT_FALSE(second->is_text);
  auto third = next_packet(peer);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->data, "h\xc3\xa9llo");
  EXPECT_FALSE(peer.get_packet()) << "nothing else waits";

  // The server stores header names in lower case, hence the lower-case lookups. The target must
  // arrive with its query string intact.
  const auto handshakes = server.handshakes();
  ASSERT_EQ(handshakes.size(), 1u);
  EXPECT_EQ(handshakes[0].target, "/socket.io/?EIO=4&transport=websocket");
  EXPECT_TRUE(handshakes[0].has("cookie")) << "an empty cookie is still sent";
  EXPECT_EQ(handshakes[0].get("cookie"), "");
  EXPECT_EQ(handshakes[0].get("user-agent"), "NadrelClient/7 (Test; Linux)");
  EXPECT_EQ(handshakes[0].get("x-extra"), "1");
  EXPECT_EQ(handshakes[0].get("host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST(WebSocketTest, StateAndPacketsChangeOnlyInsidePoll) {
  LocalWsServer server;
  BeastWebSocket peer;
  ASSERT_EQ(peer.connect_to_url(server.url()), 0);
  EXPECT_EQ(peer.state(), State::connecting);
  // Accepted on the server's side means the answer is on its way; the pause below gives it time to
  // reach the client. Neither wait drains or polls, so the state must not move.
  ASSERT_TRUE(wait_until([&] { return server.accepted() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(peer.state(), State::connecting) << "no poll yet";
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::open; }));

  ASSERT_EQ(peer.send_text("echo me"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(peer.available_packet_count(), 0u) << "arrived, but not polled";
  EXPECT_TRUE(poll_until(peer, [&] { return peer.available_packet_count() == 1; }));
}

TEST(WebSocketTest, ThePeersCloseCodeAndReasonAreKept) {
  LocalWsServer server;
  BeastWebSocket peer;
  ASSERT_TRUE(open(peer, server.url()));
  // -1 stands for no close code so far.
  EXPECT_EQ(peer.close_code(), -1);
  ASSERT_EQ(peer.send_text("close:4001:shard switch"), 0);
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
  EXPECT_EQ(peer.close_code(), 4001);
  EXPECT_EQ(peer.close_reason(), "shard switch");
  EXPECT_EQ(peer.send_text("late"), ENOTCONN);
}

TEST(WebSocketTest, NormalCloseGoesThroughClosing) {
  LocalWsServer server;
  BeastWebSocket peer;
  ASSERT_TRUE(open(peer, server.url()));
  ASSERT_EQ(peer.send_text("41"), 0);
  peer.close(1000, "client");
  // close() refuses further sends at once, but the visible state waits for poll().
  EXPECT_EQ(peer.state(), State::open) << "the state moves at the next poll";
  EXPECT_EQ(peer.send_text("after close"), ENOTCONN);
  peer.poll();
  // Either state is right here: it depends on whether the server's answer arrived before this one
  // poll.
  EXPECT_TRUE(peer.state() == State::closing || peer.state() == State::closed);
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
  EXPECT_EQ(peer.close_code(), 1000) << "the server answered the close";

  ASSERT_TRUE(wait_until([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes()[0], std::make_pair(1000, std::string("client")));
}

TEST(WebSocketTest, CloseCodesAndReasonsAreMadeSendable) {
  LocalWsServer server;
  // A close frame carries at most 125 bytes, 2 of them the code, which leaves 123 for the reason.
  // Cutting these 124 bytes at 123 would split the second two-byte character, so it is dropped
  // whole and 122 bytes are sent.
  const std::string long_reason =
      std::string(120, 'r') + "\xc3\xa9\xc3\xa9";  // 124 bytes, cut inside a character
  struct Case {
    int code;
    std::string reason;
    int server_code;
    std::string server_reason;
  };
  // 4100 is in the range for private use and passes unchanged. 1005 is reserved and 70000 does not
  // fit in the two bytes of a code, so both become 1000 while the reason is kept.
  const Case cases[] = {
      {4100, "ok", 4100, "ok"},
      {1005, "reserved", 1000, "reserved"},  // may not be sent: a normal close instead
      {70000, "", 1000, ""},
      {1000, long_reason, 1000, std::string(120, 'r') + "\xc3\xa9"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].code);
    BeastWebSocket peer;
    ASSERT_TRUE(open(peer, server.url()));
    peer.close(cases[i].code, cases[i].reason);
    ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
    // One server serves all cases and its list of closes keeps growing, so case i waits for i + 1
    // entries and reads entry i.
    ASSERT_TRUE(wait_until([&] { return server.closes().size() == i + 1; }));
    EXPECT_EQ(server.closes()[i].first, cases[i].server_code);
    EXPECT_EQ(server.closes()[i].second, cases[i].server_reason);
  }
}

TEST(WebSocketTest, AnInboundMessageOverTheLimitClosesWith1009) {
  LocalWsServer server;
  BeastWebSocket peer;
  // This limits a single message: 900 bytes pass, 5000 do not. The peer then closes by itself, and
  // its own close_code() shows the same 1009 that it sent to the server.
  peer.set_inbound_buffer_size(1000);
  ASSERT_TRUE(open(peer, server.url()));
  ASSERT_EQ(peer.send_text("big:900"), 0);
  auto fits = next_packet(peer);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->data.size(), 900u);

  ASSERT_EQ(peer.send_text("big:5000"), 0);
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
  EXPECT_EQ(peer.close_code(), 1009);
  EXPECT_EQ(peer.available_packet_count(), 0u) << "the oversized message is not delivered";
  ASSERT_TRUE(wait_until([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes()[0].first, 1009) << "the server was told why";
}

TEST(WebSocketTest, TooManyWaitingInboundPacketsCloseWith1008) {
  LocalWsServer server;
  BeastWebSocket peer;
  peer.set_max_queued_packets(4);
  ASSERT_TRUE(open(peer, server.url()));
  // None of the 50 messages is taken while polling, so the first four fill the queue and the next
  // one breaks the limit. The four already queued, from "m0" on, stay readable after the close.
  ASSERT_EQ(peer.send_text("flood:50"), 0);
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
  EXPECT_EQ(peer.close_code(), 1008);
  EXPECT_EQ(peer.available_packet_count(), 4u);
  EXPECT_EQ(peer.get_packet()->data, "m0");
  ASSERT_TRUE(wait_until([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes()[0].first, 1008);
}

TEST(WebSocketTest, TooManyWaitingInboundBytesCloseWith1008) {
  LocalWsServer server;
  BeastWebSocket peer;
  // The limit for one message is set above the limit for the queue, so that the 1500-byte message
  // below is judged by the queue rule and not refused with 1009.
  peer.set_inbound_buffer_size(4000);
  peer.set_max_queued_bytes(1000);
  ASSERT_TRUE(open(peer, server.url()));
  // Alone in the queue a message may be bigger than the bound; taking it frees its bytes.
  ASSERT_EQ(peer.send_text("big:1500"), 0);
  auto lone = next_packet(peer);
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->data.size(), 1500u);
  // Three times 400 is 1200, more than the bound of 1000. The connection stays open only if each
  // taken packet gives its bytes back.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(peer.send_text("big:400"), 0);
    auto p = next_packet(peer);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data.size(), 400u);
  }
  EXPECT_EQ(peer.state(), State::open);

  // Two waiting messages of 600 bytes are more than 1000.
  ASSERT_EQ(peer.send_text("big:600"), 0);
  ASSERT_EQ(peer.send_text("big:600"), 0);
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
  EXPECT_EQ(peer.close_code(), 1008);
  // The first 600 bytes fit and stay; the second message would make 1200 and is the one that is
  // dropped.
  ASSERT_EQ(peer.available_packet_count(), 1u) << "what fitted is still delivered";
  EXPECT_EQ(peer.get_packet()->data.size(), 600u);
  ASSERT_TRUE(wait_until([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes()[0].first, 1008);
}

TEST(WebSocketTest, TakingPacketsMakesRoomAgain) {
  LocalWsServer server;
  BeastWebSocket peer;
  peer.set_max_queued_packets(2);
  ASSERT_TRUE(open(peer, server.url()));
  // Ten messages pass through a queue of two, so the limit must count waiting packets and not all
  // packets received.
  for (int i = 0; i < 10; ++i) {
    // One at a time, each taken before the next: never more than one waits.
    ASSERT_EQ(peer.send_text("n" + std::to_string(i)), 0);
    auto p = next_packet(peer);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data, "n" + std::to_string(i));
  }
  EXPECT_EQ(peer.state(), State::open);
}

TEST(WebSocketTest, OutboundLimitsRefuseSendsThatDoNotFit) {
  LocalWsServer server;
  struct Case {
    const char* what;
    std::size_t buffer_bytes;
    std::size_t max_packets;
  };
  // The server stops reading, so written frames back up in the connection and stay counted.
  const Case cases[] = {{"bytes", 1 << 20, 1000}, {"packets", std::size_t{64} << 20, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BeastWebSocket peer;
    peer.set_outbound_buffer_size(c.buffer_bytes);
    peer.set_max_queued_packets(c.max_packets);
    ASSERT_TRUE(open(peer, server.url()));
    // A message larger than the whole buffer could never fit, so it gets EMSGSIZE even with
    // nothing queued. ENOBUFS below means that there is no room at the moment.
    EXPECT_EQ(peer.send_text(std::string(c.buffer_bytes + 1, 'x')), EMSGSIZE);
    ASSERT_EQ(peer.send_text("pause"), 0);
    // Waiting for the answer makes sure that the server has stopped reading before the frames are
    // sent.
    auto ack = next_packet(peer);
    ASSERT_TRUE(ack);
    ASSERT_EQ(ack->data, "paused");
    const std::string frame(256 * 1024, 'f');
    int result = 0;
    // The system's socket buffers take some frames before any back up, so the number of sends that
    // succeed is not fixed. The short sleep lets the network thread write in between; 400 tries
    // bound the loop.
    for (int i = 0; i < 400 && result == 0; ++i) {
      result = peer.send_binary(frame);
      if (result == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(result, ENOBUFS);
    EXPECT_EQ(peer.state(), State::open) << "a refused send leaves the connection as it was";
  }
}

TEST(WebSocketTest, ADestroyedPeerNeverSurfacesAgain) {
  LocalWsServer server;
  {
    auto first = std::make_unique<BeastWebSocket>();
    ASSERT_TRUE(open(*first, server.url()));
    ASSERT_EQ(first->send_text("flood:2000"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The frames and callbacks still under way must not touch the freed peer or show up in a later
    // one.
    first.reset();  // while its frames are still arriving
  }
  {
    auto connecting = std::make_unique<BeastWebSocket>();
    ASSERT_EQ(connecting->connect_to_url(server.url()), 0);
    connecting.reset();  // before it even opened
  }
  BeastWebSocket next;
  ASSERT_TRUE(open(next, server.url()));
  ASSERT_EQ(next.send_text("mine"), 0);
  auto p = next_packet(next);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data, "mine");
  // Draining for a while gives late callbacks from the two destroyed peers the chance to run, so
  // that the empty queue below means something.
  net_test::pump_for(0.3);
  next.poll();
  EXPECT_EQ(next.available_packet_count(), 0u) << "nothing of its predecessors";
  EXPECT_EQ(next.state(), State::open);
  ASSERT_TRUE(wait_until([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes()[0].first, 1001) << "the first one was closed as going away";
}

TEST(WebSocketTest, DestroyingAnOpenPeerSaysGoingAway) {
  LocalWsServer server;
  {
    BeastWebSocket peer;
    ASSERT_TRUE(open(peer, server.url()));
  }
  // The peer is already gone, so the close frame has to be sent without any further poll.
  ASSERT_TRUE(wait_until([&] { return !server.closes().empty(); }));
  EXPECT_EQ(server.closes()[0].first, 1001);
}

TEST(WebSocketTest, UrlsThatCannotStart) {
  struct Case {
    std::string url;
    int error;
  };
  // These are refused by connect_to_url itself, with no connection tried: EINVAL for a malformed
  // URL, a port outside 1 to 65535, user data or a fragment, and EPROTONOSUPPORT for a well-formed
  // URL with another scheme.
  const Case cases[] = {
      {"", EINVAL},
      {"not a url", EINVAL},
      {"ws://", EINVAL},
      {"ws:///path", EINVAL},
      {"ws://host:99999/", EINVAL},
      {"ws://host:0/", EINVAL},
      {"ws://host:/", EINVAL},
      {"ws://host:8x/", EINVAL},
      {"ws://ho st/", EINVAL},
      {"ws://[::1/", EINVAL},
      {"ws://[nothex]/", EINVAL},
      {"ws://user:pw@host/", EINVAL},
      {"ws://host/#fragment", EINVAL},
      {"http://127.0.0.1/", EPROTONOSUPPORT},
      {"ftp://127.0.0.1/", EPROTONOSUPPORT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    BeastWebSocket peer;
    EXPECT_EQ(peer.connect_to_url(c.url), c.error);
    EXPECT_EQ(peer.state(), State::closed);
    peer.poll();
    EXPECT_EQ(peer.state(), State::closed);
  }

  // These only have to parse: an IPv6 address in brackets, scheme and host in upper case, and a
  // query without a path. Without a poll the state stays at connecting, whatever becomes of the
  // attempt.
  for (const std::string url : {"ws://[::1]:1/x", "WSS://LOCALHOST:1", "ws://127.0.0.1:1?x=1"}) {
    SCOPED_TRACE(url);
    BeastWebSocket peer;
    EXPECT_EQ(peer.connect_to_url(url), 0);
    EXPECT_EQ(peer.state(), State::connecting);
  }

  LocalWsServer server;
  // A line break inside a value would add a header of its own, a line without a colon is no
  // header, and Host and Sec-WebSocket-Key belong to the handshake itself. Each makes the connect
  // fail with EINVAL.
  for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
           {"Cookie: a=1\r\nX-Injected: 1"}, {"no colon"}, {"Host: evil"}, {"Sec-WebSocket-Key: x"}}) {
    SCOPED_TRACE(headers[0]);
    BeastWebSocket peer;
    peer.set_handshake_headers(headers);
    EXPECT_EQ(peer.connect_to_url(server.url()), EINVAL);
  }

  BeastWebSocket twice;
  ASSERT_EQ(twice.connect_to_url(server.url()), 0);
  // A second connect while the first is under way is refused and leaves the first one going.
  EXPECT_EQ(twice.connect_to_url(server.url()), EALREADY);
  EXPECT_TRUE(wait_until([&] { return server.accepted() == 1; })) << "only one connection was made";
}

TEST(WebSocketTest, UnreachableServersEndClosedWithoutACode) {
  // Both URLs are valid, so connect_to_url returns 0 and the failure shows later through poll().
  // Names under .invalid are reserved and never resolve, but the lookup can be slow, hence the 15
  // seconds.
  for (const std::string& url : {"ws://127.0.0.1:" + std::to_string(net_test::closed_port()) + "/",
                                 std::string("ws://nosuchhost.invalid/")}) {
    SCOPED_TRACE(url);
    BeastWebSocket peer;
    ASSERT_EQ(peer.connect_to_url(url), 0);
    ASSERT_TRUE(poll_until(
        peer, [&] { return peer.state() == State::closed; }, 15));
    // No close frame was ever received or sent, so there is no code and no reason.
    EXPECT_EQ(peer.close_code(), -1);
    EXPECT_EQ(peer.close_reason(), "");
  }
}

// The server offers a fresh self-signed certificate in each test, which the client rejects unless
// the test installs it as trusted. The environment variable applies to the whole process, so
// TearDown removes it before the folder it points into is deleted.
class SecureWebSocketTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  // Trust exactly this server's certificate (OpenSSL reads the variable for its default paths).
  void trust_server_certificate() {
    const auto path = dir / "trusted.pem";
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before the variable names it.
    std::ofstream(path) << server.cert().cert_pem;
    setenv("SSL_CERT_FILE", path.c_str(), 1);
  }

  testing_support::TempDir dir;
  LocalWsServer server{LocalWsServer::Tls::on};
};

TEST_F(SecureWebSocketTest, ASelfSignedCertificateIsRefused) {
  BeastWebSocket peer;
  ASSERT_EQ(peer.connect_to_url(server.url("localhost")), 0);
  ASSERT_TRUE(poll_until(peer, [&] { return peer.state() == State::closed; }));
  // accepted() counts finished WebSocket handshakes, and those come after TLS, so a rejected
  // certificate leaves it at zero.
  EXPECT_EQ(server.accepted(), 0) << "verification must stop the handshake";
}

TEST_F(SecureWebSocketTest, ATrustedCertificateOpensAndTheNameIsChecked) {
  trust_server_certificate();
  BeastWebSocket good;
  ASSERT_TRUE(open(good, server.url("localhost", "/secure")));
  ASSERT_EQ(good.send_text("over tls"), 0);
  auto p = next_packet(good);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data, "over tls");
  ASSERT_EQ(server.handshakes().size(), 1u);
  EXPECT_EQ(server.handshakes()[0].get("host"), "localhost:" + std::to_string(server.port()));

  // The certificate names "localhost" only: the same server reached by its address is refused.
  BeastWebSocket wrong_name;
  ASSERT_EQ(wrong_name.connect_to_url(server.url("127.0.0.1")), 0);
  ASSERT_TRUE(poll_until(wrong_name, [&] { return wrong_name.state() == State::closed; }));
  // Still the one handshake from the first peer: trust in the certificate does not make up for a
  // wrong name.
  EXPECT_EQ(server.accepted(), 1);
}

TEST(WebSocketFactoryTest, TestsCanInstallTheirOwnPeer) {
  struct Fake : BeastWebSocket {};
  int made = 0;
  // The factory refers to a local counter, so it must be replaced before the test returns.
  engine::set_websocket_factory([&made]() -> std::unique_ptr<WebSocketPeer> {
    ++made;
    return std::make_unique<Fake>();
  });
  auto fake = engine::make_websocket_peer();
  EXPECT_EQ(made, 1);
  EXPECT_NE(dynamic_cast<Fake*>(fake.get()), nullptr);
  // An empty function brings back the default peer. As Fake derives from BeastWebSocket, the
  // checks below test for both types to tell them apart.
  engine::set_websocket_factory({});
  auto real = engine::make_websocket_peer();
  EXPECT_EQ(made, 1);
  EXPECT_EQ(dynamic_cast<Fake*>(real.get()), nullptr);
  EXPECT_NE(dynamic_cast<BeastWebSocket*>(real.get()), nullptr);
}

TEST(WebSocketShutdownTest, ShutdownEndsOpenConnections) {
  LocalWsServer server;
  BeastWebSocket peer;
  ASSERT_TRUE(open(peer, server.url()));
  engine::net_shutdown();
  // A single poll has to be enough: after net_shutdown the peer cannot wait for further work from
  // the network thread.
  peer.poll();
  EXPECT_EQ(peer.state(), State::closed);
  EXPECT_EQ(peer.send_text("x"), ENOTCONN);
  EXPECT_TRUE(wait_until([&] { return server.ended() == 1; }));

  BeastWebSocket fresh;  // the thread starts again for the next connection
  ASSERT_TRUE(open(fresh, server.url()));
}

}  // namespace
