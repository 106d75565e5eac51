#pragma once
// The small flame picture that glowing weapons shed: a 16 x 24 white drop whose alpha falls off
// from a point below its middle, so that tinted and drawn additively it reads as a flame licking
// upward. The effects layer lists it among its textures as "gearflame".
//
// Lifetime: made once on first use and kept for the run. Main thread only.
#include <memory>

namespace engine {
class Image;
class Texture;
}  // namespace engine

namespace nadrel {

class GearFlame {
 public:
  static constexpr int W = 16;
  static constexpr int H = 24;
  static engine::Image image();
  static const std::shared_ptr<engine::Texture>& texture();
};

}  // namespace nadrel
