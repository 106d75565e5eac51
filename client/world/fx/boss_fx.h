#pragma once
// BossFx will hold the boss set pieces. What stands already is the ward ring a boss draws on the
// ground round its aggro range: a square quad carrying a ring shader, whose opacity (`uA`), rage
// (`uEnr`, 1 while enraged) and fire colour (`uMid`) its monster sets every frame. For now the
// ring is plain: a soft band at the radius, redder and brighter while enraged.
//
// Lifetime: static only; a ward belongs to the monster that adds it. Main thread only.
#include "engine/render/shader_value.h"

#include <memory>

namespace engine {
class Shader;
class Sprite;
}  // namespace engine

namespace nadrel {

class BossFx {
 public:
  // The quad is this many radii wide on each side of its centre, so the ring has room to fade.
  static constexpr float WARD_SPAN = 1.16f;
  static constexpr engine::Vec3 FIRE_COL{1.0f, 0.24f, 0.07f};

  // A sprite centred on its node, 2 × 1.16 × radius on a side, with its own material of the ward
  // shader: `uA` 0, `uEnr` 0, `uMid` the fire colour.
  static std::unique_ptr<engine::Sprite> ward(float radius);
  // Compiled once for every ward.
  static const std::shared_ptr<engine::Shader>& ward_shader();

  // The ring's screen form, drawn on a square of half-size `uPad` × `uR` px: `uR` the radius in
  // px, `uPad` the square's half-size in radii, `uMid` the fire colour. For now a plain fiery band
  // that flickers on the shader clock.
  static constexpr float WARD_PAD = 1.16f;
  static const std::shared_ptr<engine::Shader>& ward_ui_shader();
};

}  // namespace nadrel
