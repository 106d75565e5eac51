#pragma once
// Lighting shows the time of day on the map. A darkness overlay over the whole view pulls the
// world toward a deep blue by night (toward near-black in caves) except in soft holes of light
// around characters, fires, lamps, portals, rifts, lava and spell effects; the same overlay
// tints the world warm at dawn and dusk, blue at night and by the map's colour grade, except
// around bonfires, lava and rifts. Additive bloom glows mark the light sources (setting "glow").
// It switches the map's torches with the night, and publishes the night level (`night`) and this
// frame's warm light sources (`warm_sources`) for the other layers.
//
// The overlay reads the scene already drawn beneath it and two masks: off-screen canvases at a
// quarter of the world view's resolution, stamped again every frame (the light mask with the
// light list, the tint mask with the hole list). Interiors get bloom and torches but no overlay.
//
// Lifetime: one per map, a child of the map view, freed with it; the stamp and bloom textures
// and the overlay shader live for the run. Main thread only.
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/geometry.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
class OffscreenCanvas;
class Shader;
class Sprite;
class Texture;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

class Lighting : public engine::CanvasItem {
 public:
  static constexpr double NIGHT_DARK = 0.6;
  static constexpr double MASK_DIV = 4.0;
  static constexpr int GLOW_MAX = 140;
  static constexpr int Z_DARK = 4000;
  static constexpr int Z_GLOW = 4002;
  static constexpr double TORCH_ON_NIGHT = 0.18;
  static constexpr double TORCH_OFF_NIGHT = 0.1;
  static constexpr int STAMP_PX = 256;
  static constexpr int BLOOM_PX = 128;

  // A soft round light: map pixels, and a strength from 0 to 1.
  struct LightStamp {
    float x = 0, y = 0, r = 0, s = 1;
    bool operator==(const LightStamp&) const = default;
  };
  // A bloom glow; `seed` below 0 is a steady source.
  struct GlowSource {
    float x = 0, y = 0, r = 0;
    engine::Color col;
    float a = 0;
    double seed = -1;
    float warmth = 0;
  };
  // A projectile in flight and a short-lived effect light, as the effects layer reports them.
  struct ProjLight {
    float x = 0, y = 0;
    std::string k, n;  // kind and skill name
  };
  struct FxLight {
    float x = 0, y = 0, r = 0, t = 0, dur = 0;
  };
  // What the overlay does this frame.
  struct Look {
    double darkness = 0.86;
    engine::Color fill = engine::Color::from_rgba8(4, 3, 10);
    float radius_k = 1.0f;
    bool tint_on = false;
    engine::Color tint = engine::Color::white();
  };

  Lighting();

  void setup(WorldScreen* world, MapView* map);

  // This frame's night level: 1 in caves, 0 in interiors, else the night of the world's hour.
  double night = 0.0;
  // [x, y, radius, warmth] of every warm glow source of this frame.
  std::vector<std::array<float, 4>> warm_sources;
  bool cave = false;
  bool interior = false;
  bool torches_lit = false;
  // One point in every third cell of the map's lava layers.
  std::vector<engine::Vec2> lava_glow;
  // The effects layer's projectiles and lights of this frame (empty without one).
  std::vector<ProjLight> projs;
  std::vector<FxLight> fx_lights;

  // One frame (run by _process).
  void step(double delta_s);

  // --- the pieces of a frame, public for tests ---
  static Look look_for(bool cave, bool interior, double night, double warm, std::optional<uint32_t> grade);
  // The torch state after a frame: the first frame decides from the night alone; afterwards the
  // state holds between the two thresholds.
  static bool torch_state(bool first, bool lit, double night);
  // The colour of a projectile's glow by its kind.
  static engine::Color _proj_glow(std::string_view kind);
  // What the overlay makes of one pixel (the formula its shader runs).
  static engine::Color shade_reference(engine::Color scene, float light_mask, float tint_mask, const Look& look);
  // The lights of this frame with their radii times k, in order.
  std::vector<LightStamp> collect_lights(float k) const;
  // The bloom sources of this frame, in order.
  std::vector<GlowSource> gather_glow() const;
  // The bloom strength for the level (1 in a cave, else the night) and the setting.
  static double bloom_k(double level, bool glow_on);

  const Look& look() const { return _look; }
  const std::vector<LightStamp>& light_list() const { return _lights; }
  const std::vector<LightStamp>& hole_list() const { return _holes; }
  engine::Rect2 view() const { return {_top_left, _view_size}; }
  engine::Vec2 mask_size() const { return _mask_size; }
  float mask_scale() const { return _mask_scale; }
  // Bloom sprites in use this frame, and the pool they come from. They draw into a canvas at a
  // quarter of the view's resolution, which is added over the view at absolute z Z_GLOW.
  const std::vector<engine::Sprite*>& bloom_pool() const { return _pool; }
  int bloom_shown() const { return _shown; }
  // Where each bloom shown this frame stands in map pixels, and its scale on the map.
  struct BloomAt {
    engine::Vec2 pos;
    float scale = 0;
  };
  const std::vector<BloomAt>& bloom_at() const { return _bloom_at; }
  engine::OffscreenCanvas* bloom_canvas() const { return _bloom_canvas; }
  engine::CanvasItem* bloom_view() const { return _bloom_view; }
  engine::CanvasItem* overlay() const { return _overlay; }
  engine::OffscreenCanvas* light_canvas() const { return _light_canvas; }
  engine::OffscreenCanvas* tint_canvas() const { return _tint_canvas; }

  static const std::shared_ptr<engine::Texture>& stamp_tex();
  static const std::shared_ptr<engine::Texture>& bloom_tex();
  static const std::shared_ptr<engine::Shader>& overlay_shader();

 protected:
  void _process(double delta_s) override;

 private:
  void _effects();
  void _torches();
  void _bloom(double level);
  void _overlay_frame(double warm);

  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  engine::CanvasItem* _overlay = nullptr;
  std::shared_ptr<engine::Material> _overlay_material;
  engine::OffscreenCanvas* _light_canvas = nullptr;
  engine::OffscreenCanvas* _tint_canvas = nullptr;
  engine::CanvasItem* _light_drawer = nullptr;
  engine::CanvasItem* _tint_drawer = nullptr;
  std::vector<LightStamp> _lights;
  std::vector<LightStamp> _holes;
  Look _look;
  engine::Vec2 _top_left{0, 0};
  engine::Vec2 _view_size{0, 0};
  engine::Vec2 _mask_size{0, 0};
  float _mask_scale = 0.25f;
  std::vector<engine::Sprite*> _pool;
  std::vector<BloomAt> _bloom_at;
  engine::OffscreenCanvas* _bloom_canvas = nullptr;
  engine::CanvasItem* _bloom_view = nullptr;
  int _shown = 0;
  double _clock = 0.0;
  bool _torch_init = false;
};

}  // namespace nadrel
