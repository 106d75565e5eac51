/*
 * Runs spawned coroutine chains through one shared record. spawn() takes the frame out of the
 * task, registers the record with the tree and makes the first resume. Timed waits come back
 * through schedule_resume(), and resume_task() skips a chain that has finished, was cancelled or
 * lost its owner. finish_root() marks the end and logs an exception nobody caught.
 */
#include "engine/core/task.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <string>

namespace engine {
namespace detail {

void TaskRoot::destroy_frames() {
  if (!handle) return;
  cancelled = true;  // nothing resumes while the frames go
  // Cleared before destroy(), so a destructor in these frames that cancels the same task finds no
  // handle to destroy twice.
  std::coroutine_handle<> h = handle;
  handle = {};
  h.destroy();
}

void resume_task(const std::weak_ptr<TaskRoot>& weak, std::coroutine_handle<> h) {
  std::shared_ptr<TaskRoot> root = weak.lock();
  if (!root || !root->alive() || !root->handle) return;
  // While this is above zero, cancel() only sets its flag: destroying the frames here would pull
  // them from under the running coroutine.
  ++root->running;
  h.resume();  // frames catch their own exceptions
  --root->running;
}

void finish_root(TaskRoot* root, std::exception_ptr error) {
  if (root) root->finished = true;
  if (!error) return;
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  log_error("uncaught exception in a task: " + what, __FILE__, __LINE__, __func__);
}

TimerHandle schedule_resume(TaskRoot* root, std::coroutine_handle<> h, double delay_s, bool next_frame) {
  if (!root || !root->tree) return {};
  std::weak_ptr<TaskRoot> weak = root->weak_from_this();
  auto fn = [weak, h] { resume_task(weak, h); };
  Scheduler& s = root->tree->scheduler();
  return next_frame ? s.next_frame(nullptr, fn) : s.after(nullptr, delay_s, fn);
}

void log_orphan_await(const char* what) {
  log_error(std::string("awaited ") + what + " in a task that was not spawned; it does not wait", __FILE__,
            __LINE__, __func__);
}

}  // namespace detail

void TaskHandle::cancel() {
  auto& root = _root;
  if (!root) return;
  root->cancelled = true;
  if (root->running == 0) root->destroy_frames();
}

bool TaskHandle::active() const {
  const auto& root = _root;
  return root && root->alive();
}

bool TaskHandle::finished() const {
  const auto& root = _root;
  return root && root->finished;
}

TaskHandle spawn(const Object* owner, Task<void> task) {
  if (!task.valid()) return {};
  SceneTree* tree = SceneTree::current();
  if (!tree) {
    log_error("spawn() with no scene tree: the task is dropped", __FILE__, __LINE__, __func__);
    return {};
  }
  auto root = std::make_shared<detail::TaskRoot>();
  if (owner) {
    root->has_owner = true;
    root->owner = Weak<Object>(const_cast<Object*>(owner));
  }
  root->tree = tree;
  auto h = task.release();
  // The root must be set before the first resume, since awaiters read it from the promise and
  // refuse to wait when it is null.
  h.promise().root = root.get();
  root->handle = h;
  tree->add_task(root);
  detail::resume_task(root, h);
  return TaskHandle(root);
}

}  // namespace engine
