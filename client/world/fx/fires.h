#pragma once
// Fires bring the map's fixed lights to life: every light gets a flickering glow; hearth fires
// ("fire", the default kind) a pixel flame on logs and coals with a few sparks; bonfires a large
// flame in a ring of stones with many sparks and a column of smoke that bends with the wind;
// beacons a glow that breathes and grows at night; lamps a steady, dimmer glow. The flame is one
// shader (`FIRE_SHADER`), which the homestead's fireplaces use too.
//
// Flames and glows of hearths and bonfires stand in the map's y-sorted actors layer (in holders
// at their depth line), so they sort with characters; other glows lie over the actors (z 2000),
// bonfire smoke at z 3000, above every actor and below the weather.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "client/world/map/map_view.h"
#include "engine/core/rng.h"
#include "engine/render/canvas_item.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Material;
class Shader;
class Sprite;
}  // namespace engine

namespace nadrel {

class WorldScreen;

class Fires : public engine::CanvasItem {
 public:
  static constexpr double FRAME_CAP_S = 0.1;
  static constexpr int Z_GLOW = 2000;
  static constexpr int Z_SMOKE = 3000;
  static constexpr std::size_t BONFIRE_SPARKS = 24, HEARTH_SPARKS = 5, MAX_PUFFS = 16;
  static constexpr engine::Vec2 HEARTH_FLAME{34, 30}, BONFIRE_FLAME{60, 84};

  // The flame shader (with the map shaders' noise kit), made once. Parameters: uT (seconds),
  // uSeed (0..10, per flame), uPix (its pixel size), uGust (0..1), uHot (heat) and res (the
  // flame rectangle in pixels). The homestead's fireplaces draw their flames with it too.
  static const std::shared_ptr<engine::Shader> FIRE_SHADER;

  enum class Kind { hearth, bonfire, beacon, lamp, other };
  static Kind kind_of(const std::string& kind);

  struct Spark {
    float x = 0, y = 0, vx = 0, vy = 0, t = 0, d = 1, ph = 0;
  };
  struct Puff {
    float x = 0, y = 0, r = 0, t = 0, d = 1, ph = 0;
  };
  struct Fire {
    MapLight light;
    Kind kind = Kind::hearth;
    float depth = 0;  // the line it sorts at (hearths and bonfires)
    engine::Weak<engine::Sprite> glow;
    float base_scale = 1;  // radius / 48
    float base_alpha = 0.55f;
    engine::Weak<engine::CanvasItem> holder;  // hearths and bonfires, in the actors layer
    engine::Weak<engine::CanvasItem> drawer;  // logs, coals and sparks
    engine::Weak<engine::CanvasItem> flame;
    std::shared_ptr<engine::Material> flame_material;
    engine::Weak<engine::CanvasItem> ring;   // bonfires
    engine::Weak<engine::CanvasItem> smoke;  // bonfires
    std::vector<Spark> sparks;
    std::vector<Puff> puffs;
    // The point flames, coals and sparks rise from: (x, y - 2) for a bonfire, (x, y + 22) for a hearth.
    engine::Vec2 base() const;
  };

  Fires();

  // Builds a record for every light of the map's list; called once. A null map builds nothing.
  void setup(MapView* map, WorldScreen* world);

  // One frame with its night level and wind strength (also run by _process, which reads them
  // from the lighting and the weather).
  void step(double delta_s, double night, double strength);

  const std::vector<Fire>& fires() const { return _fires; }
  double clock() const { return _t; }
  bool snowy() const { return _snowy; }
  engine::Rng rng;

  // The glow's flicker factor of a kind at time t.
  static double flicker(Kind kind, double t, double seed);
  // A bonfire flame's gust from the wind strength: 0 up to 0.5, 1 from 0.9.
  static double gust_of(double strength);
  // The ember bed: ember i of a bed `w` wide at (bx, by) at time t.
  struct Ember {
    engine::Vec2 p;
    engine::Color col;
    float h = 1;  // 1 or 2 pixels tall
  };
  static int ember_count(float w);
  static Ember ember(int i, double seed, float w, float bx, float by, double t);
  // A spark's colour (alpha included) at its age share k and time t.
  static engine::Color spark_color(float k, double t, float ph);

 protected:
  void _process(double delta_s) override;

 private:
  void _build(const MapLight& l);
  void _sparks(Fire& f, double dt, engine::Vec2 from, float spread, float rate, std::size_t max, float lift);
  void _smoke(Fire& f, double dt, double gust);

  MapView* _map = nullptr;
  WorldScreen* _world = nullptr;
  bool _snowy = false;
  double _t = 0.0;
  std::vector<Fire> _fires;
};

}  // namespace nadrel
