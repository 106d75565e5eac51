/*
 * Builds a loading card from one JSON description and animates it until told to leave. The
 * constructor makes the node tree and materials once, with no words or picture in them. show_card
 * turns the JSON into texts and a palette, resets what the last card left behind, starts the
 * entrance tweens and spawns the boss picture load. _process then drives the idle motion each
 * frame while the card is visible, and hide_card fades the root out. `_sprite` links show_card to
 * a load that may finish late, and `active` with `shown_at` feeds hold_left.
 */
#include "client/world/hud/dungeon_load.h"

#include "client/net/api.h"
#include "client/ui/style.h"
#include "client/ui/ui.h"
#include "client/world/fx/boss_fx.h"
#include "client/world/hud/shader_rect.h"

#include "engine/core/scene_tree.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/label.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;
using engine::Vec3;

// Each entry is stone, glow, rune, and the index is the region number. texts() clamps that number
// to 0..6, so a new entry needs both the array size in the header and that clamp raised.
const std::array<DungeonLoad::Palette, 7> DungeonLoad::PALETTES = {{
    {{0.3f, 0.27f, 0.22f}, {1.0f, 0.62f, 0.25f}, {1.0f, 0.42f, 0.1f}},
    {{0.42f, 0.33f, 0.2f}, {1.0f, 0.8f, 0.4f}, {1.0f, 0.58f, 0.14f}},
    {{0.25f, 0.33f, 0.42f}, {0.55f, 0.85f, 1.0f}, {0.3f, 0.66f, 1.0f}},
    {{0.18f, 0.32f, 0.33f}, {0.4f, 1.0f, 0.85f}, {0.12f, 0.85f, 0.75f}},
    {{0.3f, 0.16f, 0.12f}, {1.0f, 0.45f, 0.12f}, {1.0f, 0.28f, 0.05f}},
    {{0.2f, 0.24f, 0.2f}, {0.6f, 1.0f, 0.5f}, {0.42f, 0.9f, 0.28f}},
    {{0.22f, 0.18f, 0.3f}, {0.75f, 0.45f, 1.0f}, {0.62f, 0.28f, 1.0f}},
}};

// The count must match the size in the header: a shorter list would leave null pointers at the
// end, and show_card copies the chosen entry into a std::string, which must not be given null.
const std::array<const char*, 10> DungeonLoad::TIPS = {
    "Bosses mark the ground before they strike — step out of the glowing circle.",
    "A boss's slam cracks the ground around it: back away when the cracks spread.",
    "Marked heroes get a target sight — move away from your party before it lands.",
    "When a boss crouches to leap, its shadow shows where it will land.",
    "Bosses become enraged when badly hurt: they hit harder and strike more often.",
    "Dying in a dungeon sends you back to its entrance — the boss keeps its wounds.",
    "Party mates in the same region can follow you in. Boss health grows with every hero.",
    "Keep a few potions bound to your quick slots before going deeper.",
    "Delve chests open once for each hero — check the dead ends.",
    "Dungeon bosses always drop gear, gems and gold for everyone who fought.",
};

namespace {

// Works in polar coordinates round the centre, with x stretched by the aspect ratio so the tunnel
// stays round. Depth is 0.30 / r, so r = 0.5 gives 0.6 and r = 0.1 gives 3; adding time makes the
// rows run outwards. The max() on r stops the division from blowing up in the middle. There are 26
// bricks around and odd rows shift by half a brick; the mod 26 on the column gives both halves of
// a brick cut by the angle seam the same id, hence the same shade.
const char* TUNNEL_CODE = R"(
uniform vec3 uStone;
uniform vec3 uGlow;
uniform vec2 uRes;
uniform float time;
float h21(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float vnoise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(h21(i), h21(i + vec2(1.0, 0.0)), u.x), mix(h21(i + vec2(0.0, 1.0)), h21(i + vec2(1.0, 1.0)), u.x), u.y);
}
vec4 shade(vec2 uv0, vec4 color) {
  vec2 uv = uv0 - 0.5;
  uv.x *= uRes.x / max(uRes.y, 1.0);
  float r = length(uv);
  float a = atan(uv.y, uv.x);
  float z = 0.30 / max(r, 0.02) + 0.32 * time;
  float around = (a / 6.2831853 + 0.5) * 26.0;
  float row = z * 4.6;
  float ri = floor(row);
  float shift = mod(ri, 2.0) * 0.5;
  float col = around + shift;
  float ci = mod(floor(col), 26.0);
  vec2 f = vec2(fract(col), fract(row));
  float mortar = step(0.08, f.x) * step(0.1, f.y);
  vec2 id = vec2(ci, ri);
  vec3 brick = uStone * (0.4 + 0.45 * h21(id) + 0.3 * vnoise(vec2(around, row) * 1.7));
  brick += uStone * 0.25 * (1.0 - smoothstep(0.1, 0.25, f.y));
  vec3 c = mix(uStone * 0.12, brick, mortar);
  float fl = 0.75 + 0.25 * sin(9.0 * time + 2.0 * sin(3.7 * time)) * vnoise(vec2(time * 2.0, 0.5));
  float near = smoothstep(0.12, 0.85, r);
  c *= (0.04 + 0.96 * near) * (0.55 + 0.6 * fl * near);
  c += uGlow * near * near * 0.12 * fl;
  c += uGlow * (0.9 * exp(-9.0 * r) + 0.12 * exp(-3.0 * r));
  c *= 1.0 - 0.65 * smoothstep(0.6, 1.25, r);
  c *= 0.85;
  return vec4(c, color.a);
}
)";

// Keeps just the alpha of the picture and paints it in uCol. With uBlur above 0 it averages 17
// samples: the centre, plus two in each of 8 directions 45 degrees apart, at the full and half
// distance. That distance is uBlur texels, so uTexel has to match the picture's size; _load_boss
// sets it.
const char* SIL_CODE = R"(
uniform vec4 uCol;
uniform float uBlur;
uniform vec2 uTexel;
vec4 shade(vec2 uv, vec4 color) {
  float al = texel(uv).a;
  if (uBlur > 0.0) {
    float sum = al;
    for (int i = 0; i < 8; i++) {
      float ang = float(i) * 0.7853982;
      vec2 dir = vec2(cos(ang), sin(ang)) * uTexel * uBlur;
      sum += texel(uv + dir).a + texel(uv + dir * 0.5).a;
    }
    al = sum / 17.0;
  }
  return vec4(uCol.rgb, al * uCol.a * color.a);
}
)";

// The cache key is the address of the source, not its text, so callers have to pass the same
// constant each time to share one shader. The returned reference stays valid because std::map does
// not move its entries when it grows.
const std::shared_ptr<engine::Shader>& shader(const char* code) {
  static std::map<const char*, std::shared_ptr<engine::Shader>> made;
  auto& s = made[code];
  if (!s) s = engine::Shader::create(code);
  return s;
}

// A 1 px line in the accent colour, clear at both ends and 85 % opaque in the middle.
class CardRule : public engine::Control {
 public:
  CardRule() : engine::Control("Rule") { set_custom_minimum_size({0, 1}); }

 protected:
  void _draw(engine::DrawList& list) override {
    const Vec2 s = get_size();
    // show_card starts the rules at width 0 and lets them grow, so an empty rule is a normal state
    // here.
    if (s.x <= 0) return;
    Color mid = Style::ACCENT;
    mid.a = 0.85f;
    Color end = Style::ACCENT;
    end.a = 0;
    // Two quads are needed because colour is blended between corners: a single one has no corner
    // at the middle where the line should be strongest. At a width of 420 the peak lies at x =
    // 210.
    const Vec2 left[] = {{0, 0}, {s.x / 2, 0}, {s.x / 2, 1}, {0, 1}};
    const Color lc[] = {end, mid, mid, end};
    const Vec2 right[] = {{s.x / 2, 0}, {s.x, 0}, {s.x, 1}, {s.x / 2, 1}};
    const Color rc[] = {mid, end, end, mid};
    list.add_polygon(left, lc);
    list.add_polygon(right, rc);
  }
};

Color with_alpha(Color c, float a) {
  c.a = a;
  return c;
}

Color col3(Vec3 v, float a = 1) { return Color{v[0], v[1], v[2], a}; }

struct LineStyle {
  float size, spacing;
};
// Base sizes of the display-font lines, scaled by the interface factor at layout.
constexpr LineStyle KICKER{13, 6}, NAME{34, 4}, META{13, 3}, DOTS{12, 5};

// Adds one alpha ramp to a tween, with the delay folded into its length. With delay 0.35 and dur
// 0.5 the ramp runs 0.85 s; at k = 0.5 the time is 0.425 and alpha is 0.15. `dur` must be above 0
// because it divides, and `item` is held as a raw pointer, so it must outlive the tween.
void fade(engine::Tween& tw, engine::CanvasItem* item, double delay, double dur) {
  tw.parallel().tween_method<float>(
      [item, delay, dur, t = 0.0](float k) mutable {
        (void)t;
        const double at = k * (delay + dur);
        const float a = float(std::clamp((at - delay) / dur, 0.0, 1.0));
        // Reads the colour afresh at each step and changes just its alpha, so a tint set elsewhere
        // in the meantime survives.
        Color m = item->modulate();
        m.a = a;
        item->set_modulate(m);
      },
      0.0f, 1.0f, delay + dur);
}

}  // namespace

// Needs no card instance. Anything but an object counts as an empty one and yields the defaults:
// palette 0, "ENTERING", an empty name and "Dungeon · Lv 1".
DungeonLoad::Texts DungeonLoad::texts(const Json& d) {
  Texts t;
  const Json& c = d.is_object() ? d : Json::object();
  // Region 9 becomes 6 and -1 becomes 0, so show_card can index PALETTES without a check of its
  // own.
  t.palette = int(std::clamp<std::int64_t>(engine::jint(c, "region", 0), 0, 6));
  const bool delve = engine::jstr(c, "kind") == "delve";
  const std::int64_t fl = engine::jint(c, "floor", 1);
  const std::int64_t floors = engine::jint(c, "floors", 1);
  // The first floor of a delve reads "ENTERING" like a plain dungeon; floor 3 reads "DESCENDING TO
  // FLOOR 3".
  t.kicker = delve && fl > 1 ? "DESCENDING TO FLOOR " + std::to_string(fl) : "ENTERING";
  t.name = engine::to_upper_utf8(engine::jstr(c, "name"));
  t.sub = engine::jstr(c, "sub");
  const std::string sep = "   ·   ";
  t.meta = std::string(delve ? "Delve" : "Dungeon") + " · Lv " + std::to_string(engine::jint(c, "level", 1));
  if (delve) t.meta += sep + "Floor " + std::to_string(fl) + " of " + std::to_string(floors);
  const std::string boss = engine::jstr(c, "boss");
  // A plain dungeon names its boss at once, a delve just on its last floor: floor 2 of 3 leaves it
  // out, floor 3 of 3 has it.
  if (!boss.empty() && (!delve || fl >= floors)) t.meta += sep + "Boss: " + boss;
  return t;
}

std::string DungeonLoad::boss_path(const std::string& sprite) {
  if (sprite.empty()) return {};
  // One character outside letters, digits, '_' and '-' refuses the whole id, so a slash, dot or
  // percent sign cannot change the path. The loop variable is unsigned because std::isalnum is
  // undefined for negative values.
  for (unsigned char ch : sprite) {
    if (!std::isalnum(ch) && ch != '_' && ch != '-') return {};
  }
  // The folder name is already percent-encoded here; the id needs no encoding given the characters
  // allowed above.
  return "/images/monsters/Transparent/3x%20Size/" + sprite + ".png";
}

// Sets up nodes with the first palette and unscaled font sizes; show_card and _layout replace
// these before the card is seen. The mouse filter is set on the containers and their children
// alike, so that none of them catches the pointer.
DungeonLoad::DungeonLoad() : engine::Control("DungeonLoad") {
  set_full_rect();
  set_mouse_filter(engine::MouseFilter::ignore);
  // Processing stays on for the whole life of the card; _process itself returns early while the
  // card is hidden.
  set_process(true);
  hide();
  const Palette& p0 = PALETTES[0];

  auto* tunnel = make_child<ShaderRect>("Tunnel", "uRes");
  tunnel->set_full_rect();
  tunnel->set_mouse_filter(engine::MouseFilter::ignore);
  _tunnel_mat = engine::Material::create(shader(TUNNEL_CODE));
  _tunnel_mat->set_param("uStone", p0.stone);
  _tunnel_mat->set_param("uGlow", p0.glow);
  _tunnel_mat->set_param("uRes", Vec2{1280, 800});
  tunnel->set_material(_tunnel_mat);
  _tunnel = tunnel;

  auto* column = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Column");
  column->set_alignment(engine::Alignment::center);
  column->set_separation(4);
  column->set_dock(engine::Dock::center);
  column->set_mouse_filter(engine::MouseFilter::ignore);
  _column = column;

  _stage = column->make_child<engine::Control>("Stage");
  _stage->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
  _stage->set_mouse_filter(engine::MouseFilter::ignore);
  auto* ring = _stage->make_child<ShaderRect>("Ring");
  ring->set_mouse_filter(engine::MouseFilter::ignore);
  _ring_mat = engine::Material::create(BossFx::ward_ui_shader());
  _ring_mat->set_param("uR", 100.0f);
  _ring_mat->set_param("uPad", BossFx::WARD_PAD);
  _ring_mat->set_param("uA", 1.0f);
  _ring_mat->set_param("uEnr", 0.0f);
  _ring_mat->set_param("uMid", p0.rune);
  ring->set_material(_ring_mat);
  _ring = ring;
  // Rim and silhouette share one shader but differ in colour and blur, so each gets its own
  // material, handed back through `mat`. The 1/64 texel is a starting value until a picture is
  // loaded.
  auto sil = [this](const char* name, Color col, float blur, std::shared_ptr<engine::Material>& mat) {
    auto* t = _stage->make_child<engine::TextureRect>(nullptr, name);
    t->set_sizing(engine::TextureSizing::ignore);
    t->set_stretch(engine::StretchMode::keep_aspect_centered);
    t->set_filter(engine::TextureFilter::nearest);
    t->set_mouse_filter(engine::MouseFilter::ignore);
    mat = engine::Material::create(shader(SIL_CODE));
    mat->set_param("uCol", col);
    mat->set_param("uBlur", blur);
    mat->set_param("uTexel", Vec2{1.0f / 64, 1.0f / 64});
    t->set_material(mat);
    return t;
  };
  // The rim's colour is replaced by show_card and then rewritten each frame. The dark fill of
  // `_sil` stays as set here.
  _rim = sil("Rim", Color{1, 0.5f, 0.2f, 0.9f}, 3, _rim_mat);
  _sil = sil("Boss", Color{0.02f, 0.015f, 0.03f, 0.96f}, 0, _sil_mat);

  auto line = [column](const char* name, const engine::Font& font, float size, Color c, bool shadow) {
    auto* l = column->make_child<engine::Label>("", name);
    l->set_font(font);
    l->set_font_size(size);
    l->set_color(c);
    if (shadow) l->set_shadow(Color{0, 0, 0, 0.85f}, {0, 2}, 0);
    l->set_align(engine::TextAlign::center, engine::VAlign::center);
    l->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
    l->set_mouse_filter(engine::MouseFilter::ignore);
    return l;
  };
  auto rule = [column] {
    auto* r = column->make_child<CardRule>();
    r->set_h_size_flags(engine::SIZE_SHRINK_CENTER);
    r->set_mouse_filter(engine::MouseFilter::ignore);
    return r;
  };
  _kicker = line("Kicker", Style::display(KICKER.size).with_extra_spacing(KICKER.spacing), KICKER.size,
                 with_alpha(Style::ACCENT, 0.95f), false);
  _rules[0] = rule();
  _name = line("Name", Style::display(NAME.size).with_extra_spacing(NAME.spacing), NAME.size,
               Color::hex("#efe6d2"), true);
  _rules[1] = rule();
  _sub = line("Sub", Style::ui_font(), 15, Color::hex("#cfc3a8"), true);
  _meta = line("Meta", Style::display(META.size).with_extra_spacing(META.spacing), META.size,
               with_alpha(Style::ACCENT, 0.9f), false);

  // A separate container from the column, so a tip that wraps to more lines does not push the
  // title block about.
  auto* bottom = make_child<engine::BoxContainer>(engine::Orientation::vertical, "Bottom");
  bottom->set_alignment(engine::Alignment::center);
  bottom->set_separation(6);
  bottom->set_dock(engine::Dock::bottom_center, {0, 34});
  bottom->set_mouse_filter(engine::MouseFilter::ignore);
  _bottom = bottom;
  _dots = bottom->make_child<engine::Label>("DESCENDING", "Dots");
  _dots->set_font(Style::display(DOTS.size).with_extra_spacing(DOTS.spacing));
  _dots->set_font_size(DOTS.size);
  _dots->set_color(with_alpha(Color::hex("#e8dcc0"), 0.8f));
  _dots->set_align(engine::TextAlign::center, engine::VAlign::center);
  _dots->set_mouse_filter(engine::MouseFilter::ignore);
  _tip_label = bottom->make_child<engine::Label>("", "Tip");
  _tip_label->set_font(Style::ui_font());
  _tip_label->set_font_size(13);
  _tip_label->set_color(Color::hex("#bfb49c"));
  _tip_label->set_shadow(Color{0, 0, 0, 0.85f}, {0, 1}, 0);
  _tip_label->set_wrap(engine::TextWrap::word);
  _tip_label->set_align(engine::TextAlign::center, engine::VAlign::top);
  _tip_label->set_mouse_filter(engine::MouseFilter::ignore);
}

// Uses the monotonic clock, so a change of the system time cannot stretch or cut the hold. Gives 0
// while the card is outside the tree.
double DungeonLoad::_now() const {
  if (auto* tree = get_tree()) return double(tree->clock().monotonic_ms()) / 1000.0;
  return 0;
}

// May be called again while an earlier card is still up or fading out. Old tweens are killed and
// start values set before new tweens are made.
void DungeonLoad::show_card(const Json& d) {
  _texts = texts(d);
  const Palette& pal = PALETTES[std::size_t(_texts.palette)];
  glow = col3(pal.glow);
  _tunnel_mat->set_param("uStone", pal.stone);
  _tunnel_mat->set_param("uGlow", pal.glow);
  _ring_mat->set_param("uMid", pal.rune);
  _rim_mat->set_param("uCol", col3(pal.glow, 0.85f));
  _kicker->set_text(_texts.kicker);
  _name->set_text(_texts.name);
  _sub->set_text(_texts.sub);
  _meta->set_text(_texts.meta);
  _tip = TIPS[std::size_t(rng.randi() % TIPS.size())];
  _tip_label->set_text(_tip);
  // Sizes are worked out once per card, from the view size and interface factor at this moment.
  _layout();

  // The last boss must not stand under the new name while its picture loads. This has to come
  // before the spawn, or it could wipe a picture the load takes straight from the cache.
  _rim->set_texture(nullptr);
  _sil->set_texture(nullptr);
  if (_boss_tw) _boss_tw->kill();
  // _load_boss compares its id with this after waiting. An empty value therefore also makes a load
  // that is still pending drop its result.
  _sprite = d.is_object() ? engine::jstr(d, "sprite") : std::string();
  if (!_sprite.empty()) engine::spawn(this, _load_boss(_sprite));

  show();
  active = true;
  shown_at = _now();

  // A fade-out left running would end by hiding the new card. It may also have stopped half way,
  // so the root's colour is set back to full as well.
  if (_out_tw) _out_tw->kill();
  _out_tw.reset();
  set_modulate(Color::white());
  if (_in_tw) _in_tw->kill();
  // The tweens have not run a step yet, so without this the parts could flash at full strength
  // first. The rules are not in the list because they appear by growing from width 0.
  for (engine::CanvasItem* c : std::initializer_list<engine::CanvasItem*>{
           _tunnel, _stage, _kicker, _name, _sub, _meta, _dots, _tip_label})
    c->set_modulate(Color{1, 1, 1, 0});
  _stage->set_scale({0.8f, 0.8f});
  for (engine::Control* r : _rules) r->set_custom_minimum_size({0, 1});
  const float rule_w = 420.0f * float(UI::inst() ? UI::inst()->ui_factor() : 1.0);
  _in_tw = engine::create_tween(this);
  _in_tw->set_parallel(true);
  // The text lines follow each other 0.12 s apart, from 0.35 to 0.71. The tip comes last and is
  // done at 1.6 s, well inside MIN_S.
  fade(*_in_tw, _tunnel, 0, 0.5);
  fade(*_in_tw, _stage, 0.15, 0.7);
  // BACK_OUT overshoots, so the stage grows slightly past full size before it settles at 1.
  _in_tw->tween_method<float>(
      [this](float k) {
        const float s = 0.8f + 0.2f * k;
        _stage->set_scale({s, s});
      },
      0.0f, 1.0f, 0.9, engine::Ease::BACK_OUT);
  fade(*_in_tw, _kicker, 0.35, 0.5);
  fade(*_in_tw, _name, 0.47, 0.5);
  fade(*_in_tw, _sub, 0.59, 0.5);
  fade(*_in_tw, _meta, 0.71, 0.5);
  fade(*_in_tw, _dots, 0.8, 0.6);
  fade(*_in_tw, _tip_label, 1.0, 0.6);
  // The rules wait 0.45 s, then widen for 0.7 s with a cubic ease-out. Half way through that, u =
  // 0.5 gives e = 0.875, or 367.5 px of 420 at factor 1.
  _in_tw->tween_method<float>(
      [this, rule_w](float k) {
        const double at = k * 1.15;
        const double u = std::clamp((at - 0.45) / 0.7, 0.0, 1.0);
        const double e = 1 - std::pow(1 - u, 3);
        for (engine::Control* r : _rules) r->set_custom_minimum_size({float(rule_w * e), 1});
      },
      0.0f, 1.0f, 1.15);
}

// Falls back to 1280 by 800 where the control has no size yet.
void DungeonLoad::_layout() {
  const float k = float(UI::inst() ? UI::inst()->ui_factor() : 1.0);
  const Vec2 size = get_size();
  const float vh = size.y > 0 ? size.y : 800.0f;
  // A height of 800 gives 336 and 1000 gives the upper limit of 360. At 400 the clamp would give
  // 200, but the outer bound of 45 % wins with 180, so the ring cannot crowd out the text in a low
  // window.
  const float s = std::min(std::clamp(0.42f * vh, 200.0f, 360.0f), 0.45f * vh);
  _stage->set_custom_minimum_size({s, s});
  _stage->set_pivot_offset({s / 2, s / 2});
  _ring->set_rect({{0, 0}, {s, s}});
  _ring->set_pivot_offset({s / 2, s / 2});
  // The radius is chosen so that, multiplied by the pad, it fills exactly half the stage.
  _ring_mat->set_param("uR", s / 2 / BossFx::WARD_PAD);
  const float b = 0.62f * s;
  for (engine::TextureRect* t : {_rim, _sil}) {
    // With s = 336 the picture is about 208 wide and starts at x 64, y 71, a little below centre.
    // Its pivot is the middle of the bottom edge, so the breathing in _process stretches it
    // upwards and the feet stay put.
    t->set_rect({{(s - b) / 2, (s - b) / 2 + 0.02f * s}, {b, b}});
    t->set_pivot_offset({b / 2, b});
  }
  // Sizes are scaled and rounded to whole pixels while letter spacing stays as listed: at factor
  // 1.25 the name goes from 34 to 43 and keeps its spacing of 4.
  const auto sized = [k](engine::Label* l, LineStyle st) {
    const float px = std::round(st.size * k);
    l->set_font(Style::display(px).with_extra_spacing(st.spacing));
    l->set_font_size(px);
  };
  sized(_kicker, KICKER);
  sized(_name, NAME);
  sized(_meta, META);
  sized(_dots, DOTS);
  _sub->set_font_size(15 * k);
  _tip_label->set_font_size(13 * k);
  // Word wrap needs a width. It is 560 times the factor, but leaves at least 40 px of the view
  // free: a view 500 wide gives 460.
  const float tw = std::min(560 * k, (size.x > 0 ? size.x : 1280.0f) - 40);
  _tip_label->set_custom_minimum_size({std::max(0.0f, tw), 0});
}

// Takes the id by value because it must live on across the co_await. A refused id, a missing Api
// or a failed fetch ends quietly and leaves the card without a silhouette. Failures are not
// cached, so the next card with that boss asks again.
engine::Task<void> DungeonLoad::_load_boss(std::string id) {
  std::shared_ptr<engine::Texture> tex;
  if (auto it = _tex_cache.find(id); it != _tex_cache.end()) {
    tex = it->second;
  } else {
    const std::string path = boss_path(id);
    if (path.empty()) co_return;
    Api* api = Api::inst();
    if (!api) co_return;
    tex = co_await api->fetch_texture(path);
    if (!tex) co_return;
    _tex_cache[id] = tex;
  }
  // Another card may have come up during the fetch. The picture is in the cache by then, but must
  // not be put on the wrong card.
  if (_sprite != id) co_return;
  // The max() keeps a picture of zero width or height from dividing by zero.
  const Vec2 texel{1.0f / float(std::max(1, tex->width())), 1.0f / float(std::max(1, tex->height()))};
  _rim_mat->set_param("uTexel", texel);
  _sil_mat->set_param("uTexel", texel);
  _rim->set_texture(tex);
  _sil->set_texture(tex);
  _rim->set_modulate(Color{1, 1, 1, 0});
  _sil->set_modulate(Color{1, 1, 1, 0});
  _boss_tw = engine::create_tween(this);
  _boss_tw->set_parallel(true);
  // The rim takes 0.4 s longer, so the dark shape is there before its glow is complete.
  fade(*_boss_tw, _sil, 0, 1.2);
  fade(*_boss_tw, _rim, 0, 1.6);
}

// Tells whether a texture is set, which is already true at the start of its fade-in and stays true
// after hide_card until the next show_card.
bool DungeonLoad::has_boss_picture() const { return _sil->texture() != nullptr; }
std::shared_ptr<engine::Texture> DungeonLoad::boss_picture() const { return _sil->texture(); }

// A card shown 1.2 s ago gives 1.8; after MIN_S, or once hide_card has run, it gives 0.
double DungeonLoad::hold_left() const {
  if (!active) return 0;
  return std::max(0.0, MIN_S - (_now() - shown_at));
}

// `active` drops at once, though the card stays visible until the fade ends. A second call during
// the fade returns early, so even a duration of 0 does not cut it short.
void DungeonLoad::hide_card(double dur) {
  if (!active) return;
  active = false;
  if (_out_tw) _out_tw->kill();
  if (dur <= 0) {
    _out_tw.reset();
    hide();
    return;
  }
  _out_tw = engine::create_tween(this);
  const float from = modulate().a;
  // Fades the root's own colour, so entrance tweens still running on the children do not get in
  // its way.
  _out_tw->tween_method<float>([this](float a) { set_modulate(Color{1, 1, 1, a}); }, from, 0.0f, dur);
  _out_tw->tween_callback([this] { hide(); });
}

std::string DungeonLoad::dots_text() const { return _dots->text(); }

void DungeonLoad::_process(double delta_s) {
  (void)delta_s;
  if (!visible()) return;
  const double t = _now();
  // Steps every 0.4 s through 0, 1, 2 and 3 dots: at t = 10.9 the product is 27.25, and 27 % 4 is
  // 3.
  const int n = int(std::floor(t * 2.5)) % 4;
  _dots->set_text("DESCENDING" + std::string(std::size_t(std::max(0, n)), '.'));
  const float br = float(1 + 0.025 * std::sin(1.6 * t));
  _sil->set_scale({1, br});
  // The rim is 4 % larger than the silhouette so its glow shows past the edge, and shares `br` so
  // both breathe together.
  _rim->set_scale({1.04f, 1.04f * br});
  // Alpha belongs to the fade started in _load_boss, so it is read back and kept.
  _rim->set_modulate(Color{1, 1, 1, _rim->modulate().a});
  // The glow's alpha swings between 0.55 and 0.85.
  _rim_mat->set_param("uCol", with_alpha(glow, float(0.55 + 0.3 * (0.5 + 0.5 * std::sin(2.3 * t)))));
  const float rs = float(1 + 0.015 * std::sin(1.1 * t));
  _ring->set_scale({rs, rs});
}

}  // namespace nadrel
