#pragma once
// Shadows will cast the shadows of the map's standing props under a sun that moves with the hour.
// For now it is a placeholder layer: its set-up resets the sun to the default and is recorded.
// What is real already is what the entities need of it: the shared soft blob picture under every
// character and monster, and the one sun record their cast shadows follow.
//
// Lifetime: one per map, a child of the map view, freed with it. The sun and the blob picture are
// class-wide and outlive maps. Main thread only.
#include "engine/render/canvas_item.h"

#include <memory>

namespace engine {
class Image;
class Texture;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

// The sun that cast shadows follow.
struct Sun {
  double shear = 0.5;
  double squash = 0.42;
  double angle = -42.0;  // degrees
  double len = 1.0;      // shadow length relative to the default sun
  double alpha = 1.0;    // cast-shadow opacity factor
};

class Shadows : public engine::CanvasItem {
 public:
  static constexpr double CAST_ALPHA = 0.26;
  static constexpr double SHADOW_SQUASH = 0.42;
  static constexpr double SHADOW_SHEAR = 0.5;
  static constexpr double CAST_ANGLE = -42.0;
  static constexpr int BLOB_PX = 64;

  Shadows();

  void setup(WorldScreen* world, MapView* map);

  // The current sun; reset to the default by each map's layer.
  static inline Sun sun{};
  // A 64 × 64 soft round shadow: black, opaque at the centre, 0.6 at 55 % of the radius, clear at
  // the rim. Made once; pictures made without a renderer upload when first drawn.
  static const std::shared_ptr<engine::Texture>& blob_tex();
  // The blob's pixels.
  static engine::Image blob_image();
};

}  // namespace nadrel
