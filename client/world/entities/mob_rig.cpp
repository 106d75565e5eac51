/*
 * Animates one flat monster picture by bending a grid of vertices laid over it. The constructor
 * gives each vertex weights for legs, hem, trunk, edge and bones, and update() turns position,
 * facing, state and statuses into one Pose per frame, which deform() applies to the mesh and its
 * ground shadow. Commands such as strike(), hit() and die() start clocks or push springs, and the
 * next update() shows the result. A negative clock means that motion is idle. Vertices restart
 * from their rest places in each deform(), so poses do not pile up. Dust, flash, tint, alpha and
 * lift are left as plain values for the owner to draw.
 */
#include "client/world/entities/mob_rig.h"

#include "client/settings.h"

#include "engine/core/rng.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TAU = 2.0 * std::numbers::pi;
// Shadows lie flatter than the sun's own figures: its squash over the length of (shear, squash).
const double SHADOW_K = 0.42 / std::hypot(0.5, 0.42);

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Zero counts as positive, so a direction taken from it is never 0.
double sgn(double v) { return v < 0 ? -1.0 : 1.0; }

// True for a boolean true or a nonzero number; a missing key, a string or a null is false.
bool truthy(const engine::Json& spec, std::string_view key) {
  const engine::Json* v = engine::jfind(spec, key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  return v->is_number() && v->get<double>() != 0.0;
}

// A finite number under the key, or nothing.
std::optional<double> number(const engine::Json& spec, std::string_view key) {
  const engine::Json* v = engine::jfind(spec, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// An unknown name becomes `other`, which no motion below addresses, so such a bone loads but stays
// at rest.
MobRig::BoneKind bone_kind(std::string_view k) {
  if (k == "head") return MobRig::BoneKind::head;
  if (k == "arm") return MobRig::BoneKind::arm;
  if (k == "tail") return MobRig::BoneKind::tail;
  if (k == "wing") return MobRig::BoneKind::wing;
  if (k == "tent") return MobRig::BoneKind::tent;
  return MobRig::BoneKind::other;
}

}  // namespace

bool MobRig::lite_default() {
  // The override is looked at on each call, while the platform's answer is asked once and kept.
  if (lite_override) return *lite_override;
  static const bool lite = Settings::is_mobile();
  return lite;
}

double MobRig::smoothstep(double a, double b, double v) {
  // Equal edges would divide by zero, so they act as a hard step. Otherwise the ramp is eased: for
  // 70 to 120, a value of 82.5 gives k = 0.25 and a result of about 0.16.
  if (b == a) return v < a ? 0.0 : 1.0;
  const double k = clamp01((v - a) / (b - a));
  return k * k * (3.0 - 2.0 * k);
}

// Names that match nothing fall back to biped.
MobRig::Body MobRig::body_of(std::string_view n) {
  if (n == "quad") return Body::quad;
  if (n == "crawler") return Body::crawler;
  if (n == "slither") return Body::slither;
  if (n == "blob") return Body::blob;
  if (n == "ghost") return Body::ghost;
  if (n == "fly") return Body::fly;
  if (n == "float") return Body::float_;
  if (n == "worm") return Body::worm;
  return Body::biped;
}

// Indexed by the enum's value, like the fidget, stride, lean and hover tables below: their order
// must follow Body, and a new body needs an entry in each.
const char* MobRig::body_name(Body b) {
  static constexpr const char* NAMES[] = {"quad", "biped", "crawler", "slither", "blob",
                                          "ghost", "fly", "float", "worm"};
  return NAMES[int(b)];
}

// Lengths in seconds, in the order of Fidget. None may be zero, since update() divides by them.
double MobRig::fidget_len(Fidget f) {
  static constexpr double LEN[] = {1.4, 1.2, 0.6, 1.6, 1.2, 1.4, 0.5, 1.2, 0.9,
                                   1.0, 0.6, 0.9, 2.2, 1.3, 0.8, 0.6, 1.2, 1.2};
  return LEN[int(f)];
}

// No list may be empty: update() takes size() - 1 as the highest index.
const std::vector<MobRig::Fidget>& MobRig::fidgets_of(Body b) {
  using F = Fidget;
  static const std::vector<F> LISTS[] = {
      {F::look, F::sniff, F::shake, F::glance},  // quad
      {F::look, F::glance, F::flex, F::shift},   // biped
      {F::twitch, F::rear, F::glance},           // crawler
      {F::taste, F::rattle, F::rear},            // slither
      {F::hop, F::squish, F::glance},            // blob
      {F::drift, F::reach, F::glance},           // ghost
      {F::loop, F::dart, F::glance},             // fly
      {F::spin, F::pulse},                       // float
      {F::rear, F::taste},                       // worm
  };
  return LISTS[int(b)];
}

// Body heights travelled in one full gait cycle. A quad 100 px tall covers 130 px before its legs
// repeat.
double MobRig::stride_of(Body b) {
  static constexpr double V[] = {1.3, 1.0, 0.6, 1.4, 1.6, 2.0, 2.0, 2.0, 1.4};
  return V[int(b)];
}

// How strongly forward speed tips the body; 0 keeps a blob upright however fast it goes.
double MobRig::lean_of(Body b) {
  static constexpr double V[] = {0.5, 0.7, 0.3, 0.2, 0.0, 1.2, 1.4, 0.6, 0.8};
  return V[int(b)];
}

// Resting height above the ground as a share of body height: a fly 100 px tall floats at 28 px.
double MobRig::hover_of(Body b) {
  static constexpr double V[] = {0, 0, 0, 0, 0, 0.1, 0.28, 0.2, 0};
  return V[int(b)];
}

// Offset of a blow s seconds in: drawn back to -0.45 by 0.09 s, thrown to 1 by 0.17 s, eased back
// to 0 by 0.40 s. The pieces meet at their ends, so nothing jumps; at 0.13 s, halfway through the
// throw, it is 0.275.
double MobRig::strike_curve(double s) {
  if (s < 0.09) return -0.45 * std::sin(s / 0.09 * PI / 2.0);
  if (s < 0.17) return -0.45 + 1.45 * smoothstep(0.0, 1.0, (s - 0.09) / 0.08);
  return 1.0 - smoothstep(0.0, 1.0, (s - 0.17) / 0.23);
}

// Bad input is replaced, not refused: a spec that is no object reads as an empty one, sizes are at
// least 1, a useless scale becomes the default and empty bounds become the whole picture. The
// random source is drawn from in a set order (bones first, then the start state), so moving a draw
// changes what a fixed source produces.
MobRig::MobRig(const engine::Json& spec, engine::Rect2i bounds, int width, int height, double px, Random random,
               std::optional<bool> lite)
    : _rnd(std::move(random)) {
  if (!_rnd) _rnd = [] { return engine::default_rng().randf(); };
  // Static because `sp` is a reference and may point at it.
  static const engine::Json EMPTY = engine::Json::object();
  const engine::Json& sp = spec.is_object() ? spec : EMPTY;
  _body = body_of(engine::jstr(sp, "body", "biped"));
  _boss = truthy(sp, "boss");
  _heavy = truthy(sp, "heavy");
  _lite = lite.value_or(lite_default());
  _flap = number(sp, "flap").value_or(1.0);
  width = std::max(1, width);
  height = std::max(1, height);
  if (!std::isfinite(px) || px <= 0) px = DEFAULT_SCALE;
  if (bounds.empty()) bounds = {0, 0, width, height};

  // 1-2: sizes, margin and the body's frame.
  _Dx = width * px;
  _Dy = height * px;
  // One picture pixel per 64 of width, at least 1: a picture 128 wide gets 2. The spare rim keeps
  // soft edge pixels inside the grid.
  _margin = std::max(1, int(std::lround(width / 64.0)));
  // Feet and head top as fractions of the picture height. Bounds with y = 20 and h = 100 in a
  // picture 128 high give 0.9375 and about 0.156, so _H is 100 picture pixels times the scale.
  _foot = double(bounds.y + bounds.h) / height;
  _top = double(bounds.y) / height;
  _cu = (bounds.x + bounds.w * 0.5) / width;
  _H = (_foot - _top) * _Dy;
  // 1 for a body 45 px tall; dust sizes grow with its square root.
  _unit = _H / 45.0;
  // Where the legs begin, as a fraction of the height; -1 switches leg motion off, as it does for
  // the hem below.
  _legs = number(sp, "legs").value_or(walker(_body) ? 0.8 : -1.0);
  _split = number(sp, "split").value_or(_cu);
  _hem = number(sp, "hem").value_or(-1.0);

  // 4: the grid's span, the body plus the margin, inside the picture.
  const double m = _margin;
  // Clipped to the picture so texture coordinates stay within 0 to 1.
  const double u0 = std::max(0.0, (bounds.x - m) / width), u1 = std::min(1.0, (bounds.x + bounds.w + m) / width);
  const double v0 = std::max(0.0, (bounds.y - m) / height), v1 = std::min(1.0, (bounds.y + bounds.h + m) / height);

  // 5: vertices and their weights.
  _n = _lite && !_boss ? RIG_N_LITE : RIG_N;
  const int n = _n;
  const std::size_t count = std::size_t(n + 1) * std::size_t(n + 1);
  _rest.resize(count);
  uvs.resize(count);
  _hgt.resize(count);
  _wl.resize(count);
  _sr.resize(count);
  _wh.resize(count);
  _wt.resize(count);
  _edge.resize(count);
  // Crawlers get no leg weights; they scuttle by the edge weights below.
  const bool legged = walker(_body) && _body != Body::crawler && _legs >= 0.0;
  const double body_span = _foot - _top;
  const double mid_v = (_top + _foot) * 0.5;
  // Row by row from the top. The weight arrays were resized to zeros, so a weight skipped here
  // simply means no effect.
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const std::size_t k = std::size_t(j) * std::size_t(n + 1) + std::size_t(i);
      const double uu = u0 + (u1 - u0) * i / n, ww = v0 + (v1 - v0) * j / n;
      _rest[k] = map_point(uu, ww);
      uvs[k] = {float(uu), float(ww)};
      // 0 at the feet, 1 at the top of the body.
      _hgt[k] = float(body_span > 0 ? clamp01((_foot - ww) / body_span) : 0.0);
      // Grows from 0 at the leg line to 1 at the feet. The comparison also keeps the divisor above
      // zero.
      if (legged && _foot > _legs) _wl[k] = float(std::pow(clamp01((ww - _legs) / (_foot - _legs)), 1.2));
      // 0 belongs to the left leg and 1 to the right, blended over a strip 0.2 of the picture wide
      // so the cloth between them does not tear.
      _sr[k] = float(smoothstep(_split - 0.1, _split + 0.1, uu));
      if (_hem >= 0.0 && _foot > _hem) _wh[k] = float(clamp01((ww - _hem) / (_foot - _hem)));
      // The trunk weight that breathing uses: full within 0.15 of the body's centre, gone by 0.38.
      _wt[k] = float(1.0 - smoothstep(0.15, 0.38, std::hypot(uu - _cu, ww - mid_v)));
      if (_body == Body::crawler)
        _edge[k] = float(std::max(smoothstep(0.18, 0.4, std::fabs(uu - _cu)),
                                  smoothstep(0.65, 0.95, body_span > 0 ? (ww - _top) / body_span : 0.0)));
    }
  }
  // 6: the trunk's centre.
  const engine::Vec2 tc = map_point(_cu, mid_v);
  _tcx = tc.x;
  _tcy = tc.y;

  // 7: bones.
  for (const auto& b : engine::jarr(sp, "bones")) {
    // A bone is [kind, u, v, radius, pivot u, pivot v] in picture fractions. One that is short,
    // mistyped or not finite is skipped and the rest still load.
    if (!b.is_array() || b.size() < 6) continue;
    bool ok = b[0].is_string();
    for (std::size_t q = 1; q < 6; ++q) ok = ok && b[q].is_number() && std::isfinite(b[q].get<double>());
    if (!ok) continue;
    Bone bone;
    bone.kind = bone_kind(b[0].get_ref<const std::string&>());
    bone.u = b[1].get<double>();
    bone.v = b[2].get<double>();
    // Kept above zero because the weights divide by it.
    bone.radius = std::max(1e-6, b[3].get<double>());
    const double pu = b[4].get<double>(), pv = b[5].get<double>();
    bone.pivot = map_point(pu, pv);
    // Makes one formula serve raised and hanging limbs: a positive angle times `swing` carries the
    // tip forward whether it lies above its pivot or below it.
    bone.swing = bone.v < pv ? 1.0 : -1.0;
    // Mirrors left and right, so angles times `side` open or close a pair together.
    bone.side = bone.u < _cu ? -1.0 : 1.0;
    // A random offset keeps the bones from swaying in unison.
    bone.phase = rnd() * 6.3;
    bone.weight.resize(count);
    // Full weight within half the radius, fading to none at the radius.
    for (std::size_t k = 0; k < count; ++k)
      bone.weight[k] = float(1.0 - smoothstep(0.5, 1.0, std::hypot(uvs[k].x - bone.u, uvs[k].y - bone.v) / bone.radius));
    // The first head bone alone gets the trailing motion of step 18.
    if (bone.kind == BoneKind::head && _head < 0) _head = int(_bones.size());
    _bones.push_back(std::move(bone));
  }
  _ang.assign(_bones.size(), 0.0);
  _off.assign(_bones.size(), {});

  // 8: two triangles per cell.
  indices.reserve(std::size_t(n) * std::size_t(n) * 6);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // `a` is the cell's top left vertex and `c` the one below it. With n = 2 the first cell has
      // a = 0 and c = 3, giving triangles 0, 3, 1 and 1, 3, 4.
      const std::uint32_t a = std::uint32_t(j * (n + 1) + i), c = a + std::uint32_t(n + 1);
      indices.insert(indices.end(), {a, c, a + 1, a + 1, c, c + 1});
    }
  }
  // 9: death time and hover.
  _ds = _boss ? BOSS_DEATH_SCALE : 1.0;
  _hover = hover_of(_body) * _H;
  // Gives both arrays their full size; deform() writes into them by index.
  pts = _rest;
  cast_pts = _rest;
  dust.reserve(16);

  // The motion state's random start.
  _t = rnd() * 10.0;
  _dir = _flip = rnd() < 0.5 ? -1.0 : 1.0;
  _turn_target = _dir;
  _phase = rnd() * 6.3;
  _fid_count = rnd(1.5, 6.5);
}

// Picture fractions to pixels with the origin between the feet and y negative upward. With _cu
// 0.5, _foot 0.9 and a picture drawn 128 px square, (0.75, 0.4) lands at (32, -64).
engine::Vec2 MobRig::map_point(double uu, double ww) const {
  return {float((uu - _cu) * _Dx), float((ww - _foot) * _Dy)};
}

// An ellipse 0.35 of the body height to each side but just 4 px deep, so it looks as if it lies on
// the ground.
void MobRig::add_dust_ring(int n, double size) {
  for (int i = 0; i < n; ++i) {
    const double a = TAU * i / n;
    dust.push_back({0.35 * _H * std::cos(a), -1.0 + 4.0 * std::sin(a), rnd(2.5, 4.5) * size});
  }
}

void MobRig::pop_in() {
  _spawn = 0.0;
  add_dust_ring(5, 0.9);
}

void MobRig::strike() {
  _strike = 0.0;
  end_fidget();
}

// Pushes spring velocities rather than positions, so quick hits add up and the springs bring the
// body back. A boss takes a third of the kick: a critical hit gives 80 instead of 240. `dot` wins
// over `crit`.
void MobRig::hit(bool crit, bool dot) {
  flash = dot ? 0.05 : 0.12;
  const double div = _boss ? 3.0 : 1.0;
  _kick.vel -= (dot ? 40.0 : crit ? 240.0 : 150.0) / div;
  _squash.vel += dot ? 2.0 : 7.0;
  _head_lag.vel -= dot ? 1.0 : 3.0;
  end_fidget();
}

void MobRig::notice() {
  _alert = 0.0;
  end_fidget();
  // A boss plays the alert motion without raising the flag.
  if (!_boss) noticed = true;
}

void MobRig::die() {
  // A second call must not restart the death clock.
  if (_death >= 0.0) return;
  _death = 0.0;
  flash = 0.1;
  end_fidget();
}

// Later steps build on earlier ones: velocity decides gait and facing, the gait sets the base
// pose, and fidget, alert, strike, owner's pose, spawn and death each change what is there.
// Returns false once the death has played out, true until then.
bool MobRig::update(double dt, double x, double y, std::string_view facing, const std::string* state,
                    const std::vector<std::string>& statuses) {
  // 1. The step, capped.
  if (!std::isfinite(dt)) dt = 0.0;
  // A long stall moves the pose by one small step, which keeps the springs from overshooting: a
  // 0.3 s frame counts as 0.05 s, or 0.08 s in lite mode.
  dt = std::min(dt, _lite ? 0.08 : 0.05);
  _t += dt;
  // The gait divides by this height.
  const double H = std::max(_H, 1e-6);

  // 2. Velocity from the position's step; a long jump is a teleport.
  if (std::isfinite(x) && std::isfinite(y)) {
    // The first position counts as no movement, so a new monster does not appear to dash in from
    // the origin.
    if (!_has_pos) {
      _x = x;
      _y = y;
      _has_pos = true;
    }
    const double sx = x - _x, sy = y - _y;
    _x = x;
    _y = y;
    double tx = 0, ty = 0;
    // Otherwise the target stays zero, so a teleport slows the body down instead of reading as a
    // huge speed.
    if (!(std::hypot(sx, sy) > TELEPORT_PX || dt <= 0.0)) {
      tx = sx / dt;
      ty = sy / dt;
    }
    if (dt > 0.0) {
      // Exponential smoothing, nearly independent of frame rate: a 0.05 s step closes about 39
      // percent of the gap.
      const double a = 1.0 - std::exp(-10.0 * dt);
      _vx += a * (tx - _vx);
      _vy += a * (ty - _vy);
    }
  }

  // 3. What the monster is doing.
  const bool dead = _death >= 0.0;
  const double speed = dead ? 0.0 : std::hypot(_vx, _vy);
  // The threshold keeps the tail of the smoothing from passing for a walk.
  const bool moving = speed > 8.0;
  _stunned = !dead && std::find(statuses.begin(), statuses.end(), "stun") != statuses.end();
  const bool combat = state && (*state == "chase" || *state == "attack");
  const bool attack = state && *state == "attack";

  // 4. A chase after calm notices the player.
  if (!dead) {
    std::optional<std::string> now;
    if (state && !state->empty()) now = *state;
    if (now != _last_state) {
      // Needs a known earlier state, so a monster first seen already chasing gives no alert, and
      // neither does one returning from an attack to the chase.
      if (now && *now == "chase" && _last_state && *_last_state != "attack") notice();
      _last_state = now;
    }
  }

  // 5. Panting.
  _pant = combat ? 1.0 : std::max(0.0, _pant - 0.15 * dt);

  // 6. Facing and the turn-around.
  double want = _dir;
  // Sideways speed outranks the reported facing. With little speed and a facing other than east or
  // west, the old direction stands.
  if (!dead) {
    if (std::fabs(_vx) > 14.0)
      want = sgn(_vx);
    else if (facing == "east")
      want = 1.0;
    else if (facing == "west")
      want = -1.0;
  }
  // A glance looks the other way for 70 percent of its time and then back, using the ordinary turn
  // below.
  if (_fid_on && _fid == Fidget::glance) want = _fid_t < 0.7 * _fid_dur ? -_fid_dir : _fid_dir;
  // A turn under way is finished before a new wish is heard, and _dir changes at its end.
  if (_turn_left > 0.0) {
    _turn_left -= dt;
    if (_turn_left <= 0.0) {
      _turn_left = 0.0;
      _dir = _turn_target;
    }
  } else if (want != _dir) {
    _turn_left = RIG_TURN;
    _turn_target = want;
  }
  double hop = 0.0;
  if (_turn_left > 0.0) {
    const double tk = 1.0 - _turn_left / RIG_TURN;
    // Runs from _dir through 0 to its opposite, so the picture narrows to a line halfway and opens
    // mirrored.
    _flip = _dir * std::cos(PI * tk);
    if (_body != Body::slither && _body != Body::worm) hop = std::sin(PI * tk) * 0.06 * H;
  } else {
    _flip = _dir;
  }

  // 7. Clocks.
  if (_strike >= 0.0 && (_strike += dt) >= STRIKE_S) _strike = -1.0;
  if (_alert >= 0.0 && (_alert += dt) >= ALERT_S) _alert = -1.0;
  if (_spawn >= 0.0 && (_spawn += dt) >= SPAWN_S) _spawn = -1.0;
  flash = std::max(0.0, flash - dt);

  // 8. Fidgets, only while calm.
  const bool calm = !moving && !combat && !_stunned && !dead && _strike < 0.0 && _alert < 0.0;
  if (_fid_on) {
    _fid_t += dt;
    // Anything that breaks the calm cuts a fidget short.
    if (_fid_t >= _fid_dur || !calm) _fid_on = false;
  } else if (calm) {
    _fid_count -= dt;
    if (_fid_count <= 0.0) {
      const auto& list = fidgets_of(_body);
      // The cap covers a random source that returns exactly 1: with four entries that would index
      // 4.
      const std::size_t pick = std::min(list.size() - 1, std::size_t(rnd() * double(list.size())));
      _fid = list[pick];
      _fid_on = true;
      _fid_t = 0.0;
      _fid_dur = fidget_len(_fid);
      // Remembered because a glance flips _dir while it plays.
      _fid_dir = _dir;
      _fid_sign = rnd() < 0.5 ? -1.0 : 1.0;
      _fid_count = rnd(2.5, 7.5);
    }
  }

  // 9. Gait and footfalls.
  const double g_target = moving ? std::clamp(speed / 70.0, 0.4, 1.2) : 0.0;
  _g += (1.0 - std::exp(-8.0 * dt)) * (g_target - _g);
  // Advances with distance, not time, so the feet do not slide. A biped 90 px tall that moves 1.8
  // px gains 0.02 of a cycle.
  if (moving) _phase += speed * dt / (stride_of(_body) * H) * TAU;
  // Two footfalls per cycle; odd and even counts pick the side. The count is stored even out of
  // view, so coming back raises no overdue dust.
  const long long idx = (long long)std::floor(_phase / PI);
  if (idx != _foot_idx) {
    if (walker(_body) && _g > 0.4 && in_view) {
      const double side = (idx % 2 != 0) ? 1.0 : -1.0;
      const double size = (_heavy ? rnd(4.0, 6.0) : rnd(2.0, 3.5)) * std::sqrt(_unit);
      dust.push_back({side * 0.18 * H + rnd(-2.0, 2.0), -1.0, size});
    }
    _foot_idx = idx;
  }

  // 10. Springs.
  const double fwd = _vx * _dir;
  const double lean_target =
      dead ? 0.0 : std::clamp(fwd / 300.0, -0.2, 0.2) * lean_of(_body) + (combat ? 0.04 : 0.0) + (attack ? 0.03 : 0.0);
  _lean.step(lean_target, 90, 11, dt);
  // The target opposes the lean, and the softer spring arrives late, so the head seems to drag
  // behind.
  _head_lag.step(-1.2 * _lean.val, 70, 7, dt);
  _kick.step(0, 170, 13, dt);
  _squash.step(0, 200, 10, dt);

  // 11. The pose's start.
  Pose p;
  const double t = _t;
  const double g = _g, ph = _phase;
  // Panting makes the breath up to twice as deep and more than twice as fast.
  p.br = (0.02 + 0.02 * _pant) * std::sin(t * (2.2 + 3.5 * _pant));
  p.lean = _lean.val;
  p.dx = _kick.val * 0.012 * H;
  p.lift = _hover;
  // add_angle() adds to what is there, so each frame must begin from zero.
  std::fill(_ang.begin(), _ang.end(), 0.0);
  std::fill(_off.begin(), _off.end(), engine::Vec2{});
  p.sy *= 1.0 - 0.12 * _squash.val;
  p.sx *= 1.0 + 0.096 * _squash.val;
  const double heavy = _heavy ? 1.4 : 1.0;
  using K = BoneKind;

  // 12. Gaits.
  switch (_body) {
    case Body::quad: {
      // Blends from walk to gallop between 70 and 120 px/s.
      const double q = smoothstep(70, 120, speed);
      // The two sides run half a cycle apart. A foot lifts while its cosine is positive, which is
      // when its sine moves it forward, so it travels back on the ground.
      p.sL = std::sin(ph + PI) * (0.07 + 0.03 * q) * H * g;
      p.sR = std::sin(ph) * (0.07 + 0.03 * q) * H * g;
      p.lL = std::max(0.0, std::cos(ph + PI)) * (0.05 + 0.03 * q) * H * g;
      p.lR = std::max(0.0, std::cos(ph)) * (0.05 + 0.03 * q) * H * g;
      p.bob = std::fabs(std::sin(ph)) * (0.03 + 0.035 * q) * H * g * heavy;
      p.rot += std::sin(2 * ph) * (0.03 + 0.03 * q) * g;
      p.sx *= 1.0 + 0.05 * std::sin(2 * ph) * q * g;
      p.sy *= 1.0 - 0.03 * std::sin(2 * ph) * q * g;
      add_angle(K::head, [&](const Bone&) { return 0.06 * g * std::sin(2 * ph + 0.8); });
      add_angle(K::tail, [&](const Bone& b) { return 0.3 * g * std::sin(2 * ph) + 0.12 * std::sin(3 * t + b.phase); });
      break;
    }
    case Body::crawler: {
      // Standing still leaves a faint twitch of at most 0.15 of the strength, swelling and fading
      // slowly.
      p.scut_a = 0.035 * H * std::max(g, 0.15 * (0.5 + 0.5 * std::sin(0.7 * t)));
      // The gait phase stops with the body, so time drives the idle twitch.
      p.scut_p = moving ? 2 * ph : 2 * ph + 6 * t;
      p.bob = 0.012 * H * g * std::sin(4 * ph);
      add_angle(K::arm, [&](const Bone& b) {
        return b.side * (0.06 * std::sin(2 * t + b.phase) + 0.12 * g * std::sin(2 * ph));
      });
      add_angle(K::head, [&](const Bone&) { return 0.03 * std::sin(9 * t); });
      break;
    }
    case Body::slither: {
      // A chance of about three puffs a second at any frame rate: a 0.05 s step gives 0.15.
      if (moving && in_view && rnd() < 3.0 * dt) dust.push_back({rnd(-0.3, 0.1) * H, -1.0, 1.8 * std::sqrt(_unit)});
      p.wave_a = 0.025 * H * (0.4 + g);
      p.wave_p = t * (2 + 6 * g);
      p.sx *= 1.0 + 0.05 * g * std::sin(2 * ph);
      add_angle(K::head, [&](const Bone&) { return 0.12 * std::sin(2.1 * t); });
      for (std::size_t b = 0; b < _bones.size(); ++b)
        if (_bones[b].kind == K::head) _off[b].y += float(0.03 * H * std::sin(1.7 * t));
      add_angle(K::tail, [&](const Bone& b) { return 0.25 * std::sin(t * (2 + 5 * g) + b.phase); });
      break;
    }
    case Body::blob: {
      const double h = std::max(0.0, std::sin(ph));
      const bool down = std::sin(ph) < 0.0;
      // _in_air is set on the rise and cleared on landing, so each landing raises one puff.
      if (down && _in_air && moving && in_view) dust.push_back({rnd(-3.0, 3.0), -1.0, 2.5 * std::sqrt(_unit)});
      if (std::sin(ph) > 0.0) _in_air = true;
      if (down) _in_air = false;
      p.lift += 0.18 * H * g * h;
      // Tall at take-off, flat on landing; the width moves the opposite way at 0.8 of the amount
      // so the bulk seems to stay the same.
      const double z = 0.14 * g * std::cos(ph);
      p.sy *= 1.0 + z + 0.04 * std::sin(2 * t);
      p.sx *= 1.0 - 0.8 * z - 0.03 * std::sin(2 * t);
      p.rip_a = 0.02 * H * (1 + 2 * g);
      p.rip_p = 4 * t;
      add_angle(K::tent, [&](const Bone& b) { return 0.3 * b.side * std::sin(2.4 * t + b.phase); });
      break;
    }
    case Body::ghost: {
      p.lift += 0.07 * H * std::sin(1.8 * t);
      p.rip_a = 0.04 * H;
      p.rip_p = t * (3 + 4 * g);
      p.rot += 0.04 * std::sin(0.9 * t);
      add_angle(K::arm, [&](const Bone& b) { return 0.15 * std::sin(1.4 * t + b.phase); });
      add_angle(K::head, [&](const Bone&) { return 0.06 * std::sin(1.1 * t); });
      p.alpha = 0.86 + 0.1 * std::sin(2.3 * t);
      break;
    }
    case Body::fly: {
      // Wings and body share this beat so they move together; `flap` from the spec changes its
      // rate.
      const double beat = std::sin(t * (moving ? 24.0 : 16.0) * _flap);
      p.lift += 0.07 * H * std::sin(2.6 * t);
      p.sy *= 1.0 + 0.04 * beat;
      add_angle(K::wing, [&](const Bone& b) { return 0.45 * b.side * beat; });
      add_angle(K::tail, [&](const Bone& b) { return 0.15 * std::sin(3 * t + b.phase) - 0.8 * p.lean; });
      add_angle(K::tent, [&](const Bone& b) { return 0.2 * std::sin(4 * t + b.phase); });
      p.rot += 0.8 * p.lean + (moving ? 0.0 : 0.03 * std::sin(1.3 * t)) + std::clamp(_vy / 400.0, -0.15, 0.15);
      p.lift -= 0.06 * H * clamp01(std::fabs(_vy) / 200.0);
      // Turns about the middle of the body instead of the feet, as suits something in the air.
      p.piv_h = -H / 2;
      break;
    }
    case Body::float_: {
      p.lift += 0.09 * H * std::sin(1.5 * t);
      p.rot += 0.08 * std::sin(0.8 * t);
      p.piv_h = -H / 2;
      p.br += 0.03 * std::sin(3 * t);
      add_angle(K::tent, [&](const Bone& b) { return 0.35 * std::sin(2 * t + b.phase); });
      break;
    }
    case Body::worm: {
      p.sway_a = 0.07 * H * (1 + g);
      p.sway_p = t * (1.6 + 2 * g);
      add_angle(K::head, [&](const Bone&) { return 0.1 * std::sin(1.6 * t - 1); });
      break;
    }
    case Body::biped:
    default: {
      p.sL = 0.075 * H * g * std::sin(ph);
      p.sR = -p.sL;
      p.lL = 0.06 * H * g * std::max(0.0, std::cos(ph));
      p.lR = 0.06 * H * g * std::max(0.0, -std::cos(ph));
      // Highest as the legs pass each other, lowest at full stride.
      p.bob = 0.035 * H * g * heavy * std::fabs(std::cos(ph));
      p.rot += 0.045 * g * heavy * std::sin(ph);
      add_angle(K::arm, [&](const Bone& b) { return 0.38 * g * b.side * std::sin(ph) + 0.03 * std::sin(1.3 * t + b.phase); });
      add_angle(K::head, [&](const Bone&) { return 0.04 * g * std::cos(2 * ph); });
      add_angle(K::tail, [&](const Bone& b) { return 0.12 * std::sin(2.5 * t + b.phase) + 0.15 * g * std::sin(ph); });
      break;
    }
  }

  // 13. The fidget's pose.
  if (_fid_on) {
    // `e` rises from 0 to 1 and falls back, so a fidget starts and ends in the gait's own pose.
    const double k = _fid_t / _fid_dur, e = std::sin(PI * k), s = _fid_sign, f = _fid_t;
    switch (_fid) {
      case Fidget::look: add_angle(K::head, [&](const Bone&) { return 0.2 * s * e; }); break;
      case Fidget::sniff:
        add_angle(K::head, [&](const Bone&) { return 0.25 * e + 0.05 * e * std::sin(25 * f); });
        p.lean += 0.06 * e;
        break;
      case Fidget::shake:
        p.rot += 0.08 * e * std::sin(40 * f);
        p.sx *= 1.0 + 0.04 * e * std::sin(40 * f);
        break;
      // Handled by the facing in step 6.
      case Fidget::glance: break;
      case Fidget::flex:
        add_angle(K::arm, [&](const Bone& b) { return -0.6 * e * b.swing + (_heavy ? 0.25 * e * std::sin(14 * f) : 0.0); });
        p.sy *= 1.0 + 0.05 * e;
        break;
      case Fidget::shift:
        p.rot += 0.05 * e * s;
        p.sL += 0.04 * H * e * s;
        break;
      case Fidget::twitch:
        p.scut_a = 0.04 * H * e;
        p.scut_p = 40 * f;
        break;
      case Fidget::rear:
        p.rot -= 0.15 * e;
        add_angle(K::head, [&](const Bone&) { return -0.3 * e; });
        add_angle(K::arm, [&](const Bone& b) { return 0.25 * e * b.side; });
        break;
      case Fidget::taste: add_angle(K::head, [&](const Bone&) { return 0.06 * e * std::sin(30 * f); }); break;
      case Fidget::rattle: add_angle(K::tail, [&](const Bone&) { return 0.14 * e * std::sin(45 * f); }); break;
      case Fidget::hop: {
        // The first quarter crouches, the rest is the jump: at k = 0.125 the body is 20 percent
        // shorter, at k = 0.625 it is at the top, 0.35 of its height up.
        const double j = k < 0.25 ? 0.0 : std::sin(PI * (k - 0.25) / 0.75);
        p.lift += 0.35 * H * j;
        const double z = k < 0.25 ? -0.2 * std::sin(PI * k / 0.25) : 0.12 * j;
        p.sy *= 1.0 + z;
        p.sx *= 1.0 - 0.8 * z;
        break;
      }
      case Fidget::squish:
        p.sy *= 1.0 - 0.2 * e;
        p.sx *= 1.0 + 0.2 * e;
        break;
      case Fidget::drift: p.dx += 0.13 * H * e * std::sin(TAU * k); break;
      case Fidget::reach:
        add_angle(K::arm, [&](const Bone& b) { return 0.5 * e * b.swing; });
        p.lean += 0.08 * e;
        break;
      case Fidget::loop:
        // One whole turn, so the body ends upright and nothing snaps when the fidget stops.
        p.rot += TAU * smoothstep(0, 1, k);
        p.lift += 0.25 * H * e;
        break;
      case Fidget::dart: p.dx += 0.22 * H * e; break;
      case Fidget::spin: p.rot += TAU * smoothstep(0, 1, k); break;
      case Fidget::pulse: p.br += 0.1 * e; break;
    }
  }

  // 14. The alert: a crouch and a little jump.
  if (_alert >= 0.0) {
    const double k = _alert / ALERT_S;
    // The first fifth ducks, the rest springs up; neither overlaps the other.
    const double crouch = k < 0.2 ? std::sin(PI * k / 0.2) : 0.0;
    const double jump = k >= 0.2 ? std::sin(PI * (k - 0.2) / 0.8) : 0.0;
    p.sy *= 1.0 - 0.12 * crouch + 0.1 * jump;
    p.sx *= 1.0 + 0.1 * crouch - 0.05 * jump;
    if (_body != Body::slither && _body != Body::worm) p.lift += 0.15 * H * jump;
    add_angle(K::head, [&](const Bone&) { return -0.25 * jump; });
  }

  // 15. The attack stance.
  if (attack && _strike < 0.0 && !dead) {
    p.sy *= 0.96;
    p.sx *= 1.03;
    p.rot += 0.02 * std::sin(3 * t);
    add_angle(K::head, [&](const Bone&) { return 0.08; });
    add_angle(K::arm, [&](const Bone& b) { return -0.15 * b.swing; });
  }

  // 16. The strike.
  if (_strike >= 0.0) {
    const double c = strike_curve(_strike);
    p.dx += 0.18 * H * c;
    p.lean += 0.12 * c;
    // Dividing by 0.45 makes the full wind-up count as 1: the body is then 6 percent shorter and 6
    // percent wider.
    p.sy *= 1.0 - 0.06 * std::max(0.0, -c) / 0.45;
    p.sx *= 1.0 + 0.06 * std::max(0.0, -c) / 0.45;
    add_angle(K::arm, [&](const Bone& b) { return 0.9 * c * b.swing; });
    add_angle(K::head, [&](const Bone&) { return 0.18 * c; });
    // A slither throws its head forward 0.35 of its height, other bodies 0.08.
    const double fwd_shift = c * (_body == Body::slither ? 0.35 : 0.08) * H;
    for (std::size_t b = 0; b < _bones.size(); ++b)
      if (_bones[b].kind == K::head) _off[b].x += float(fwd_shift);
    add_angle(K::wing, [&](const Bone& b) { return 0.4 * c * b.side; });
    if (_body == Body::quad) p.lift += std::max(0.0, c) * 0.12 * H;
    if (_body == Body::fly) p.lift -= std::max(0.0, c) * 0.3 * H;
    if (_body == Body::blob) {
      p.sx *= 1.0 + 0.25 * c;
      p.sy *= 1.0 - 0.15 * c;
    }
  }

  // 17. The owner's pose (bosses).
  if (ext && !dead) {
    p.sx *= ext->sx;
    p.sy *= ext->sy;
    p.lift += ext->lift;
    const double r = ext->roar;
    if (r > 0.0) {
      add_angle(K::head, [&](const Bone&) { return -0.3 * r; });
      add_angle(K::arm, [&](const Bone& b) { return -0.5 * r * b.swing; });
      add_angle(K::wing, [&](const Bone& b) { return -0.35 * r * b.side; });
      add_angle(K::tent, [&](const Bone& b) { return 0.3 * r * b.side; });
      p.br += 0.05 * r;
    }
  }

  // 18. The head trails the lean.
  if (_head >= 0) _ang[std::size_t(_head)] += 0.6 * _head_lag.val;

  // 19. Stunned: a daze.
  if (_stunned) {
    p.rot += 0.07 * std::sin(6 * t);
    add_angle(K::head, [&](const Bone&) { return 0.15 * std::sin(9 * t); });
  }

  // 20. The turn's hop.
  p.lift += hop;

  // 21. The spawn.
  if (_spawn >= 0.0) {
    const double k = _spawn / SPAWN_S;
    // Grows from 0 to 1 with a slight overshoot, about 1.05 near k = 0.64, before settling.
    const double b = 1.0 + 2.2 * std::pow(k - 1.0, 3) + 1.2 * std::pow(k - 1.0, 2);
    p.sy *= std::max(0.01, b);
    p.sx *= 0.7 + 0.3 * std::min(1.0, b);
    p.alpha *= clamp01(3.0 * k);
  }

  // 22. The death.
  if (dead) {
    _death += dt;
    // Dividing by the death scale stretches the same timings for a boss.
    const double d = _death / _ds;
    p.alpha *= 1.0 - smoothstep(0.7, 1.2, d);
    switch (_body) {
      case Body::blob: {
        const double k = smoothstep(0, 0.25, d), w = 0.12 * std::sin(22 * d) * std::exp(-5 * d);
        p.sy *= 1.0 - 0.7 * k + w;
        p.sx *= 1.0 + 0.6 * k - w;
        p.rip_a = 0.05 * H;
        p.rip_p = 14 * d;
        break;
      }
      case Body::ghost: {
        const double r = smoothstep(0, 1, d);
        p.lift += 0.6 * H * r;
        p.sy *= 1.0 + 0.5 * r;
        p.sx *= 1.0 - 0.4 * r;
        p.rip_a = 0.07 * H;
        p.rip_p = 12 * d;
        // Multiplies the common fade, so a ghost is gone by d = 0.9.
        p.alpha *= 1.0 - smoothstep(0.1, 0.9, d);
        break;
      }
      case Body::float_: {
        // Shrinks to a point by d = 0.8 while it spins.
        const double s = 1.0 - smoothstep(0, 0.8, d);
        p.sx *= s;
        p.sy *= s;
        p.rot += 8 * d;
        break;
      }
      case Body::crawler: {
        p.sy *= 1.0 - 0.45 * smoothstep(0, 0.3, d);
        p.sx *= 1.0 + 0.15 * smoothstep(0, 0.3, d);
        p.scut_a = 0.05 * H * (1.0 - smoothstep(0, 0.7, d));
        p.scut_p = 30 * d;
        break;
      }
      case Body::slither: {
        p.sy *= 1.0 - 0.4 * smoothstep(0, 0.4, d);
        p.wave_a *= 1.0 - smoothstep(0, 0.4, d);
        add_angle(K::head, [&](const Bone&) { return 0.5 * smoothstep(0, 0.35, d); });
        break;
      }
      case Body::fly: {
        const double k = std::min(1.0, d / 0.35);
        // Squaring makes the fall speed up until the body reaches the ground at d = 0.35.
        p.lift *= 1.0 - k * k;
        p.rot += 1.2 * k;
        // Assigned, not added: the dying flutter replaces the flight beat and fades as the body
        // drops.
        for (std::size_t b = 0; b < _bones.size(); ++b)
          if (_bones[b].kind == K::wing) _ang[b] = 0.3 * _bones[b].side * std::sin(30 * d) * (1.0 - k);
        if (k >= 1.0) {
          const double b = std::exp(-8 * (d - 0.35));
          p.sy *= 1.0 - 0.2 * b;
          p.sx *= 1.0 + 0.2 * b;
        }
        break;
      }
      default: {
        const double k = std::min(1.0, d / 0.35);
        // Replaces the rocking of the gait. The body topples backward, speeding up from -0.35 at
        // half the fall to -1.4 radians, then rattles briefly.
        p.rot = -1.4 * k * k;
        if (k >= 1.0) {
          const double b = std::exp(-8 * (d - 0.35));
          p.rot += 0.12 * std::sin(18 * (d - 0.35)) * b;
          p.sy *= 1.0 - 0.1 * b;
          p.lean = 0.0;
        }
        break;
      }
    }
    // Matches the moment the falling bodies land, and _thud keeps it to once. Ghosts and floaters
    // never hit the ground.
    if (d > 0.35 && !_thud) {
      _thud = true;
      if (_body != Body::ghost && _body != Body::float_) {
        add_dust_ring(_boss ? 14 : 6, _boss ? 2.2 : 1.0);
        if (_boss) shake = true;
      }
    }
    if (_death > DEATH_END * _ds) {
      alpha = 0.0;
      return false;
    }
  }

  // 23. Tint, alpha, lift and the mesh.
  if (_stunned)
    tint = 0x9cc4f2;
  else if (ext && ext->tint && !dead)
    tint = *ext->tint & 0xffffff;
  else if (!statuses.empty() && !dead)
    tint = 0xb8f0a0;
  else
    tint = 0xffffff;
  alpha = p.alpha;
  lift = p.lift;
  // Out of view, clocks and springs still ran above; just the mesh work is saved, so the pose is
  // current when it returns.
  if (in_view) deform(p);
  return true;
}

// The order counts: small local shifts first, then bones, then scale, lean, rotation, forward
// shift and flip for the whole body. Everything before the flip is worked out as if the monster
// faced right.
void MobRig::deform(const Pose& p) {
  // Only the bones that move this frame.
  std::array<std::size_t, 32> live{};
  std::size_t nlive = 0;
  // At most 32 moving bones fit; any beyond that rest for the frame.
  for (std::size_t b = 0; b < _bones.size() && nlive < live.size(); ++b)
    if (_ang[b] != 0.0 || _off[b].x != 0.0f || _off[b].y != 0.0f) live[nlive++] = b;
  const double cr = std::cos(p.rot), srt = std::sin(p.rot);
  const double shx = sun_shear * SHADOW_K, shy = sun_squash * SHADOW_K;
  const bool scut = p.scut_a != 0.0, rip = p.rip_a != 0.0, wave = p.wave_a != 0.0, sway = p.sway_a != 0.0;
  const std::size_t count = _rest.size();
  for (std::size_t k = 0; k < count; ++k) {
    double x = _rest[k].x, y = _rest[k].y;
    const double U = uvs[k].x, V = uvs[k].y;
    const double hgt = _hgt[k];
    // 1. Breath.
    if (p.br != 0.0 && _wt[k] != 0.0f) {
      x += (x - _tcx) * p.br * _wt[k];
      y += (y - _tcy) * 0.6 * p.br * _wt[k];
    }
    // 2. Legs.
    if (_wl[k] != 0.0f) {
      const double r = _sr[k], l = 1.0 - r;
      // Vertices between the legs take a mix of both steps.
      x += (p.sL * l + p.sR * r) * _wl[k];
      y -= (p.lL * l + p.lR * r) * _wl[k];
    }
    // 3. Scuttle.
    if (scut && _edge[k] != 0.0f) {
      // The row term sends the motion along the body, and the two halves move in opposition.
      const double q = p.scut_p + 14.0 * V + (_sr[k] > 0.5f ? PI : 0.0);
      x += p.scut_a * std::sin(q) * _edge[k];
      y += 0.5 * p.scut_a * std::cos(q) * _edge[k];
    }
    // 4. Ripple.
    if (rip && _wh[k] != 0.0f) x += p.rip_a * std::sin(p.rip_p - 16.0 * V + 6.0 * U) * _wh[k];
    // 5. Wave.
    if (wave) {
      // The top tenth waves less, which steadies the head.
      const double m = hgt < 0.9 ? 1.0 : 0.4;
      x += p.wave_a * std::sin(p.wave_p + 10.0 * V) * m;
      y += 0.4 * p.wave_a * std::sin(p.wave_p + 10.0 * U) * m;
    }
    // 6. Sway.
    if (sway) x += p.sway_a * std::sin(p.sway_p - 2.6 * hgt) * std::pow(hgt, 1.5);
    // 7. Bob.
    y -= p.bob * hgt;
    // 8. Bones.
    for (std::size_t q = 0; q < nlive; ++q) {
      // Bones act one after another about pivots at rest, so where two overlap the list order
      // affects the result.
      const Bone& b = _bones[live[q]];
      const double w = b.weight[k];
      if (w < 0.002) continue;
      // The weight scales the angle itself, so the picture bends smoothly instead of breaking at
      // the bone's rim.
      const double a = _ang[live[q]] * w;
      if (a != 0.0) {
        const double c = std::cos(a), s = std::sin(a);
        const double rx = x - b.pivot.x, ry = y - b.pivot.y;
        x = b.pivot.x + rx * c - ry * s;
        y = b.pivot.y + rx * s + ry * c;
      }
      x += _off[live[q]].x * w;
      y += _off[live[q]].y * w;
    }
    // 9. Scale and lean.
    x *= p.sx;
    y *= p.sy;
    // y is negative above the feet, so a positive lean carries the top forward and leaves the feet
    // in place.
    x -= p.lean * y;
    // 10. Rotation about (0, pivot height), the forward shift and the flip.
    if (p.rot != 0.0) {
      const double ry = y - p.piv_h;
      const double nx = x * cr - ry * srt;
      const double ny = x * srt + ry * cr;
      x = nx;
      y = ny + p.piv_h;
    }
    // Mirroring after the shift makes lunges and knockback follow the facing.
    x = (x + p.dx) * _flip;
    // 11. The posed point and its shadow on the ground.
    pts[k] = {float(x), float(y - p.lift)};
    // Taken before the lift, so the shadow stays at the ground point while the body hovers or
    // jumps.
    const double up = -y;
    cast_pts[k] = {float(x + shx * up), float(shy * up)};
  }
}

}  // namespace nadrel
