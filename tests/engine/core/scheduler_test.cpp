/*
 * Checks when scheduled functions run, in which order, and when they must not run. Callbacks
 * append to a log, the fixture's frame() advances time by a number of milliseconds and runs one
 * frame, and the log is then compared. Timer delays are given in seconds, so frame(100) moves a
 * timer forward by 0.1. The last tests cover functions posted to the main queue and the frame's
 * own time values.
 */
#include "engine/core/scheduler.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using engine::Node;
using engine::TimerHandle;

namespace {

class SchedulerTest : public core_test::TreeTest {
 protected:
  engine::Scheduler& sched() { return tree.scheduler(); }
  std::function<void()> note(std::string s) {
    // The text is copied into the closure, but the fixture is held by pointer, so these functions
    // must not run after the test object is gone.
    return [this, s] { log.push_back(s); };
  }
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(SchedulerTest, OrderByDueTimeThenInsertion) {
  // Added out of due order on purpose: 0.2 has to overtake b, while b and c, both due at 0.5, keep
  // the order they were added in.
  sched().after(nullptr, 0.5, note("b 0.5"));
  sched().after(nullptr, 0.2, note("a 0.2"));
  sched().after(nullptr, 0.5, note("c 0.5"));
  sched().next_frame(nullptr, note("next"));
  sched().end_of_frame(nullptr, note("end"));
  frame(100);
  EXPECT_EQ(log, (Log{"next", "end"}));
  log.clear();
  frame(1000);  // one late frame runs every due timer, in order
  EXPECT_EQ(log, (Log{"a 0.2", "b 0.5", "c 0.5"}));
}

TEST_F(SchedulerTest, TimersFireWhenTheirTimeIsReachedNotBefore) {
  frame(0);
  sched().after(nullptr, 0.3, note("t"));
  // At 299 ms the 0.3 s timer is still waiting, and one more millisecond makes it due exactly.
  // Rounding must not delay it by another frame.
  frame(299);
  EXPECT_TRUE(log.empty());
  frame(1);
  EXPECT_EQ(log, Log{"t"});
}

TEST_F(SchedulerTest, CancelAndActive) {
  auto keep = sched().after(nullptr, 0.1, note("kept"));
  auto drop = sched().after(nullptr, 0.1, note("dropped"));
  auto shared = std::make_shared<int>(1);
  // The lambda holds a second reference to shared. The count can return to 1 only if cancel()
  // destroys the stored function instead of keeping it for the 60 seconds.
  auto holder = sched().after(nullptr, 60, [shared] {});
  EXPECT_TRUE(drop.active());
  drop.cancel();
  drop.cancel();
  holder.cancel();
  EXPECT_EQ(shared.use_count(), 1);  // cancelling released the function at once
  EXPECT_FALSE(drop.active());
  frame(200);
  EXPECT_EQ(log, Log{"kept"});
  EXPECT_FALSE(keep.active());  // a one-shot that ran
  EXPECT_EQ(sched().pending(), 0u);
  TimerHandle none;
  EXPECT_FALSE(none.active());
  none.cancel();
}

TEST_F(SchedulerTest, DeadOwnerMeansNeverRuns) {
  auto owner = std::make_unique<Node>("owner");
  auto h1 = sched().next_frame(owner.get(), note("next"));
  auto h2 = sched().after(owner.get(), 0.1, note("after"));
  auto h3 = sched().every(owner.get(), 0.1, note("every"));
  auto h4 = sched().end_of_frame(owner.get(), note("end"));
  // Has no owner, so it shows that the scheduler did run and that the other four were dropped
  // because of theirs.
  sched().after(nullptr, 0.1, note("unowned"));
  owner.reset();
  EXPECT_FALSE(h1.active() || h2.active() || h3.active() || h4.active());
  frame(500);
  EXPECT_EQ(log, Log{"unowned"});
}

TEST_F(SchedulerTest, OwnerQueuedForFreeInsideACallbackStopsItsOtherEntries) {
  auto* owner = root()->make_child<Node>("owner");
  sched().after(owner, 0.1, [&] {
    log.push_back("first");
    owner->queue_free();
  });
  sched().end_of_frame(owner, note("same frame end"));  // owner still alive at end of frame
  sched().after(owner, 0.2, note("later"));
  // At 150 ms the first timer runs and queues the owner, which is freed only after the
  // end-of-frame entry. At 250 ms the 0.2 s entry is due, but its owner is dead.
  frame(150);
  frame(100);
  EXPECT_EQ(log, (Log{"first", "same frame end"}));
}

TEST_F(SchedulerTest, EveryRepeatsWithoutBurstingAfterALongFrame) {
  int ticks = 0;
  auto h = sched().every(nullptr, 0.1, [&] { ++ticks; });
  for (int i = 0; i < 5; ++i) frame(100);
  EXPECT_EQ(ticks, 5);
  // Time jumps from 500 to 1500 ms and gives one call. Missed intervals are dropped, so the frame
  // at 1600 ms adds one more and not a backlog.
  frame(1000);  // ten intervals late: one call, not ten
  EXPECT_EQ(ticks, 6);
  frame(100);
  EXPECT_EQ(ticks, 7);
  h.cancel();
  frame(100);
  EXPECT_EQ(ticks, 7);
}

TEST_F(SchedulerTest, EntriesAddedWhileRunningWaitForTheNextFrame) {
  std::function<void()> again = [&] {
    log.push_back("tick");
    sched().next_frame(nullptr, again);
    sched().after(nullptr, 0, note("zero delay"));
  };
  sched().next_frame(nullptr, again);
  frame();
  EXPECT_EQ(log, Log{"tick"});
  // The first frame queued another tick and a timer with no delay. Both run now, next-frame
  // entries before timers, and queue the same pair for the frame after.
  frame();
  EXPECT_EQ(log, (Log{"tick", "tick", "zero delay"}));

  // End-of-frame entries added at the end of the frame still run in it.
  log.clear();
  sched().end_of_frame(nullptr, [&] { sched().end_of_frame(nullptr, note("chained")); });
  frame();
  EXPECT_EQ(log, (Log{"tick", "zero delay", "chained"}));
}

TEST_F(SchedulerTest, CancellingItselfFromInsideAndThrowing) {
  core_test::LogCapture logs;
  engine::set_console_log(engine::ConsoleLog::OFF);
  TimerHandle self;
  int runs = 0;
  // Captured by reference because self gets its handle only when every() returns, which is before
  // the callback can first run.
  self = sched().every(nullptr, 0.1, [&] {
    ++runs;
    self.cancel();  // the running function must survive its own cancel
    log.push_back("still here");
  });
  sched().after(nullptr, 0.1, [] { throw std::runtime_error("bad timer"); });
  sched().after(nullptr, 0.1, note("after the throw"));
  // All three are due at 0.1 and run in the order they were added. Neither the cancel nor the
  // throw may keep the third from running.
  frame(100);
  frame(100);
  engine::set_console_log(engine::ConsoleLog::ON);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(log, (Log{"still here", "after the throw"}));
  ASSERT_EQ(logs.errors.size(), 1u);
  EXPECT_NE(logs.errors[0].find("bad timer"), std::string::npos);
}

TEST_F(SchedulerTest, MainQueueFunctionsRunAtTheStartOfTheFrameEachCaught) {
  engine::set_console_log(engine::ConsoleLog::OFF);
  // Posted first, so its exception must not stop the function posted after it.
  engine::post_to_main([] { throw std::runtime_error("x"); });
  engine::post_to_main([&] { log.push_back("posted"); });
  sched().next_frame(nullptr, note("next"));
  frame();
  engine::set_console_log(engine::ConsoleLog::ON);
  EXPECT_EQ(log, (Log{"posted", "next"}));
}

TEST_F(SchedulerTest, FrameTimeDeltaAndTheDeltaLimit) {
  // The first frame counts as frame 1 and has a delta of zero.
  frame(0);
  EXPECT_EQ(tree.frame(), 1u);
  EXPECT_EQ(tree.delta_s(), 0.0);
  frame(40);
  EXPECT_DOUBLE_EQ(tree.delta_s(), 0.04);
  EXPECT_DOUBLE_EQ(tree.time_s(), 0.04);
  tree.set_max_delta_s(0.1);
  sched().after(nullptr, 2.0, note("timer"));
  // The delta is cut from 5 s to 0.1, but time_s goes from 0.04 to 5.04, past the timer's due time
  // of 2.04.
  frame(5000);  // a stall: _process sees at most 0.1 s, timers see the real time
  EXPECT_DOUBLE_EQ(tree.delta_s(), 0.1);
  EXPECT_DOUBLE_EQ(tree.time_s(), 5.04);
  EXPECT_EQ(log, Log{"timer"});
  EXPECT_EQ(tree.frame(), 3u);
}

}  // namespace
