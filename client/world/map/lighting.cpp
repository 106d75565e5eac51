/*
 * Darkens the world by time of day and cuts light back into it, then adds coloured glows on top.
 * Each step advances the clock, settles the night level and the torches, and works out the visible
 * world rectangle; the bloom and the overlay both read that rectangle, so it comes first. Light
 * sources become lists of stamps, which two drawers paint into small mask canvases, and the
 * overlay's shader combines those masks with the screen. Glows take a separate path through pooled
 * sprites on the bloom canvas. setup has to run before the first step, and interiors get the bloom
 * without the overlay.
 */
#include "client/world/map/lighting.h"

#include "client/settings.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/map/map_view.h"
#include "client/world/map/portals.h"
#include "client/world/map/rifts.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/render/camera_2d.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nadrel {

using engine::Color;
using engine::Vec2;

namespace {

// Keeps the clock in 0..3600, so the sine arguments of the flicker stay small however long a
// session lasts.
constexpr double CLOCK_WRAP_S = 3600.0;

Color rgb(int r, int g, int b) { return Color::from_rgba8(r, g, b); }

Color rgb24(uint32_t v) { return Color::from_rgba8(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)); }

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Draws a list of stamps into its mask canvas: each a soft white disc at its strength, blended
// over what is there, so overlapping stamps add up toward full opacity.
class StampDrawer : public engine::CanvasItem {
 public:
  // Keeps pointers to the owner's list and the owner itself, so the list may be refilled in place
  // but must not be moved or outlived.
  StampDrawer(const std::vector<Lighting::LightStamp>* list, const Lighting* owner)
      : engine::CanvasItem("stamps"), _list(list), _owner(owner) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& out) override {
    const engine::Rect2 v = _owner->view();
    const float k = _owner->mask_scale();
    if (k <= 0) return;
    const Vec2 mask = _owner->mask_size();
    // The world area under the whole mask, taken from the mask's own size because that was rounded
    // to whole pixels. At k = 0.25 a mask 320 pixels wide covers 1280 world units.
    const engine::Rect2 area{v.position, {mask.x / k, mask.y / k}};
    const auto& tex = Lighting::stamp_tex();
    for (const Lighting::LightStamp& s : *_list) {
      // Written as a negated comparison so that a NaN radius is dropped too.
      if (!(s.r > 0) || !std::isfinite(s.x) || !std::isfinite(s.y)) continue;
      if (s.x + s.r <= area.position.x || s.x - s.r >= area.end().x || s.y + s.r <= area.position.y ||
          s.y - s.r >= area.end().y)
        continue;
      // World to mask pixels: with the view's left edge at 100 and k = 0.25, a stamp at x = 500
      // with radius 230 is centred on 100 and reaches 57.5 to either side.
      const Vec2 c = (Vec2{s.x, s.y} - v.position) * k;
      const float h = s.r * k;
      out.add_texture_rect(tex, {{c.x - h, c.y - h}, {2 * h, 2 * h}}, Color(1, 1, 1, std::clamp(s.s, 0.0f, 1.0f)));
    }
  }

 private:
  const std::vector<Lighting::LightStamp>* _list;
  const Lighting* _owner;
};

// The rectangle the overlay covers; its drawing is one quad through the overlay material.
class DarkOverlay : public engine::CanvasItem {
 public:
  DarkOverlay() : engine::CanvasItem("dark_overlay") { set_culling(engine::Culling::off); }
  void place(engine::Rect2 r) {
    if (r == _rect) return;
    _rect = r;
    queue_redraw();
  }

 protected:
  void _draw(engine::DrawList& out) override { out.add_rect(_rect, Color::white()); }

 private:
  engine::Rect2 _rect;
};

// Shows the bloom canvas over the area it covers, added to what lies beneath.
class BloomView : public engine::CanvasItem {
 public:
  explicit BloomView(engine::OffscreenCanvas* canvas) : engine::CanvasItem("bloom_view"), _canvas(canvas) {
    set_culling(engine::Culling::off);
    static const std::shared_ptr<engine::Material> add = engine::Material::create(nullptr, engine::BlendMode::add);
    set_material(add);
  }
  void place(engine::Rect2 r) {
    // The texture is compared as well as the rectangle, since resizing the canvas can replace its
    // picture while the covered area stays the same.
    if (r == _rect && _tex == _canvas->texture()) return;
    _rect = r;
    _tex = _canvas->texture();
    queue_redraw();
  }

 protected:
  void _draw(engine::DrawList& out) override { out.add_texture_rect(_canvas->texture(), _rect); }

 private:
  engine::OffscreenCanvas* _canvas;
  engine::Rect2 _rect;
  std::shared_ptr<engine::Texture> _tex;
};

// The screen texel is divided by its alpha first, with zero alpha read as black. The tint is
// applied next and fades to none where tint_mask is opaque; then the colour moves toward fill.
// Only the masks' alpha counts: darkness 0.6 under a light of 0.5 mixes in 0.3 of fill.
// shade_reference repeats this arithmetic on the CPU, so the two must change together.
const char* OVERLAY_CODE = R"(
uniform sampler2D light_mask;
uniform sampler2D tint_mask;
uniform vec4 tint;
uniform vec4 fill;
uniform float darkness;
uniform float tint_on;
uniform vec2 mask_uv_k;
vec4 shade(vec2 uv, vec4 color) {
  vec4 s = screen_texel(screen_uv());
  vec3 c = s.a > 0.0 ? s.rgb / s.a : vec3(0.0);
  vec2 m = clamp(view_uv() * mask_uv_k, vec2(0.0), vec2(1.0));
  if (tint_on > 0.5) c *= mix(tint.rgb, vec3(1.0), texture(tint_mask, m).a);
  float a = darkness * (1.0 - texture(light_mask, m).a);
  return vec4(mix(c, fill.rgb, a), 1.0);
}
)";

}  // namespace

Lighting::Lighting() : engine::CanvasItem("Lighting") {
  set_z_mode(engine::ZMode::absolute);
  set_z_index(Z_DARK);
}

const std::shared_ptr<engine::Texture>& Lighting::stamp_tex() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    // Stays at 85 percent or more out to 0.45 of the radius and then falls to nothing, giving a
    // lit pool with a soft rim. The bloom picture below drops much faster, to 8 percent at 0.55.
    const std::pair<float, Color> stops[] = {{0.0f, Color(1, 1, 1, 1.0f)}, {0.45f, Color(1, 1, 1, 0.85f)},
                                             {1.0f, Color(1, 1, 1, 0.0f)}};
    return engine::Texture::from_image(engine::Image::radial_gradient(STAMP_PX, stops), engine::TextureFilter::linear);
  }();
  return tex;
}

const std::shared_ptr<engine::Texture>& Lighting::bloom_tex() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    const std::pair<float, Color> stops[] = {{0.0f, Color(1, 1, 1, 0.6f)},  {0.15f, Color(1, 1, 1, 0.42f)},
                                             {0.35f, Color(1, 1, 1, 0.2f)}, {0.55f, Color(1, 1, 1, 0.08f)},
                                             {0.8f, Color(1, 1, 1, 0.02f)}, {1.0f, Color(1, 1, 1, 0.0f)}};
    return engine::Texture::from_image(engine::Image::radial_gradient(BLOOM_PX, stops), engine::TextureFilter::linear);
  }();
  return tex;
}

const std::shared_ptr<engine::Shader>& Lighting::overlay_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(OVERLAY_CODE);
  return shader;
}

// Stores the pointers without taking ownership; step does nothing while either is null. Without a
// map no canvases are made here.
void Lighting::setup(WorldScreen* world, MapView* map) {
  _world = world;
  _map = map;
  StandInLog::record("Lighting.setup");
  set_process(true);
  if (!map) return;
  cave = map->meta.dark;
  interior = map->meta.interior;

  // Lava glows from one cell in every three by three of each lava layer; cells are read only
  // within the layer's data and the map's size.
  const int w = map->doc.width, h = map->doc.height;
  for (const MapLayer& layer : map->doc.layers) {
    if (layer.type != "tilelayer" || layer.name != "Lava" || w <= 0) continue;
    // Bounds the index by both sizes, so a layer with too little or too much data is read safely
    // within both.
    const std::size_t n = std::min(layer.data.size(), map->doc.cells());
    for (std::size_t i = 0; i < n; ++i) {
      if (layer.data[i] == 0) continue;
      // Cells run row by row. On a map 40 wide, cell 41 is x 1, y 1, the middle of the first block
      // of three by three, and its glow sits one and a half tiles in from both edges.
      const int x = int(i % std::size_t(w)), y = int(i / std::size_t(w));
      if (y >= h) break;
      if (x % 3 == 1 && y % 3 == 1)
        lava_glow.push_back({float(x * MapView::T + MapView::T / 2), float(y * MapView::T + MapView::T / 2)});
    }
  }
  // The bloom is drawn at a quarter of the view's resolution and added over the view at once:
  // its glows are soft gradients, and a quarter of the pixels keeps 140 of them cheap.
  _bloom_canvas = make_child<engine::OffscreenCanvas>(64, 64, engine::TextureFilter::linear, "bloom");
  _bloom_canvas->set_clear_color(Color::transparent());
  _bloom_canvas->set_update(engine::CanvasUpdate::always);
  auto* bloom_view = make_child<BloomView>(_bloom_canvas);
  bloom_view->set_z_mode(engine::ZMode::absolute);
  bloom_view->set_z_index(Z_GLOW);
  // Hidden until _bloom has a rectangle and at least one glow to show.
  bloom_view->hide();
  _bloom_view = bloom_view;
  // Interiors have no darkness to cut, so the masks and the overlay are not made; step returns
  // before _overlay_frame for them.
  if (interior) return;

  _light_canvas = make_child<engine::OffscreenCanvas>(64, 64, engine::TextureFilter::linear, "light_mask");
  _tint_canvas = make_child<engine::OffscreenCanvas>(64, 64, engine::TextureFilter::linear, "tint_mask");
  for (auto* c : {_light_canvas, _tint_canvas}) {
    c->set_clear_color(Color::transparent());
    c->set_update(engine::CanvasUpdate::always);
  }
  // Both drawers point at member lists that _overlay_frame refills in place each frame.
  _light_drawer = _light_canvas->make_child<StampDrawer>(&_lights, this);
  _tint_drawer = _tint_canvas->make_child<StampDrawer>(&_holes, this);

  _overlay_material = engine::Material::create(overlay_shader());
  _overlay_material->set_param("light_mask", _light_canvas->texture());
  _overlay_material->set_param("tint_mask", _tint_canvas->texture());
  _overlay_material->set_param("mask_uv_k", Vec2{1, 1});
  auto* overlay = make_child<DarkOverlay>();
  overlay->set_material(_overlay_material);
  overlay->hide();
  _overlay = overlay;
}

// --- pure pieces ---------------------------------------------------------------------------

Lighting::Look Lighting::look_for(bool in_cave, bool in_interior, double night_level, double warm,
                                  std::optional<uint32_t> grade) {
  Look l;
  (void)in_interior;
  if (in_cave) return l;  // dark at every hour, full radii, no tint
  // Evening warmth is capped at 75 percent of the way to orange: warm = 1 gives about 255, 214,
  // 172. The night blend comes after it, so at full night the blue replaces the warmth entirely.
  Color c = Color::white().lerp(rgb(255, 200, 144), float(std::clamp(warm, 0.0, 1.0) * 0.75));
  c = c.lerp(rgb(143, 163, 220), float(std::clamp(night_level, 0.0, 1.0)));
  if (grade) {
    const Color g = rgb24(*grade);
    // The map's grade multiplies each channel, so it can darken or colour the tint but not
    // brighten it.
    c = Color(c.r * g.r, c.g * g.g, c.b * g.b, 1.0f);
  }
  l.tint = c;
  // Lets the shader skip the tint when it would multiply by one, as at plain day without a grade.
  l.tint_on = !(c.r == 1.0f && c.g == 1.0f && c.b == 1.0f);
  l.darkness = NIGHT_DARK * night_level;
  l.fill = rgb(5, 10, 30);
  // Light radii shrink to 85 percent outside caves: the player's 230 becomes 195.5.
  l.radius_k = 0.85f;
  return l;
}

// Two thresholds stop the torches from flickering when the night level hovers near one value: lit
// torches go out only below TORCH_OFF_NIGHT, unlit ones light only above TORCH_ON_NIGHT, and in
// between the state holds. The first call has no state to hold, so the lighting threshold alone
// decides.
bool Lighting::torch_state(bool first, bool lit, double night_level) {
  if (first) return night_level > TORCH_ON_NIGHT;
  if (lit && night_level < TORCH_OFF_NIGHT) return false;
  if (!lit && night_level > TORCH_ON_NIGHT) return true;
  return lit;
}

// Looks for words anywhere in the kind, and the first matching group wins, so the order of the
// tests matters: "shadowbolt" turns purple and "icebolt" pale blue, though both contain "bolt".
// Unmatched kinds get orange.
Color Lighting::_proj_glow(std::string_view kind) {
  auto has = [&](std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
      if (kind.find(w) != std::string_view::npos) return true;
    return false;
  };
  if (has({"ice", "frost", "water"})) return rgb(143, 208, 255);
  if (has({"shadow", "void", "dark"})) return rgb(160, 112, 255);
  if (has({"holy", "light", "heal"})) return rgb(255, 240, 160);
  if (has({"poison", "venom"})) return rgb(156, 240, 106);
  if (has({"arrow", "bolt"})) return rgb(255, 232, 192);
  return rgb(255, 160, 64);
}

Color Lighting::shade_reference(Color scene, float light_mask, float tint_mask, const Look& l) {
  Color c = scene;
  if (l.tint_on) {
    const float k = std::clamp(tint_mask, 0.0f, 1.0f);
    c = Color(c.r * (l.tint.r + (1 - l.tint.r) * k), c.g * (l.tint.g + (1 - l.tint.g) * k),
              c.b * (l.tint.b + (1 - l.tint.b) * k), 1.0f);
  }
  // White under darkness 0.8 and a light of 0.5 moves 0.4 of the way to fill; with fill red at
  // 5/255 the red channel ends near 0.61.
  const float a = float(l.darkness) * (1.0f - std::clamp(light_mask, 0.0f, 1.0f));
  return Color(c.r + (l.fill.r - c.r) * a, c.g + (l.fill.g - c.g) * a, c.b + (l.fill.b - c.b) * a, 1.0f);
}

double Lighting::bloom_k(double level, bool glow_on) { return glow_on ? 0.25 + 0.75 * level : 0.0; }

// Builds the stamps that push the darkness back, with radii multiplied by k. Townsfolk of kind
// "npc" and ordinary mobs carry no light. Entity and player lights need a world, and everything
// after them needs a map.
std::vector<Lighting::LightStamp> Lighting::collect_lights(float k) const {
  std::vector<LightStamp> out;
  auto add = [&](float x, float y, float r, float s = 1.0f) { out.push_back({x, y, r * k, s}); };
  if (_world) {
    for (const auto& [id, ref] : _world->ents) {
      engine::Node* n = ref.get();
      // An entry may outlive its node, or the node may be waiting for deletion; neither should
      // cast light.
      if (!n || n->is_queued_for_deletion()) continue;
      if (auto* c = dynamic_cast<CharEnt*>(n)) {
        if (c->kind == "npc") continue;
        const Vec2 p = c->position();
        if (id == _world->me_id)
          add(p.x, p.y - 24, 230, 1.0f);
        else
          add(p.x, p.y - 24, 160, 0.85f);
      } else if (auto* m = dynamic_cast<MobEnt*>(n)) {
        if (!m->boss) continue;
        const Vec2 p = m->position();
        add(p.x, p.y - 40, 150, 0.7f);
      }
    }
    // Taken from the player's own record, so the light does not depend on an entity with me_id
    // being in the list. Where both exist, the two stamps overlap and add up.
    if (_world->me) add(float(_world->me->x), float(_world->me->y) - 24, 230);
  }
  if (!_map) return out;
  const double t = _clock;
  for (const GlowProp& g : _map->glow_props) {
    if (g.off) continue;
    // The product of two sines lies in -1..1, so f runs from 0.7 to 1. A cave prop's radius
    // therefore moves between 119 and 170 before k, and the seed keeps neighbouring props out of
    // step.
    const double f = 0.85 + 0.15 * std::sin(9 * t + g.seed) * std::sin(5.3 * t + 2 * g.seed);
    add(g.pos.x, g.pos.y + 24, float((cave ? 170.0 : 215.0) * f), 0.95f);
  }
  if (auto c = _map->fountain_center()) add(c->x, c->y - 6, 120, 0.45f);
  for (const MapLight& l : _map->light_list)
    if (l.kind == "bonfire") add(l.x, l.y, 300);
  for (const MapLight& l : _map->light_list)
    if (l.kind == "beacon") add(l.x, l.y, 260, 0.9f);
  for (const Vec2& p : lava_glow) add(p.x, p.y, 120, 0.8f);
  if (_world && _world->portals)
    for (const auto& p : _world->portals->portals) add(p.lx, p.ly, p.lr, 0.85f);
  if (_world && _world->rifts)
    for (const auto& r : _world->rifts->rifts) add(r.x, r.y - 10, 120 + 20 * r.k, 0.7f * r.pulse);
  for (const ProjLight& p : projs) add(p.x, p.y, p.n.empty() ? 46.0f : 80.0f, 0.6f);
  // An effect's light fades linearly over its life: a quarter of the way through it has 0.75 left.
  // A duration of zero or less gives 0 and avoids the division.
  for (const FxLight& l : fx_lights)
    add(l.x, l.y, l.r, l.dur > 0 ? std::clamp(1.0f - l.t / l.dur, 0.0f, 1.0f) : 0.0f);
  return out;
}

// Lists coloured glows in order of priority, since _bloom stops at GLOW_MAX: props come first and
// lava last. A negative seed means a steady glow, and a warmth of 0 keeps a source out of
// warm_sources. Lamps and other map lights appear here but not in collect_lights, so they glow
// without cutting the darkness.
std::vector<Lighting::GlowSource> Lighting::gather_glow() const {
  std::vector<GlowSource> out;
  if (!_map) return out;
  for (const GlowProp& g : _map->glow_props)
    if (!g.off) out.push_back({g.pos.x, g.pos.y, 150, g.col, 0.5f, g.seed, 1.0f});
  for (const MapLight& l : _map->light_list) {
    if (l.kind == "bonfire")
      out.push_back({l.x, l.y - 18, 270, rgb(255, 138, 42), 0.7f, l.seed, 1.6f});
    else if (l.kind == "beacon")
      out.push_back({l.x, l.y, 210, rgb(255, 230, 168), 0.55f, -1, 0.7f});
    else if (l.kind == "lamp")
      out.push_back({l.x, l.y, 110, l.col, 0.35f, l.seed, 0.6f});
    else
      out.push_back({l.x, l.y, 175, l.col, 0.55f, l.seed, 1.2f});
  }
  if (_world && _world->portals)
    for (const auto& p : _world->portals->portals)
      out.push_back({p.lx, p.ly, p.lr * 0.9f, rgb(154, 107, 255), 0.5f, -1, 0.0f});
  if (_world && _world->rifts)
    for (const auto& r : _world->rifts->rifts)
      out.push_back({r.x, r.y - 10, 130 + 30 * r.k, rgb(160, 77, 255), 0.42f * r.pulse * std::min(1.3f, r.k), -1, 0.0f});
  for (const ProjLight& p : projs)
    out.push_back({p.x, p.y, p.n.empty() ? 60.0f : 95.0f, _proj_glow(p.k), 0.6f, -1, 0.5f});
  for (const FxLight& l : fx_lights) {
    const float left = l.dur > 0 ? std::max(0.0f, 1.0f - l.t / l.dur) : 0.0f;
    out.push_back({l.x, l.y, l.r * 1.2f, rgb(255, 210, 122), 0.7f * left, -1, 0.8f});
  }
  for (const Vec2& p : lava_glow) out.push_back({p.x, p.y, 115, rgb(255, 90, 30), 0.3f, -1, 0.6f});
  return out;
}

// --- the frame -------------------------------------------------------------------------------

void Lighting::_process(double delta_s) { step(delta_s); }

void Lighting::step(double delta_s) {
  if (!_world || !_map || !_world->cam) return;
  // A NaN or infinite delta would stay in the clock for good and spoil every later flicker, so it
  // counts as zero, as does a negative one.
  const double dt = std::isfinite(delta_s) ? std::max(0.0, delta_s) : 0.0;
  _clock = std::fmod(_clock + dt, CLOCK_WRAP_S);
  const DayLight day = WorldScreen::day_light(_world->world_hour());
  // A cave counts as full night and an interior as full day, whatever the hour; cave wins if both
  // are set.
  night = cave ? 1.0 : interior ? 0.0 : day.night;
  _effects();
  _torches();

  const Vec2 vs = _world->viewport_size();
  const float z = _world->cam->zoom().x > 0 ? _world->cam->zoom().x : 1.0f;
  const Vec2 centre = _world->cam->view_center();
  // With a broken camera position or an empty viewport, the last good rectangle stays in use. At
  // zoom 2 a viewport 1280 wide shows 640 world units.
  if (finite(centre) && vs.x > 0 && vs.y > 0) {
    _view_size = {vs.x / z, vs.y / z};
    _top_left = centre - _view_size * 0.5f;
  }

  _bloom(cave ? 1.0 : night);
  if (interior || !_overlay) return;
  _overlay_frame(day.warm);
}

void Lighting::_torches() {
  if (cave || interior) {
    torches_lit = true;
  } else {
    // Passes first = true until _torch_init is set below. Caves and interiors skip the thresholds
    // and keep their torches lit.
    torches_lit = torch_state(!_torch_init, torches_lit, night);
  }
  _torch_init = true;
  _map->set_torches(torches_lit, float(night));
}

void Lighting::_overlay_frame(double warm) {
  auto* overlay = static_cast<DarkOverlay*>(_overlay);
  // Four world units of margin on every side keep the rim of the view covered.
  overlay->place({_top_left - Vec2{4, 4}, _view_size + Vec2{8, 8}});
  overlay->show();

  const Vec2 vs = _world->viewport_size();
  // Rounded down to whole pixels and at least 8. With a divisor of 4, a width of 1366 gives 341
  // mask pixels where the view spans 341.5, and mask_uv_k carries that ratio to the shader.
  const Vec2 mask{std::max(8.0f, std::floor(vs.x / float(MASK_DIV))), std::max(8.0f, std::floor(vs.y / float(MASK_DIV)))};
  if (mask.x != _mask_size.x || mask.y != _mask_size.y) {
    _mask_size = mask;
    _light_canvas->set_size(int(mask.x), int(mask.y));
    _tint_canvas->set_size(int(mask.x), int(mask.y));
    // A resized canvas draws into a new picture.
    _overlay_material->set_param("light_mask", _light_canvas->texture());
    _overlay_material->set_param("tint_mask", _tint_canvas->texture());
  }
  const float z = _world->cam->zoom().x > 0 ? _world->cam->zoom().x : 1.0f;
  // Mask pixels per world unit. StampDrawer reads it together with the view and mask size, so all
  // three must be current before the drawers redraw.
  _mask_scale = z / float(MASK_DIV);
  // The masks cover a whole number of pixels; the overlay reads them where the view lies on them.
  _overlay_material->set_param("mask_uv_k", Vec2{vs.x / float(MASK_DIV) / mask.x, vs.y / float(MASK_DIV) / mask.y});

  _look = look_for(cave, interior, night, warm, _map->meta.grade);
  // Holes in the tint let fires, lava and rifts keep their own colours at night. A cave has no
  // tint to cut.
  _holes.clear();
  if (!cave) {
    for (const MapLight& l : _map->light_list)
      if (l.kind == "bonfire") _holes.push_back({l.x, l.y, 110, 1.0f});
    for (const Vec2& p : lava_glow) _holes.push_back({p.x, p.y, 90, 0.8f});
    if (_world->rifts)
      for (const auto& r : _world->rifts->rifts) _holes.push_back({r.x, r.y, 80, 0.7f});
  }
  _overlay_material->set_param("fill", _look.fill);
  _overlay_material->set_param("darkness", float(_look.darkness));
  _overlay_material->set_param("tint", _look.tint);
  _overlay_material->set_param("tint_on", _look.tint_on ? 1.0f : 0.0f);
  _lights.clear();
  // Below 0.02 the overlay shifts colours by at most two percent, so the lights are not worth
  // collecting; the cleared list leaves the mask empty.
  if (_look.darkness >= 0.02) _lights = collect_lights(_look.radius_k);
  // The drawers read their lists while drawing, so both are redrawn even when a list is empty;
  // otherwise the previous frame's stamps would remain.
  _light_drawer->queue_redraw();
  _tint_drawer->queue_redraw();
}

void Lighting::_bloom(double level) {
  bool glow_on = true;
  // The glow stays on unless the setting holds a boolean false; a missing or mistyped value does
  // not switch it off.
  if (auto* s = Settings::inst()) {
    const engine::Json v = s->get_value("glow");
    if (v.is_boolean()) glow_on = v.get<bool>();
  }
  const double k = bloom_k(level, glow_on);
  warm_sources.clear();
  _shown = 0;
  _bloom_at.clear();
  const Vec2 vs = _world->viewport_size();
  const Vec2 size{std::max(8.0f, std::floor(vs.x / float(MASK_DIV))), std::max(8.0f, std::floor(vs.y / float(MASK_DIV)))};
  if (_bloom_canvas && (size.x != _bloom_canvas->width() || size.y != _bloom_canvas->height()))
    _bloom_canvas->set_size(int(size.x), int(size.y));
  const float zoom = _world->cam->zoom().x > 0 ? _world->cam->zoom().x : 1.0f;
  const float bs = zoom / float(MASK_DIV);
  if (k > 0) {
    const std::vector<GlowSource> sources = gather_glow();
    // Filled before the view test and the cap below, so it also holds warm sources that are off
    // screen. With the glow switched off it stays empty.
    for (const GlowSource& s : sources)
      if (s.warmth > 0) warm_sources.push_back({s.x, s.y, s.r, s.warmth});
    const engine::Rect2 v{_top_left, _view_size};
    for (const GlowSource& s : sources) {
      if (_shown >= GLOW_MAX) break;
      // Skips sources whose full radius misses the view. The flicker factor never exceeds 1, so
      // this radius is the largest the glow can have.
      if (s.x < v.position.x - s.r || s.x > v.end().x + s.r || s.y < v.position.y - s.r || s.y > v.end().y + s.r)
        continue;
      // The pool grows on demand up to GLOW_MAX sprites and is reused from the front each frame,
      // which is why position, scale and colour are all set again below.
      if (std::size_t(_shown) >= _pool.size()) {
        auto* spr = _bloom_canvas->make_child<engine::Sprite>("bloom");
        spr->set_texture(bloom_tex());
        static const std::shared_ptr<engine::Material> add =
            engine::Material::create(nullptr, engine::BlendMode::add);
        spr->set_material(add);
        _pool.push_back(spr);
      }
      engine::Sprite* spr = _pool[std::size_t(_shown++)];
      // Seeded sources waver between 0.8 and 1, in size and opacity alike.
      const double f =
          s.seed < 0 ? 1.0 : 0.9 + 0.1 * std::sin(6.1 * _clock + s.seed) * std::sin(3.7 * _clock + 1.3 * s.seed);
      const float scale = float(s.r * f / (BLOOM_PX / 2.0));
      // Records the glow in world units; the sprite gets the same values multiplied by bs, because
      // it lives in canvas pixels relative to the view's top left corner.
      _bloom_at.push_back({{s.x, s.y}, scale});
      spr->set_position((Vec2{s.x, s.y} - _top_left) * bs);
      spr->set_scale({scale * bs, scale * bs});
      // Source strength, overall level and flicker multiply: a prop at 0.5 by day, with k = 0.25
      // and f = 1, is drawn at 0.125.
      spr->set_modulate(s.col.with_alpha(float(std::clamp(s.a * k * f, 0.0, 1.0))));
      spr->show();
    }
  }
  // Sprites left over from a busier frame must be hidden: after ten glows, a frame with four hides
  // slots 4 to 9.
  for (std::size_t i = std::size_t(_shown); i < _pool.size(); ++i) _pool[i]->hide();
  // The canvas is drawn only while it shows something.
  if (_bloom_canvas) _bloom_canvas->set_update(_shown > 0 ? engine::CanvasUpdate::always : engine::CanvasUpdate::never);
  if (auto* view = static_cast<BloomView*>(_bloom_view)) {
    view->set_visible(_shown > 0);
    // Dividing the canvas size by bs gives the world area its whole pixels cover, so rounding the
    // size down does not stretch the glows.
    if (_shown > 0 && bs > 0) view->place({_top_left, size / bs});
  }
}

}  // namespace nadrel
