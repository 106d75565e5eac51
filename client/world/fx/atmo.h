#pragma once
// Atmo will be the screen atmosphere overlay drawn over the world picture and under the HUD
// (haze, colour grading by the hour). For now it draws nothing and lets every input through.
//
// Lifetime: one for the world screen's life, above its view. Main thread only.
#include "engine/ui/control.h"

namespace nadrel {

class WorldScreen;

class Atmo : public engine::Control {
 public:
  Atmo();

  // Set by the world screen before the overlay joins the tree.
  WorldScreen* world = nullptr;
};

}  // namespace nadrel
