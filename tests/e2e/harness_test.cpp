// The development-server harness itself: it must start the server, reach the
// control API, restart on the same port, stop for good, and explain plainly why it
// cannot start when something is missing.
#include "tests/support/devserver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testing_support::DevServer;
using namespace std::chrono_literals;

TEST(DevServerHarness, StartsControlsRestartsAndStops) {
  DevServer server;
  ASSERT_TRUE(server.start());
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(server.origin(), "http://127.0.0.1:" + std::to_string(server.port()));

  // A fault from the control API shows on the faulted path, once, and is recorded.
  auto fault = server.post_json("/__test/fault",
                                R"({"path": "/api/me", "kind": "status", "status": 503, "count": 1})");
  ASSERT_EQ(fault.status, 200) << fault.body;
  EXPECT_EQ(server.get("/api/me").status, 503);
  EXPECT_EQ(server.get("/api/me").status, 401);
  auto records = server.wait_received("kind=http&path=/api/me", 2s);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].value("fault", ""), "status");
  EXPECT_FALSE(records[1].contains("fault"));

  // A restart keeps the port and forgets every fault and record.
  const int port = server.port();
  ASSERT_TRUE(
      server.post_json("/__test/fault", R"({"path": "/api/*", "kind": "status", "status": 418})").ok());
  ASSERT_TRUE(server.restart());
  EXPECT_EQ(server.port(), port);
  EXPECT_EQ(server.get("/api/me").status, 401);
  EXPECT_EQ(server.wait_received("kind=http&path=/api/me", 100ms).size(), 1u);

  ASSERT_TRUE(server.stop());
  EXPECT_FALSE(server.running());
  auto after = server.get("/healthz", 1s);
  EXPECT_EQ(after.status, 0);
  EXPECT_FALSE(after.error.empty());
  EXPECT_TRUE(server.stop()) << "a second stop is harmless";
}

TEST(DevServerHarness, StopsEvenWhileARequestHangs) {
  DevServer server;
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.post_json("/__test/fault", R"({"path": "/slow", "kind": "hang"})").ok());
  auto hung = server.get("/slow", 300ms);
  EXPECT_EQ(hung.status, 0);
  EXPECT_TRUE(server.stop());
}

TEST(DevServerHarness, ExplainsWhyItCannotStart) {
  struct Case {
    const char* name;
    DevServer::Options options;
    const char* expected;
  };
  testing_support::TempDir bare;
  std::filesystem::create_directories(bare / "devserver");
  std::ofstream(bare / "devserver" / "server.js") << "// no packages installed beside this\n";

  DevServer::Options no_node;
  no_node.node = "/nonexistent/bin/node";
  DevServer::Options no_packages;
  no_packages.source_dir = bare.str();
  DevServer::Options bad_args;
  bad_args.args = {"--port=not-a-port"};
  const Case cases[] = {
      {"no node", no_node, "Node.js"},
      {"no node_modules", no_packages, "node_modules is missing"},
      {"server exits before listening", bad_args, "usage:"},
  };
  for (const auto& c : cases) {
    DevServer server(c.options);
    auto started = server.start();
    EXPECT_FALSE(started) << c.name;
    EXPECT_NE(std::string(started.message()).find(c.expected), std::string::npos)
        << c.name << ": " << started.message();
    EXPECT_FALSE(server.running()) << c.name;
  }
}

}  // namespace
