/*
 * Keeps a queue of owned jobs and a set of threads that take from its front, all guarded by one
 * mutex. The first enqueue() starts the threads; each job then moves from _queue to _running under
 * the lock, runs with the lock released and leaves _running once its captures are gone. The waits
 * watch those two lists and run queued jobs themselves when no worker will. shutdown() joins the
 * threads before it drops what is left in the queue.
 */
#include "engine/core/worker_pool.h"

#include "engine/core/log.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace engine {
namespace {

WorkerPool*& shared_slot() {
  static WorkerPool* pool = nullptr;
  return pool;
}

// Joins the shared pool's threads before the process's statics go.
struct StopAtExit {
  ~StopAtExit() {
    if (WorkerPool* pool = shared_slot()) pool->shutdown();
  }
};

}  // namespace

int WorkerPool::default_thread_count() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency() may return 0 when the count is unknown: 0 - 2 gives -2 and the result
  // is 1. Eight cores give 6.
  return std::max(1, cores - 2);
}

WorkerPool& WorkerPool::shared() {
  static StopAtExit stop_at_exit;
  // Leaked on purpose: a job's future may still be settled while statics are destroyed.
  WorkerPool*& pool = shared_slot();
  if (!pool) pool = new WorkerPool();
  return *pool;
}

WorkerPool::WorkerPool(int threads) : _thread_count(std::max(1, threads)) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(ObjectId owner, std::unique_ptr<detail::PoolJob> job) {
  {
    std::lock_guard lock(_mutex);
    // Clears the flag a past shutdown() left set; otherwise the new threads would return at once.
    _stop = false;
    _queue.push_back(Entry{owner, std::move(job)});
    ++_submitted;
    if (_threads.empty()) {
      try {
        // New threads block on _mutex until this function releases it, so they find the job
        // already queued.
        for (int i = 0; i < _thread_count; ++i) _threads.emplace_back([this] { worker_loop(); });
      } catch (const std::system_error& e) {
        // Fewer threads than asked still serve; none at all leaves the job queued for run_queued().
        log_error(std::string("worker threads could not start: ") + e.what(), __FILE__, __LINE__, __func__);
      }
    }
  }
  _work_cv.notify_one();
}

void WorkerPool::worker_loop() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _work_cv.wait(lock, [&] { return _stop || (!_manual && !_queue.empty()); });
    // Stop is tested before the queue, so jobs still waiting stay there for shutdown() to drop.
    if (_stop) return;
    Entry entry = std::move(_queue.front());
    _queue.pop_front();
    _running.push_back(entry.owner);
    lock.unlock();
    run_entry(std::move(entry));
    lock.lock();
  }
}

void WorkerPool::run_entry(Entry entry) {
  // A job catches its own exceptions and posts them with its result; this guards only the posting.
  try {
    entry.job->run();
  } catch (...) {
    log_error("a worker job failed outside its own result", __FILE__, __LINE__, __func__);
  }
  entry.job.reset();  // the job's captures die here, off the main thread
  {
    std::lock_guard lock(_mutex);
    auto it = std::find(_running.begin(), _running.end(), entry.owner);
    // Erases a single entry, as an owner with two running jobs is listed twice.
    if (it != _running.end()) _running.erase(it);
  }
  _done_cv.notify_all();
}

void WorkerPool::set_manual(bool manual) {
  {
    std::lock_guard lock(_mutex);
    _manual = manual;
  }
  _work_cv.notify_all();
}

bool WorkerPool::manual() const {
  std::lock_guard lock(_mutex);
  return _manual;
}

std::size_t WorkerPool::run_queued() {
  std::deque<Entry> batch;
  {
    std::lock_guard lock(_mutex);
    batch.swap(_queue);
    // Listed as running under the same lock that empties the queue, so pending() and the waits see
    // no gap.
    for (const Entry& e : batch) _running.push_back(e.owner);
  }
  const std::size_t n = batch.size();
  for (Entry& e : batch) run_entry(std::move(e));
  return n;
}

std::size_t WorkerPool::queued() const {
  std::lock_guard lock(_mutex);
  return _queue.size();
}

std::size_t WorkerPool::pending() const {
  std::lock_guard lock(_mutex);
  return _queue.size() + _running.size();
}

std::uint64_t WorkerPool::submitted() const {
  std::lock_guard lock(_mutex);
  return _submitted;
}

bool WorkerPool::owner_busy(ObjectId owner) const {
  // The caller holds _mutex; taking it again here would deadlock.
  auto same = [&](const Entry& e) { return e.owner == owner; };
  return std::any_of(_queue.begin(), _queue.end(), same) ||
         std::find(_running.begin(), _running.end(), owner) != _running.end();
}

void WorkerPool::wait_idle() {
  std::unique_lock lock(_mutex);
  for (;;) {
    // Run queued jobs here when no worker will: manual mode, or threads that never started.
    if (!_queue.empty() && (_manual || _threads.empty())) {
      lock.unlock();
      run_queued();
      lock.lock();
      continue;
    }
    if (_queue.empty() && _running.empty()) return;
    _done_cv.wait(lock);
  }
}

void WorkerPool::wait_for(const Object* owner) {
  if (!owner) return;
  const ObjectId id = owner->object_id();
  std::unique_lock lock(_mutex);
  for (;;) {
    if (_manual || _threads.empty()) {
      // Takes out this owner's jobs only; the others keep their places in the queue.
      std::vector<Entry> mine;
      for (auto it = _queue.begin(); it != _queue.end();) {
        if (it->owner == id) {
          _running.push_back(id);
          mine.push_back(std::move(*it));
          it = _queue.erase(it);
        } else {
          ++it;
        }
      }
      if (!mine.empty()) {
        lock.unlock();
        for (Entry& e : mine) run_entry(std::move(e));
        lock.lock();
        continue;
      }
    }
    if (!owner_busy(id)) return;
    _done_cv.wait(lock);
  }
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  std::deque<Entry> dropped;
  {
    std::lock_guard lock(_mutex);
    _stop = true;
    // Taken out under the lock but joined without it, since a worker needs _mutex to finish its
    // job. A second call finds no threads and has nothing to join.
    threads.swap(_threads);
  }
  _work_cv.notify_all();
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
  {
    std::lock_guard lock(_mutex);
    dropped.swap(_queue);
  }
  dropped.clear();  // breaks their promises (posted to the main queue)
  _done_cv.notify_all();
}

}  // namespace engine
