#pragma once
// A test suite that shares one development server among its tests: the server starts before the
// first test of the suite and stops after the last; every test begins with the server's records and
// faults reset. `Suite` is the deriving fixture, so each suite has a server of its own.
#include "tests/support/devserver.h"

#include <gtest/gtest.h>

namespace testing_support {

template <class Suite>
class DevServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new DevServer();
    ASSERT_TRUE(server->start());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A deriving SetUp calls this first and returns when it failed (HasFatalFailure()).
  void SetUp() override {
    ASSERT_TRUE(server && server->running());
    ASSERT_TRUE(server->post_json("/__test/reset", "{}").ok());
  }

  inline static DevServer* server = nullptr;
};

}  // namespace testing_support
