#pragma once
// Rifts scars the outdoor maps of the seven regions, and some of their caves and dungeons, with
// glowing violet cracks in the ground, each with a column of violet smoke. How many a map has
// grows with its area and its rift level; they are placed by a generator seeded from the map's id,
// so every client sees the same rifts on every visit. When the region's shard is restored
// ("shard_restore"), all but 30 % of them fade away, and the map shows only those from then on.
// The lighting layer lights every rift from `rifts`.
//
// Lifetime: one per map, a child of the map view, freed with it; the two shaders live for the
// run. Main thread only.
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
class Shader;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

class Rifts : public engine::CanvasItem {
 public:
  static constexpr double RIFT_PER_MPX = 0.8;
  static constexpr int RIFT_MIN = 2, RIFT_MAX = 32;
  static constexpr float RIFT_GAP = 760.0f, RIFT_TOWN_PAD = 260.0f, RIFT_SPREAD = 2.6f;
  static constexpr double HEALED_KEEP = 0.3;
  static constexpr float VIEW_MARGIN = 64.0f;
  static const std::map<std::string, double, std::less<>> RIFT_LEVEL;
  static const std::vector<std::string> REGION_MAPS;
  static const std::vector<double> RIFT_REGION_LEVEL;

  struct Spot {
    float x = 0, y = 0, rw = 0;
    double angle = 0, seed = 0;
  };
  // One drawn rift; the lighting reads x, y, k and pulse.
  struct Rift {
    float x = 0, y = 0;
    float w = 0, h = 0, sh = 0;
    double seed = 0;
    float k = 1;
    float pulse = 1;
    engine::Weak<engine::CanvasItem> crack, smoke, holder;
    std::shared_ptr<engine::Material> crack_mat, smoke_mat;
  };
  // What placement reads of the world, for tests without a world screen.
  struct Inputs {
    float W = 0, H = 0;  // map pixels
    std::vector<engine::Rect2> safe;
    std::vector<engine::Vec2> doors, npcs;  // door centres and NPC places
    std::function<bool(float, float)> blocked;
    std::function<bool(float, float)> wet;  // outside the map, or a "water" or "none" tile
  };

  Rifts();

  void setup(WorldScreen* world, MapView* map, const engine::Json& entry);
  // Fades out all but the kept share of the rifts; nothing without a region or rifts.
  void heal();
  void tick(double delta_s, std::optional<engine::Rect2> view = std::nullopt);

  int region() const { return _region; }
  int _region = -1;
  std::vector<Rift> rifts;

  // The map id: the meta's, else the area cut at "#" and "~".
  static std::string map_id(const engine::Json& meta_id, std::string_view area);
  static double level_of(std::string_view id);
  static uint32_t seed_of(std::string_view id);
  static uint32_t _imul(uint64_t a, uint64_t b);
  double _rnd();
  static int _keep(int n);
  static int wanted(float W, float H, double level);
  // The accepted spots, in order, from the generator's current state.
  std::vector<Spot> place(const Inputs& in, double level);
  // Whether a spot of rift width rw at (x, y) may join the accepted ones.
  static bool fits(float x, float y, float rw, const std::vector<Spot>& got, const Inputs& in);
  uint32_t _seed = 0;

  // Rifts leaving after a heal: each waits its delay, then fades over 3 s.
  struct Leaving {
    Rift rift;
    double wait = 0, fade = 0;
  };
  std::vector<Leaving> leaving;

  static const std::shared_ptr<engine::Shader>& crack_shader();
  static const std::shared_ptr<engine::Shader>& smoke_shader();

 protected:
  void _process(double delta_s) override;

 private:
  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  double _clock = 0.0;
};

}  // namespace nadrel
