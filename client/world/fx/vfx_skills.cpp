// What a skill looks like: casts with their melee styles, area attacks, heals, buffs, level-ups
// and damage over time, each composed from the layer's primitives by the skill's look record.
#include "client/world/fx/vfx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

// Turns game events into pictures by looking up a record for the skill and reading its style
// fields. spec finds that record; cast, aoe and buff pick a branch by its melee, aoe or buff text,
// while heal, level_up and dot use fixed looks. The branches combine flashes, bursts, rings and
// sprites, and put later stages into callbacks given to later and move. Such callbacks run after
// the event is gone, so they capture what they need by value. Positions are optional, and without
// one nothing is drawn.
constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180.0;

// A record counts when it is an object with a non-empty element; anything else makes spec go on to
// its next source.
bool usable(const Json* r) { return r && r->is_object() && !engine::jstr(*r, "el").empty(); }

// A point uniform over an area's ellipse (the vertical squashed by 0.62).
Vec2 in_area(engine::Rng& rng, Vec2 c, double r) {
  const double a = rng.range(0.0, 2.0 * PI);
  // The square root evens out the density: a draw of 0.25 gives half the radius, so a quarter of
  // the points fall in the inner half, which is a quarter of the area.
  const double d = r * std::sqrt(rng.randf());
  return {float(c.x + std::cos(a) * d), float(c.y + std::sin(a) * d * 0.62)};
}

// A flag field: present and not null, false, 0 or "".
bool truthy(const Json& ev, const char* key) {
  const Json* v = engine::jfind(ev, key);
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  // Arrays and objects count as set, even when empty.
  return true;
}

}  // namespace

// The skill's own record goes before the fallback for its effect kind. An own record without an
// element is passed over as if absent, and null means that neither source has a usable one.
Json Vfx::spec(const std::string& name, const std::string& effect) const {
  if (const Json* r = engine::jfind(skill_fx, name); usable(r)) return *r;
  if (const Json* r = engine::jfind(effect_fallback, effect); usable(r)) return *r;
  return nullptr;
}

// False means there was no look or no position. An unknown melee style still returns true, as the
// general flash and sparks have been drawn.
bool Vfx::cast(const Json& ev, std::optional<Vec2> at_opt) {
  const Json rec = spec(engine::jstr(ev, "n"), engine::jstr(ev, "e"));
  if (rec.is_null() || !at_opt) return false;
  const Vec2 at = *at_opt;
  const std::string e = engine::jstr(ev, "e");
  const bool heals = e == "heal" || e == "heal_all" || e == "revive";
  const std::string el = engine::jstr(rec, "el");
  const double big = engine::jnum(rec, "big", 1.0);
  const std::string p = engine::jstr(rec, "p"), melee = engine::jstr(rec, "melee"), area = engine::jstr(rec, "aoe");
  const bool has_buff = engine::jfind(rec, "buff") != nullptr && !engine::jstr(rec, "buff").empty();
  // Body height: 24 above the position, whereas runes and ground rings use the position itself.
  const Vec2 c{at.x, at.y - 24.0f};

  flash(el, c.x, c.y, 16.0 + 8.0 * big, 240.0);
  burst(el, "spark", int(6 + 5 * big), c.x, c.y);
  // Casting runes are kept for orbs, healing, buffs and four of the area styles; other skills get
  // just the flash and sparks.
  if (p == "orb" || heals || has_buff || area == "blizzard" || area == "meteor" || area == "wave" || area == "nova")
    rune(el, at.x, at.y, 26.0 + 8.0 * big, 650.0);
  if (heals) burst(el, "rise", int(8 + 4 * big), at.x, at.y - 10.0f);

  // An event without a target falls back to the caster's own position, which gives a zero
  // direction below.
  double tx = engine::jnum(ev, "x", at.x), ty = engine::jnum(ev, "y", at.y);
  if (!std::isfinite(tx)) tx = at.x;
  if (!std::isfinite(ty)) ty = at.y;
  double dx = tx - at.x, dy = ty - at.y;
  double len = std::hypot(dx, dy);
  // Avoids dividing by zero when target and caster coincide. dx and dy then stay 0 and the angle
  // is set to 0.
  if (len == 0) len = 1;
  dx /= len, dy /= len;
  const double ang = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx);
  // The strike point lies a fixed way towards the target, not on it, with less vertical reach. A
  // caster at (100, 100) aiming right strikes at (140, 80).
  const Vec2 I{float(at.x + 40 * dx), float(at.y - 20 + 30 * dy)};
  engine::Weak<Vfx> self(this);

  if (melee == "slash") {
    arc(el, at.x, at.y - 20.0f, 36 + 6 * big, ang, 2.0, 0.2 + 0.03 * big, 5 + 2 * big);
    flash(el, I.x, I.y, 14 + 6 * big, 200);
    // The angle limits are in degrees while ang is in radians, hence the division. Aiming straight
    // down, 90 degrees, sprays from 50 to 130.
    burst(el, "spark", int(10 + 8 * big), I.x, I.y, std::pair{ang / DEG - 40, ang / DEG + 40});
    if (big > 1) shake(I.x, I.y, 120, 0.004);
  } else if (melee == "bash") {
    flash(el, I.x, I.y, 26, 220);
    shock(el, I.x, I.y, 40, 320);
    burst("storm", "spark", 12, I.x, I.y);
    burst(el, "rise", 5, I.x, I.y - 20.0f);
    shake(I.x, I.y, 120, 0.004);
  } else if (melee == "quake") {
    arc(el, at.x, at.y - 20.0f, 44, ang, 2.4, 0.26, 9);
    // Lacks the 20 lift of I, because the rings and the crack belong on the ground.
    const Vec2 G{float(at.x + 46 * dx), float(at.y + 30 * dy)};
    later(90, [this, el, G] {
      flash("holy", G.x, G.y - 8.0f, 44, 300);
      shock(el, G.x, G.y, 110, 520, true);
      shock("holy", G.x, G.y, 70, 380, true);
      crack(G.x, G.y, 70);
      burst(el, "debris", 26, G.x, G.y - 4.0f);
      burst(el, "smoke", 12, G.x, G.y - 6.0f);
      burst("holy", "spark", 18, G.x, G.y - 8.0f);
      shake(G.x, G.y, 320, 0.011);
    });
  } else if (melee == "blink") {
    burst(el, "smoke", 14, c.x, c.y + 6.0f);
    burst(el, "spark", 16, c.x, c.y);
    later(70, [this, el, I, ang] {
      flash(el, I.x, I.y, 30, 220);
      // The two arcs are centred a quarter turn to either side of the aim, so they face each
      // other.
      arc(el, I.x, I.y, 26, ang + PI / 2, 2.2, 0.16, 6);
      arc(el, I.x, I.y, 26, ang - PI / 2, 2.2, 0.16, 6);
      burst(el, "spark", 20, I.x, I.y);
    });
  } else if (melee == "mark") {
    rune(el, I.x, I.y + 14.0f, 44, 900, -3);
    arc(el, I.x, I.y, 30, ang + 0.8, 1.8, 0.2, 7);
    // The second cut mirrors the first across the aim, 80 ms later, and the blast follows at 150
    // ms.
    later(80, [this, el, I, ang] { arc(el, I.x, I.y, 30, ang - 0.8, 1.8, 0.2, 7); });
    later(150, [this, el, I] {
      flash(el, I.x, I.y, 40, 300);
      burst(el, "spark", 30, I.x, I.y);
      burst("void", "ember", 12, I.x, I.y);
      shake(I.x, I.y, 200, 0.007);
    });
  }
  // Checked apart from the melee chain, so one skill can have both a strike and a roar.
  if (engine::jstr(rec, "buff") == "roar") {
    shock(el, at.x, at.y - 4.0f, 130, 520, true);
    shock("holy", at.x, at.y - 4.0f, 80, 380, true);
    burst(el, "ember", 22, c.x, c.y);
    shake(at.x, at.y, 180, 0.005);
  }
  return true;
}

bool Vfx::aoe(const Json& ev) {
  const Json rec = spec(engine::jstr(ev, "n"), "damage_all");
  if (rec.is_null()) return false;
  const std::string style = engine::jstr(rec, "aoe");
  static const char* STYLES[] = {"meteor", "blizzard", "wave", "nova", "arrows", "spin", "knives"};
  // False tells the caller that no area style was recognised. Once the style is known the result
  // is true, even if bad coordinates mean that nothing is drawn.
  if (std::none_of(std::begin(STYLES), std::end(STYLES), [&](const char* s) { return style == s; })) return false;
  const Json* xj = engine::jfind(ev, "x");
  const Json* yj = engine::jfind(ev, "y");
  if (!xj || !yj || !xj->is_number() || !yj->is_number()) return true;  // no centre: nothing to draw
  const double x = xj->get<double>(), y = yj->get<double>();
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  double r = engine::jnum(ev, "r", 96.0);
  // jnum's default covers a missing radius; this covers a non-finite one, which must be replaced
  // before the clamp.
  if (!std::isfinite(r)) r = 96.0;
  r = std::clamp(r, 0.0, MAX_RADIUS);
  const std::string el = engine::jstr(rec, "el");
  const ElementPalette& P = pal(el);
  const float fx = float(x), fy = float(y);

  if (style == "meteor") {
    SprOpts ro;
    // The sprites last 400 ms and the fall takes 380, so they don't run out in the air; the
    // landing callback removes them.
    ro.color = P.glow, ro.s0 = 1.1, ro.a0 = 1, ro.a1 = 1, ro.dur = 400;
    SprOpts co;
    co.s0 = 2.6, co.a0 = 1, co.a1 = 1, co.dur = 400;
    auto rock = spr(VfxTex::soft, fx + 150, fy - 460, ro);
    auto core = spr(VfxTex::spark, fx + 150, fy - 460, co);
    move({rock, core}, fx + 150, fy - 460, fx, fy, 380,
         [this, el](float px, float py) {
           burst(el, "trail", 3, px, py);
           burst(el, "ember", 1, px, py);
           light(px, py, 90, 0.1);
         },
         [this, el, rock, core, fx, fy, r] {
           // The callback holds its own pointers to both sprites. They are checked because spr's
           // result may be null.
           if (rock) rock->removed = true;
           if (core) core->removed = true;
           flash(el, fx, fy - 10, 90, 420);
           flash("holy", fx, fy - 10, 40, 260);
           shock(el, fx, fy, 1.35 * r, 560, true);
           shock("holy", fx, fy, 0.8 * r, 420, true);
           crack(fx, fy, 0.9 * r);
           burst(el, "spark", 55, fx, fy - 10);
           burst(el, "ember", 36, fx, fy - 10);
           burst(el, "debris", 24, fx, fy - 4);
           burst(el, "smoke", 18, fx, fy - 14);
           SprOpts sc;
           // A dark mark in normal blending that stays on the ground for 2.4 s, long after the
           // sparks.
           sc.tint = 0x1a0c06, sc.normal = true, sc.ground = true, sc.s0 = r / 28.0, sc.a0 = 0.55, sc.dur = 2400;
           sc.ease = "quad_in";
           spr(VfxTex::soft, fx, fy, sc);
           light(fx, fy, 320, 1.0);
           shake(fx, fy, 420, 0.014);
         });
  } else if (style == "blizzard") {
    SprOpts g;
    g.color = P.glow, g.ground = true, g.s0 = r / 26.0, g.a0 = 0.45, g.dur = 1300;
    spr(VfxTex::soft, fx, fy, g);
    rune(el, fx, fy, 0.95 * r, 1100, 1.2);
    for (int i = 0; i < 26; ++i) {
      const Vec2 t = in_area(rng, {fx, fy}, r);
      // Target, delay and size are drawn now and captured, so every shard has its own. The latest
      // starts at 650 ms and lands at about 880, while the ground glow of 1300 ms is still there.
      const double wait = rng.range(0.0, 650.0);
      const double sc = rng.range(0.7, 1.2);
      later(wait, [this, t, sc] {
        SprOpts o;
        o.tint = 0xdff4ff, o.s0 = sc, o.a0 = 1, o.a1 = 1, o.dur = 260, o.rot = -0.2;
        auto s = spr(VfxTex::shard, t.x - 40, t.y - 200, o);
        // The start offset matches the sprite's own, and the shard is removed as it lands, in the
        // same call that throws up the ice sparks.
        move({s}, t.x - 40, t.y - 200, t.x, t.y, 230, nullptr, [this, s, t] {
          if (s) s->removed = true;
          burst("ice", "spark", 4, t.x, t.y);
          burst("ice", "glow", 1, t.x, t.y);
        });
      });
    }
    light(fx, fy, 2.2 * r, 1.2);
  } else if (style == "wave") {
    shock(el, fx, fy, 1.3 * r, 620, true);
    later(90, [this, fx, fy, r] { shock("void", fx, fy, 1.05 * r, 520, true); });
    SprOpts d;
    d.color = P.dark.value_or(engine::Color::black()), d.normal = true, d.s0 = 0.6, d.s1 = r / 20.0, d.a0 = 0.7;
    d.dur = 600;
    spr(VfxTex::soft, fx, fy - 10, d);
    for (int i = 0; i < 12; ++i) {
      const double a = i * 30.0 * DEG;
      // Twelve puffs on a flattened ellipse, 30 degrees apart. With r = 100, i = 3 is 90 degrees
      // and lands at (fx, fy + 37).
      const float px = fx + float(std::cos(a) * 0.7 * r), py = fy - 8.0f + float(std::sin(a) * 0.45 * r);
      // Delays of 0 to 132 ms make the smoke run round the ellipse instead of appearing at once.
      later(i * 12.0, [this, el, px, py] { burst(el, "smoke", 1, px, py); });
    }
    burst(el, "spark", 40, fx, fy - 10);
    burst(el, "ember", 16, fx, fy - 10);
    shake(fx, fy, 240, 0.007);
    light(fx, fy, 2 * r, 0.6);
  } else if (style == "nova") {
    flash(el, fx, fy - 12, 70, 320);
    shock(el, fx, fy, 1.3 * r, 480, true);
    later(70, [this, fx, fy, r] { shock("holy", fx, fy, 0.9 * r, 400, true); });
    burst(el, "shard", 28, fx, fy - 12);
    burst(el, "spark", 30, fx, fy - 12);
    SprOpts g;
    g.color = P.glow, g.ground = true, g.s0 = r / 26.0, g.a0 = 0.5, g.dur = 1000;
    spr(VfxTex::soft, fx, fy, g);
    shake(fx, fy, 200, 0.006);
  } else if (style == "arrows") {
    rune(el, fx, fy, r, 800, 1);
    for (int i = 0; i < 22; ++i) {
      const Vec2 t = in_area(rng, {fx, fy}, r);
      const double wait = rng.range(0.0, 520.0);
      later(wait, [this, el, t] {
        // The angle comes from the same 70 and 240 as the start offset, so the arrow points along
        // its fall, about 74 degrees. Change them together.
        const float ang = std::atan2(240.0f, 70.0f);
        SprOpts o;
        // Anchored at the right end, which leads after the turn, so the tip and not the middle
        // arrives at the target.
        o.color = pal(el).glow, o.s0 = 1, o.a0 = 1, o.a1 = 1, o.dur = 200, o.origin = {1.0f, 0.5f}, o.rot = ang;
        auto s = spr(VfxTex::streak, t.x - 70, t.y - 240, o);
        move({s}, t.x - 70, t.y - 240, t.x, t.y, 180, nullptr, [this, s, t] {
          if (s) s->removed = true;
          burst("earth", "spark", 5, t.x, t.y - 2);
          burst("earth", "smoke", 1, t.x, t.y - 2);
        });
      });
    }
  } else if (style == "spin") {
    for (int i = 0; i < 3; ++i) {
      const double start = rng.range(0.0, 6.28);
      // Three sweeps start 110 ms apart with radii 50, 60 and 70, each from its own random angle.
      later(i * 110.0, [this, el, fx, fy, i, start] { arc(el, fx, fy - 20, 50 + 10 * i, start, 4.4, 0.3, 7, 14); });
    }
    shock(el, fx, fy, 1.1 * r, 500, true);
    burst(el, "spark", 40, fx, fy - 18);
    burst(el, el == "wind" ? "glow" : "ember", 16, fx, fy - 18);
    shake(fx, fy, 180, 0.005);
  } else if (style == "knives") {
    const float sy = fy - 18.0f;
    for (int i = 0; i < 14; ++i) {
      // Knives are about 25.7 degrees apart and the jitter is at most 5.7 either way, so
      // neighbours can't swap places or overlap in direction.
      const double a = i * (2.0 * PI / 14.0) + rng.range(-0.1, 0.1);
      // The end points form an ellipse, 1.1 r across and 0.75 r down, around the raised centre sy.
      const float tx = fx + float(std::cos(a) * 1.1 * r), ty = sy + float(std::sin(a) * 0.75 * r);
      SprOpts o;
      o.tint = 0xfff2d6, o.s0 = 1.3, o.a0 = 1, o.a1 = 1, o.dur = 260, o.rot = a;
      auto s = spr(VfxTex::knife, fx, sy, o);
      move({s}, fx, sy, tx, ty, 230, [this](float px, float py) { burst("steel", "trail", 1, px, py); },
           [this, s, tx, ty] {
             if (s) s->removed = true;
             burst("steel", "spark", 4, tx, ty);
           });
    }
    flash(el, fx, sy, 14, 180);
  }
  return true;
}

void Vfx::heal(const Json& ev, std::optional<Vec2> at) {
  if (!at) return;
  // A revive uses the holy element, more rising particles and a pillar; a plain heal has no
  // pillar.
  const bool rev = truthy(ev, "rev");
  const std::string el = rev ? "holy" : "heal";
  burst(el, "rise", rev ? 26 : 12, at->x, at->y - 14.0f);
  burst(el, "glow", 6, at->x, at->y - 20.0f);
  SprOpts g;
  g.color = pal(el).glow, g.ground = true, g.s0 = 0.9, g.a0 = 0.6, g.dur = 700;
  spr(VfxTex::soft, at->x, at->y, g);
  if (rev) pillar("holy", at->x, at->y, 1.2);
}

void Vfx::buff(const Json& ev, std::optional<Vec2> at) {
  if (!at) return;
  Json rec = spec(engine::jstr(ev, "n"), "buff");
  // A buff with no usable record is shown as a holy shield, so it never passes unseen.
  if (rec.is_null()) rec = Json{{"el", "holy"}, {"buff", "shield"}};
  const std::string el = engine::jstr(rec, "el");
  // A roar ends here with embers and a swelling glow. Any other buff text falls through to the
  // blue shield ring, where the element colours just the rune.
  if (engine::jstr(rec, "buff") == "roar") {
    burst(el, "ember", 12, at->x, at->y - 20.0f);
    SprOpts g;
    g.color = pal(el).glow, g.s0 = 0.6, g.s1 = 1.4, g.a0 = 0.8, g.dur = 500;
    spr(VfxTex::soft, at->x, at->y - 24.0f, g);
    return;
  }
  SprOpts ring_o;
  ring_o.tint = 0x9cd2ff, ring_o.s0 = 0.2, ring_o.s1 = 0.62, ring_o.a0 = 1, ring_o.dur = 900, ring_o.ease = "back_out";
  spr(VfxTex::ring, at->x, at->y - 26.0f, ring_o);
  SprOpts soft;
  soft.tint = 0x7ab8ff, soft.s0 = 0.4, soft.s1 = 1.2, soft.a0 = 0.55, soft.dur = 800;
  spr(VfxTex::soft, at->x, at->y - 26.0f, soft);
  burst("ice", "rise", 8, at->x, at->y - 12.0f);
  rune(el, at->x, at->y, 30, 800, 1.5);
}

void Vfx::level_up(std::optional<Vec2> at) {
  if (!at) return;
  pillar("gold", at->x, at->y, 1.4);
  burst("gold", "rise", 30, at->x, at->y - 20.0f);
  burst("gold", "spark", 24, at->x, at->y - 24.0f);
  rune("gold", at->x, at->y, 52, 1200, 2);
}

void Vfx::dot(const std::string& kind, std::optional<Vec2> at) {
  if (!at) return;
  std::string el;
  if (kind == "burn") el = "fire";
  else if (kind == "poison") el = "poison";
  else if (kind == "freeze") el = "ice";
  else if (kind == "stun") el = "storm";
  else return;
  // Poison drifts upwards while the others spark; burning adds embers on top.
  burst(el, kind == "poison" ? "rise" : "spark", 5, at->x, at->y - 22.0f);
  if (kind == "burn") burst("fire", "ember", 4, at->x, at->y - 22.0f);
}

}  // namespace nadrel
