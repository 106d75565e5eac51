#pragma once
// A Tween animates values over tree time: a sequence of steps, each step a group of tweeners that run
// in parallel (property changes, intervals, callbacks). Steps run one after the other; time left over
// when a step ends flows into the next, so a sequence ends exactly when its durations add up. Each
// property is set to exactly its target value when its tweener ends.
//
//   auto tw = create_tween(this);
//   tw->tween_property(&_alpha, 1.0f, 0.25, Ease::QUAD_OUT);
//   tw->parallel().tween_method<float>([this](float y) { set_y(y); }, 40.f, 0.f, 0.25);
//   tw->tween_interval(2.0);
//   tw->tween_callback([this] { queue_free(); });
//
// The start value of tween_property is read when its step starts. Tweens are driven by the scene tree
// after _process, and only while the owner can process (a paused owner pauses its tweens; a tween
// with no owner always runs). A tween made during a frame starts there at its beginning: that frame's
// time passed before it existed, so it only sets its start values (and runs steps of no length),
// and it is first drawn as it begins, however long the frame was. Once the owner dies the tween stops and never touches a value again.
//
// Lifetime: shared. The scene tree holds a running tween; a caller may keep the shared_ptr to kill()
// it later. Main thread only.
#include "engine/core/ease.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

template <class V>
V tween_lerp(const V& a, const V& b, double f) {
  if constexpr (std::is_arithmetic_v<V>) {
    return static_cast<V>(a + (b - a) * f);
  } else {
    return a + (b - a) * static_cast<float>(f);
  }
}

}  // namespace detail

class Tween {
 public:
  explicit Tween(const Object* owner);
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // Animate *target towards to (target lives in the owner: never written after the owner died).
  template <class V>
  Tween& tween_property(V* target, std::type_identity_t<V> to, double duration_s, Ease ease = Ease::LINEAR) {
    return tween_property<V>([target](V v) { *target = v; }, [target] { return *target; }, std::move(to),
                             duration_s, ease);
  }
  // Through a setter, starting from the getter's value when the step starts.
  template <class V>
  Tween& tween_property(std::type_identity_t<std::function<void(V)>> setter,
                        std::type_identity_t<std::function<V()>> getter, std::type_identity_t<V> to,
                        double duration_s, Ease ease = Ease::LINEAR) {
    auto from = std::make_shared<V>();
    Tweener t;
    t.duration_s = duration_s;
    t.on_start = [from, getter = std::move(getter)] { *from = getter(); };
    t.on_update = [from, setter = std::move(setter), to = std::move(to), ease](double progress) {
      setter(progress >= 1.0 ? to : detail::tween_lerp(*from, to, apply_ease(ease, progress)));
    };
    return add(std::move(t));
  }
  // Through a setter, from a fixed start value.
  template <class V>
  Tween& tween_method(std::type_identity_t<std::function<void(V)>> setter, std::type_identity_t<V> from,
                      std::type_identity_t<V> to, double duration_s, Ease ease = Ease::LINEAR) {
    Tweener t;
    t.duration_s = duration_s;
    t.on_update = [setter = std::move(setter), from = std::move(from), to = std::move(to), ease](double p) {
      setter(p >= 1.0 ? to : detail::tween_lerp(from, to, apply_ease(ease, p)));
    };
    return add(std::move(t));
  }
  Tween& tween_interval(double duration_s);
  Tween& tween_callback(std::function<void()> fn);

  // The next tweener joins the step of the previous one.
  Tween& parallel();
  // From now on every tweener joins the current step (until chain()).
  Tween& set_parallel(bool all_parallel);
  // The next tweener starts a new step.
  Tween& chain();

  // Stops for good; finished is not emitted.
  void kill();
  bool is_running() const { return !_killed && !_finished && owner_alive(); }
  bool is_finished() const { return _finished; }
  bool is_killed() const { return _killed; }
  double elapsed_s() const { return _elapsed_s; }
  const Object* owner() const { return _owner.get(); }

  // Moves the tween on; false once it is finished, killed or its owner died. The scene tree calls
  // this once per frame; tests may call it directly.
  bool advance(double delta_s);

  Signal<> finished;

 private:
  struct Tweener {
    double duration_s = 0;
    std::function<void()> on_start;
    std::function<void(double progress)> on_update;
    bool started = false;
    bool done = false;
  };
  // Shared so that a tweener stays put while its function runs, whatever the function does.
  using Step = std::vector<std::shared_ptr<Tweener>>;

  Tween& add(Tweener t);
  bool owner_alive() const { return !_has_owner || _owner.get() != nullptr; }

  bool _has_owner = false;
  Weak<Object> _owner;
  std::vector<Step> _steps;
  std::size_t _current = 0;
  double _step_elapsed_s = 0;
  double _elapsed_s = 0;
  bool _join_next = false;
  bool _all_parallel = false;
  bool _killed = false;
  bool _finished = false;
  // The tree's frame when the tree took the tween on (set by SceneTree::add_tween).
  std::uint64_t _born_frame = 0;
  friend class SceneTree;
};

// A tween on the current scene tree (a tween that no tree drives when there is none; it logs an error).
std::shared_ptr<Tween> create_tween(const Object* owner);

template <class V>
std::shared_ptr<Tween> tween_property(const Object* owner, V* target, std::type_identity_t<V> to,
                                      double duration_s, Ease ease = Ease::LINEAR) {
  auto tw = create_tween(owner);
  tw->tween_property<V>(target, std::move(to), duration_s, ease);
  return tw;
}

template <class V>
std::shared_ptr<Tween> tween_property(const Object* owner,
                                      std::type_identity_t<std::function<void(V)>> setter,
                                      std::type_identity_t<std::function<V()>> getter,
                                      std::type_identity_t<V> to, double duration_s,
                                      Ease ease = Ease::LINEAR) {
  auto tw = create_tween(owner);
  tw->tween_property<V>(std::move(setter), std::move(getter), std::move(to), duration_s, ease);
  return tw;
}

}  // namespace engine
