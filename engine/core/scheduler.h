#pragma once
// The one place for "later": run a function next frame, at the end of this frame, after a delay or
// every interval. Time is the scene tree's frame time (seconds from its clock, read once per frame),
// so tests drive timers with a ManualClock. Every entry may name an owner; when the owner has died the
// function never runs and the entry is dropped. Order is deterministic: next-frame entries in the order
// they were added, then timers by due time and, for equal times, by the order they were added.
//
// Entries added while the scheduler runs wait for the next run (no entry can starve a frame), except
// end-of-frame entries added during the end-of-frame pass, which run in the same pass.
//
// Lifetime: owned by the SceneTree. A TimerHandle may outlive the scheduler; it then reads inactive.
// Main thread only. Exceptions from a function are caught and logged; the others still run.
#include "engine/core/object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

struct TimerEntry {
  std::function<void()> fn;
  bool has_owner = false;
  Weak<Object> owner;
  bool cancelled = false;
  bool done = false;

  bool owner_alive() const { return !has_owner || owner.get() != nullptr; }
  bool live() const { return !cancelled && !done && owner_alive(); }
};

}  // namespace detail

class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::weak_ptr<detail::TimerEntry> entry) : _entry(std::move(entry)) {}

  // Stops the entry (and releases its function) if it has not run yet; any number of calls.
  void cancel();
  // True while the function may still run: not run (for one-shot entries), not cancelled, owner alive.
  bool active() const;

 private:
  std::weak_ptr<detail::TimerEntry> _entry;
};

class Scheduler {
 public:
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  TimerHandle next_frame(const Object* owner, std::function<void()> fn);
  TimerHandle end_of_frame(const Object* owner, std::function<void()> fn);
  TimerHandle after(const Object* owner, double delay_s, std::function<void()> fn);
  // First call one interval from now. An interval of 0 or less fires once per frame. A late frame
  // fires the timer once, not once per missed interval.
  TimerHandle every(const Object* owner, double interval_s, std::function<void()> fn);

  // Called by the scene tree: sets the frame time, then runs next-frame entries and due timers.
  void run_due(double now_s);
  // Called by the scene tree at the end of the frame.
  void run_end_of_frame();

  double now_s() const { return _now_s; }
  // Entries that may still run.
  std::size_t pending() const;
  // Drops every entry without running it.
  void clear();

 private:
  using EntryPtr = std::shared_ptr<detail::TimerEntry>;
  struct Timer {
    EntryPtr entry;
    double interval_s = -1;  // negative: one-shot
  };
  using Key = std::pair<double, std::uint64_t>;  // due time, insertion order

  EntryPtr make_entry(const Object* owner, std::function<void()> fn);
  TimerHandle add_timer(const Object* owner, double due_s, double interval_s, std::function<void()> fn);
  static void run_entry(detail::TimerEntry& e, bool repeating);

  double _now_s = 0;
  std::uint64_t _seq = 0;
  std::vector<EntryPtr> _next_frame;
  std::vector<EntryPtr> _end_of_frame;
  std::map<Key, Timer> _timers;
};

}  // namespace engine
