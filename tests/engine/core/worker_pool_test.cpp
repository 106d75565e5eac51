/*
 * Checks that jobs run on worker threads while their results come back on the main thread. A
 * submitted job's value or exception is held until the next frame() drains it, which settles the
 * future and resumes the tasks that wait on it. The usual order is therefore submit, wait_idle or
 * run_queued, then frame, then look at the result. Manual mode keeps jobs queued until the test
 * runs them, which makes their order predictable.
 */
#include "engine/core/worker_pool.h"

#include "engine/core/future.h"
#include "engine/core/task.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using engine::Future;
using engine::Node;
using engine::Task;
using engine::WorkerPool;

namespace {

class WorkerPoolTest : public core_test::TreeTest {
 protected:
  // Taken while the fixture is constructed, on the thread that runs the test body and steps the
  // tree.
  const std::thread::id main_id = std::this_thread::get_id();
};

TEST(WorkerPoolSize, CoresLessTwoAtLeastOne) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // With 8 cores this is 6. With 1 or 2 cores, or when hardware_concurrency reports 0 for unknown,
  // the lower bound gives 1.
  EXPECT_EQ(WorkerPool::default_thread_count(), std::max(1, cores - 2));
  EXPECT_GE(WorkerPool::default_thread_count(), 1);
  EXPECT_EQ(WorkerPool(0).thread_count(), 1);
  EXPECT_EQ(WorkerPool(-3).thread_count(), 1);
}

TEST_F(WorkerPoolTest, ResultsRunOffTheMainThreadAndResumeOnIt) {
  WorkerPool pool(3);
  Node* owner = root()->add_child(std::make_unique<Node>("owner"));
  struct Seen {
    std::thread::id job;
    std::thread::id resumed;
    int value = 0;
    bool done = false;
  };
  // Sized once and never grown, because the jobs and waiters hold references to its elements.
  std::vector<Seen> seen(8);
  // Everything comes in as a parameter: parameters are kept in the coroutine's frame, whereas
  // captures would stay in the closure object and depend on its life.
  auto waiter = [](WorkerPool& pool, Node* owner, Seen& s, int i) -> Task<void> {
    s.value = co_await pool.submit(owner, [&s, i] {
      s.job = std::this_thread::get_id();
      return i * i;
    });
    s.resumed = std::this_thread::get_id();
    s.done = true;
  };
  for (int i = 0; i < 8; ++i) engine::spawn(owner, waiter(pool, owner, seen[i], i));
  pool.wait_idle();
  EXPECT_EQ(pool.pending(), 0u);
  for (const Seen& s : seen) EXPECT_FALSE(s.done) << "delivered before the main thread drained";
  frame();
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(seen[i].done);
    EXPECT_EQ(seen[i].value, i * i);
    EXPECT_NE(seen[i].job, main_id);
    EXPECT_EQ(seen[i].resumed, main_id);
  }
  EXPECT_EQ(pool.submitted(), 8u);
}

TEST_F(WorkerPoolTest, OwnerFreedWhileItsJobRunsIsNeverResumed) {
  WorkerPool pool(1);
  Node* owner = root()->add_child(std::make_unique<Node>("owner"));
  // The gate keeps the job running for as long as the test wants, so that the owner can be freed
  // in the middle of it.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> started{false};
  auto result = std::make_shared<int>(7);
  std::weak_ptr<int> result_alive = result;
  bool resumed = false;
  bool broken = false;

  Future<std::shared_ptr<int>> future = pool.submit(owner, [gate, &started, result]() mutable {
    started = true;
    gate.wait();
    return std::move(result);
  });
  // Gives up the test's own reference. From here only the job or the pool can keep the value
  // alive, which the weak pointer checks at the end.
  result.reset();
  auto wait_for_it = [](Future<std::shared_ptr<int>> f, bool& resumed) -> Task<void> {
    co_await f;
    resumed = true;
  };
  // A waiter of the owner and one bound to nothing: neither gets the value of a dead owner's job.
  engine::spawn(owner, wait_for_it(future, resumed));
  auto other = [](Future<std::shared_ptr<int>> f, bool& broken) -> Task<void> {
    try {
      co_await f;
    } catch (const engine::BrokenPromise&) {
      broken = true;
    }
  };
  engine::spawn(nullptr, other(future, broken));

  while (!started) std::this_thread::yield();
  // The loop above has seen the job start, so this frees the owner during the run and not while
  // the job is still queued.
  owner->queue_free();
  frame();  // the owner is gone while its job still runs
  release.set_value();
  pool.wait_idle();
  frame();
  frame();
  EXPECT_FALSE(resumed);
  EXPECT_TRUE(broken);
  // The future may not hold a value: ready is allowed only together with failed.
  EXPECT_FALSE(future.ready() && !future.failed());
  EXPECT_TRUE(result_alive.expired()) << "the dropped result must be freed";
}

TEST_F(WorkerPoolTest, ManualModeRunsJobsOnlyWhenTheTestSaysSo) {
  WorkerPool pool(2);
  pool.set_manual(true);
  std::vector<std::string> order;
  std::vector<Future<std::string>> futures;
  for (const char* name : {"a", "b", "c"}) {
    futures.push_back(pool.submit(nullptr, [name, &order] {
      order.push_back(name);
      return std::string(name) + "!";
    }));
  }
  frame();
  // Stepping a frame does not run jobs in manual mode; it only delivers results.
  EXPECT_EQ(pool.queued(), 3u);
  EXPECT_TRUE(order.empty());

  EXPECT_EQ(pool.run_queued(), 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(futures[0].ready()) << "results arrive on the next drain, not inside run_queued";
  frame();
  for (std::size_t i = 0; i < futures.size(); ++i) {
    ASSERT_TRUE(futures[i].ready());
    EXPECT_EQ(futures[i].value(), order[i] + "!");
  }
  EXPECT_EQ(pool.run_queued(), 0u);

  // Leaving manual mode hands what is queued to the workers.
  auto later = pool.submit(nullptr, [] { return 5; });
  pool.set_manual(false);
  pool.wait_idle();
  frame();
  ASSERT_TRUE(later.ready());
  EXPECT_EQ(later.value(), 5);
}

TEST_F(WorkerPoolTest, ExceptionsReachTheAwaiterAndVoidJobsSettle) {
  WorkerPool pool(2);
  pool.set_manual(true);
  std::string caught;
  bool void_done = false;
  auto task = [](WorkerPool& pool, std::string& caught, bool& void_done) -> Task<void> {
    co_await pool.submit(nullptr, [] {});
    void_done = true;
    try {
      co_await pool.submit(nullptr, []() -> int { throw std::runtime_error("bad picture"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  };
  engine::spawn(nullptr, task(pool, caught, void_done));
  // The task submits its second job only after the first has resumed it, so each job needs its own
  // wait_idle and frame.
  pool.wait_idle();  // manual: runs the queued job here
  frame();
  EXPECT_TRUE(void_done);
  pool.wait_idle();
  frame();
  EXPECT_EQ(caught, "bad picture");
}

TEST_F(WorkerPoolTest, WaitForOneOwnerAndShutdownBreaksWhatNeverRan) {
  WorkerPool pool(1);
  Node* a = root()->add_child(std::make_unique<Node>("a"));
  Node* b = root()->add_child(std::make_unique<Node>("b"));
  pool.set_manual(true);
  std::atomic<int> ran_a{0};
  auto fa = pool.submit(a, [&ran_a] { ++ran_a; });
  auto fb = pool.submit(b, [] { return 1; });
  // In manual mode this runs the queued job of owner a on the spot and leaves b's alone.
  pool.wait_for(a);
  EXPECT_EQ(ran_a.load(), 1);
  EXPECT_EQ(pool.queued(), 1u) << "another owner's job stays queued";

  pool.shutdown();
  EXPECT_EQ(pool.queued(), 0u);
  frame();
  // The result of a had been produced but not delivered at shutdown, and it still arrives; only
  // the job that never ran is reported as failed.
  EXPECT_TRUE(fa.ready());
  EXPECT_FALSE(fa.failed());
  EXPECT_TRUE(fb.failed()) << "a job that never ran breaks its promise";

  // The pool starts again on the next submit.
  pool.set_manual(false);
  auto again = pool.submit(b, [] { return 2; });
  pool.wait_idle();
  frame();
  ASSERT_TRUE(again.ready());
  EXPECT_EQ(again.value(), 2);
}

}  // namespace
