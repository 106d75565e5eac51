#pragma once
// Sway gives every standing prop, signboard and grass tuft one shared shader whose parameters come
// from a handful of globals written once per frame by the weather (`tick`): g_time, g_wind,
// g_view and g_lean_h, besides relief's g_nmap, g_sun, g_relief and g_rain. Atlas pictures are
// lit by the props' normal map and, in rain, darken and carry thin runnels of water. Materials
// are shared by their parameters (`apply`), so props of one kind placed alike share one.
// `lean_at` gives the lean of a point for things drawn without the shader.
//
// The wind bend and the height lean are the shader's vertex stage; `displace` is the same
// formula on the processor.
//
// Lifetime: static members only, never instantiated. Main thread only.
#include "engine/render/geometry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class CanvasItem;
class Material;
class Shader;
}  // namespace engine

namespace nadrel {

class Sway {
 public:
  Sway() = delete;

  static constexpr float LEAN_H = 3600.0f;
  static constexpr float WIND_WAVE = 1400.0f;
  // Prop name to sway amplitude in pixels at the prop's top; props not listed do not sway.
  static const std::map<std::string, float, std::less<>> SWAY;
  static float amp_of(std::string_view prop);

  // Registers g_time (0), g_wind (0.6), g_view (0, 0) and g_lean_h (3600) once per run.
  static void ensure_globals();
  // Gives the item the material for these values. Registers the relief globals first.
  static void apply(engine::CanvasItem* item, float top_y, float bottom_y, float elev, float amp, float width,
                    std::optional<float> anchor_dx = std::nullopt, float elev_bottom = 0.0f,
                    bool relief = false);
  // The shared material for these values (made and cached on first use).
  static std::shared_ptr<engine::Material> material_for(float top_y, float bottom_y, float elev, float amp,
                                                        float width, std::optional<float> anchor_dx = std::nullopt,
                                                        float elev_bottom = 0.0f, bool relief = false);
  // The cache key of these values.
  static std::string key(float top_y, float bottom_y, float elev, float amp, float width,
                         std::optional<float> anchor_dx, float elev_bottom, bool relief);
  static std::size_t cached_materials() { return _cache().size(); }
  static const std::shared_ptr<engine::Shader>& shader();

  // Called once a frame by the weather: its clock, its wind, the view's centre in map pixels and
  // whether tall things lean (off inside buildings).
  static void tick(float t, float wind, engine::Vec2 view_center, bool lean);
  // The values of one material, as `apply` sets them.
  struct Bend {
    float top = 0.0f, bottom = 1.0f;  // local y of the top and bottom edges
    float elev_top = 0.0f, elev_bottom = 0.0f;
    float amp = 0.0f;
    engine::Vec2 wind_off{0.0f, 0.0f};
    float anchor_dx = 0.0f;
  };
  // How far the vertex stage moves a vertex at `local` of an item at `item_pos` whose vertex
  // lies at `map_pos`, with the globals at these values.
  static engine::Vec2 displace(const Bend& b, engine::Vec2 local, engine::Vec2 item_pos, engine::Vec2 map_pos,
                               float t, float wind, engine::Vec2 view, float lean_h);
  // The lean the shader gives a point `elev` pixels above `ground`; zero with the lean off.
  static engine::Vec2 lean_at(engine::Vec2 ground, float elev);

 private:
  static std::map<std::string, std::shared_ptr<engine::Material>>& _cache();
  static inline bool _globals = false;
  static inline engine::Vec2 _view{0.0f, 0.0f};
  static inline bool _leaning = true;
};

}  // namespace nadrel
