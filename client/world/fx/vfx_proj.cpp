// Projectiles mirrored from the snapshots (motion between them, trails, impacts) and the two
// teleport beams played on the local hero.
#include "client/world/entities/char_ent.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/vfx.h"
#include "client/world/world_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

// Keeps a table of projectiles, keyed by id text, in step with incoming lists and plays their
// endings. projectiles() adds and refreshes entries and treats one that is absent from the list as
// having landed; _proj_update carries entries along their velocity between lists and emits trails.
// proj_hit ends the nearest entry at a given point without waiting for a list. Both ways of ending
// erase the entry before drawing it. The teleport effects don't use the table and chain their
// stages through later.
std::string id_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number_unsigned()) return std::to_string(v.get<unsigned long long>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return "";
    // A whole float gets the same text as the integer, so 7.0 and 7 both name projectile "7". The
    // 9e15 limit keeps the cast within range.
    if (d == std::floor(d) && std::fabs(d) < 9e15) return std::to_string((long long)d);
    return engine::json_dump(v);
  }
  return "";
}

// Missing, non-numeric and non-finite values all give nullopt, so a caller can tell an unusable
// field from a real 0.
std::optional<float> num(const Json& e, const char* key) {
  const Json* v = engine::jfind(e, key);
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return float(d);
}

std::string name_of(const Json& e) {
  const Json* v = engine::jfind(e, "n");
  return v && v->is_string() ? v->get<std::string>() : "";
}

}  // namespace

void Vfx::projectiles(const Json& list) {
  // Ids present in this list. If the list isn't an array the set stays empty, and every projectile
  // held ends in the sweep below.
  std::set<std::string> seen;
  if (list.is_array()) {
    for (const Json& e : list) {
      if (!e.is_object()) continue;
      const Json* idj = engine::jfind(e, "id");
      const std::string id = idj ? id_text(*idj) : "";
      if (id.empty()) continue;
      auto x = num(e, "x"), y = num(e, "y");
      auto it = projs.find(id);
      if (it == projs.end()) {
        // A new projectile needs both coordinates and a free place. One already known may lack a
        // coordinate and then keeps its old value.
        if (!x || !y || projs.size() >= MAX_PROJS) continue;
        VfxProj p;
        p.k = engine::jstr(e, "k");
        p.n = name_of(e);
        // Rises with each new entry, so a smaller seq means an older projectile; proj_hit breaks
        // ties by it.
        p.seq = ++_proj_seq;
        // The look is found once, on creation, and el, p and big are copied out so that the frame
        // update needn't search the record.
        if (!p.n.empty()) p.spec = spec(p.n, "damage");
        if (!p.spec.is_null()) {
          p.el = engine::jstr(p.spec, "el");
          p.p = engine::jstr(p.spec, "p");
          p.big = engine::jnum(p.spec, "big", 1.0);
        }
        it = projs.emplace(id, std::move(p)).first;
      }
      seen.insert(id);
      VfxProj& p = it->second;
      if (x) p.x = *x;
      if (y) p.y = *y;
      // Unlike the position, a missing velocity becomes 0, so the projectile stands still until a
      // list gives one again.
      p.vx = num(e, "vx").value_or(0.0f);
      p.vy = num(e, "vy").value_or(0.0f);
    }
  }
  for (auto it = projs.begin(); it != projs.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    // Copied because erase destroys the entry, while the impact still needs its look and last
    // position.
    const VfxProj p = it->second;
    it = projs.erase(it);
    _impact(p, p.x, p.y);
  }
}

void Vfx::proj_hit(Vec2 at, double height) {
  // y grows downwards, so subtracting the height lifts the hit point above the given position.
  const Vec2 hit{at.x, float(at.y - height)};
  auto best = projs.end();
  double best_d = HIT_RANGE;
  for (auto it = projs.begin(); it != projs.end(); ++it) {
    const double d = std::hypot(double(it->second.x) - hit.x, double(it->second.y) - hit.y);
    if (d >= HIT_RANGE) continue;
    // The nearest wins, and on equal distance the older: of two at distance 10 with seq 3 and 5,
    // the first is taken whatever the map order.
    if (best == projs.end() || d < best_d || (d == best_d && it->second.seq < best->second.seq)) {
      best = it;
      best_d = d;
    }
  }
  if (best == projs.end()) return;
  VfxProj p = best->second;
  projs.erase(best);
  p.x = hit.x, p.y = hit.y;
  // A projectile with neither a name nor one of these three kinds gets a plain steel spark and
  // flash in place of _impact.
  if (!p.n.empty() || p.k == "spell" || p.k == "bolt" || p.k == "holy") {
    _impact(p, hit.x, hit.y);
  } else {
    burst("steel", "spark", 7, hit.x, hit.y);
    flash("steel", hit.x, hit.y, 14, 140);
  }
}

void Vfx::_impact(const VfxProj& p, float x, float y) {
  // Without a look record the kind alone picks a small burst; other kinds disappear with no
  // effect.
  if (p.spec.is_null()) {
    if (p.k == "spell" || p.k == "bolt") burst("fire", "spark", 5, x, y);
    else if (p.k == "holy") burst("holy", "spark", 5, x, y);
    return;
  }
  const std::string el = engine::jstr(p.spec, "el");
  const double big = engine::jnum(p.spec, "big", 1.0);
  const std::string hit = engine::jstr(p.spec, "hit");
  if (hit == "bolt") {
    bolt(el, x + float(rng.range(-40.0, 40.0)), y - 320, x, y);
    const float jx = float(rng.range(-30.0, 30.0));
    // Values are captured by copy, since p and the locals are gone when the second bolt strikes 60
    // ms later.
    later(60, [this, el, x, y, jx] { bolt(el, x + jx, y - 300, x, y); });
    flash(el, x, y, 46, 280);
    burst(el, "spark", 26, x, y);
    shake(x, y, 160, 0.006);
  } else if (hit == "nova") {
    flash(el, x, y, 56, 320);
    shock(el, x, y, 90, 440);
    later(60, [this, x, y] { shock("holy", x, y, 60, 360); });
    burst(el, "spark", 40, x, y);
    burst(el, "ember", 14, x, y);
    shake(x, y, 220, 0.008);
  } else if (hit == "implode") {
    const ElementPalette& P = pal(el);
    for (int i = 0; i < 16; ++i) {
      // Sixteen steps of 22.5 degrees close the circle, flattened to 90 by 72: i = 4 is 90 degrees
      // and starts a spark at (x, y + 72).
      const double a = i * 22.5 * 3.14159265358979 / 180.0;
      const float sx = x + float(std::cos(a) * 90.0), sy = y + float(std::sin(a) * 72.0);
      SprOpts o;
      o.color = P.glow, o.s0 = 1.6, o.a0 = 0.2, o.a1 = 1.0, o.dur = 300;
      auto s = spr(VfxTex::spark, sx, sy, o);
      move({s}, sx, sy, x, y, 300, nullptr, [s] {
        if (s) s->removed = true;
      });
    }
    SprOpts d;
    d.color = P.dark.value_or(engine::Color::black()), d.normal = true, d.s0 = 2.2, d.s1 = 0.4, d.a0 = 0.2, d.a1 = 0.9;
    d.dur = 300;
    spr(VfxTex::soft, x, y, d);
    // The delay equals the sparks' travel time, so the blast goes off as they reach the centre.
    later(300, [this, el, x, y] {
      flash(el, x, y, 70, 360);
      shock(el, x, y, 110, 480);
      burst(el, "spark", 50, x, y);
      burst(el, "smoke", 12, x, y);
      shake(x, y, 280, 0.01);
    });
  } else if (hit == "pillar") {
    pillar(el, x, y + 16, 1.1);
    flash(el, x, y, 50, 320);
    burst(el, "spark", 30, x, y);
    burst(el, "rise", 18, x, y);
    rune(el, x, y + 16, 46, 900);
    shake(x, y, 160, 0.005);
  } else {
    // Size and counts grow with big: at 2 the flash radius is 40, with 28 sparks and 5 glows.
    flash(el, x, y, 20 + 10 * big, 240);
    burst(el, "spark", int(12 + 8 * big), x, y);
    burst(el, "glow", int(3 + big), x, y);
    if (el == "fire") burst(el, "ember", 8, x, y);
  }
}

void Vfx::_proj_update(double dt) {
  constexpr float STEP = 1.0f / 60.0f;
  for (auto& [id, p] : projs) {
    p.x += p.vx * float(dt);
    p.y += p.vy * float(dt);
    if (p.spec.is_null()) continue;
    const double big = p.big;
    const std::string& el = p.el;
    const bool arrow = p.p == "arrow";
    p.acc += float(dt);
    // Fixed steps keep the trail equally dense at any frame rate. A frame of 0.04 s gives two
    // puffs and leaves about 0.007 s in acc for the next.
    while (p.acc > STEP) {
      p.acc -= STEP;
      const float jx = float(rng.range(-2.0, 2.0)), jy = float(rng.range(-2.0, 2.0));
      burst(el, "trail", arrow ? 1 : (big > 1 ? 2 : 1), p.x + jx, p.y + jy);
      if (big > 1 && rng.randf() < 0.5) burst(el, "spark", 1, p.x, p.y);
    }
  }
}

// --- teleport beams ---

CharEnt* Vfx::_hero() const {
  // Null covers no world, no hero id, an id not among the entities, and an entity that isn't a
  // CharEnt.
  if (!_world || _world->me_id.empty()) return nullptr;
  auto it = _world->ents.find(_world->me_id);
  if (it == _world->ents.end()) return nullptr;
  return dynamic_cast<CharEnt*>(it->second.get());
}

// The character fades out and stays faded (ghost), or solidifies again with a flash and a
// squash from a thin tall shape (condense).
void Vfx::_tp_hide(engine::Node* who, bool ghost) {
  auto* ch = dynamic_cast<CharEnt*>(who);
  if (!ch) return;
  if (ghost)
    ch->ghost(true);
  else
    ch->condense();
}

void Vfx::tp_out(engine::Node* who) {
  auto* ch = dynamic_cast<CharEnt*>(who);
  if (!ch) return;
  const Vec2 f = ch->position();
  SprOpts ring_o;
  ring_o.tint = 0xb89bff, ring_o.ground = true, ring_o.s0 = 0.1, ring_o.s1 = 0.75, ring_o.spin = 1.5707963;
  ring_o.a0 = 0.9, ring_o.a1 = 0.9, ring_o.dur = 360;
  spr(VfxTex::tpring, f.x, f.y, ring_o);
  SprOpts b1;
  b1.tint = 0xb89bff, b1.origin = {0.5f, 1.0f}, b1.sx = 0.05, b1.sy = 1.5, b1.sx1 = 0.9, b1.sy1 = 1.5;
  b1.a0 = 0, b1.a1 = 1, b1.dur = 200, b1.ease = "quad_out";
  spr(VfxTex::tpbeam, f.x, f.y + 6, b1);
  // The closing beam reverses the widths of the opening one, from 0.9 to 0.05. It uses the
  // captured position, so it stays in place wherever the character goes.
  later(320, [this, f] {
    SprOpts b2;
    b2.tint = 0xb89bff, b2.origin = {0.5f, 1.0f}, b2.sx = 0.9, b2.sy = 1.5, b2.sx1 = 0.05, b2.sy1 = 1.5;
    b2.a0 = 1, b2.a1 = 0, b2.dur = 200, b2.ease = "quad_in";
    spr(VfxTex::tpbeam, f.x, f.y + 6, b2);
  });
  _tp_hide(ch, true);
  auto up = [this, f](int n) {
    for (int i = 0; i < n; ++i)
      burst("tp", "tpup", 1, f.x + float(rng.range(-20.0, 20.0)), f.y - 4 + float(rng.range(-7.0, 7.0)));
  };
  up(26);
  // up is copied into the delayed call because the local no longer exists by then.
  later(140, [up] { up(34); });
}

void Vfx::tp_in(engine::Node* who, int tries) {
  auto* ch = dynamic_cast<CharEnt*>(who);
  if (!ch) {
    // The character may not be there yet, so the hero is looked up again every 50 ms until
    // TP_TRIES is used up. Retries search for the hero, whoever was passed first.
    if (tries < TP_TRIES) later(50, [this, tries] { tp_in(_hero(), tries + 1); });
    return;
  }
  const Vec2 f = ch->position();
  // Hidden while the beam grows; the call 150 ms later, when the growth ends, shows the character
  // again.
  ch->hide();
  SprOpts b1;
  b1.tint = 0xb89bff, b1.origin = {0.5f, 1.0f}, b1.sx = 0.7, b1.sy = 0.01, b1.sx1 = 0.7, b1.sy1 = 1.38;
  b1.a0 = 1, b1.a1 = 1, b1.dur = 150, b1.ease = "quad_in";
  spr(VfxTex::tpbeam, f.x, f.y, b1);
  // The character may be destroyed during the wait. The weak handle then gives null and the rest
  // of the effect plays without it.
  engine::Weak<CharEnt> weak(ch);
  later(150, [this, f, weak] {
    SprOpts b2;
    b2.tint = 0xb89bff, b2.origin = {0.5f, 1.0f}, b2.sx = 0.7, b2.sy = 1.38, b2.sx1 = 0.05, b2.sy1 = 1.38;
    b2.a0 = 1, b2.a1 = 0, b2.dur = 420, b2.ease = "quad_in";
    spr(VfxTex::tpbeam, f.x, f.y, b2);
    if (CharEnt* c = weak.get()) {
      c->show();
      _tp_hide(c, false);
    }
    SprOpts dot_o;
    dot_o.s0 = 5, dot_o.s1 = 0.2, dot_o.a0 = 1, dot_o.a1 = 0, dot_o.dur = 380;
    spr(VfxTex::tpdot, f.x, f.y - 26, dot_o);
    SprOpts r1;
    r1.tint = 0xb89bff, r1.ground = true, r1.spin = -1.0471976, r1.s0 = 0.1, r1.s1 = 1.2, r1.a0 = 0.95, r1.dur = 520;
    spr(VfxTex::tpring, f.x, f.y, r1);
    SprOpts r2 = r1;
    r2.s1 = 0.8, r2.a0 = 0.6, r2.dur = 700;
    spr(VfxTex::tpring, f.x, f.y, r2);
    burst("tp", "tpburst", 40, f.x, f.y - 10);
    Dust::shake_cam(0.14, 0.0025);
  });
}

}  // namespace nadrel
