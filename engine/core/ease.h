#pragma once
// Easing curves for tweens: each maps progress 0..1 to an eased fraction with ease(0) = 0 and
// ease(1) = 1 exactly. BACK curves overshoot (go below 0 or above 1 on the way).
namespace engine {

enum class Ease {
  LINEAR,
  SINE_IN,
  SINE_OUT,
  SINE_IN_OUT,
  QUAD_IN,
  QUAD_OUT,
  QUAD_IN_OUT,
  CUBIC_IN,
  CUBIC_OUT,
  CUBIC_IN_OUT,
  BACK_IN,
  BACK_OUT,
  BACK_IN_OUT,
};

// t is clamped to 0..1.
double apply_ease(Ease ease, double t);

}  // namespace engine
