// The magic light a character can wear: gear glow around enhanced parts, the flames a glowing
// weapon sheds, and auras.
#include "client/world/entities/char_ent.h"

#include "client/world/fx/vfx.h"
#include "engine/core/scene_tree.h"
#include "engine/render/material.h"
#include "engine/render/particle_emitter.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nadrel {

namespace {
// Float copy of the cell size, for texture rectangles; code that addresses image pixels casts it
// back to int.
constexpr float CELL = float(CharSheet::CELL);
constexpr double FLAME_START_ALPHA = 0.9;

// The glow slots and the parts that glow with each.
struct SlotParts {
  std::string_view slot;
  std::array<std::string_view, 2> parts;
};
// The order here is the order of the glows in wanted_glows, and so of the signature text. An empty
// part name only fills up the array and is skipped there. The back item shares the weapon's slot,
// so one entry can light both.
constexpr std::array<SlotParts, 3> GLOW_PARTS{{{"w", {"weapon", "back"}}, {"a", {"torso", ""}}, {"h", {"hat", ""}}}};

// Created on first use and then shared; what differs between glows (colour, reach, strength) sits
// in each glow's own material.
const std::shared_ptr<engine::Shader>& glow_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(CharEnt::GLOW_SHADER);
  return s;
}
const std::shared_ptr<engine::Shader>& aura_shader() {
  static const std::shared_ptr<engine::Shader> s = engine::Shader::create(CharEnt::AURA_SHADER);
  return s;
}
const std::shared_ptr<engine::Material>& additive() {
  static const std::shared_ptr<engine::Material> m = engine::Material::create(nullptr, engine::BlendMode::add);
  return m;
}

// Names one frame of one image by address and rectangle. The address identifies the image only
// while that image lives; the keys are kept in Glow::points, beside the sheets the images come
// from, so they go away together.
std::string rect_key(const engine::Image* img, engine::Rect2i r) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(img)) + ":" + std::to_string(r.x) + "," +
         std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}
}  // namespace

// For each pixel, looks along 16 directions in 4 steps and keeps the strongest alpha found,
// weighted down with distance. With dist 12 the reach is 6 pixels: a hit at 1.5 pixels weighs
// about 0.92, one at 6 pixels about 0.17. The factor (1 - own) keeps the light off the part's
// opaque pixels, so only a rim around it shows.
const char* const CharEnt::GLOW_SHADER = R"(
uniform vec4 col;
uniform float dist;
uniform float strength;
vec4 shade(vec2 uv, vec4 color) {
  vec2 px = 1.0 / vec2(textureSize(u_texture, 0));
  float own = texel(uv).a;
  float reach = max(1.0, dist * 0.5);
  float best = 0.0;
  for (int d = 0; d < 16; ++d) {
    float a = 6.2831853 * float(d) / 16.0;
    vec2 dir = vec2(cos(a), sin(a));
    for (int s = 1; s <= 4; ++s) {
      float r = reach * float(s) / 4.0;
      float al = texel(uv + dir * r * px).a;
      best = max(best, al * (1.0 - (r - 1.0) / reach));
    }
  }
  float g = clamp(best * strength / 3.0, 0.0, 1.0) * (1.0 - own);
  return vec4(col.rgb, g * col.a * color.a);
}
)";

// Same search as the glow shader, but the sample ring is shifted downward (its y runs from 0.2 to
// 1.3), so a pixel lights up mostly when the figure lies below it and the aura stretches upward
// like fire. Two layers of noise, sliding upward at different speeds as time grows, break the rim
// into tongues, and the strongest spots turn from col to hot.
const char* const CharEnt::AURA_SHADER = R"(
uniform vec4 col;
uniform vec4 hot;
uniform float seed;
uniform float time;
float hash21(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash21(i), hash21(i + vec2(1.0, 0.0)), u.x),
             mix(hash21(i + vec2(0.0, 1.0)), hash21(i + vec2(1.0, 1.0)), u.x), u.y);
}
vec4 shade(vec2 uv, vec4 color) {
  vec2 size = vec2(textureSize(u_texture, 0));
  vec2 px = 1.0 / size;
  float own = texel(uv).a;
  const float reach = 15.0;
  float best = 0.0;
  for (int d = 0; d < 14; ++d) {
    float a = 6.2831853 * float(d) / 14.0;
    vec2 dir = vec2(0.8 * cos(a), 0.55 * sin(a) + 0.75);
    for (int s = 1; s <= 5; ++s) {
      vec2 off = dir * (reach * float(s) / 5.0);
      float al = texel(uv + off * px).a;
      best = max(best, al * (1.0 - (length(off) - 1.0) / reach));
    }
  }
  vec2 sp = uv * size;
  float n = 0.6 * vnoise(sp * vec2(0.22, 0.11) + vec2(seed, seed + time * 3.2)) +
            0.4 * vnoise(sp * vec2(0.45, 0.25) + vec2(seed * 1.7, seed + time * 5.7));
  float f = best * (0.25 + 1.35 * n);
  f = smoothstep(0.16, 0.8, f) * (1.0 - own);
  vec3 c = mix(0.9 * col.rgb, hot.rgb, smoothstep(0.5, 0.95, f));
  return vec4(c, clamp(1.15 * f, 0.0, 1.0) * color.a);
}
)";

// The additive layer of an entity's weapon flames, drawn where each flame was shed.
class FlameLayer : public engine::CanvasItem {
 public:
  // Borrows the entity's flame vector, which must outlive the layer's drawing. The pointer is to
  // the vector itself, so sparks may be added and erased freely between frames.
  explicit FlameLayer(const std::vector<FlameSpark>* flames) : engine::CanvasItem("Flames"), _flames(flames) {
    set_material(additive());
    set_culling(engine::Culling::off);
  }
  // Records again while flames live (and once more when the last one went out).
  // `origin` is the entity's place on the map and `scale` its own scale (a large monster's body
  // is scaled up): a flame is drawn at its map position seen from the entity.
  void refresh(engine::Vec2 origin, engine::Vec2 scale) {
    // _had remembers whether the last recording held flames. When the list runs empty, one more
    // redraw wipes the last picture, and after that calls return early. It starts true, so the
    // first call records in any case.
    const bool any = !_flames->empty();
    if (!any && !_had) return;
    _had = any;
    _origin = origin;
    // _draw divides by this scale, so a zero component is replaced by 1.
    _scale = {scale.x != 0.0f ? scale.x : 1.0f, scale.y != 0.0f ? scale.y : 1.0f};
    queue_redraw();
  }

 protected:
  void _draw(engine::DrawList& list) override {
    const auto& table = Vfx::tex();
    const auto it = table.find("gearflame");
    // Without the flame picture nothing is drawn, though the sparks still live and age.
    if (it == table.end() || !it->second) return;
    const auto& tex = it->second;
    const float tw = float(tex->width()), th = float(tex->height());
    for (const FlameSpark& f : *_flames) {
      // Share of the life used up, 0 to 1; the lower bound on life avoids a division by zero. The
      // colour passes ramp[0] to ramp[1] in the first half and ramp[1] to ramp[2] in the second:
      // age 0.25 of life 0.5 gives exactly ramp[1].
      const float k = float(std::clamp(f.age / std::max(1e-3, f.life), 0.0, 1.0));
      const engine::Color c = k < 0.5f ? f.ramp[0].lerp(f.ramp[1], k * 2.0f) : f.ramp[1].lerp(f.ramp[2], k * 2.0f - 1.0f);
      // Sparks start a quarter taller than wide and shrink towards a thin sliver: size 0.42 goes
      // from 0.42 by 0.525 down to 0.05 by 0.12 of the picture.
      const float sx = f.size + (0.05f - f.size) * k;
      const float sy = 1.25f * f.size + (0.12f - 1.25f * f.size) * k;
      const float w = tw * sx, h = th * sy;
      // Undoes the entity's own place and scale, which the canvas applies again when drawing. With
      // the entity at x 100 and scale 2, a spark at 120 gets local x 10 and lands on 120 again.
      const engine::Vec2 at{(f.pos.x - _origin.x) / _scale.x, (f.pos.y - _origin.y) / _scale.y};
      list.add_texture_rect(tex, {at.x - w * 0.5f, at.y - h * 0.5f, w, h},
                            c.with_alpha(float(FLAME_START_ALPHA * (1.0 - k))));
    }
  }

 private:
  const std::vector<FlameSpark>* _flames;
  engine::Vec2 _origin;
  engine::Vec2 _scale{1, 1};
  bool _had = true;
};

// The hex colours are parsed once, on the first call, and the reference returned stays valid. An
// unknown tier gets entry 2, legendary, the same fallback as in wanted_glows, so the order of
// GLOW_TIER matters here.
const engine::Color& CharEnt::tier_colour(std::string_view tier) {
  static const std::array<engine::Color, 5> cols = [] {
    std::array<engine::Color, 5> out;
    for (std::size_t i = 0; i < GLOW_TIER.size(); ++i) out[i] = engine::Color::hex(GLOW_TIER[i].col);
    return out;
  }();
  for (std::size_t i = 0; i < GLOW_TIER.size(); ++i) {
    if (GLOW_TIER[i].name == tier) return cols[i];
  }
  return cols[2];
}

// Returns null for an unknown name, the empty one included; set_aura takes that as the request to
// remove the aura.
const CharEnt::Aura* CharEnt::aura_named(std::string_view name) {
  for (const auto& a : AURAS) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

std::vector<CharEnt::WantedGlow> CharEnt::wanted_glows(const engine::Json& gw, const engine::Json& look) {
  std::vector<WantedGlow> out;
  if (!gw.is_object() || !look.is_object() || look.empty()) return out;
  for (const auto& sp : GLOW_PARTS) {
    const engine::Json* v = engine::jfind(gw, sp.slot);
    // A slot's value is an array of level and tier name; anything of another shape is ignored
    // without touching the other slots.
    if (!v || !v->is_array() || v->size() < 2 || !(*v)[0].is_number()) continue;
    const double level = (*v)[0].get<double>();
    // Written as a negation so that a NaN level is turned away as well.
    if (!(level >= 8.0)) continue;
    engine::Json part = engine::Json::object();
    for (const auto& p : sp.parts) {
      // Only parts the look really wears are copied, so the partial look composes to a sheet of
      // just the glowing pieces. If none is worn, the slot gives no glow.
      if (!p.empty() && !CharSheet::part(look, p).empty()) part[std::string(p)] = look[std::string(p)];
    }
    if (part.empty()) continue;
    WantedGlow w;
    w.slot = std::string(sp.slot);
    // Fractions are dropped and higher levels capped: 9.7 becomes 9 and 12 becomes 10. Users index
    // the level tables with level - 8, so the result must stay within 8 to 10.
    w.level = int(std::min(10.0, std::floor(level)));
    const std::string tier = (*v)[1].is_string() ? (*v)[1].get<std::string>() : "";
    bool known = false;
    for (const auto& t : GLOW_TIER) known = known || t.name == tier;
    w.tier = known ? tier : "legendary";
    w.part_look = std::move(part);
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<engine::Vec2> CharEnt::emission_points(const engine::Image& img, engine::Rect2i cell) {
  std::vector<engine::Vec2> out;
  // Reads alpha from four-byte pixels. The first test treats everything beyond the cell as clear,
  // so a neighbouring frame in the sheet can't hide an edge; the second guards against cells that
  // reach past the image.
  const auto alpha = [&](int x, int y) -> int {
    if (x < cell.x || y < cell.y || x >= cell.x + cell.w || y >= cell.y + cell.h) return 0;
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return 0;
    return img.pixels()[(std::size_t(y) * img.width() + x) * 4 + 3];
  };
  for (int y = cell.y; y < cell.y + cell.h; y += 2) {
    for (int x = cell.x; x < cell.x + cell.w; x += 2) {
      if (alpha(x, y) < 140) continue;
      // Below is not tested, so an underside sheds flames only where it is also open above or to a
      // side. Points are stored relative to the cell's corner, ready to be added to the sprite's
      // offset.
      if (alpha(x, y - 3) < 40 || alpha(x - 3, y) < 40 || alpha(x + 3, y) < 40)
        out.push_back({float(x - cell.x), float(y - cell.y)});
    }
  }
  return out;
}

// Where the entity stands on the map: a humanoid monster's body stands under the monster it
// follows, so the monster's place is added.
engine::Vec2 CharEnt::_flame_origin() const {
  engine::Vec2 p = position();
  auto* t = dynamic_cast<engine::CanvasItem*>(track.get());
  // The followed node counts only if it is also the parent; otherwise the entity's position is
  // used alone.
  if (t && t == get_parent()) p = p + t->position();
  return p;
}

engine::Sprite* CharEnt::glow_sprite(std::size_t i) const { return i < _glows.size() ? _glows[i].sprite : nullptr; }

// Puts a child directly under the body in drawing order. Each later call lands closer to the body
// than the earlier ones.
void CharEnt::_insert_below_body(engine::Node* n) {
  const int at = _body->index_in_parent();
  if (at >= 0) move_child(n, std::size_t(at));
}

// --- aura ---

void CharEnt::set_aura(const std::string& name) {
  if (name == aura) return;
  // The old nodes are only queued for freeing, so the pointers are cleared at once and _aura_step
  // can't touch them in the meantime.
  if (_aura_sprite) _aura_sprite->queue_free();
  if (_aura_fx) _aura_fx->queue_free();
  _aura_sprite = nullptr;
  _aura_fx = nullptr;
  _aura_material = nullptr;
  const Aura* a = aura_named(name);
  if (!a) {
    aura.clear();
    return;
  }
  aura = name;
  const engine::Color col = engine::Color::hex(a->col);
  const engine::Color mote = engine::Color::hex(a->mote);
  // A random phase here and a random seed below keep figures with the same aura from flickering in
  // step.
  _aura_phase = _rand(0.0, 6.3);
  _aura_sprite = make_child<engine::Sprite>("Aura");
  _aura_sprite->set_centered(engine::Centered::no);
  _aura_material = engine::Material::create(aura_shader());
  _aura_material->set_param("col", col);
  _aura_material->set_param("hot", mote);
  _aura_material->set_param("seed", float(_rand(0.0, 50.0)));
  _aura_sprite->set_material(_aura_material);
  // Stays hidden, as the motes stay switched off, until _aura_step finds a body picture to wrap.
  _aura_sprite->hide();
  _insert_below_body(_aura_sprite);

  engine::ParticleParams p;
  p.amount = 26;
  p.lifetime_s = 0.9;
  p.box_center = {0, -24};
  p.box_half = {12, 20};
  p.direction = {0, -1};
  p.spread_deg = 12.0f;
  // Negative y is up, so the motes gather speed as they rise.
  p.gravity = {0, -40};
  p.speed_min = 18.0f, p.speed_max = 42.0f;
  p.spin_min = -180.0f, p.spin_max = 180.0f;
  p.scale_min = 2.0f, p.scale_max = 3.6f;
  p.scale_end = 0.2f;
  const engine::Color dark{col.r * 0.5f, col.g * 0.5f, col.b * 0.5f, 0.0f};
  // Motes fade in over the first 12 percent of their life (about 0.11 s of 0.9 s), cool from the
  // mote colour to the aura colour by the middle, and end dark and fully clear.
  p.ramp = {{{0.0f, mote.with_alpha(0.0f)}, {0.12f, mote.with_alpha(1.0f)}, {0.5f, col.with_alpha(0.85f)}, {1.0f, dark}}};
  _aura_fx = make_child<engine::ParticleEmitter>(p);
  _aura_fx->set_name("AuraMotes");
  _aura_fx->set_emitting(false);
  // Inserted after the aura sprite, so the motes draw over it and still behind the body.
  _insert_below_body(_aura_fx);
}

void CharEnt::_aura_step(double now) {
  if (!_aura_sprite) return;
  // Needs the body's current picture and pose, because the sprite copies them below; run before
  // the body is updated, the aura would trail it by a frame.
  const bool on = !down && visible() && _body->region().texture;
  _aura_sprite->set_visible(on);
  if (_aura_fx) _aura_fx->set_emitting(on);
  if (!on) return;
  _region(_aura_sprite, _body->region().texture, _body->region().region);
  _offset(_aura_sprite, _body->offset());
  _aura_sprite->set_scale(_body->scale());
  _aura_sprite->set_rotation(_body->rotation());
  // Opacity swings between 0.7 and 1.0.
  _aura_sprite->set_modulate(engine::Color{1, 1, 1, float(0.85 + 0.15 * std::sin(now * 7.3 + _aura_phase))});
}

// --- gear glow ---

void CharEnt::set_glow(const engine::Json& gw) {
  // Under an override this shortcut is never taken, and _glow_sig_look is left empty. Once the
  // override is removed, the same map therefore no longer matches a worn look's key and is worked
  // out afresh.
  if (_glow_received && gw == _glow_last && !glow_override && _glow_sig_look == _look_key) return;  // as before
  _glow_last = gw;
  _glow_received = true;
  _glow_sig_look = glow_override ? std::string() : _look_key;
  const engine::Json& use = glow_override ? *glow_override : gw;
  std::vector<WantedGlow> wanted = wanted_glows(use, look);
  std::string sig;
  for (const auto& w : wanted) {
    if (!sig.empty()) sig += "|";
    sig += w.slot + std::to_string(w.level) + w.tier + ":" + CharSheet::look_key(w.part_look);
  }
  // A new map or look that asks for the same glows keeps the existing sprites, their pulse and
  // their loaded sheets.
  if (sig == _glow_sig) return;
  _free_glows();
  _glow_sig = sig;
  // Raised before the spawn, because _build_glows notes the generation when it starts and compares
  // it after each wait.
  ++_glow_gen;
  if (!wanted.empty()) engine::spawn(this, _build_glows(sig, std::move(wanted)));
}

void CharEnt::_free_glows() {
  for (auto& g : _glows) {
    if (g.sprite) g.sprite->queue_free();
  }
  _glows.clear();
}

engine::Task<void> CharEnt::_build_glows(std::string sig, std::vector<WantedGlow> wanted) {
  const int gen = _glow_gen;
  for (auto& w : wanted) {
    engine::Future<CharSheet::SheetEntry> f = CharSheet::sheet_entry(w.part_look);
    CharSheet::SheetEntry entry = co_await f;
    // The signature alone would not do: if the gear changes from A to B and back to A during the
    // wait, the first build sees its own signature again, and both builds would add glows. The
    // generation tells them apart.
    if (gen != _glow_gen || sig != _glow_sig) co_return;
    // A part without a sheet is left out, so positions in _glows need not match those in wanted.
    if (!entry.tex || !entry.image) continue;
    Glow g;
    g.slot = w.slot;
    g.level = w.level;
    g.tier = w.tier;
    g.part_look = w.part_look;
    g.sheet = entry;
    g.phase = _rand(0.0, 6.3);
    g.acc = _rand(0.0, 1.0);
    g.sprite = make_child<engine::Sprite>("Glow_" + w.slot);
    g.sprite->set_centered(engine::Centered::no);
    g.sprite->set_region({entry.tex, engine::Rect2{0, 0, CELL, CELL}});
    // Only a starting offset; _glow_step replaces it with the body's.
    g.sprite->set_offset({-48.0f, -78.0f});
    g.sprite->hide();
    g.material = engine::Material::create(glow_shader());
    g.material->set_param("col", tier_colour(w.tier));
    g.material->set_param("dist", float(GEAR_GLOW[std::size_t(w.level - 8)].dist));
    g.material->set_param("strength", float(GEAR_GLOW[std::size_t(w.level - 8)].outer));
    g.sprite->set_material(g.material);
    _insert_below_body(g.sprite);
    _glows.push_back(std::move(g));
  }
  // The melee sheets are requested ahead, so the glow can be ready by the first swing. An attack
  // already under way when the glows arrive gets its own sheet as well.
  const std::string melee = CharSheet::attack_anim_for(look, "melee");
  for (std::size_t i = 0; i < _glows.size(); ++i) _load_glow_attack(i, melee);
  if (!_atk_anim.empty() && _atk_anim != melee) {
    for (std::size_t i = 0; i < _glows.size(); ++i) _load_glow_attack(i, _atk_anim);
  }
}

void CharEnt::_load_glow_attack(std::size_t index, const std::string& anim) {
  if (index >= _glows.size()) return;
  Glow& g = _glows[index];
  if (g.attacks.count(anim)) return;
  // The entry is made before the load starts, so a second request for the same animation returns
  // above. It also remains when the load brings no picture, and the animation is then not asked
  // for again on this glow.
  g.attacks[anim] = AttackGlow{};
  engine::spawn(this, _glow_attack(_glow_sig, index, g.part_look, anim));
}

engine::Task<void> CharEnt::_glow_attack(std::string sig, std::size_t index, engine::Json part_look, std::string anim) {
  engine::Future<CharSheet::AttackSheet> f = CharSheet::attack(part_look, anim);
  CharSheet::AttackSheet sheet = co_await f;
  // The glows may have been replaced during the wait, so the entry is looked up again by index and
  // name and no reference is held across it.
  if (sig != _glow_sig || index >= _glows.size()) co_return;
  auto it = _glows[index].attacks.find(anim);
  if (it == _glows[index].attacks.end()) co_return;
  it->second.sheet = sheet;
  it->second.loading = false;
}

void CharEnt::_glow_step(double now) {
  if (_glows.empty()) return;
  const bool swing = _showing == Showing::attack && _atk_playing;
  // Glows show only beside a body picture they can match: a walking frame, a blink, or an attack
  // that is really playing.
  const bool on = !_glow_held && !down && visible() &&
                  (_showing == Showing::walk || _showing == Showing::blink || swing);
  const int row = CharSheet::dir_row(facing);
  const double dt = get_tree() ? get_tree()->delta_s() : 0.0;
  for (Glow& g : _glows) {
    if (!g.sprite) continue;
    bool shown = on;
    const engine::Image* src = nullptr;
    engine::Rect2i cell{};
    if (on && swing) {
      auto it = g.attacks.find(_atk_anim);
      // While the attack sheet of the glow is missing, the glow is hidden; its walking frame would
      // not fit the attack pose.
      if (it == g.attacks.end() || it->second.loading || !it->second.sheet.tex) {
        shown = false;
      } else {
        const auto& s = it->second.sheet;
        const float F = float(s.f);
        _region(g.sprite, s.tex, engine::Rect2{_atk_col * F, row * F, F, F});
        _offset(g.sprite, _body->offset());
        src = s.image.get();
        cell = {_atk_col * s.f, row * s.f, s.f, s.f};
      }
    } else if (on) {
      // A blink is matched with the standing frame in column 0, and a _frame_col of -1 is raised
      // to 0 too.
      const int col = _showing == Showing::blink ? 0 : std::max(0, _frame_col);
      const engine::Rect2 want{CELL * col, CELL * row, CELL, CELL};
      _region(g.sprite, g.sheet.tex, want);
      _offset(g.sprite, _body->offset());
      src = g.sheet.image.get();
      cell = {int(CELL) * col, int(CELL) * row, int(CELL), int(CELL)};
    }
    // An aura hides the halo only. The variable shown stays true, so a glowing weapon goes on
    // shedding flames under an aura.
    g.sprite->set_visible(shown && aura.empty());
    if (!shown) continue;
    g.sprite->set_scale(_body->scale());
    g.sprite->set_rotation(_body->rotation());
    g.sprite->set_modulate(engine::Color{1, 1, 1, _tint.a});
    const GlowLevel& lv = GEAR_GLOW[std::size_t(std::clamp(g.level, 8, 10) - 8)];
    const double p = 0.5 + 0.5 * std::sin(now * lv.rate + g.phase);
    // The pulse runs from 0.6 to 1.4 times the level's strength: 2.4 to 5.6 at level 8.
    g.material->set_param("strength", float(lv.outer * (0.6 + 0.8 * p)));
    if (g.slot == "w" && Vfx::inst() && src) {
      const std::string key = rect_key(src, cell);
      auto pit = g.points.find(key);
      // Scanning a cell costs a pass over its pixels, so each frame is scanned once and its points
      // are kept with the glow.
      if (pit == g.points.end()) pit = g.points.emplace(key, emission_points(*src, cell)).first;
      const auto& pts = pit->second;
      // Collects fractions of flames across frames. At level 8 and 60 frames per second each frame
      // adds 12 / 60 = 0.2, so one flame comes about every fifth frame.
      g.acc += dt * GEAR_FLAME[std::size_t(g.level - 8)].rate;
      if (g.acc < 1.0) continue;
      if (pts.empty()) {
        // A frame with no edge to burn from drops what was due, so no burst follows when the next
        // one has points.
        g.acc = 0;
        continue;
      }
      const FlameLevel& fl = GEAR_FLAME[std::size_t(g.level - 8)];
      const engine::Color tc = tier_colour(g.tier);
      const engine::Color hot = tc.lerp(engine::Color::white(), g.level >= 10 ? 0.7f : 0.45f);
      const engine::Color deep = tc.lerp(engine::Color::black(), 0.45f);
      const engine::Vec2 off = g.sprite->offset();
      // The body's scale, and the entity's own where a monster scales its body up.
      const engine::Vec2 sc{_body->scale().x * scale().x, _body->scale().y * scale().y};
      const engine::Vec2 origin = _flame_origin();
      while (g.acc >= 1.0) {
        g.acc -= 1.0;
        // At the cap the flame is still paid for above, so the loop ends and no backlog builds up.
        if (_flames.size() >= MAX_FLAMES) continue;
        // The remainder keeps the index in range even if the random value reaches its upper end.
        const engine::Vec2 pt = pts[std::size_t(_rand(0.0, double(pts.size()))) % pts.size()];
        FlameSpark f;
        // Turns a cell point into a map point: with offset -48, point 60 and scale 2, the flame
        // starts 24 pixels right of the origin.
        f.pos = origin + engine::Vec2{(off.x + pt.x) * sc.x, (off.y + pt.y) * sc.y};
        f.vel = {float(_rand(-9.0, 9.0)), float(-_rand(0.7, 1.35) * fl.rise)};
        f.accel = float(0.6 * fl.rise);
        f.life = _rand(0.38, 0.78);
        f.size = float(fl.size);
        f.ramp = {hot, tc, deep};
        _flames.push_back(f);
      }
    }
  }
}

void CharEnt::_flame_age(double dt) {
  for (FlameSpark& f : _flames) {
    f.age += dt;
    // The pull is upward, so flames speed up as they rise.
    f.vel.y -= f.accel * float(dt);
    f.pos = f.pos + f.vel * float(dt);
  }
  std::erase_if(_flames, [](const FlameSpark& f) { return f.age >= f.life; });
}

void CharEnt::_flame_step() {
  // The layer is made with the first flame and kept afterwards, so that refresh can still clear it
  // when the last flame is gone.
  if (_flames.empty() && !_flame_layer) return;
  if (!_flame_layer) _flame_layer = make_child<FlameLayer>(&_flames);
  // In front of the body while it faces north (the weapon is then before it), behind otherwise.
  const int body_at = _body->index_in_parent();
  const int at = _flame_layer->index_in_parent();
  if (facing == "north") {
    // The target index counts places after the layer has been taken out. With the layer at 1 and
    // the body at 4, removal drops the body to 3, so index 4 is just in front of it; a layer
    // already past the body leaves it at 4 and goes to 5. The other branch follows the same rule
    // for the place just behind.
    if (at != body_at + 1) move_child(_flame_layer, std::size_t(at < body_at ? body_at : body_at + 1));
  } else if (at != body_at - 1) {
    move_child(_flame_layer, std::size_t(at < body_at ? body_at - 1 : body_at));
  }
  static_cast<FlameLayer*>(_flame_layer)->refresh(_flame_origin(), scale());
}

}  // namespace nadrel
