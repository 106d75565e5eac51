/*
 * Checks that posted jobs run off the calling thread, that a job which throws does not end the
 * thread, and that post_if_running refuses work once net_shutdown has stopped it.
 */
#include "engine/net/net_thread.h"
#include "tests/engine/net/pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

TEST(NetThreadTest, RunsPostedWorkOnItsOwnThreadAndSurvivesAThrowingJob) {
  EXPECT_FALSE(engine::NetThread::on_thread());
  std::atomic<bool> on_thread{false};
  std::atomic<bool> ran_after{false};
  std::thread::id worker;
  ASSERT_TRUE(engine::NetThread::post([&] {
    on_thread = engine::NetThread::on_thread();
    // A plain variable is enough: ran_after is stored later on the same thread, and the test reads
    // this only after seeing that store.
    worker = std::this_thread::get_id();
  }));
  ASSERT_TRUE(engine::NetThread::post([] { throw std::runtime_error("a faulty job"); }));
  ASSERT_TRUE(engine::NetThread::post([&] { ran_after = true; }));
  ASSERT_TRUE(net_test::wait_until([&] { return ran_after.load(); }));
  EXPECT_TRUE(on_thread);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_TRUE(engine::NetThread::running());
}

TEST(NetThreadTest, PostIfRunningNeverStartsTheThread) {
  // An earlier test may have left the thread running.
  engine::net_shutdown();
  ASSERT_FALSE(engine::NetThread::running());
  bool ran = false;
  EXPECT_FALSE(engine::NetThread::post_if_running([&] { ran = true; }));
  EXPECT_FALSE(engine::NetThread::running());
  EXPECT_FALSE(ran);
}

}  // namespace
