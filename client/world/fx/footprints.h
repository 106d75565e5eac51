#pragma once
// Footprints leaves fading prints behind walking characters on soft ground (sand, snow and mud).
// The world screen hands it every walker's position each frame; each walker keeps its own
// stride count and foot, and a print falls at every stride boundary on a soft tile, left and
// right of the path in turn. Prints live in a fixed ring: the newest overwrites the oldest.
//
// Lifetime: one per map, on the map view's ground layer (drawn under every actor), freed with
// it; the walkers and the ring go with it. Main thread only.
#include "client/world/map/map_view.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nadrel {

class Footprints : public engine::CanvasItem {
 public:
  static constexpr float FOOT_STRIDE = 20.0f;
  static constexpr float SPRINT_STRIDE_K = 1.35f;
  static constexpr std::size_t FOOT_MAX = 220;
  static constexpr float T = 32.0f;
  // A step longer than this is a teleport or a correction, not a step.
  static constexpr float JUMP_PX = 60.0f;
  static constexpr int Z = 4;

  struct Look {
    engine::Color tint;
    float alpha = 0, life = 0;
  };
  // The look of a print on a terrain; nothing for terrain that takes no prints.
  static std::optional<Look> FOOT_LOOK(TerrainKind kind);

  struct Print {
    engine::Vec2 p;
    float rot = 0, sx = 1, sy = 1;
    engine::Color col;
    double born = 0;
    float a = 0, life = 1;
  };
  struct Walker {
    float x = 0, y = 0, d = 0;
    int side = 1;
  };

  Footprints();

  // Takes the map's terrain grid and width; called once.
  void setup(MapView* map);
  // One walker's position this frame (by its entity id).
  void step(const std::string& key, float x, float y, bool moving, bool sprinting);
  // Advances the clock (also run each frame by _process).
  void advance(double dt);

  // How strongly a print of this age shows, 0..1 of its alpha: whole for 60 % of its life,
  // then fading to nothing at its end.
  static float fade(double age_s, float life);

  const std::vector<Print>& prints() const { return _prints; }
  std::size_t next_slot() const { return _next; }
  const std::map<std::string, Walker>& walkers() const { return _walkers; }
  double clock() const { return _t; }

 protected:
  void _process(double delta_s) override;
  void _draw(engine::DrawList& list) override;

 private:
  std::vector<TerrainKind> _grid;
  int _width = 0;
  std::map<std::string, Walker> _walkers;
  std::vector<Print> _prints;
  std::size_t _next = 0;
  double _t = 0.0;
};

}  // namespace nadrel
