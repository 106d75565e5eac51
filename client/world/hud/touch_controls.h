#pragma once
// TouchControls lets a touch screen play the world. For now it is an empty place the HUD makes
// when touch controls are wanted and lays out again on every change of the interface scale.
//
// Lifetime: the HUD's child for the whole run; `world` is set before it joins the tree.
#include "engine/ui/control.h"

namespace nadrel {

class WorldScreen;

class TouchControls : public engine::Control {
 public:
  static constexpr float AIM_RANGE = 420.0f;
  static constexpr float JOY_R = 74.0f;
  static constexpr float KNOB_R = 32.0f;
  // The width of the button cluster from the right edge; the HUD keeps its bottom column out of it.
  static constexpr float CLUSTER_W = 420.0f;

  TouchControls();
  // Whether touch controls are wanted: on phones and tablets, or with NADREL_TOUCH set.
  static bool wanted();
  WorldScreen* world = nullptr;
  void _layout() {}
};

}  // namespace nadrel
