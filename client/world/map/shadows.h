#pragma once
// Shadows casts the shadows of the map's standing props on the ground under a sun that steps
// across the sky with the hour (eight steps each side of noon, each change blended over 2.5 s)
// and fades by night, and keeps the one sun record that characters and monsters follow for
// their own cast shadows. It also owns the soft round blob picture under entities and effects.
//
// Every prop's silhouette (the top `base` rows of its picture, a region of the prop atlas, never
// a copy) lies flipped and sheared on the ground below its foot, with a blob at its foot; all of
// them are drawn into one group buffer and shown through one blur, so overlapping shadows never
// darken the ground beyond the group's opacity. Caves and interiors keep the default sun.
//
// Lifetime: one per map, a child of the map view, freed with it. The sun, the blob picture and
// the shaders are class-wide and outlive maps. Main thread only.
#include "engine/core/object.h"
#include "engine/render/canvas_item.h"
#include "engine/render/geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {
class CanvasGroup;
class Image;
class Material;
class Shader;
class Texture;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

// The sun that cast shadows follow.
struct Sun {
  double shear = 0.5;
  double squash = 0.42;
  double angle = -42.0;  // degrees
  double len = 1.0;      // shadow length relative to the default sun
  double alpha = 1.0;    // cast-shadow opacity factor
};

class Shadows : public engine::CanvasItem {
 public:
  static constexpr double SHADOW_SQUASH = 0.42;
  static constexpr double SHADOW_SHEAR = 0.5;
  static constexpr double SHADOW_ALPHA = 0.3;
  static constexpr double CAST_ALPHA = 0.26;
  static constexpr double CAST_ANGLE = -42.0;
  static constexpr int SUN_STEPS = 8;
  static constexpr double SUN_FADE_S = 2.5;
  static constexpr double PROP_CAST_LEN = 0.55;
  static constexpr int BLOB_PX = 64;
  static constexpr int Z_SHADOWS = 5;
  static constexpr float BUFFER_RES = 0.5f;  // group buffer pixels per view pixel

  // A sun position: shear and squash of the shadows, their angle in degrees and length
  // relative to the default sun.
  struct SunPos {
    double shear = 0, squash = 0, angle = 0, len = 0;
  };
  // One prop's shadow.
  struct Cast {
    engine::Weak<engine::CanvasItem> sil;
    float x = 0, gy = 0;  // the prop's left edge and ground line, map pixels
    float k = 1;          // 1 for buildings, PROP_CAST_LEN for the rest
  };

  Shadows();

  void setup(WorldScreen* world, MapView* map);
  // One frame (run by _process).
  void step(double delta_s);

  // The current sun; reset by each map's layer.
  static inline Sun sun{};
  // The sun step of an hour, -8 to 8: 0 around 12:30, -8 from midnight to 6:24, 8 from 18:36.
  static int sun_step(double hour);
  static SunPos sun_at(int step);
  // A 64 × 64 soft round shadow: black, opaque at the centre, 0.6 at 55 % of the radius, clear at
  // the rim. Made once; pictures made without a renderer upload when first drawn.
  static const std::shared_ptr<engine::Texture>& blob_tex();
  static engine::Image blob_image();
  static const std::shared_ptr<engine::Shader>& silhouette_shader();
  static const std::shared_ptr<engine::Shader>& group_shader();
  // The silhouette's transform for a sun: a point h pixels above the ground line and u from the
  // picture's left edge lands at (x + u + shear·k·h, gy + squash·k·h).
  static engine::Transform2D cast_transform(float x, float gy, float k, double shear, double squash);

  bool moves() const { return _moves; }
  const std::vector<Cast>& casts() const { return _casts; }
  engine::CanvasGroup* group() const { return _group; }
  std::optional<int> current_step() const { return _step; }
  bool blending() const { return _progress < 1.0; }

 protected:
  void _process(double delta_s) override;

 private:
  void _place();

  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  bool _moves = false;
  engine::CanvasGroup* _group = nullptr;
  std::vector<Cast> _casts;
  std::optional<int> _step;
  double _from_shear = 0, _from_squash = 0, _to_shear = 0, _to_squash = 0;
  double _progress = 1.0;
};

}  // namespace nadrel
