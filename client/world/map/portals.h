#pragma once
// Portals puts a swirling portal into every door of kind "dungeon", "deep" or "homestead", and
// into a "leave" door that belongs to the Homestead Gate. A door in front of a standing prop with
// a doorway (a house, a hall, a delve gate, the Homestead Gate, a temple ruin, a mausoleum, the
// citadel) fills that doorway and is drawn with the prop, fading with it when the hero walks
// behind it; any other door gets a free oval on its lower edge, fitted into the black hole of a
// cave mouth when the terrain paints one there. The Homestead Gate's portal is green, all others
// violet. Dungeon doors crackle with a lightning storm; sealed doors show one of seven seal styles
// instead of the swirl until "dungeon_unseal" burns the seal away (1.8 s), after which the swirl
// fades in (0.8 s). The lighting layer lights every portal from `portals`.
//
// Randomness (bolts, strands, seeds) comes from `rand`, the run's generator unless a test gives
// its own. Rules written per frame run against a 60 Hz reference: the flash falls by 4.8 a second
// and burn bursts come 36 times a second at random.
//
// Lifetime: one per map, a child of the map view, freed with it; the swirl shader lives for the
// run. Main thread only.
#include "engine/core/object.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
class Shader;
class Sprite;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;
struct PropMeta;

class Portals : public engine::CanvasItem {
 public:
  static constexpr engine::Vec2 PORTAL_GATE{60, 84};
  static constexpr float VIEW_MARGIN = 64.0f;
  static constexpr double BURN_S = 1.8;
  static constexpr double FADE_IN_S = 0.8;
  static constexpr float ZAP_RANGE = 520.0f;

  using Path = std::vector<engine::Vec2>;
  using Segment = std::array<engine::Vec2, 2>;

  struct Bolt {
    Path pts;
    std::vector<Path> br;
    double t0 = 0, life = 0.3;
  };
  struct SealStyle {
    engine::Color fill, line, glow, hot;
    float w = 1, dx = 0, dy = 0, rate = 0;
    std::string fx_element, fx_kind;
  };
  static const std::map<std::string, SealStyle, std::less<>> SEALS;

  // One portal. Its drawings are placed at their map position minus `origin` (the parent's).
  struct Portal {
    engine::Weak<engine::CanvasItem> quad, glow, storm, web, fader;
    engine::Weak<engine::CanvasItem> parent;
    std::shared_ptr<engine::Material> material;
    float x = 0, y = 0, w = 0, h = 0;
    double seed = 0;
    float lx = 0, ly = 0, lr = 0;
    engine::Vec2 origin{0, 0};
    int dg = -1;
    std::string kind;
    bool green = false;
    bool hosted = false;
    float elev_top = 0, elev_bottom = 0, anchor_dx = 0;
    // the storm
    std::vector<Bolt> bolts;
    double next = 0, flash = 0;
    // the seal
    bool sealed = false;
    std::string seal;
    double burn = -1;
    std::vector<Segment> strands;
    double burst_acc = 0;
    double fade = -1;  // the swirl's fade-in, seconds; -1 when none runs
  };

  Portals();

  void setup(WorldScreen* world, MapView* map, const engine::Json& doors);
  // Burns away the seal of every sealed portal of that dungeon.
  void unseal(int dg);
  // One frame (run by _process); `view` is the visible map rectangle, nothing to take the world's.
  void tick(double delta_s, std::optional<engine::Rect2> view = std::nullopt);

  // Where a portal sits in a host picture: [x, y, width, height, arch radius], or empty.
  static std::vector<float> opening(std::string_view name, const PropMeta& meta);
  struct Hole {
    engine::Vec2 centre;
    float w = 0, h = 0;
  };
  // The black hole of a cave mouth near the door, from the map's last "Hole_Black" layer.
  std::optional<Hole> _hole_box(engine::Rect2 door) const;
  // The free portal's size fitted to a hole box (whole pixels).
  static engine::Vec2 fit(float box_w, float box_h);
  // A jagged polyline from a to b: 2^depth + 1 points.
  static Path _storm_path(engine::Vec2 a, engine::Vec2 b, float rough, int depth, const std::function<double()>& rand);
  static std::vector<Segment> _seal_strands(std::string_view style, float w, float h, const std::function<double()>& rand);
  // The offset of strand i (counted from 1) of a style at time t.
  static engine::Vec2 strand_drift(const SealStyle& s, int i, double t);
  // The burn front's y in the portal's pixels.
  static float burn_front(double burn, float h);

  void _tick_storm(Portal& p, double t);
  void _seal(Portal& p, std::string_view style);

  static const std::shared_ptr<engine::Shader>& shader();

  // How far the swirl's top and bottom edges lean with the view (the props' lean of `Sway`).
  struct Lean {
    engine::Vec2 top{0, 0}, bottom{0, 0};
  };
  static Lean lean(const Portal& p);

  std::vector<Portal> portals;
  // The hero's feet, from the world every frame (a test without a world sets it).
  std::optional<engine::Vec2> hero;
  // Fresh uniform numbers in [0, 1).
  std::function<double()> rand;
  double clock() const { return _clock; }
  int zaps = 0, booms = 0, bursts = 0, volleys = 0;  // what the layer asked of sound and effects

 protected:
  void _process(double delta_s) override;

 private:
  void _open_after_burn(Portal& p);
  void _draw_storm(const Portal& p, engine::DrawList& out) const;
  void _draw_seal(const Portal& p, engine::DrawList& out) const;
  friend class StormDrawing;
  friend class SealDrawing;

  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  double _clock = 0.0;
  double _dt = 0.0;  // this frame's time
};

}  // namespace nadrel
