#include "engine/core/scheduler.h"

#include "engine/core/log.h"

#include <exception>
#include <string>

namespace engine {
namespace {

// Sums of decimal intervals drift in binary (0.1 + 0.1 + 0.1 > 0.3): a timer that is due within this
// margin counts as due.
constexpr double TIME_EPSILON_S = 1e-6;

}  // namespace

void TimerHandle::cancel() {
  if (auto e = _entry.lock()) {
    e->cancelled = true;
    e->fn = nullptr;  // release what it holds now, not when its time comes
  }
  _entry.reset();
}

bool TimerHandle::active() const {
  auto e = _entry.lock();
  return e && e->live();
}

Scheduler::EntryPtr Scheduler::make_entry(const Object* owner, std::function<void()> fn) {
  auto e = std::make_shared<detail::TimerEntry>();
  e->fn = std::move(fn);
  if (owner) {
    e->has_owner = true;
    e->owner = Weak<Object>(const_cast<Object*>(owner));
  }
  return e;
}

TimerHandle Scheduler::next_frame(const Object* owner, std::function<void()> fn) {
  auto e = make_entry(owner, std::move(fn));
  _next_frame.push_back(e);
  return TimerHandle(e);
}

TimerHandle Scheduler::end_of_frame(const Object* owner, std::function<void()> fn) {
  auto e = make_entry(owner, std::move(fn));
  _end_of_frame.push_back(e);
  return TimerHandle(e);
}

TimerHandle Scheduler::after(const Object* owner, double delay_s, std::function<void()> fn) {
  return add_timer(owner, _now_s + (delay_s > 0 ? delay_s : 0), -1, std::move(fn));
}

TimerHandle Scheduler::every(const Object* owner, double interval_s, std::function<void()> fn) {
  if (!(interval_s > 0)) interval_s = 0;
  return add_timer(owner, _now_s + interval_s, interval_s, std::move(fn));
}

TimerHandle Scheduler::add_timer(const Object* owner, double due_s, double interval_s,
                                 std::function<void()> fn) {
  auto e = make_entry(owner, std::move(fn));
  _timers.emplace(Key{due_s, _seq++}, Timer{e, interval_s});
  return TimerHandle(e);
}

void Scheduler::run_entry(detail::TimerEntry& e, bool repeating) {
  // The function is moved out while it runs: cancelling its own handle from inside (a task resumed
  // here that unhooks its awaiter) must not destroy the running function.
  std::function<void()> fn = std::move(e.fn);
  e.fn = nullptr;
  if (!repeating) e.done = true;
  try {
    if (fn) fn();
  } catch (const std::exception& ex) {
    log_error(std::string("uncaught exception in a scheduled function: ") + ex.what(), __FILE__, __LINE__,
              __func__);
  } catch (...) {
    log_error("uncaught exception in a scheduled function", __FILE__, __LINE__, __func__);
  }
  if (repeating && !e.cancelled && !e.fn) e.fn = std::move(fn);
}

void Scheduler::run_due(double now_s) {
  if (now_s > _now_s) _now_s = now_s;
  // Only entries that existed when the pass began: one added here with no delay waits for next frame.
  const std::uint64_t last_seq = _seq;
  std::vector<EntryPtr> batch;
  batch.swap(_next_frame);
  for (auto& e : batch) {
    if (e->live())
      run_entry(*e, false);
    else
      e->fn = nullptr;
  }
  while (!_timers.empty()) {
    auto it = _timers.begin();
    if (it->first.first > _now_s + TIME_EPSILON_S) break;
    // New entries are due no earlier than now, so they sort after every old entry that is due.
    if (it->first.second >= last_seq) break;
    Timer timer = std::move(it->second);
    const double due_s = it->first.first;
    _timers.erase(it);
    detail::TimerEntry& e = *timer.entry;
    if (!e.live()) {
      e.fn = nullptr;
      continue;
    }
    const bool repeating = timer.interval_s >= 0;
    run_entry(e, repeating);
    if (repeating && e.live()) {
      double next = due_s + timer.interval_s;
      if (next <= _now_s) next = _now_s + timer.interval_s;
      if (timer.interval_s == 0) next = _now_s;  // fires once per frame: the sequence cutoff defers it
      _timers.emplace(Key{next, _seq++}, std::move(timer));
    }
  }
}

void Scheduler::run_end_of_frame() {
  for (int pass = 0; pass < 64 && !_end_of_frame.empty(); ++pass) {
    std::vector<EntryPtr> batch;
    batch.swap(_end_of_frame);
    for (auto& e : batch) {
      if (e->live())
        run_entry(*e, false);
      else
        e->fn = nullptr;
    }
  }
}

std::size_t Scheduler::pending() const {
  std::size_t n = 0;
  for (auto& e : _next_frame) n += e->live();
  for (auto& e : _end_of_frame) n += e->live();
  for (auto& [k, t] : _timers) n += t.entry->live();
  return n;
}

void Scheduler::clear() {
  // Moved out first: destroying a function may run destructors that schedule again.
  auto a = std::move(_next_frame);
  auto b = std::move(_end_of_frame);
  auto c = std::move(_timers);
  _next_frame.clear();
  _end_of_frame.clear();
  _timers.clear();
  for (auto& e : a) e->cancelled = true;
  for (auto& e : b) e->cancelled = true;
  for (auto& [k, t] : c) t.entry->cancelled = true;
}

}  // namespace engine
