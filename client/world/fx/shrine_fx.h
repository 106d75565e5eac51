#pragma once
// ShrineFx is the shrine of the shards: the restored shards float as small faceted crystals in
// their regions' colours, orbiting over the shrine's bowl, which glows in their mean colour; a
// "?" hangs over the shrine while the player carries a shard; setting a shard plays a beam of
// light with rings and sparks; and once all seven are in, the shards spiral together into the
// whole stone, which then hovers radiant with rays and a column of light. Everything floating
// follows the shrine prop's lean toward the view.
//
// It stands in the map's actors layer at the shrine's foot, so it sorts with the characters.
// The beams, rings and sparks are the map's effect layer's (nothing without one); the sounds
// are the world screen's synthesiser's.
//
// Lifetime: one per map that has a shrine door, freed with the map; its animations stop with
// it. Main thread only.
#include "engine/core/rng.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Label;
class Sprite;
class Tween;
}  // namespace engine

namespace nadrel {

class MapView;
class WorldScreen;

class ShrineFx : public engine::CanvasItem {
 public:
  static constexpr const char* WHOLE_COL = "#ffe9a8";
  static const std::vector<std::string> SHARD_COLS;
  static constexpr float PROP_H = 116, PROP_GROUND = 114, CRADLE_Y = -4, BOWL_Y = 27, ORBIT_Y = 18;
  static constexpr engine::Vec2 ORBIT{26, 8};
  static constexpr engine::Vec2 CRADLE{0, -121}, BOWL{0, -90};
  // A story lists at most this many restored regions; the rest of a longer list is ignored.
  static constexpr std::size_t MAX_RESTORED = 16;
  static constexpr int MARK_Z = 4004;

  // The colour of a region's shard (indices outside 0..6 take the nearest end).
  static engine::Color shard_col(int region);
  // The regions of a story's `restored`: numbers taken as whole numbers, each once, in order,
  // at most MAX_RESTORED of them; anything else in the list is skipped.
  static std::vector<int> parse_restored(const engine::Json& story);
  // The heights above the ground point at which the cradle and the bowl take the prop's lean.
  static float cradle_elev() { return PROP_GROUND * 120.0f / PROP_H; }
  static float bowl_elev() { return PROP_GROUND * 89.0f / PROP_H; }

  // One shard's place on its orbit about the cradle and its depth (positive in front).
  struct OrbitPoint {
    engine::Vec2 p;
    float depth = 0;
  };
  static OrbitPoint orbit(engine::Vec2 cradle, int region, double clock, double gather);

  // The mean colour of the restored shards (the whole stone's colour when it shows or when
  // none is restored).
  static engine::Color mean_color(const std::vector<int>& restored, bool whole, double whole_show);

  // The glow over the cradle: tint (alpha included) and scale.
  struct Glow {
    engine::Color col = engine::Color::transparent();
    float scale = 0;
  };
  static Glow glow_for(double clock, double whole_show, double lit, bool carrying, engine::Color mean);

  // One face of a crystal: its outline, its depth, its fill and edge colours and its light.
  struct Face {
    std::vector<engine::Vec2> pts;
    float z = 0, d = 0;
    engine::Color fill, edge;
  };
  // The visible faces of a crystal of size s at c turned by rot, back to front; `radiant` is
  // the whole stone's look.
  static std::vector<Face> crystal_faces(engine::Vec2 c, float s, float rot, engine::Color col, float alpha,
                                         bool radiant);

  // The mark's rise (0..5 px) at a clock.
  static float mark_rise(double clock);

  ShrineFx();
  ~ShrineFx() override;

  // False when the entry's doors hold no door of kind "shrine" (the last one counts when
  // several do); otherwise stands at it, builds its parts and takes the entry's story.
  bool setup(WorldScreen* world, MapView* map, const engine::Json& entry);
  void set_story(const engine::Json& story);
  void ceremony(int region);
  void whole_ceremony();
  void beam(const std::string& col = WHOLE_COL);
  // One frame (also run by _process).
  void step(double dt);

  bool carrying = false;
  std::vector<int> restored;
  bool whole = false;
  // Reveals, set directly by the automation driver: per region, the whole stone, the gathering.
  std::map<int, double> _show;
  double _whole_show = 0.0;
  double _gather = 0.0;

  engine::Color colour = engine::Color::hex(WHOLE_COL);
  double clock = 0.0;
  engine::Vec2 cradle = CRADLE, bowl = BOWL;
  struct Mote {
    engine::Vec2 p, v;
    float age = 0, life = 1;
    engine::Color col;
  };
  std::vector<Mote> motes;
  engine::Rng rng;

  // The largest reveal of any shard.
  double lit() const;
  // The orbiting crystals as this frame draws them, back to front (none once the whole stone's
  // reveal reaches 0.6).
  struct Shown {
    int region = 0;
    engine::Vec2 p;
    float size = 0, alpha = 0, rot = 0;
  };
  std::vector<Shown> shown_crystals() const;
  engine::Sprite* glow_sprite() const { return _glow; }
  engine::Label* mark() const { return _mark; }
  engine::CanvasItem* mark_holder() const { return _mark_holder; }
  engine::CanvasItem* light_drawer() const { return _light; }

 protected:
  void _process(double delta_s) override;
  void _draw(engine::DrawList& list) override;

 private:
  class Light;
  void _draw_crystal(engine::DrawList& list, engine::Vec2 c, float s, float rot, engine::Color col, float alpha,
                     bool radiant) const;
  void _restore_tween(int region);
  void _sounds();
  engine::Vec2 _global(engine::Vec2 local) const { return position() + local; }

  WorldScreen* _world = nullptr;
  engine::Sprite* _glow = nullptr;
  engine::CanvasItem* _light = nullptr;
  engine::CanvasItem* _mark_holder = nullptr;
  engine::Label* _mark = nullptr;
  std::map<int, std::shared_ptr<engine::Tween>> _show_tw;
  std::shared_ptr<engine::Tween> _whole_tw;
};

}  // namespace nadrel
