#pragma once
// BossFx paints a boss's ground art, all of it computed per pixel by two canvas shaders on one
// plain square (a 4 x 4 white texture scaled up), each square with a material of its own:
//
// - the ward: a ring of fire with a creeping band of runes and outward teeth that marks a boss's
//   aggression range. Its monster adds it, places it and drives `uA` (opacity), `uEnr` (1 while
//   enraged) and `uMid` (the fire colour) every frame;
// - the telegraph: the warning painted where an attack will land ("slam" cracks, "mark" brackets
//   and crosshair, "leap" shadow and chevrons). It winds up over the attack's wind-up time, cools
//   off as scorched cracks for AFTER_S and frees itself; its parameters are run by a tween.
//
// Inside both shaders a point is measured in ring radii (the ring at 1, the square's edge at the
// margin factor `uPad`), one pixel being 1 / `uR`. The world's squares animate on the shared
// g_time; `ward_ui_shader` is the ward for interface rects, which animates on the engine's own
// "time" instead, so a card's ring runs even while the world's clock stands still.
//
// Lifetime: static only, never instantiated; the shaders and the texture are made once per run.
// A ward belongs to the monster that adds it, a telegraph to the node it is added to. Main
// thread only.
#include "engine/render/geometry.h"
#include "engine/render/shader_value.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Node;
class Shader;
class Sprite;
class Texture;
}  // namespace engine

namespace nadrel {

class BossFx {
 public:
  BossFx() = delete;

  // Half-size of a ward's square in ring radii: room for the flames outside the ring.
  static constexpr float WARD_PAD = 1.16f;
  // Half-size of a telegraph's square in radii: room for the mark's brackets, which start at 1.55.
  static constexpr float TELE_PAD = 1.75f;
  // Seconds a telegraph cools after its wind-up.
  static constexpr double AFTER_S = 1.3;
  // The ward's fire when its boss gives no bluer colour.
  static constexpr engine::Vec3 FIRE_COL{1.0f, 0.24f, 0.07f};

  // A new ward sprite for a ring of `radius` px (at least 4), centred on its node; the caller
  // places, shows and hides it. Its material: `uR` the radius, `uPad` WARD_PAD, `uA` 1, `uEnr` 0
  // and `uMid` FIRE_COL.
  static std::unique_ptr<engine::Sprite> ward(float radius);

  // Adds a self-freeing telegraph of `radius` px at `at` on `parent` (z 7 above it): it fades in
  // over min(0.15, 0.3 x wind-up) s while its progress runs to 1 over max(0.05, wind-up) s (the
  // moment the attack lands), then cools for AFTER_S and frees itself. Null without a parent. A
  // negative wind-up counts as 0, a non-finite one as 1; a radius below 4 (or not finite) as 4.
  static engine::Sprite* telegraph(engine::Node* parent, engine::Vec2 at, float radius, double windup_s,
                                   const std::string& kind);
  // The shader's number of a kind: 1 "mark", 2 "leap", 0 ("slam") for any other name.
  static int kind_index(std::string_view kind);

  // The compiled-once shaders: the ward and the telegraph on g_time, and the ward on "time".
  static const std::shared_ptr<engine::Shader>& ward_shader();
  static const std::shared_ptr<engine::Shader>& telegraph_shader();
  static const std::shared_ptr<engine::Shader>& ward_ui_shader();
  // The 4 x 4 white texture every square shows.
  static const std::shared_ptr<engine::Texture>& square();
};

}  // namespace nadrel
