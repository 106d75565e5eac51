// The platform transports against the development server's own Node stack (its HTTP
// routes and its Socket.IO engine on the `ws` package), not only against our own servers.
#include "engine/net/beast_web_socket.h"
#include "engine/net/curl_transport.h"
#include "tests/engine/net/pump.h"
#include "tests/support/devserver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using State = engine::WebSocketPeer::State;

class DevServerInteropTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
  // server.
  void SetUp() override { ASSERT_TRUE(server.start()); }
  testing_support::DevServer server;
};

TEST_F(DevServerInteropTest, HttpReachesTheServer) {
  engine::CurlTransport transport;
  int calls = 0;
  engine::HttpResponse res;
  engine::HttpRequest req;
  req.url = server.origin() + "/healthz";
  // The handle has to stay in scope until the reply is in, since dropping it cancels the transfer.
  auto handle = transport.start(req, [&](engine::HttpResponse r) {
    ++calls;
    res = std::move(r);
  });
  ASSERT_TRUE(net_test::pump_until([&] { return calls > 0; }));
  EXPECT_EQ(res.failure, engine::HttpFailure::none);
  EXPECT_EQ(res.code, 200);
  EXPECT_EQ(res.body, "ok");
}

TEST_F(DevServerInteropTest, WebSocketSpeaksWithTheSocketIoEngine) {
  engine::BeastWebSocket peer;
  peer.set_inbound_buffer_size(1 << 22);
  peer.set_outbound_buffer_size(1 << 20);
  peer.set_max_queued_packets(4096);
  peer.set_handshake_headers({"Cookie: nadrel_probe=1", "User-Agent: NadrelClient/0 (interop; Linux)"});
  std::string url = server.origin() + "/socket.io/?EIO=4&transport=websocket";
  // Only the first four characters change, so an https origin would become wss.
  url.replace(0, 4, "ws");  // http -> ws
  ASSERT_EQ(peer.connect_to_url(url), 0);

  // Polls until a non-empty packet arrives. It returns an empty string on close or time-out, which
  // then fails the caller's prefix check.
  auto next_text = [&]() -> std::string {
    std::string text;
    net_test::pump_until([&] {
      peer.poll();
      if (auto p = peer.get_packet()) text = p->data;
      return !text.empty() || peer.state() == State::closed;
    });
    return text;
  };

  const std::string open_packet = next_text();
  // rfind with position 0 tests for a prefix. An Engine.IO open packet is the type digit 0
  // followed by a JSON object.
  ASSERT_EQ(open_packet.rfind("0{", 0), 0u) << open_packet;
  EXPECT_NE(open_packet.find("\"pingInterval\""), std::string::npos);
  // 4 is an Engine.IO message and 0 a Socket.IO connect; the reply "44" is a message carrying a
  // connect error.
  ASSERT_EQ(peer.send_text("40"), 0);
  // Not logged in: the server refuses the namespace connection, which still proves both
  // directions of the link.
  const std::string refused = next_text();
  EXPECT_EQ(refused.rfind("44", 0), 0u) << refused;

  // The server's own record shows that the Cookie header given for the handshake really arrived.
  const auto records = server.wait_received("kind=connect_refused", std::chrono::milliseconds(5000));
  ASSERT_TRUE(records.is_array());
  ASSERT_FALSE(records.empty());
  const auto& names = records[0]["cookie_names"];
  ASSERT_TRUE(names.is_array());
  EXPECT_NE(std::find(names.begin(), names.end(), "nadrel_probe"), names.end());

  peer.close(1000, "");
  // Closing is a handshake too, so the peer must be polled until the state changes.
  ASSERT_TRUE(net_test::pump_until([&] {
    peer.poll();
    return peer.state() == State::closed;
  }));
}

}  // namespace
