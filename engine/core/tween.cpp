/*
 * Builds a tween as a list of steps and plays it. The builder calls end in add(), which extends
 * the last step or opens a new one; advance() spends the frame's time on the current step and
 * carries the rest onward. Callbacks may append tweeners, kill the tween or end its owner, so the
 * state is checked again after they run.
 */
#include "engine/core/tween.h"

#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <algorithm>

namespace engine {

Tween::Tween(const Object* owner) {
  if (owner) {
    _has_owner = true;
    _owner = Weak<Object>(const_cast<Object*>(owner));
  }
}

Tween& Tween::add(Tweener t) {
  if (_killed) return *this;
  auto item = std::make_shared<Tweener>(std::move(t));
  // A step that already ended would never run a joined tweener: it starts a new step then.
  if (!_steps.empty() && (_join_next || _all_parallel) && _current < _steps.size()) {
    _steps.back().push_back(std::move(item));
  } else {
    _steps.push_back(Step{std::move(item)});
  }
  // parallel() holds for one tweener only, while set_parallel() lasts until it is switched off.
  _join_next = false;
  return *this;
}

Tween& Tween::tween_interval(double duration_s) {
  Tweener t;
  t.duration_s = duration_s;
  return add(std::move(t));
}

Tween& Tween::tween_callback(std::function<void()> fn) {
  Tweener t;
  t.on_start = std::move(fn);
  return add(std::move(t));
}

Tween& Tween::parallel() {
  _join_next = true;
  return *this;
}

Tween& Tween::set_parallel(bool all_parallel) {
  _all_parallel = all_parallel;
  return *this;
}

Tween& Tween::chain() {
  _join_next = false;
  _all_parallel = false;
  return *this;
}

void Tween::kill() {
  _killed = true;
  _steps.clear();
}

bool Tween::advance(double delta_s) {
  if (!is_running()) return false;
  if (!owner_alive()) {
    kill();
    return false;
  }
  if (delta_s < 0) delta_s = 0;
  _elapsed_s += delta_s;
  double carry = delta_s;
  while (_current < _steps.size()) {
    _step_elapsed_s += carry;
    // Index loop: a function may append to this step; held by shared_ptr: it may kill the tween.
    for (std::size_t i = 0; _current < _steps.size() && i < _steps[_current].size(); ++i) {
      std::shared_ptr<Tweener> t = _steps[_current][i];
      if (t->done) continue;
      if (!t->started) {
        t->started = true;
        if (t->on_start) t->on_start();
        // kill() empties the step list, so going on after a callback that killed the tween would
        // index steps that are gone.
        if (!is_running() || !owner_alive()) return false;
      }
      const double progress = t->duration_s > 0 ? std::min(1.0, _step_elapsed_s / t->duration_s) : 1.0;
      if (t->on_update) t->on_update(progress);
      if (!is_running() || !owner_alive()) return false;
      if (progress >= 1.0) t->done = true;
    }
    double step_s = 0;
    // The longest tweener sets the step's length, measured after the callbacks because they may
    // have appended a longer one.
    for (auto& t : _steps[_current]) step_s = std::max(step_s, t->duration_s);
    if (_step_elapsed_s + 1e-12 < step_s) return true;
    // With steps of 0.25 s and 0.5 s, a first delta of 0.3 ends the first and carries 0.05, so the
    // second begins at progress 0.1.
    carry = std::max(0.0, _step_elapsed_s - step_s);
    _step_elapsed_s = 0;
    ++_current;
  }
  // Set before the emit, so handlers see a finished tween and a nested advance() returns at once.
  _finished = true;
  finished.emit();
  return false;
}

std::shared_ptr<Tween> create_tween(const Object* owner) {
  auto tw = std::make_shared<Tween>(owner);
  if (SceneTree* tree = SceneTree::current()) {
    tree->add_tween(tw);
  } else {
    log_error("create_tween() with no scene tree: nothing drives the tween", __FILE__, __LINE__, __func__);
  }
  return tw;
}

}  // namespace engine
