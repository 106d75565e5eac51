#pragma once
// BossFx will hold the boss set pieces. What stands already is the ward ring a boss draws on the
// ground round its aggro range: a square quad carrying a ring shader, whose opacity (`uA`), rage
// (`uEnr`, 1 while enraged) and fire colour (`uMid`) its monster sets every frame. For now the
// ring is plain: a soft band at the radius, redder and brighter while enraged. Beside it stand
// the ground marking of a coming boss attack (`telegraph`) and the ring's screen form for the
// interface, both plain for now.
//
// Lifetime: static only; a ward belongs to the monster that adds it, a marking to the layer it
// is added to (it frees itself). Main thread only.
#include "engine/render/geometry.h"
#include "engine/render/shader_value.h"

#include <memory>
#include <string>

namespace engine {
class CanvasItem;
class Node;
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
  // px, `uPad` the square's half-size in radii, `uA` its opacity, `uEnr` its rage (0 to 1), `uMid`
  // the fire colour. For now a plain fiery band that flickers on the shader clock.
  static constexpr float WARD_PAD = 1.16f;
  static const std::shared_ptr<engine::Shader>& ward_ui_shader();

  // The marking of a coming attack: a ring of `radius` map px at `at` on `parent` that fades in
  // over min(0.15, 0.3 × wind-up), fills over max(0.05, wind-up), then cools for COOL_S and frees
  // itself. Kinds "slam", "mark" and "leap"; any other draws as "slam". Returns the marking.
  static constexpr double COOL_S = 1.3;
  static engine::CanvasItem* telegraph(engine::Node* parent, engine::Vec2 at, float radius, double windup,
                                       const std::string& kind);
  // How a marking looks `t` seconds after it was added: its opacity and how much of the disc is
  // filled (both 0 to 1), and whether it is over.
  struct MarkLook {
    float alpha = 0, fill = 0;
    bool done = false;
  };
  static MarkLook mark_at(double t, double windup);
};

}  // namespace nadrel
