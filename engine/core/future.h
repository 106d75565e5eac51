#pragma once
// Promise<T> / Future<T> turn a callback API into something a task can await:
//
//   Future<RequestResult> Api::get(std::string path) {
//     Promise<RequestResult> promise;
//     http->get(path, [promise](RequestResult r) mutable { promise.set_value(std::move(r)); });
//     return promise.get_future();
//   }
//   ... RequestResult r = co_await api->get("/status");
//
// The first set_value() (or set_exception()) wins; later ones are ignored. Awaiting tasks resume at
// once, inside set_value(). When every copy of the promise is gone without a value, the waiting tasks
// resume with BrokenPromise instead of hanging forever (on the main thread's next queue drain, since
// the last copy may die on another thread).
//
// Lifetime: copies of a Promise or a Future share one state. set_value() and co_await are main-thread
// only; to resolve from another thread, post_to_main() a function that calls set_value().
#include "engine/core/main_queue.h"
#include "engine/core/task.h"

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class BrokenPromise : public std::runtime_error {
 public:
  BrokenPromise() : std::runtime_error("promise dropped without a value") {}
};

namespace detail {

struct FutureWaiter {
  std::weak_ptr<TaskRoot> root;
  std::coroutine_handle<> handle;
  bool cancelled = false;
};

struct FutureStateBase {
  bool ready = false;
  std::exception_ptr error;
  std::vector<std::shared_ptr<FutureWaiter>> waiters;
  std::atomic<int> promises{0};

  void wake() {
    auto list = std::move(waiters);
    waiters.clear();
    for (auto& w : list) {
      if (!w->cancelled) resume_task(w->root, w->handle);
    }
  }
  void fail(std::exception_ptr e) {
    if (ready) return;
    ready = true;
    error = std::move(e);
    wake();
  }
};

template <class T>
struct FutureState : FutureStateBase {
  std::optional<T> value;
};
template <>
struct FutureState<void> : FutureStateBase {};

}  // namespace detail

template <class T>
class Future {
 public:
  Future() = default;
  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : _state(std::move(state)) {}

  bool valid() const { return static_cast<bool>(_state); }
  bool ready() const { return _state && _state->ready; }
  bool failed() const { return _state && _state->ready && _state->error; }
  // The value once ready (and not failed); check ready() first.
  template <class U = T>
  requires(!std::is_void_v<U>) const U& value() const { return *_state->value; }

  struct Awaiter {
    std::shared_ptr<detail::FutureState<T>> state;
    std::shared_ptr<detail::FutureWaiter> waiter;

    bool await_ready() const noexcept { return !state || state->ready; }
    template <detail::TaskPromiseType P>
    bool await_suspend(std::coroutine_handle<P> h) {
      if (!h.promise().root) {
        detail::log_orphan_await("a future");
        return false;
      }
      waiter = std::make_shared<detail::FutureWaiter>();
      waiter->root = h.promise().root->weak_from_this();
      waiter->handle = h;
      state->waiters.push_back(waiter);
      return true;
    }
    T await_resume() {
      if (!state) throw std::logic_error("awaited an empty future");
      if (!state->ready) throw std::logic_error("future awaited outside a spawned task");
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (std::is_void_v<T>) {
        return;
      } else if constexpr (std::is_copy_constructible_v<T>) {
        return *state->value;  // other waiters may read it too
      } else {
        return std::move(*state->value);
      }
    }
    ~Awaiter() {
      if (waiter) waiter->cancelled = true;
    }
  };
  Awaiter operator co_await() const { return Awaiter{_state, nullptr}; }

 private:
  std::shared_ptr<detail::FutureState<T>> _state;
};

template <class T>
class Promise {
 public:
  Promise() : _state(std::make_shared<detail::FutureState<T>>()) { _state->promises.store(1); }
  Promise(const Promise& o) : _state(o._state) {
    if (_state) _state->promises.fetch_add(1);
  }
  Promise(Promise&& o) noexcept : _state(std::move(o._state)) {}
  Promise& operator=(Promise o) noexcept {
    std::swap(_state, o._state);
    return *this;
  }
  ~Promise() { release(); }

  Future<T> get_future() const { return Future<T>(_state); }
  bool is_set() const { return _state && _state->ready; }

  template <class U = T>
  requires(!std::is_void_v<U>) void set_value(U value) {
    if (!_state || _state->ready) return;
    _state->value.emplace(std::move(value));
    _state->ready = true;
    _state->wake();
  }
  template <class U = T>
  requires std::is_void_v<U>
  void set_value() {
    if (!_state || _state->ready) return;
    _state->ready = true;
    _state->wake();
  }
  void set_exception(std::exception_ptr e) {
    if (_state) _state->fail(std::move(e));
  }

 private:
  void release() {
    if (!_state) return;
    if (_state->promises.fetch_sub(1) == 1 && !_state->ready) {
      post_to_main([state = std::move(_state)] { state->fail(std::make_exception_ptr(BrokenPromise())); });
    }
    _state.reset();
  }

  std::shared_ptr<detail::FutureState<T>> _state;
};

}  // namespace engine
