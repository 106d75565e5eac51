#pragma once
// Dust will draw puffs and shock rings on the ground and keeps the camera shake. For now the
// layer draws nothing; the shake values are real, since the camera reads them.
//
// Lifetime: one per map on the map's actors layer, freed with it; it registers itself as the
// one dust layer while it is in the tree. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

namespace nadrel {

class Dust : public engine::CanvasItem {
 public:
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

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  static inline Dust* _inst = nullptr;
};

}  // namespace nadrel
