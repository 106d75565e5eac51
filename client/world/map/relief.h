#pragma once
// Relief lights the map from the side with a sun that moves through the day: tile layers and
// prop pictures are shaded through normal maps, and the terrain as a whole through a height field
// made from the terrain grid (rock rises above dirt, water lies low). It owns four global shader
// parameters that every relief-aware material reads: `g_nmap` (the prop atlas's normal map),
// `g_sun` (unit direction towards the sun), `g_relief` (strength, 0 = off) and `g_rain`.
//
// Lifetime: static members only, never instantiated. The globals, the shaders, the sprite
// material and the tile materials (one per normal map) live for the run. Main thread only.
#include "engine/render/geometry.h"
#include "engine/render/shader_value.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class CanvasItem;
class Material;
class Shader;
class Texture;
}  // namespace engine

namespace nadrel {

class MapView;
enum class TerrainKind : uint8_t;

class Relief {
 public:
  Relief() = delete;

  static constexpr float STRENGTH = 0.85f;
  static constexpr int TERRAIN_Z = 1;
  // Height of each terrain kind in the height field; kinds not listed count 0.5.
  static const std::map<std::string, float, std::less<>> KIND_H;
  static float kind_height(std::string_view kind);
  static float kind_height(TerrainKind kind);

  // Overrides for the automation driver; -1 is off.
  static inline float force_hour = -1.0f;
  static inline float force_k = -1.0f;

  static void ensure_globals();
  // g_nmap = tex, or the flat normal picture when null.
  static void set_props_normals(std::shared_ptr<engine::Texture> tex);
  // The 4 x 4 flat normal picture (0.5, 0.5, 1.0).
  static const std::shared_ptr<engine::Texture>& flat_normals();
  // The setting "relief".
  static bool on();
  static engine::Vec3 sun_dir(float hour);
  // Sets g_relief and g_sun for this frame.
  static void tick(float hour, float night, bool dark, bool interior);
  // The sun term of a normal stored as a colour (0..1 per channel): n . sun - sun.z.
  static float sun_term(engine::Vec3 stored_normal, engine::Vec3 sun);
  // The map-sized relief quad (z 1, multiply blending), or null for a map of only grass, none and
  // edge tiles. The caller adds it to the map's ground layer.
  static std::unique_ptr<engine::CanvasItem> terrain_quad(MapView& map);
  // The height picture of a terrain grid, one byte per tile (exposed for tests).
  static std::vector<uint8_t> height_bytes(const std::vector<TerrainKind>& grid);
  static std::shared_ptr<engine::Material> tile_material(const std::shared_ptr<engine::Texture>& nmap);
  static std::shared_ptr<engine::Material> sprite_material();

  static const std::shared_ptr<engine::Shader>& tile_shader();
  static const std::shared_ptr<engine::Shader>& sprite_shader();
  static const std::shared_ptr<engine::Shader>& terrain_shader();

 private:
  static inline bool _globals = false;
};

}  // namespace nadrel
