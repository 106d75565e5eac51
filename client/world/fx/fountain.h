#pragma once
// Fountain draws a town's two-tier fountain: a jet rises from the spout and falls into the
// upper bowl, which spills over its rim into the lower basin in a thin curtain; both water
// surfaces scroll, drops that land leave ripples and now and then a splash, and glints wink
// on the basin. The stone is two packaged pictures (the fountain behind its water and the
// parts in front of it); the water surfaces are one shader masked to an ellipse over a
// repeating wave picture.
//
// It stands in the map's actors layer at its centre's line plus 32 px, so characters sort in
// front of it or behind it; everything under it is drawn in map coordinates. Off screen it
// keeps no drops and spawns none.
//
// Lifetime: one per map whose document marks a fountain, freed with the map. Main thread only.
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Material;
class Shader;
class Texture;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

class Fountain : public engine::CanvasItem {
 public:
  static constexpr float OX = 75, OY = 100;
  static constexpr engine::Vec2 LOW_C{0, 3}, LOW_R{50, 21};
  static constexpr engine::Vec2 UP_C{0, -38}, UP_R{20, 7};
  static constexpr double FRAME_CAP_S = 0.05;
  static constexpr double MAX_AGE_S = 3.0;
  static constexpr double JET_RATE = 80, LOW_SPILL_RATE = 85, UP_SPILL_CHANCE = 40, GLINT_CHANCE = 6;
  static constexpr const char* PICTURES[4] = {"art/fountain_a.png", "art/fountain_b.png", "art/wave_a.png",
                                              "art/wave_b.png"};

  // The wave shader: a rectangle `res` pixels large shows, inside the ellipse that fits it less
  // 2 px on every side, the picture `wave` (repeating, unfiltered) shifted by uOff pixels,
  // mirrored left to right when uMirror is 1, at the vertex colour times uAlpha.
  static const std::shared_ptr<engine::Shader> WAVE_SHADER;

  enum class Kind { jet, spill, splash };
  struct Drop {
    Kind kind = Kind::jet;
    engine::Vec2 p, v;  // relative to the centre
    float life = 0;
    float land = 0;  // spills and splashes: the height they land at
    bool upper = false;  // spills: into the upper bowl
  };
  struct Ripple {
    engine::Vec2 p;
    bool upper = false;
    float age = 0, dur = 1;
  };
  struct Glint {
    engine::Vec2 p;
    float age = 0;
  };

  Fountain();

  // Builds the fountain for the map object (its `x`, `y`); called once.
  void build(WorldScreen* world, MapView* map, const engine::Json& obj);

  // One frame (also run by _process with the view from the world's camera); `view` is the
  // visible part of the map, or nothing to count the fountain as on screen.
  void step(double delta_s, std::optional<engine::Rect2> view = std::nullopt);
  // Whether a view shows the fountain (with the margins a drop can reach).
  bool on_screen(const engine::Rect2& view) const;

  engine::Vec2 centre() const { return {cx, cy}; }
  float cx = 0, cy = 0;
  double clock() const { return _t; }
  const std::vector<Drop>& drops() const { return _drops; }
  std::vector<Drop>& drops() { return _drops; }  // tests place drops by hand
  const std::vector<Ripple>& ripples() const { return _ripples; }
  const std::vector<Glint>& glints() const { return _glints; }
  // The wave offsets of the lower two layers and the upper one.
  const std::array<engine::Vec2, 3>& wave_offsets() const { return _off; }
  // The drop spawns of this run (replaceable by a test's seeded source).
  engine::Rng rng;

  // The packaged pictures as textures (repeating and unfiltered for the waves), read once per
  // run; null where a file is missing or does not decode.
  static std::shared_ptr<engine::Texture> picture(int index);

 protected:
  void _process(double delta_s) override;

 private:
  class Drawer;
  void _spawn(double dt);
  void _move(double dt);

  WorldScreen* _world = nullptr;
  double _t = 0.0;
  double _jet_acc = 0.0, _spill_acc = 0.0;
  std::vector<Drop> _drops;
  std::vector<Ripple> _ripples;
  std::vector<Glint> _glints;
  std::array<engine::Vec2, 3> _off{};
  std::array<std::shared_ptr<engine::Material>, 3> _waves;
  std::array<engine::CanvasItem*, 3> _drawers{};  // lower, upper, drops
};

}  // namespace nadrel
