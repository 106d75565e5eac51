#pragma once
// Vfx will draw the combat and spell effects of a map: projectiles, bursts, rings, flashes. For now it is a
// placeholder layer with its final interface: its set-up is recorded; `inst` is the layer of the current map.
//
// Lifetime: one per map, under the map view, freed with it. Main thread only.
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <optional>
#include <string>

namespace nadrel {

class MapView;
class WorldScreen;

class Vfx : public engine::CanvasItem {
 public:
  Vfx();

  void setup(WorldScreen* world, MapView* map);
  ~Vfx() override;

  // The effects the world asks for; each is recorded. `cast` and `aoe` say whether they drew
  // the skill's own effect (never yet, so the callers draw their fallback rings).
  void projectiles(const engine::Json& list);
  void proj_hit(engine::Vec2 at, double height);
  void dot(const std::string& kind, engine::Vec2 at);
  void heal(const engine::Json& ev, engine::Vec2 at);
  void slash(float x, float y, const std::string& facing, const std::string& col);
  bool cast(const engine::Json& ev, std::optional<engine::Vec2> at);
  void ring(float x, float y, const std::string& col, double radius, double opacity = 0.7);
  bool aoe(const engine::Json& ev);
  void buff(const engine::Json& ev, engine::Vec2 at);
  void level_up(engine::Vec2 at);
  void burst(const std::string& element, const std::string& kind, int count, float x, float y);
  void flash(const std::string& element, float x, float y, double radius, double ms = 260.0);
  void shock(const std::string& element, float x, float y, double radius, double ms = 420.0, bool ground = false);
  engine::Json skill_fx = engine::Json::object();
  engine::Json effect_fallback = engine::Json::object();

  // The effects layer of the current map, or none.
  static Vfx* inst() { return _inst; }

 private:
  static inline Vfx* _inst = nullptr;
};

}  // namespace nadrel
