#pragma once
// SceneTree owns the root node and runs frames. One step() is one frame:
//   1. functions posted to the main queue (each caught on its own),
//   2. the clock is read: frame time and delta,
//   3. next-frame entries and due timers of the scheduler (and so waiting tasks),
//   4. _process on every node that enabled it, depth first, parent before children,
//   5. tweens,
//   6. end-of-frame entries,
//   7. queued nodes are freed, dead task chains destroyed,
//   8. the before-draw hooks (deferred layout).
// No exception escapes step(): each is logged as an error and the frame goes on.
//
// Lifetime: the tree outlives everything it runs. The newest live tree is current() (tests build one
// per case). Destroying the tree destroys task chains, takes the nodes out of the tree (exit hooks)
// and frees them. Main thread only.
#include "engine/core/clock.h"
#include "engine/core/node.h"
#include "engine/core/rng.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Tween;
namespace detail {
struct TaskRoot;
}

class SceneTree {
 public:
  // Runs on the system clock.
  SceneTree();
  // Runs on a clock that outlives the tree (tests: a ManualClock).
  explicit SceneTree(Clock& clock);
  explicit SceneTree(std::unique_ptr<Clock> clock);
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  static SceneTree* current();

  Node* root() const { return _root.get(); }
  Clock& clock() const { return *_clock; }
  Scheduler& scheduler() { return _scheduler; }
  Rng& rng() { return _rng; }

  void step();
  // Runs one phase of the frame that lives outside step() (the frame loop's input dispatch and
  // drawing) under the same rule: an exception is logged with `where` and ends that phase only.
  // (A template, so that the frame loop's phases cost no allocation.)
  template <class F>
  static void run_phase(const char* where, F&& phase) {
    try {
      phase();
    } catch (...) {
      report_exception(where, std::current_exception());
    }
  }
  static void report_exception(const char* where, std::exception_ptr e);
  // Frames begun so far (1 inside the first step()).
  std::uint64_t frame() const { return _frame; }
  // Seconds of monotonic time since the tree was made, as read at the start of this frame.
  double time_s() const { return _time_s; }
  double delta_s() const { return _delta_s; }
  // Wall-clock milliseconds the last step() spent in timers, waiting tasks, _process, the
  // per-frame signal and tweens: the frame's processing cost, whatever clock the tree runs on.
  double process_ms() const { return _process_ms; }
  // A frame longer than this (a debugger stop, a suspended laptop) gives _process and tweens this
  // delta; timers still see the real time. 0 (the default) sets no limit.
  void set_max_delta_s(double s) { _max_delta_s = s; }
  double max_delta_s() const { return _max_delta_s; }

  void set_paused(bool paused) { _paused = paused; }
  bool is_paused() const { return _paused; }

  // _notification(what) on every node, from the root down.
  void notify(int what);

  void quit(int exit_code = 0);
  bool quit_requested() const { return _quit; }
  int exit_code() const { return _exit_code; }

  // Used by spawn() and create_tween().
  void add_task(std::shared_ptr<detail::TaskRoot> root);
  void add_tween(std::shared_ptr<Tween> tween);
  std::size_t task_count() const { return _tasks.size(); }
  std::size_t tween_count() const { return _tweens.size(); }

  // Emitted once per frame after _process, with the frame's delta (drawing hooks in here).
  Signal<double> frame_processed;

  // Work that must be done before anything reads a tree to draw it (the interface toolkit's deferred
  // layout): run at the very end of every step(), after queued nodes are freed, and by the canvas
  // renderer before it walks a tree. Process-wide; main thread only.
  static void add_before_draw_hook(std::function<void()> hook);
  static void run_before_draw_hooks();

 private:
  void init();
  void process_nodes();
  void run_tweens();
  void sweep_tasks(bool all);

  std::unique_ptr<Clock> _own_clock;
  Clock* _clock = nullptr;
  std::unique_ptr<Node> _root;
  Scheduler _scheduler;
  Rng _rng;
  std::vector<std::shared_ptr<detail::TaskRoot>> _tasks;
  std::vector<std::shared_ptr<Tween>> _tweens;
  // The nodes that process, in tree order, as of the structure stamp and switch count below.
  // A processing node and whether its mode, its own or inherited, is ALWAYS (processes while
  // paused); a change of any mode makes the list again, so the flag holds while the list does.
  struct Processing {
    Weak<Node> node;
    bool always = false;
  };
  std::vector<Processing> _processing;
  std::vector<Processing> _processing_pass;  // the pass's copy, its memory kept between frames
  bool _in_pass = false;
  std::uint64_t _processing_stamp = 0;
  std::uint64_t _processing_switches = 0;
  bool _processing_known = false;
  std::int64_t _start_ms = 0;
  std::uint64_t _frame = 0;
  double _time_s = 0;
  double _delta_s = 0;
  double _max_delta_s = 0;  // 0: no limit
  double _process_ms = 0;
  bool _paused = false;
  bool _quit = false;
  int _exit_code = 0;
};

}  // namespace engine
