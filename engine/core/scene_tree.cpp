#include "engine/core/scene_tree.h"

#include "engine/core/log.h"
#include "engine/core/main_queue.h"
#include "engine/core/system_clock.h"
#include "engine/core/task.h"
#include "engine/core/tween.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

namespace engine {
namespace {

// Live trees, newest last; the newest is current. A list, not a saved pointer, so trees may die in
// any order.
std::vector<SceneTree*>& live_trees() {
  static auto* v = new std::vector<SceneTree*>;
  return *v;
}

void log_exception(const char* where, std::exception_ptr e) {
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    what = ex.what();
  } catch (...) {
  }
  log_error(std::string("uncaught exception in ") + where + ": " + what, __FILE__, __LINE__, where);
}

// Runs one part of the frame; an exception ends that part only.
template <class F>
void guarded(const char* where, F&& fn) {
  try {
    fn();
  } catch (...) {
    log_exception(where, std::current_exception());
  }
}

}  // namespace

SceneTree::SceneTree() : _own_clock(std::make_unique<SystemClock>()), _clock(_own_clock.get()) { init(); }

SceneTree::SceneTree(Clock& clock) : _clock(&clock) { init(); }

SceneTree::SceneTree(std::unique_ptr<Clock> clock)
    : _own_clock(clock ? std::move(clock) : std::make_unique<SystemClock>()), _clock(_own_clock.get()) {
  init();
}

void SceneTree::init() {
  live_trees().push_back(this);
  _start_ms = _clock->monotonic_ms();
  _root = std::make_unique<Node>("root");
  _root->propagate_enter(this);
  _root->propagate_ready();
}

SceneTree::~SceneTree() {
  sweep_tasks(true);
  guarded("tree shutdown", [&] { _root->propagate_exit(); });
  sweep_tasks(true);  // exit hooks may have spawned more
  _tweens.clear();
  _scheduler.clear();
  _root.reset();
  sweep_tasks(true);
  _scheduler.clear();
  _tweens.clear();
  std::erase(live_trees(), this);
}

namespace {
std::vector<std::function<void()>>& before_draw_hooks() {
  static auto* v = new std::vector<std::function<void()>>;
  return *v;
}
}  // namespace

void SceneTree::add_before_draw_hook(std::function<void()> hook) {
  if (hook) before_draw_hooks().push_back(std::move(hook));
}

void SceneTree::run_before_draw_hooks() {
  for (std::size_t i = 0; i < before_draw_hooks().size(); ++i) before_draw_hooks()[i]();
}

void SceneTree::report_exception(const char* where, std::exception_ptr e) { log_exception(where, e); }

SceneTree* SceneTree::current() { return live_trees().empty() ? nullptr : live_trees().back(); }

void SceneTree::step() {
  ++_frame;
  drain_main_queue();
  guarded("frame clock", [&] {
    double now_s = static_cast<double>(_clock->monotonic_ms() - _start_ms) / 1000.0;
    if (now_s < _time_s) now_s = _time_s;
    _delta_s = now_s - _time_s;
    if (_max_delta_s > 0 && _delta_s > _max_delta_s) _delta_s = _max_delta_s;
    _time_s = now_s;
  });
  const auto work_start = std::chrono::steady_clock::now();
  guarded("scheduler", [&] { _scheduler.run_due(_time_s); });
  guarded("process", [&] { process_nodes(); });
  guarded("frame_processed", [&] { frame_processed.emit(_delta_s); });
  guarded("tweens", [&] { run_tweens(); });
  _process_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - work_start).count();
  guarded("end of frame", [&] { _scheduler.run_end_of_frame(); });
  guarded("freeing nodes", [&] { Node::free_queued_nodes(); });
  guarded("task sweep", [&] { sweep_tasks(false); });
  guarded("before draw", [&] { run_before_draw_hooks(); });
}

void SceneTree::process_nodes() {
  // Who processes is decided at the start of the pass: nodes added during it start next frame.
  // The list is made again only when nodes were added, removed or moved, or one switched its
  // processing, so an idle tree is not walked every frame.
  const std::uint64_t stamp = _root->structure_stamp();
  const std::uint64_t switches = Node::process_switches();
  if (!_processing_known || stamp != _processing_stamp || switches != _processing_switches) {
    _processing.clear();
    // A node whose mode, its own or inherited, is DISABLED never processes, whatever the pause:
    // it is left out of the list (a change of mode makes the list again).
    auto collect = [&](auto& self, Node* n, ProcessMode mode) -> void {
      if (n->_process_mode != ProcessMode::INHERIT) mode = n->_process_mode;
      if (mode != ProcessMode::DISABLED && n->_process_enabled && !n->_queued_free)
        _processing.push_back({Weak<Node>(n), mode == ProcessMode::ALWAYS});
      for (auto& c : n->_children) self(self, c.get(), mode);
    };
    // Above every mode the tree's root pauses with the tree.
    collect(collect, _root.get(), ProcessMode::PAUSABLE);
    _processing_stamp = stamp;
    _processing_switches = switches;
    _processing_known = true;
  }
  // A node's _process may change the tree and so the list: the pass reads a copy (kept between
  // frames, so an idle frame allocates nothing).
  std::vector<Processing> nested;
  std::vector<Processing>& pass = _in_pass ? nested : _processing_pass;
  pass.assign(_processing.begin(), _processing.end());
  const bool outer = !_in_pass;
  _in_pass = true;
  for (const Processing& p : pass) {
    Node* n = p.node.get();
    if (!n || n->_tree != this || !n->_process_enabled || n->_queued_free) continue;
    // Modes changed during this pass (the list is made again next frame) are read from the nodes.
    const bool may = Node::process_switches() == _processing_switches ? p.always || !_paused : n->can_process();
    if (!may) continue;
    guarded("_process", [&] { n->_process(_delta_s); });
  }
  if (outer) {
    _in_pass = false;
    pass.clear();
  }
}

void SceneTree::run_tweens() {
  auto running = _tweens;  // a tween's callback may create tweens: they start next frame
  for (auto& tw : running) {
    if (!tw->is_running()) continue;
    const Object* owner = tw->owner();
    if (auto* node = dynamic_cast<const Node*>(owner); node && !node->can_process()) continue;
    // One made in this frame begins now: the frame's time was spent before it existed.
    const bool newborn = tw->_born_frame == _frame;
    guarded("tween", [&] { tw->advance(newborn ? 0.0 : _delta_s); });
  }
  std::erase_if(_tweens, [](const std::shared_ptr<Tween>& tw) { return !tw->is_running(); });
}

void SceneTree::notify(int what) {
  guarded("notification", [&] { _root->propagate_notification(what); });
}

void SceneTree::quit(int exit_code) {
  _quit = true;
  _exit_code = exit_code;
}

void SceneTree::add_task(std::shared_ptr<detail::TaskRoot> root) { _tasks.push_back(std::move(root)); }

void SceneTree::add_tween(std::shared_ptr<Tween> tween) {
  tween->_born_frame = _frame;
  _tweens.push_back(std::move(tween));
}

void SceneTree::sweep_tasks(bool all) {
  // Destroying a frame runs its destructors, which may spawn or cancel: work on a moved-out list.
  std::vector<std::shared_ptr<detail::TaskRoot>> list;
  list.swap(_tasks);
  std::vector<std::shared_ptr<detail::TaskRoot>> keep;
  for (auto& root : list) {
    if (root->running > 0 || (!all && root->alive())) {
      keep.push_back(root);
      continue;
    }
    guarded("task cleanup", [&] { root->destroy_frames(); });
  }
  keep.insert(keep.end(), _tasks.begin(), _tasks.end());
  _tasks = std::move(keep);
}

}  // namespace engine
