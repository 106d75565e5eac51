#pragma once
// Occlusion keeps the hero visible behind tall props: when a tree, a building or another prop of
// 40 pixels or more stands in front of the hero (its sort line below the hero's feet) and its
// visible pixels cover at least a quarter of the hero's body, the prop fades to 40 % opacity,
// together with the signs that hang on it and the nodes other layers attached to it (the map
// view's `occ_extra`), and fades back once the hero has left. Only the local player counts.
//
// Coverage is tested every 0.08 s against a mask per prop name (a cell of 4 × 4 pixels per
// byte), made at first need from the map view's CPU copy of the prop atlas; the fade runs every
// frame over the props that are fading.
//
// Lifetime: one per map, a child of the map view, freed with it. Main thread only.
#include "engine/core/object.h"
#include "engine/render/canvas_item.h"
#include "engine/render/geometry.h"
#include "engine/render/sprite.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {
class Image;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

class Occlusion : public engine::CanvasItem {
 public:
  static constexpr double OCC_MIN_H = 40.0;
  static constexpr double OCC_ALPHA = 0.4;
  static constexpr double OCC_COVER = 0.25;
  static constexpr double OCC_BODY_W = 26.0;
  static constexpr double OCC_BODY_H = 52.0;
  static constexpr int OCC_CELL = 4;
  static constexpr double OCC_EVERY_S = 0.08;
  static constexpr double OCC_FADE_RATE = 10.0;
  static constexpr float SIGN_REACH = 60.0f;
  static constexpr int HIT_ALPHA = 140;

  struct Occluder {
    engine::Weak<engine::Sprite> spr;
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;  // the picture's box, map pixels
    double a = 1.0;
    bool on = false;
    std::vector<engine::Weak<engine::CanvasItem>> extra;
  };
  // One opacity byte per cell of the picture.
  struct Mask {
    int w = 1, h = 1;
    std::vector<uint8_t> a;
  };

  Occlusion();

  void setup(WorldScreen* world, MapView* map);
  // One frame (run by _process).
  void step(double delta_s);

  // A picture's mask: the rectangle of the atlas (cut to it; cells outside it are clear) shrunk
  // to cells with bilinear filtering.
  static Mask make_mask(const engine::Image& atlas, float x, float y, float w, float h);
  // How many of the 12 body samples of a hero with its feet at `feet` hit the occluder's mask.
  static int hits(const Mask& mask, const Occluder& o, engine::Vec2 feet);

  const std::vector<Occluder>& occluders() const { return _occ; }
  // Indices into occluders() of the props fading or faded.
  const std::vector<std::size_t>& fading() const { return _fading; }

 protected:
  void _process(double delta_s) override;

 private:
  void _test();
  const Mask* _mask(const std::string& name);

  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  std::vector<Occluder> _occ;
  std::vector<std::size_t> _fading;
  std::map<std::string, Mask, std::less<>> _masks;
  double _timer = 0.0;
};

}  // namespace nadrel
