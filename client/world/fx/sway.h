#pragma once
// Sway gives standing props and signboards their shared material. For now it is a stand-in: every
// item gets the relief sprite material (relief-lit from the prop normal map when asked, with no
// wind sway and no lean), and the four wind and view globals are registered with their defaults
// so that the shaders that read them find values. `SWAY` holds the amplitude table.
//
// Lifetime: static members only, never instantiated. Main thread only.
#include "engine/render/geometry.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class CanvasItem;
}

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

 private:
  static inline bool _globals = false;
};

}  // namespace nadrel
