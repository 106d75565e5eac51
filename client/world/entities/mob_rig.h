#pragma once
// MobRig animates a monster drawn from one still picture. It lays a regular grid mesh over the
// picture's visible body and every update moves the mesh's vertices so that the picture walks,
// gallops, crawls, slithers, hops, hovers, flaps, breathes, looks around, strikes, flinches,
// notices the player, roars, spawns and dies, by its body type, its motion and the cues its owner
// passes in. It also lays the posed mesh on the ground as the cast shadow, and reports dust puffs,
// a camera shake and the moment it noticed the player.
//
// The rig is plain maths on arrays made once at construction: it draws nothing and holds no node.
// Its only randomness is a uniform source in [0, 1) that the owner may pass (tests fix it).
//
// Lifetime: a value owned by its monster entity. Main thread only.
#include "engine/platform/json.h"
#include "engine/render/geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nadrel {

class MobRig {
 public:
  static constexpr int RIG_N = 12;
  static constexpr int RIG_N_LITE = 8;
  static constexpr double RIG_TURN = 0.16;
  static constexpr double STRIKE_S = 0.4;
  static constexpr double ALERT_S = 0.45;
  static constexpr double SPAWN_S = 0.5;
  static constexpr double DEATH_END = 1.25;  // in death-time units
  static constexpr double BOSS_DEATH_SCALE = 1.8;
  static constexpr double TELEPORT_PX = 60.0;
  static constexpr double DEFAULT_SCALE = 0.74;

  enum class Body : std::uint8_t { quad, biped, crawler, slither, blob, ghost, fly, float_, worm };
  enum class Fidget : std::uint8_t {
    look, sniff, shake, glance, flex, shift, twitch, rear, taste, rattle, hop, squish, drift, reach, loop,
    dart, spin, pulse
  };
  enum class BoneKind : std::uint8_t { head, arm, tail, wing, tent, other };

  // Uniform numbers in [0, 1).
  using Random = std::function<double()>;

  // Light mode: phones and tablets, or NADREL_MOBILE set. Read once; tests may set it.
  static bool lite_default();
  static inline std::optional<bool> lite_override;

  struct Bone {
    BoneKind kind = BoneKind::other;
    double u = 0, v = 0, radius = 0.1;  // picture fractions
    engine::Vec2 pivot;                 // world pixels from the feet
    double swing = 1, side = 1, phase = 0;
    std::vector<float> weight;  // per vertex
  };

  struct Dust {
    double x = 0, y = 0, size = 1;
  };

  // The pose a boss's owner lays over the rig.
  struct ExtPose {
    double sx = 1, sy = 1, lift = 0, roar = 0;
    std::optional<std::uint32_t> tint;  // 0xRRGGBB
  };

  // `bounds` is the rectangle of the picture's visible pixels; `px` world pixels per picture pixel.
  MobRig(const engine::Json& spec, engine::Rect2i bounds, int width, int height, double px, Random random = {},
         std::optional<bool> lite = std::nullopt);

  // The body type a spec names ("biped" when it names none or one the rig does not know).
  static Body body_of(std::string_view name);
  static const char* body_name(Body body);
  static double fidget_len(Fidget f);
  static const std::vector<Fidget>& fidgets_of(Body body);
  static double stride_of(Body body);
  static double lean_of(Body body);
  static double hover_of(Body body);
  static bool walker(Body body) { return body == Body::quad || body == Body::biped || body == Body::crawler; }
  // The strike's curve at s seconds after it began: wind-up back, lunge to +1, back to 0 at 0.4 s.
  static double strike_curve(double s);
  static double smoothstep(double a, double b, double v);

  // Where the owner puts the name label above the feet: H + hover height + 4.
  double label_top() const { return _H + _hover + 4.0; }

  void pop_in();
  void strike();
  void hit(bool crit, bool dot);
  void notice();
  void die();
  // One step. `state` is the server's AI state (none while dying); false once the death has ended.
  bool update(double dt, double x, double y, std::string_view facing, const std::string* state,
              const std::vector<std::string>& statuses);
  // Forgets the last position, so the next update takes no motion from the jump.
  void forget_position() { _has_pos = false; }

  // --- the mesh (public for the owner's drawing) ---
  std::vector<std::uint32_t> indices;
  std::vector<engine::Vec2> uvs;
  std::vector<engine::Vec2> pts;
  std::vector<engine::Vec2> cast_pts;

  // --- reports ---
  std::uint32_t tint = 0xffffff;
  double alpha = 1.0;
  double lift = 0.0;
  double flash = 0.0;
  bool noticed = false;
  std::vector<Dust> dust;
  bool shake = false;
  // --- from the owner ---
  bool in_view = true;
  std::optional<ExtPose> ext;
  // The sun's shear and squash for the cast shadow.
  double sun_shear = 0.5;
  double sun_squash = 0.42;

  // --- read by the owner and tests ---
  Body body() const { return _body; }
  bool boss() const { return _boss; }
  bool heavy() const { return _heavy; }
  bool lite() const { return _lite; }
  int grid_n() const { return _n; }
  std::size_t vertex_count() const { return _rest.size(); }
  std::size_t triangle_count() const { return indices.size() / 3; }
  double body_height() const { return _H; }
  double unit() const { return _unit; }
  double hover_height() const { return _hover; }
  int margin_px() const { return _margin; }
  double dir() const { return _dir; }
  double flip() const { return _flip; }
  bool turning() const { return _turn_left > 0.0; }
  double vx() const { return _vx; }
  double vy() const { return _vy; }
  double gait() const { return _g; }
  double t() const { return _t; }
  bool dead() const { return _death >= 0.0; }
  double death_clock() const { return _death; }
  double death_scale() const { return _ds; }
  double kick_velocity() const { return _kick.vel; }
  double squash_velocity() const { return _squash.vel; }
  double head_lag_velocity() const { return _head_lag.vel; }
  std::optional<Fidget> fidget() const { return _fid_on ? std::optional<Fidget>(_fid) : std::nullopt; }
  double fidget_countdown() const { return _fid_count; }
  bool striking() const { return _strike >= 0.0; }
  bool alerting() const { return _alert >= 0.0; }
  bool spawning() const { return _spawn >= 0.0; }
  const std::vector<Bone>& bones() const { return _bones; }
  engine::Vec2 rest(std::size_t k) const { return _rest[k]; }
  struct Weights {
    float hgt, wl, sr, wh, wt, edge;
  };
  Weights weights(std::size_t k) const { return {_hgt[k], _wl[k], _sr[k], _wh[k], _wt[k], _edge[k]}; }
  // Picture fractions: legs start, left/right split, hem start (negative: none).
  double legs_v() const { return _legs; }
  double split_u() const { return _split; }
  // Tests drive the random draws made after construction.
  void set_random(Random random) { _rnd = std::move(random); }
  // Tests set the facing and clock directly.
  void set_dir(double d) { _dir = _flip = d; }
  void set_clock(double t) { _t = t; }

 private:
  struct Spring {
    double val = 0, vel = 0;
    void step(double target, double stiff, double damp, double dt) {
      vel += ((target - val) * stiff - vel * damp) * dt;
      val += vel * dt;
    }
  };
  // What one update lays over the rest mesh.
  struct Pose {
    double br = 0, sx = 1, sy = 1, lean = 0, rot = 0, piv_h = 0, dx = 0, lift = 0, bob = 0;
    double sL = 0, sR = 0, lL = 0, lR = 0;
    double scut_a = 0, scut_p = 0, rip_a = 0, rip_p = 0, wave_a = 0, wave_p = 0, sway_a = 0, sway_p = 0;
    double alpha = 1;
  };

  double rnd() { return _rnd ? _rnd() : 0.5; }
  double rnd(double lo, double hi) { return lo + (hi - lo) * rnd(); }
  engine::Vec2 map_point(double uu, double ww) const;
  void end_fidget() { _fid_on = false; }
  void add_dust_ring(int n, double size);
  // Adds f(bone) to the angle of every bone of the kind.
  template <class F>
  void add_angle(BoneKind kind, F f) {
    for (std::size_t b = 0; b < _bones.size(); ++b)
      if (_bones[b].kind == kind) _ang[b] += f(_bones[b]);
  }
  void deform(const Pose& p);

  Random _rnd;
  Body _body = Body::biped;
  bool _boss = false, _heavy = false, _lite = false;
  double _flap = 1.0;
  int _n = RIG_N;
  int _margin = 1;
  double _H = 0, _unit = 0, _hover = 0, _ds = 1;
  double _foot = 1, _top = 0, _cu = 0.5, _legs = -1, _split = 0.5, _hem = -1;
  double _Dx = 0, _Dy = 0;
  double _tcx = 0, _tcy = 0;
  std::vector<engine::Vec2> _rest;
  std::vector<float> _hgt, _wl, _sr, _wh, _wt, _edge;
  std::vector<Bone> _bones;
  int _head = -1;  // index of the first head bone
  std::vector<double> _ang;
  std::vector<engine::Vec2> _off;

  double _t = 0;
  double _dir = 1, _flip = 1;
  double _turn_left = 0, _turn_target = 1;
  bool _has_pos = false;
  double _x = 0, _y = 0, _vx = 0, _vy = 0;
  double _phase = 0, _g = 0;
  long long _foot_idx = 0;
  Spring _lean, _head_lag, _kick, _squash;
  double _pant = 0;
  double _strike = -1, _alert = -1, _spawn = -1, _death = -1;
  std::optional<std::string> _last_state;
  bool _fid_on = false;
  Fidget _fid = Fidget::look;
  double _fid_t = 0, _fid_dur = 1, _fid_dir = 1, _fid_sign = 1;
  double _fid_count = 3;
  bool _thud = false;
  bool _stunned = false;
  bool _in_air = false;
};

}  // namespace nadrel
