#pragma once
// Vfx draws the combat and spell effects of one map: particles, animated sprites, sweeping
// arcs, lightning bolts, ground cracks, melee slashes, expanding rings, flying projectiles and
// the teleport beams, plus short-lived lights that the map's lighting turns into glow.
//
// Everything is immediate-mode: effects are plain records in capped lists, aged every frame
// and dropped at the end of their life, and four drawing children redraw them each frame:
// additive and normal effects above the night darkness, and a normal and an additive drawer
// on the map's ground layer under characters and props. Every texture is generated once per
// run, white with alpha, and tinted when drawn.
//
// Lifetime: one per map, a child of the map view, freed with it; `inst` names the layer set up
// last and is empty once it is gone. Delayed parts of effects (`later`) are dropped with the
// layer. Main thread only.
#include "engine/core/object.h"
#include "engine/core/rng.h"
#include "engine/platform/json.h"
#include "engine/render/canvas_item.h"
#include "engine/render/color.h"
#include "engine/render/image.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Texture;
}

namespace nadrel {

class CharEnt;
class MapView;
class WorldScreen;

// One element's colours: a ramp from birth (brightest) to death, a glow, an optional deep tone.
struct ElementPalette {
  std::array<engine::Color, 4> c;
  engine::Color glow;
  std::optional<engine::Color> dark;
};

// The generated textures, by index; `Vfx::tex_name` gives their names.
enum class VfxTex : int {
  soft, spark, smoke, star, ring, rune, shard, streak, knife, pillar, tpbeam, tpdot, tpring, gearflame, count
};

struct VfxParticle {
  VfxTex tex = VfxTex::spark;
  engine::Vec2 pos, vel;
  float grav = 0, life = 1, age = 0;
  float s0 = 1, s1 = 0, a0 = 1, a1 = 0;
  float rot = 0;
  bool ramped = false;
  std::array<engine::Color, 4> ramp{};
  engine::Color tint = engine::Color::white();
  bool add = true;
};

struct VfxSprite {
  VfxTex tex = VfxTex::soft;
  engine::Vec2 pos;
  engine::Color tint = engine::Color::white();
  float a0 = 1, a1 = 0;
  float rot = 0, spin = 0;
  engine::Vec2 origin{0.5f, 0.5f};
  float dur = 0.4f, delay = 0;
  std::string ease = "cubic_out";
  engine::Vec2 s0{1, 1}, s1{1, 1};
  bool add = true;
  bool ground = false;
  float t = 0;
  bool removed = false;  // taken away early by its owner
};

// Options of `spr`; unset ones take the defaults (durations in ms).
struct SprOpts {
  std::optional<int> tint;  // 24-bit RGB
  std::optional<engine::Color> color;  // an already made tint wins over `tint`
  double a0 = 1.0;
  std::optional<double> a1;
  double rot = 0, spin = 0;
  engine::Vec2 origin{0.5f, 0.5f};
  double dur = 400, delay = 0;
  std::string ease = "cubic_out";
  bool normal = false, ground = false;
  double s0 = 1.0;
  std::optional<double> sx, sy, s1, sx1, sy1;
};

struct VfxLight {
  float x = 0, y = 0, r = 0, t = 0, dur = 0;
};

// A live projectile as the layer keeps it between snapshots.
struct VfxProj {
  std::string k, n;
  float x = 0, y = 0, vx = 0, vy = 0;
  float acc = 0;      // trail time not yet spent
  uint64_t seq = 0;   // order of first sight
  engine::Json spec;  // its skill's look, or null
  // From the look, read once: element, size and projectile style.
  std::string el, p;
  double big = 1.0;
};

class Vfx : public engine::CanvasItem {
 public:
  static constexpr int Z_FX = 4003;
  static constexpr int Z_FX_NORMAL = 4001;
  static constexpr int Z_GROUND = 6;
  static constexpr size_t MAX_PARTICLES = 1500;
  // Caps of the other record lists; what arrives at a full list is dropped.
  static constexpr size_t MAX_SPRITES = 1500;
  static constexpr size_t MAX_LIGHTS = 256;
  static constexpr size_t MAX_RECORDS = 256;
  static constexpr size_t MAX_PROJS = 512;
  static constexpr double MAX_DT = 0.25;
  // Area radii from the server are clamped to this before they size anything.
  static constexpr double MAX_RADIUS = 2000.0;
  static constexpr double SHAKE_RANGE = 480.0;
  static constexpr double HIT_RANGE = 140.0;
  static constexpr int TP_TRIES = 20;

  Vfx();
  ~Vfx() override;

  void setup(WorldScreen* world, MapView* map);

  // --- the layer ---
  static const ElementPalette& pal(const std::string& element);
  static const char* tex_name(VfxTex t);
  // The white picture of a texture, as generated (tests read its alpha).
  static engine::Image make_image(VfxTex t);
  // Every texture by name, built by the first setup; shared by all layers and the gear flames.
  static const std::map<std::string, std::shared_ptr<engine::Texture>>& tex();
  static double ease(const std::string& name, double k);
  static engine::Color ramp_at(const std::array<engine::Color, 4>& c, float k);

  void burst(const std::string& element, const std::string& kind, int count, float x, float y,
             std::optional<std::pair<double, double>> angle_deg = std::nullopt);
  std::shared_ptr<VfxSprite> spr(const std::string& texture, float x, float y, const SprOpts& o = {});
  std::shared_ptr<VfxSprite> spr(VfxTex texture, float x, float y, const SprOpts& o = {});
  void light(float x, float y, double radius, double seconds);
  // Advances every effect to this monotonic time (seconds); the first call only starts the clock.
  void tick(double now_s);
  // Advances every effect by dt seconds (clamped to 0..0.25).
  void update(double dt);

  // --- primitives ---
  void flash(const std::string& element, float x, float y, double radius, double ms = 260.0);
  void shock(const std::string& element, float x, float y, double radius, double ms = 420.0, bool ground = false);
  void rune(const std::string& element, float x, float y, double radius, double ms = 700.0, double spin = 2.4);
  void pillar(const std::string& element, float x, float y, double size = 1.0);
  void shake(float x, float y, double ms, double amplitude);
  void later(double ms, std::function<void()> fn);
  void arc(const std::string& element, float x, float y, double radius, double angle, double sweep, double seconds,
           double width, double spins = 0.0);
  void crack(float x, float y, double radius);
  void bolt(const std::string& element, float x0, float y0, float x1, float y1);
  void move(std::vector<std::shared_ptr<VfxSprite>> sprites, float x0, float y0, float x1, float y1, double ms,
            std::function<void(float, float)> step = nullptr, std::function<void()> done = nullptr);
  void slash(float x, float y, const std::string& facing, const std::string& col);
  void ring(float x, float y, const std::string& col, double radius, double opacity = 0.7);

  // --- skill effects ---
  // The look of a skill by name, else of its effect name; null when neither has a row or the
  // row has no element.
  engine::Json spec(const std::string& name, const std::string& effect) const;
  bool cast(const engine::Json& ev, std::optional<engine::Vec2> at);
  bool aoe(const engine::Json& ev);
  void heal(const engine::Json& ev, std::optional<engine::Vec2> at);
  void buff(const engine::Json& ev, std::optional<engine::Vec2> at);
  void level_up(std::optional<engine::Vec2> at);
  void dot(const std::string& kind, std::optional<engine::Vec2> at);

  // --- projectiles and teleports ---
  void projectiles(const engine::Json& list);
  void proj_hit(engine::Vec2 at, double height);
  void tp_out(engine::Node* who);
  void tp_in(engine::Node* who, int tries = 0);

  // The effects layer of the current map, or none.
  static Vfx* inst();

  engine::Json skill_fx = engine::Json::object();
  engine::Json effect_fallback = engine::Json::object();
  std::vector<VfxLight> lights;
  std::map<std::string, VfxProj> projs;
  engine::Rng rng;

  // Read by tests and the benchmark.
  struct Arc {
    std::string el;
    engine::Vec2 c;
    float r, ang, sweep, dur, w, spins, age = 0;
  };
  struct Crack {
    std::vector<std::vector<engine::Vec2>> lines;
    float age = 0;
  };
  struct Bolt {
    std::string el;
    engine::Vec2 a, b;
    float age = 0, next = 0;
    std::vector<engine::Vec2> pts;
    std::vector<std::vector<engine::Vec2>> branches;
    int shapes = 0;  // how many times it was reshaped
  };
  struct Mover {
    std::vector<std::shared_ptr<VfxSprite>> sprites;
    engine::Vec2 a, b;
    float dur, age = 0;
    std::function<void(float, float)> step;
    std::function<void()> done;
  };
  struct Slash {
    engine::Vec2 p;
    std::string facing;
    engine::Color col;
    float age = 0;
  };
  struct Ring {
    engine::Vec2 c;
    engine::Color col;
    float r, a, age = 0;
  };
  const std::vector<VfxParticle>& particles() const { return _parts; }
  const std::vector<std::shared_ptr<VfxSprite>>& sprites() const { return _sprites; }
  const std::vector<Arc>& arcs() const { return _arcs; }
  const std::vector<Crack>& cracks() const { return _cracks; }
  const std::vector<Bolt>& bolts() const { return _bolts; }
  const std::vector<std::shared_ptr<Mover>>& movers() const { return _movers; }
  const std::vector<Slash>& slashes() const { return _slashes; }
  const std::vector<Ring>& rings() const { return _rings; }
  // The four drawers: additive, normal, ground normal, ground additive.
  engine::CanvasItem* drawer(int i) const { return _drawers[size_t(i)]; }
  // The jagged path of n segments from a to b (see the crack and bolt looks).
  std::vector<engine::Vec2> jagged(engine::Vec2 a, engine::Vec2 b, int n, float amp);
  // Particles born since the layer was made (trail density is measured with it).
  uint64_t spawned = 0;
  // A milliseconds clock for the orb's pulse (monotonic).
  double pulse_ms = 0.0;

 protected:
  void _process(double delta_s) override;

 private:
  class Drawer;

  void _draw_layer(int which, engine::DrawList& list);
  void _proj_update(double dt);
  void _impact(const VfxProj& p, float x, float y);
  void _tp_hide(engine::Node* who, bool ghost);
  CharEnt* _hero() const;

  WorldScreen* _world = nullptr;
  MapView* _map = nullptr;
  std::array<engine::CanvasItem*, 4> _drawers{};
  std::vector<engine::Weak<engine::CanvasItem>> _ground_drawers;
  bool _ticked = false;
  double _last_s = 0.0;
  uint64_t _proj_seq = 0;
  std::vector<VfxParticle> _parts;
  std::vector<std::shared_ptr<VfxSprite>> _sprites;
  std::vector<Arc> _arcs;
  std::vector<Crack> _cracks;
  std::vector<Bolt> _bolts;
  std::vector<std::shared_ptr<Mover>> _movers;
  std::vector<Slash> _slashes;
  std::vector<Ring> _rings;
};

}  // namespace nadrel
