#pragma once
// Coroutine tasks for handlers that wait: for the next frame, some seconds of tree time, a signal or a
// Future. A Task<T> is lazy; it starts when another task awaits it or when spawn(owner, task) makes it
// the root of a chain. The chain belongs to its owner: once the owner is gone (or the handle is
// cancelled) no frame of the chain is resumed again, and the scene tree destroys the frames at the end
// of the frame (with every awaiter unhooking itself from its timer, signal or future).
//
//   Task<void> Shop::buy(int item) {
//     auto reply = co_await api->post("/buy", ...);    // a Future<RequestResult>
//     co_await wait_seconds(0.5);
//     label->set_text(...);                            // only runs while the Shop lives
//   }
//   spawn(this, buy(7));
//
// An exception that leaves a task is rethrown into the task awaiting it; at the root it is logged.
// Lifetime: main thread only. A task never outlives the SceneTree that ran spawn(); the tree destroys
// what is left when it dies. Do not capture raw pointers whose death is not tied to the owner.
#include "engine/core/object.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace engine {

class SceneTree;

namespace detail {

// One record per spawned chain; the scene tree keeps it until the chain is finished or dropped.
struct TaskRoot : std::enable_shared_from_this<TaskRoot> {
  bool has_owner = false;
  Weak<Object> owner;
  SceneTree* tree = nullptr;
  std::coroutine_handle<> handle;  // the root frame; destroying it destroys the chain
  int running = 0;                 // resumes in progress inside this chain
  bool cancelled = false;
  bool finished = false;

  bool alive() const { return !cancelled && !finished && (!has_owner || owner.get() != nullptr); }
  void destroy_frames();
};

// Resumes h if its chain may still run; otherwise leaves it suspended for the tree to destroy.
void resume_task(const std::weak_ptr<TaskRoot>& root, std::coroutine_handle<> h);
// Called when the root frame reaches its end.
void finish_root(TaskRoot* root, std::exception_ptr error);
TimerHandle schedule_resume(TaskRoot* root, std::coroutine_handle<> h, double delay_s, bool next_frame);
void log_orphan_await(const char* what);

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr exception;
  TaskRoot* root = nullptr;  // set when the chain starts; the root record outlives every frame

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      TaskPromiseBase& p = h.promise();
      if (p.continuation) {
        if (p.root && !p.root->alive()) return std::noop_coroutine();
        return p.continuation;
      }
      finish_root(p.root, p.exception);
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class P>
concept TaskPromiseType = std::is_base_of_v<TaskPromiseBase, P>;

template <class T>
struct TaskPromise;

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : _h(h) {}
  Task(Task&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (_h) _h.destroy();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (_h) _h.destroy();
  }

  bool valid() const { return static_cast<bool>(_h); }
  // Gives up the frame (spawn() uses this).
  Handle release() { return std::exchange(_h, {}); }

  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    template <detail::TaskPromiseType P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      child.promise().continuation = parent;
      child.promise().root = parent.promise().root;
      return child;
    }
    T await_resume() {
      if (!child) throw std::logic_error("awaited an empty task");
      auto& p = child.promise();
      if (p.exception) std::rethrow_exception(p.exception);
      if constexpr (std::is_void_v<T>) {
        return;
      } else {
        return std::move(*p.value);
      }
    }
  };
  Awaiter operator co_await() && noexcept { return Awaiter{_h}; }

 private:
  Handle _h;
};

namespace detail {

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() { return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() {
    return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
  }
  void return_void() {}
};

}  // namespace detail

// Handle to a spawned chain.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskRoot> root) : _root(std::move(root)) {}
  // The chain is never resumed again; its frames are destroyed now, or, when cancel() runs inside the
  // chain itself, when the frame ends.
  void cancel();
  // Not finished, not cancelled, owner alive.
  bool active() const;
  bool finished() const;

 private:
  std::shared_ptr<detail::TaskRoot> _root;  // the record only; the frames go when the chain ends
};

// Starts a chain on the current scene tree, bound to owner (nullptr: bound to nothing, runs until done
// or until the tree dies). Runs the task at once, up to its first wait.
TaskHandle spawn(const Object* owner, Task<void> task);

// Awaitables. Used outside a spawned chain they log an error and do not wait.
struct NextFrameAwaiter {
  TimerHandle timer;
  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromiseType P>
  bool await_suspend(std::coroutine_handle<P> h) {
    if (!h.promise().root) {
      detail::log_orphan_await("next_frame");
      return false;
    }
    timer = detail::schedule_resume(h.promise().root, h, 0, true);
    return true;
  }
  void await_resume() const noexcept {}
  ~NextFrameAwaiter() { timer.cancel(); }
};

struct WaitSecondsAwaiter {
  double seconds = 0;
  TimerHandle timer;
  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromiseType P>
  bool await_suspend(std::coroutine_handle<P> h) {
    if (!h.promise().root) {
      detail::log_orphan_await("wait_seconds");
      return false;
    }
    timer = detail::schedule_resume(h.promise().root, h, seconds, false);
    return true;
  }
  void await_resume() const noexcept {}
  ~WaitSecondsAwaiter() { timer.cancel(); }
};

// Resumes in the next frame's scheduler pass.
inline NextFrameAwaiter next_frame() { return {}; }
// Resumes once the tree's frame time has moved on by s seconds (0 or less: next frame).
inline WaitSecondsAwaiter wait_seconds(double s) { return WaitSecondsAwaiter{s, {}}; }

template <class... Args>
struct SignalAwaiter {
  using Values = std::tuple<std::decay_t<Args>...>;
  Signal<Args...>* signal = nullptr;
  Connection connection;
  std::optional<Values> values;

  bool await_ready() const noexcept { return false; }
  template <detail::TaskPromiseType P>
  bool await_suspend(std::coroutine_handle<P> h) {
    if (!h.promise().root) {
      detail::log_orphan_await("wait_signal");
      return false;
    }
    std::weak_ptr<detail::TaskRoot> root = h.promise().root->weak_from_this();
    connection = signal->connect_once([this, root, h](Args... args) {
      values.emplace(args...);
      detail::resume_task(root, h);  // may destroy this awaiter: nothing may follow
    });
    return true;
  }
  auto await_resume() {
    if constexpr (sizeof...(Args) == 0) {
      return;
    } else {
      if (!values) throw std::logic_error("wait_signal used outside a spawned task");
      if constexpr (sizeof...(Args) == 1) {
        return std::move(std::get<0>(*values));
      } else {
        return std::move(*values);
      }
    }
  }
  ~SignalAwaiter() { connection.disconnect(); }
};

// Gives the emitted arguments: nothing, the single value, or a tuple. The signal must outlive the wait
// or the owner (a dead signal simply never resumes the task).
template <class... Args>
SignalAwaiter<Args...> wait_signal(Signal<Args...>& signal) {
  return SignalAwaiter<Args...>{&signal, {}, {}};
}

}  // namespace engine
