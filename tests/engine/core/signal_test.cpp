/*
 * Checks that a signal keeps working when receivers, connections or the emitter itself disappear,
 * before an emit or in the middle of one. Handlers run synchronously inside emit and in the order
 * they were connected, so each test emits and then reads counters or logs that its handlers
 * filled. A connection given a receiver ends with that receiver, while one made from a bare lambda
 * lasts until it is cut or its signal dies.
 */
#include "engine/core/node.h"
#include "engine/core/signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using engine::Connection;
using engine::Node;
using engine::Signal;

namespace {

struct Emitter : Node {
  Signal<int, const std::string&> changed;
};

struct Listener : Node {
  std::vector<int> seen;
  void on_changed(int v, const std::string&) { seen.push_back(v); }
};

TEST(Signal, HandlerOfADeadReceiverNeverRuns) {
  Emitter e;
  auto listener = std::make_unique<Listener>();
  int calls = 0;
  // The lambda touches only calls, but passing the listener as receiver ties it to the listener's
  // life, like the member handler below.
  e.changed.connect(listener.get(), [&](int, const std::string&) { ++calls; });
  auto conn = e.changed.connect(listener.get(), &Listener::on_changed);
  e.changed.emit(1, "a");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(listener->seen, std::vector<int>{1});
  listener.reset();
  EXPECT_FALSE(conn.connected());
  e.changed.emit(2, "b");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.changed.connection_count(), 0u);
}

TEST(Signal, ReceiverKilledByAnEarlierHandlerInTheSameEmitIsSkipped) {
  Emitter e;
  auto victim = std::make_unique<Listener>();
  // This must be connected before the victim's own handler, since the test needs the death to come
  // first within one emit.
  e.changed.connect([&](int, const std::string&) { victim.reset(); });
  e.changed.connect(victim.get(), &Listener::on_changed);  // would touch freed memory if called
  e.changed.emit(1, "x");
  EXPECT_EQ(victim, nullptr);
}

TEST(Signal, ConnectAndDisconnectDuringEmit) {
  Signal<> s;
  std::vector<std::string> log;
  Connection second;
  s.connect([&] {
    log.push_back("first");
    second.disconnect();                        // cut before its turn: does not run
    s.connect([&] { log.push_back("late"); });  // joins from the next emit
  });
  // The first handler captures second by reference, because it is assigned only here, after that
  // handler was connected.
  second = s.connect([&] { log.push_back("second"); });
  s.emit();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  log.clear();
  s.emit();
  // The first handler adds another "late" on this emit too, but that one waits in turn, so "late"
  // shows once.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
}

TEST(Signal, EmitterDestroyedByItsOwnHandlerStopsTheEmit) {
  auto e = std::make_unique<Emitter>();
  int after = 0;
  e->changed.connect([&](int, const std::string&) { e.reset(); });
  e->changed.connect([&](int, const std::string&) { ++after; });
  e->changed.emit(1, "bye");
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(after, 0);
}

TEST(Signal, ConnectionOutlivesTheSignal) {
  Connection c;
  {
    Signal<int> s;
    c = s.connect([](int) {});
    EXPECT_TRUE(c.connected());
  }
  EXPECT_FALSE(c.connected());
  c.disconnect();  // no-op, no crash
}

TEST(Signal, OnceAndRecursiveEmit) {
  Signal<int> s;
  std::vector<int> got;
  s.connect_once([&](int v) { got.push_back(100 + v); });
  s.connect([&](int v) {
    got.push_back(v);
    // Trace: emit(0) gives 100 from the once handler, then 0; the nested emits add 1 and 2, and v
    // < 2 ends the recursion.
    if (v < 2) s.emit(v + 1);
  });
  s.emit(0);
  // The once handler is cut before it runs, so the nested emits do not call it again.
  EXPECT_EQ(got, (std::vector<int>{100, 0, 1, 2}));
}

TEST(Signal, HandlerExceptionReachesTheEmitterAndLeavesTheSignalUsable) {
  Signal<> s;
  int calls = 0;
  s.connect([&] {
    ++calls;
    if (calls == 1) throw std::runtime_error("boom");
  });
  EXPECT_THROW(s.emit(), std::runtime_error);
  EXPECT_NO_THROW(s.emit());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(s.connection_count(), 1u);
}

}  // namespace
