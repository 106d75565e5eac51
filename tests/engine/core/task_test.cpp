/*
 * Exercises coroutine tasks on a hand-stepped scene tree: waits on frames, timers, signals and
 * futures, plus cancellation, owner death and exceptions. spawn runs a task at once up to its
 * first unmet wait; after that frame() advances the clock and steps the tree, while a signal emit
 * or set_value resumes its waiters directly. Coroutines write to a shared log, and Guard adds a
 * line when a frame is destroyed, so the expected logs fix both what ran and in which order frames
 * ended.
 */
#include "engine/core/future.h"
#include "engine/core/task.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using engine::Future;
using engine::Node;
using engine::Promise;
using engine::Signal;
using engine::Task;
using engine::TaskHandle;

namespace {

// Records its own destruction: shows that a frame was destroyed, not leaked or resumed.
struct Guard {
  explicit Guard(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  // Runs when the coroutine body ends or when a suspended frame is destroyed, so a "~name" line
  // without the line after the wait means the task was dropped there.
  ~Guard() { log.push_back("~" + name); }
  std::vector<std::string>& log;
  std::string name;
};

struct Chat : Node {
  using Node::Node;
  Signal<const std::string&, int> message;
  Signal<float> level;
  Signal<> closed;
};

using Log = std::vector<std::string>;

class TaskTest : public core_test::TreeTest {
 protected:
  // Being a member of the derived class, log is destroyed before the tree in the base class. A
  // test should therefore not end with a chain still waiting that holds a Guard.
  Log log;
};

Task<int> add_later(Log& log, int a, int b) {
  Guard g(log, "add");
  co_await engine::next_frame();
  co_return a + b;
}

Task<void> adder(Log& log) {
  Guard g(log, "adder");
  // The awaited frame's locals are gone before this line resumes, which is why "~add" comes before
  // "sum 5".
  int v = co_await add_later(log, 2, 3);
  log.push_back("sum " + std::to_string(v));
  co_await engine::wait_seconds(1.0);
  log.push_back("waited");
}

TEST_F(TaskTest, ChainRunsAcrossFramesAndTimers) {
  TaskHandle h = engine::spawn(nullptr, adder(log));
  EXPECT_TRUE(log.empty());  // runs at once, up to the first wait
  EXPECT_TRUE(h.active());
  frame();
  EXPECT_EQ(log, (Log{"~add", "sum 5"}));
  // The one-second timer starts during the previous frame, so 999 ms leaves it 1 ms short and the
  // next frame(1) makes it due exactly.
  frame(999);
  EXPECT_EQ(log.size(), 2u);
  frame(1);
  EXPECT_EQ(log, (Log{"~add", "sum 5", "waited", "~adder"}));
  EXPECT_TRUE(h.finished());
  frame();
  EXPECT_EQ(tree.task_count(), 0u);
}

Task<void> waits_on_owner(Log& log, Node* self, Chat* chat) {
  Guard g(log, "outer");
  co_await add_later(log, 1, 1);  // nested frame with its own guard
  log.push_back("resumed " + self->name());
  // The number of signal arguments decides what the wait gives: several unpack like a tuple, one
  // arrives as a plain value, and none gives nothing to bind.
  auto [text, n] = co_await engine::wait_signal(chat->message);
  log.push_back("never " + text + std::to_string(n));
}

TEST_F(TaskTest, DroppedWhenTheOwnerDiesMidWait) {
  auto* owner = root()->make_child<Node>("owner");
  auto* chat = root()->make_child<Chat>("chat");
  engine::spawn(owner, waits_on_owner(log, owner, chat));
  frame();
  EXPECT_EQ(log, (Log{"~add", "resumed owner"}));
  // One connection means the task now waits on chat, a node other than its owner. Freeing the
  // owner must still remove that hook from a signal that lives on.
  EXPECT_EQ(chat->message.connection_count(), 1u);
  owner->queue_free();
  frame();  // owner freed at the end of this frame, its chain destroyed right after
  EXPECT_EQ(log, (Log{"~add", "resumed owner", "~outer"}));
  EXPECT_EQ(chat->message.connection_count(), 0u);  // the awaiter unhooked itself
  chat->message.emit("hi", 1);
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(tree.task_count(), 0u);
}

Task<void> nested_timer(Log& log) {
  Guard g(log, "inner");
  co_await engine::wait_seconds(5);
  log.push_back("inner resumed");
}
Task<void> outer_timer(Log& log) {
  Guard g(log, "outer");
  co_await nested_timer(log);
  log.push_back("outer resumed");
}

TEST_F(TaskTest, OwnerDyingDirectlyMeansNeverResumedThenDestroyed) {
  auto owner = std::make_unique<Node>("owner");
  engine::spawn(owner.get(), outer_timer(log));
  // Only the innermost wait is in the scheduler; outer_timer itself waits on the nested task, not
  // on a timer.
  EXPECT_EQ(tree.scheduler().pending(), 1u);
  owner.reset();
  // 10 s is well past the 5 s wait. Had the chain been resumed, "inner resumed" would stand before
  // "~inner".
  frame(10'000);  // the timer is due, but the chain's owner is gone
  EXPECT_EQ(log, (Log{"~inner", "~outer"}));
  EXPECT_EQ(tree.scheduler().pending(), 0u);
}

Task<void> listen(Log& log, Chat* chat) {
  auto [text, n] = co_await engine::wait_signal(chat->message);
  log.push_back(text + " " + std::to_string(n));
  float level = co_await engine::wait_signal(chat->level);
  log.push_back("level " + std::to_string(static_cast<int>(level)));
  co_await engine::wait_signal(chat->closed);
  log.push_back("closed");
  chat->queue_free();  // freeing the emitter while resumed inside its emit
}

TEST_F(TaskTest, WaitSignalGivesTheArguments) {
  auto* chat = root()->make_child<Chat>("chat");
  engine::spawn(chat, listen(log, chat));
  chat->level.emit(9);  // not waited yet: ignored
  chat->message.emit("hello", 3);
  // No frame() is needed between these emits: each one resumes the task inline, and it has reached
  // its next wait by the time emit returns.
  chat->level.emit(7);
  chat->closed.emit();
  EXPECT_EQ(log, (Log{"hello 3", "level 7", "closed"}));
  frame();
  EXPECT_EQ(root()->child_count(), 0u);
}

Task<void> fetch(Log& log, Future<std::string> reply) {
  std::string body = co_await reply;
  log.push_back("got " + body);
}

TEST_F(TaskTest, PromiseResolvesEveryWaiterOnce) {
  Promise<std::string> p;
  engine::spawn(nullptr, fetch(log, p.get_future()));
  engine::spawn(nullptr, fetch(log, p.get_future()));
  EXPECT_TRUE(log.empty());
  p.set_value("a");
  p.set_value("b");  // the first value wins
  // Both waiters finished inside the first set_value, with no frame in between, and the second
  // value reached neither.
  EXPECT_EQ(log, (Log{"got a", "got a"}));
  engine::spawn(nullptr, fetch(log, p.get_future()));  // already resolved: no wait
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(TaskTest, ResolvingAfterTheOwnerDiedResumesNothing) {
  Promise<std::string> p;
  auto owner = std::make_unique<Node>();
  engine::spawn(owner.get(), fetch(log, p.get_future()));
  owner.reset();
  p.set_value("late");  // e.g. an HTTP reply for a closed window
  EXPECT_TRUE(log.empty());
  frame();
  EXPECT_EQ(tree.task_count(), 0u);
}

Task<void> fetch_or_fail(Log& log, Future<int> reply) {
  try {
    int v = co_await reply;
    log.push_back(std::to_string(v));
  } catch (const engine::BrokenPromise&) {
    log.push_back("broken");
  }
}

TEST_F(TaskTest, DroppedPromiseWakesTheWaiterWithAnError) {
  auto p = std::make_unique<Promise<int>>();
  engine::spawn(nullptr, fetch_or_fail(log, p->get_future()));
  // Copies share one result, so the future counts as broken only when the last copy is destroyed,
  // not the first.
  auto copy = std::make_unique<Promise<int>>(*p);
  p.reset();
  frame();
  EXPECT_TRUE(log.empty());  // a copy still lives
  copy.reset();
  frame();  // delivered through the main queue
  EXPECT_EQ(log, Log{"broken"});
}

TEST_F(TaskTest, PromiseDroppedOnAnotherThreadWakesTheWaiterOnTheMainThread) {
  auto p = std::make_unique<Promise<int>>();
  engine::spawn(nullptr, fetch_or_fail(log, p->get_future()));
  // A network completion that is thrown away on the worker without being posted.
  std::thread worker([q = std::move(p)]() mutable { q.reset(); });
  worker.join();
  // The worker has already dropped the last promise here, yet nothing ran on its thread. The
  // waiter hears of it only when the main thread steps a frame.
  EXPECT_TRUE(log.empty());
  frame();
  EXPECT_EQ(log, Log{"broken"});
}

Task<int> thrower() {
  co_await engine::next_frame();
  throw std::runtime_error("inner failure");
}
Task<void> catches(Log& log) {
  try {
    co_await thrower();
  } catch (const std::runtime_error& e) {
    log.push_back(std::string("caught ") + e.what());
  }
  // Nobody awaits the root task, so this exception has no awaiter to reach and must end in the log
  // rather than escape from frame().
  throw std::logic_error("root failure");
}

TEST_F(TaskTest, ExceptionsReachTheAwaiterThenTheRootLogsThem) {
  core_test::LogCapture logs;
  // Silences the console for an error the test provokes on purpose; the capturing sink still
  // receives it. The setting is global, so it is switched back on below.
  engine::set_console_log(engine::ConsoleLog::OFF);
  engine::spawn(nullptr, catches(log));
  EXPECT_NO_THROW(frame());
  engine::set_console_log(engine::ConsoleLog::ON);
  EXPECT_EQ(log, Log{"caught inner failure"});
  ASSERT_EQ(logs.errors.size(), 1u);
  EXPECT_NE(logs.errors[0].find("root failure"), std::string::npos);
}

Task<void> forever(Log& log, TaskHandle* self) {
  Guard g(log, "forever");
  co_await engine::next_frame();
  self->cancel();  // from inside: the frame ends, then the chain is destroyed
  log.push_back("after cancel");
  co_await engine::next_frame();
  log.push_back("never");
}

TEST_F(TaskTest, CancelFromOutsideAndFromInside) {
  TaskHandle a = engine::spawn(nullptr, nested_timer(log));
  a.cancel();
  EXPECT_EQ(log, Log{"~inner"});  // destroyed at once
  EXPECT_FALSE(a.active());
  log.clear();
  TaskHandle b;
  // The address of b is passed before spawn has returned a handle. This works because forever
  // suspends at its first next_frame, so b is assigned before self->cancel() runs.
  b = engine::spawn(nullptr, forever(log, &b));
  frame();
  frame();
  frame();
  // Cancelling from inside lets the running code go on to its next wait, so "after cancel" is
  // logged but "never" is not.
  EXPECT_EQ(log, (Log{"after cancel", "~forever"}));
}

TEST_F(TaskTest, TreeDestructionDestroysWaitingChains) {
  {
    engine::ManualClock c;
    // Declared after the clock it refers to, so the tree is destroyed first, while the clock is
    // still alive.
    engine::SceneTree t(c);
    engine::spawn(t.root(), outer_timer(log));
  }
  EXPECT_EQ(log, (Log{"~inner", "~outer"}));
}

}  // namespace
