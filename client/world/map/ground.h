#pragma once
// Ground dresses the terrain of a freshly built map with what the tile sheet lacks: a soft tint
// of sunlit and shaded patches over the soft ground, small painted stamps on every grass, dirt
// and sand tile, and swaying grass tufts on a few grass tiles. Everything comes from one
// Park–Miller generator seeded 1337 and drawn in a fixed order, so a map looks the same on
// every visit and on every client.
//
// Lifetime: made for one `build` and dropped; what it made (the tint and detail sprites in the
// map's ground layer, the tufts in its actors layer) belongs to the map view. The pictures stay
// readable on the object until it goes. Main thread only.
#include "engine/render/geometry.h"
#include "engine/render/image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nadrel {

class MapView;
class WorldCollision;

class Ground {
 public:
  static constexpr int T = 32;
  static constexpr int SEED = 1337;
  static constexpr int STAMP_MAX_PX = 4096;
  static constexpr int VARIANTS = 6;
  static constexpr int Z_DETAIL = 1;

  // The Park–Miller minimal standard generator.
  class Rand {
   public:
    explicit Rand(int64_t seed = SEED) : _seed(seed) {}
    double next();
    int64_t seed() const { return _seed; }
    int draws() const { return _draws; }

   private:
    int64_t _seed;
    int _draws = 0;
  };

  void build(MapView* map, WorldCollision* col);

  // What the build made, for tests and tools.
  engine::Image tint;    // one pixel per tile
  engine::Image detail;  // the stamps over the whole map; empty above 4,096 pixels a side
  // Stamps per kind (grass, dirt, sand): six pictures, then their mirror images.
  std::array<std::vector<engine::Image>, 3> stamps;
  std::vector<engine::Vec2> tufts;  // the tufts' nodes
  int draws = 0;                    // numbers drawn in all

  // One dot of a colour (0..255 per channel) blended over a pixel; dots outside are dropped.
  static void dot(engine::Image& img, int x, int y, std::array<int, 4> rgba);
  static engine::Image mirrored(const engine::Image& img);
  // The painters, drawing from the generator in their fixed order.
  static engine::Image paint_grass(Rand& r);
  static engine::Image paint_dirt(Rand& r);
  static engine::Image paint_sand(Rand& r);
};

}  // namespace nadrel
