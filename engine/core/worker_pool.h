#pragma once
// WorkerPool runs plain jobs (decoding pictures, composing sprite sheets, rendering sounds) on a few
// threads and hands each result back to the main thread as a Future:
//
//   Future<std::shared_ptr<Image>> f = WorkerPool::shared().submit(this, [bytes = std::move(bytes)] {
//     return decode(bytes);                        // on a worker: touch no node, no texture, no tree
//   });
//   auto picture = co_await f;                     // resumes on the main thread
//
// (With g++ 12, submit outside the co_await expression, as above: a lambda temporary inside one has
// its captures destroyed twice.)
//
// A job is a function object that owns everything it reads (capture by value); it runs on a worker,
// and its result (or exception) is delivered on the main thread's next queue drain (the start of the
// next SceneTree::step). When the owner named at submit() died before that delivery, the result is
// dropped and nobody is resumed with it: tasks of that owner never resume anyway, and any other
// waiter's future fails with BrokenPromise. A job that never ran (the pool stopped) breaks its promise
// the same way.
//
// Manual mode (tests) keeps the workers from taking jobs: queued jobs wait until run_queued() runs
// them on the calling thread, and their results then arrive on the next drain like any other.
// wait_idle() makes a threaded pool deterministic for a test or at a node's exit: it returns once
// every job submitted so far has run and posted its result.
//
// Lifetime: shared() is the process-wide pool, with default_thread_count() threads started on the
// first submit and joined at process exit (or by shutdown()). A pool of one's own joins its threads in
// its destructor, dropping the jobs that had not started. submit() and the mode calls are main-thread
// only; the waits may be called from any thread but a worker.
#include "engine/core/future.h"
#include "engine/core/main_queue.h"
#include "engine/core/object.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

struct PoolJob {
  virtual ~PoolJob() = default;
  virtual void run() = 0;
};

template <class F>
struct PoolJobOf final : PoolJob {
  explicit PoolJobOf(F f) : fn(std::move(f)) {}
  void run() override { fn(); }
  F fn;
};

template <class T>
struct PoolOutcome {
  std::optional<T> value;
  std::exception_ptr error;
};
template <>
struct PoolOutcome<void> {
  std::exception_ptr error;
};

}  // namespace detail

class WorkerPool {
 public:
  // The machine's cores less two (one for the main thread, one for the network thread), at least one.
  static int default_thread_count();
  static WorkerPool& shared();

  explicit WorkerPool(int threads = default_thread_count());
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues job (a callable taking nothing) and returns the future of its result. owner null: the
  // result is always delivered. Jobs start in submission order; with more than one thread they may
  // finish in any order.
  template <class F>
  auto submit(const Object* owner, F&& job) -> Future<std::invoke_result_t<std::decay_t<F>&>>;

  int thread_count() const { return _thread_count; }

  // Manual mode: workers leave the queue alone; run_queued() empties it. Jobs already running finish.
  void set_manual(bool manual);
  bool manual() const;
  // Runs every job queued now, in order, on the calling thread; returns how many ran.
  std::size_t run_queued();
  // Jobs waiting to start.
  std::size_t queued() const;
  // Jobs submitted and not yet finished (queued or running).
  std::size_t pending() const;
  // Jobs ever submitted to this pool.
  std::uint64_t submitted() const;

  // Returns once every job submitted so far has finished and posted its result (in manual mode it
  // runs the queued ones on the calling thread first). Not from inside a job.
  void wait_idle();
  // The same for the jobs of one owner only (a node that must not leave while its jobs still read
  // something it lent them).
  void wait_for(const Object* owner);

  // Joins the threads; jobs not yet started are dropped (their futures fail with BrokenPromise).
  // The next submit starts fresh threads. Not from inside a job.
  void shutdown();

 private:
  struct Entry {
    ObjectId owner;
    std::unique_ptr<detail::PoolJob> job;
  };

  void enqueue(ObjectId owner, std::unique_ptr<detail::PoolJob> job);
  void worker_loop();
  void run_entry(Entry entry);  // with the lock not held
  bool owner_busy(ObjectId owner) const;

  int _thread_count = 1;
  mutable std::mutex _mutex;
  std::condition_variable _work_cv;  // a job was queued, the mode changed, or stop
  std::condition_variable _done_cv;  // a job finished
  std::deque<Entry> _queue;
  std::vector<ObjectId> _running;  // owners of the jobs running now (null ids included)
  std::vector<std::thread> _threads;
  std::uint64_t _submitted = 0;
  bool _manual = false;
  bool _stop = false;
};

template <class F>
auto WorkerPool::submit(const Object* owner, F&& job) -> Future<std::invoke_result_t<std::decay_t<F>&>> {
  using R = std::invoke_result_t<std::decay_t<F>&>;
  Promise<R> promise;
  Future<R> future = promise.get_future();
  const bool has_owner = owner != nullptr;
  Weak<Object> weak(const_cast<Object*>(owner));
  auto run = [fn = std::decay_t<F>(std::forward<F>(job)), promise = std::move(promise), weak,
              has_owner]() mutable {
    auto outcome = std::make_shared<detail::PoolOutcome<R>>();
    try {
      if constexpr (std::is_void_v<R>) {
        fn();
      } else {
        outcome->value.emplace(fn());
      }
    } catch (...) {
      outcome->error = std::current_exception();
    }
    // The promise moves on to the main thread: nothing of it stays here to race with the delivery.
    post_to_main([promise = std::move(promise), outcome = std::move(outcome), weak, has_owner]() mutable {
      if (has_owner && !weak.get()) return;  // dropping the promise breaks it for other waiters
      if (outcome->error) {
        promise.set_exception(outcome->error);
      } else if constexpr (std::is_void_v<R>) {
        promise.set_value();
      } else {
        promise.set_value(std::move(*outcome->value));
      }
    });
  };
  enqueue(has_owner ? owner->object_id() : ObjectId{},
          std::make_unique<detail::PoolJobOf<decltype(run)>>(std::move(run)));
  return future;
}

}  // namespace engine
