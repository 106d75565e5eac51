#pragma once
// Dust draws the puffs under running feet and landing monsters and the flat shock rings on the
// ground, and keeps the camera shake that every effect in the world raises.
//
// Lifetime: one per map on the map's actors layer (two above the characters), freed with it; it
// registers itself as the one dust layer while it is in the tree, so puffs and rings between
// maps go nowhere. The shake belongs to the class and carries over a map change. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <vector>

namespace nadrel {

class Dust : public engine::CanvasItem {
 public:
  static constexpr double LIFE_S = 0.45;
  static constexpr size_t MAX_PUFFS = 512;
  static constexpr size_t MAX_RINGS = 128;
  static constexpr float MAX_RADIUS = 2000.0f;

  Dust();
  ~Dust() override;

  static Dust* inst() { return _inst; }
  // Drawn for 0.45 s; ignored while no dust layer exists.
  static void puff(engine::Vec2 at, float radius);
  static void ring(engine::Vec2 at, engine::Color col, float radius, float opacity = 0.7f);
  // shake becomes the larger of itself and the seconds; shake_k the amplitude.
  static void shake_cam(double seconds, double amplitude);
  static inline double shake = 0.0;
  static inline double shake_k = 0.008;

  struct Puff {
    engine::Vec2 at;
    float r = 0, age = 0;
  };
  struct Ring {
    engine::Vec2 at;
    engine::Color col;
    float r = 0, a = 0, age = 0;
  };
  const std::vector<Puff>& puffs() const { return _puffs; }
  const std::vector<Ring>& rings() const { return _rings; }
  // Ages every puff and ring by dt seconds.
  void step(double dt);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  void _process(double delta_s) override;
  void _draw(engine::DrawList& list) override;

 private:
  static inline Dust* _inst = nullptr;
  std::vector<Puff> _puffs;
  std::vector<Ring> _rings;
};

}  // namespace nadrel
