/*
 * Turns progress into an eased fraction: apply_ease() settles both ends, reduces the kind to its
 * family's base curve and evaluates that through in_curve().
 */
#include "engine/core/ease.h"

#include <cmath>
#include <numbers>

namespace engine {
namespace {

// Overshoot of the back curves (about 10 %).
constexpr double BACK_OVERSHOOT = 1.70158;

double in_curve(Ease kind, double t) {
  switch (kind) {
    case Ease::SINE_IN:
      return 1.0 - std::cos(t * std::numbers::pi / 2.0);
    case Ease::QUAD_IN:
      return t * t;
    case Ease::CUBIC_IN:
      return t * t * t;
    case Ease::BACK_IN:
      // At t = 0.5 this is 0.25 * (1.35079 - 1.70158), about -0.088, so the curve dips below 0
      // before it rises.
      return t * t * ((BACK_OVERSHOOT + 1.0) * t - BACK_OVERSHOOT);
    default:
      return t;
  }
}

}  // namespace

double apply_ease(Ease ease, double t) {
  // Written as a negation so that NaN also gives 0.
  if (!(t > 0)) return 0.0;
  if (t >= 1) return 1.0;
  // Each family has one "in" curve; "out" is it mirrored, "in_out" the two halves joined.
  auto family = [](Ease e) {
    switch (e) {
      case Ease::SINE_IN:
      case Ease::SINE_OUT:
      case Ease::SINE_IN_OUT:
        return Ease::SINE_IN;
      case Ease::QUAD_IN:
      case Ease::QUAD_OUT:
      case Ease::QUAD_IN_OUT:
        return Ease::QUAD_IN;
      case Ease::CUBIC_IN:
      case Ease::CUBIC_OUT:
      case Ease::CUBIC_IN_OUT:
        return Ease::CUBIC_IN;
      case Ease::BACK_IN:
      case Ease::BACK_OUT:
      case Ease::BACK_IN_OUT:
        return Ease::BACK_IN;
      default:
        return Ease::LINEAR;
    }
  };
  const Ease in = family(ease);
  switch (ease) {
    case Ease::LINEAR:
      return t;
    case Ease::SINE_IN:
    case Ease::QUAD_IN:
    case Ease::CUBIC_IN:
    case Ease::BACK_IN:
      return in_curve(in, t);
    case Ease::SINE_OUT:
    case Ease::QUAD_OUT:
    case Ease::CUBIC_OUT:
    case Ease::BACK_OUT:
      // QUAD_OUT at 0.25 gives 1 - 0.75 * 0.75 = 0.4375.
      return 1.0 - in_curve(in, 1.0 - t);
    case Ease::SINE_IN_OUT:
    case Ease::QUAD_IN_OUT:
    case Ease::CUBIC_IN_OUT:
    case Ease::BACK_IN_OUT:
      // QUAD_IN_OUT at 0.25 gives 0.25 / 2 = 0.125, and at 0.75 it gives 1 - 0.125 = 0.875.
      return t < 0.5 ? in_curve(in, 2.0 * t) / 2.0 : 1.0 - in_curve(in, 2.0 - 2.0 * t) / 2.0;
  }
  // Reached only by a value outside the enumerators, which then eases linearly.
  return t;
}

}  // namespace engine
