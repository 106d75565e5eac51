/*
 * Runs one monster: setup() picks its drawing from the JSON tables, either a CharEnt child for a
 * sprite with an entry in MOB_LOOKS or a MobRig built once its picture has been fetched. Until
 * that picture arrives neither body exists, so the methods that act on a body test for both.
 * _process() then drives culling, pose, health bar, boss effects and the removal after death. The
 * shapes are child nodes whose draw callbacks read this object's fields, so a change of state
 * shows only after a queue_redraw().
 */
#include "client/world/entities/mob_ent.h"

#include "client/net/api.h"
#include "client/world/entities/char_ent.h"
#include "client/world/fx/boss_fx.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/fx.h"
#include "client/world/map/map_view.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/shadows.h"
#include "client/world/world_collision.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/core/tween.h"
#include "engine/platform/data_files.h"
#include "engine/platform/url.h"
#include "engine/render/image.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>

namespace nadrel {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double TAU = 2.0 * std::numbers::pi;
// The ward is ground art: it lies in the ground layer's plan at 6, over the flat props and shadows
// (5) and under the attack warnings (7), so buildings and characters in its ring stand on it.
constexpr int BOSS_RING_Z = MapView::GROUND_Z + 6;
constexpr int HITBOX_Z = 4095;
constexpr const char* NOTICE_COL = "#ff5a4a";
constexpr const char* SUBTITLE_COL = "#f0c46a";
constexpr const char* LABEL_COL = "#e6dfcf";

// The packaged file, through the mounted content packs.
std::optional<std::string> read_tables_file() { return engine::data_files::read(MobEnt::TABLES_FILE); }

// The body shader: the picture doubled by the Scale2x rule, then sampled bilinearly between the
// doubled texels with premultiplied alpha, so stretched pixel art keeps crisp diagonals without
// blurring its edges.
const char* MOB_SHADER_CODE = R"(
uniform float fill;
vec4 src_px(ivec2 p, ivec2 size) {
  if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return vec4(0.0);
  vec4 t = texelFetch(u_texture, p, 0);
  if (u_tex_premul == 1) t.rgb = t.a > 0.0 ? t.rgb / t.a : vec3(0.0);
  if (t.a <= 0.0) return vec4(0.0);
  return t;
}
bool same(vec4 a, vec4 b) { return all(lessThan(abs(a - b), vec4(0.002))); }
// One texel of the doubled picture, straight alpha.
vec4 epx(ivec2 q, ivec2 size) {
  ivec2 p = ivec2(floor(vec2(q) * 0.5));
  ivec2 s = q - p * 2;
  vec4 e = src_px(p, size);
  vec4 b = src_px(p + ivec2(0, -1), size);
  vec4 d = src_px(p + ivec2(-1, 0), size);
  vec4 f = src_px(p + ivec2(1, 0), size);
  vec4 h = src_px(p + ivec2(0, 1), size);
  if (s.y == 0) {
    if (s.x == 0) return (same(d, b) && !same(b, f) && !same(d, h)) ? d : e;
    return (same(b, f) && !same(b, d) && !same(f, h)) ? f : e;
  }
  if (s.x == 0) return (same(d, h) && !same(d, b) && !same(h, f)) ? d : e;
  return (same(h, f) && !same(d, h) && !same(b, f)) ? f : e;
}
vec4 pm(vec4 c) { return vec4(c.rgb * c.a, c.a); }
vec4 shade(vec2 uv, vec4 color) {
  ivec2 size = textureSize(u_texture, 0);
  vec2 c = uv * vec2(size) * 2.0 - 0.5;
  vec2 c0 = floor(c);
  vec2 f = c - c0;
  ivec2 q = ivec2(c0);
  vec4 t00 = pm(epx(q, size)), t10 = pm(epx(q + ivec2(1, 0), size));
  vec4 t01 = pm(epx(q + ivec2(0, 1), size)), t11 = pm(epx(q + ivec2(1, 1), size));
  vec4 m = mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
  vec3 rgb = m.a > 0.0 ? m.rgb / m.a : vec3(0.0);
  rgb = mix(rgb * color.rgb, vec3(1.0), clamp(fill, 0.0, 1.0));
  return vec4(rgb, m.a * color.a);
}
)";

// Moves each channel the fraction k of the way to white and keeps alpha; 0.2 with k 0.55 becomes
// 0.64.
engine::Color lighten(engine::Color c, float k) {
  return {c.r + (1.0f - c.r) * k, c.g + (1.0f - c.g) * k, c.b + (1.0f - c.b) * k, c.a};
}

engine::Color rgb24(std::uint32_t v, float alpha) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, alpha};
}

// The blob shadow's shape in white, for glows and tinted marks.
const std::shared_ptr<engine::Texture>& white_blob() {
  static const std::shared_ptr<engine::Texture> tex = [] {
    engine::Image img = Shadows::blob_image();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        engine::Color c = img.get_pixel(x, y);
        // White pixels let a sprite's modulate colour come through unchanged; only the blob's
        // alpha gives the shape.
        img.set_pixel(x, y, engine::Color{1, 1, 1, c.a});
      }
    return engine::Texture::from_image(std::move(img));
  }();
  return tex;
}

const std::shared_ptr<engine::Material>& additive() {
  static const std::shared_ptr<engine::Material> m = engine::Material::create(nullptr, engine::BlendMode::add);
  return m;
}

// Turns a wanted size in pixels into a scale, so it holds for sprites wearing the blob picture or
// its white copy, whose side is BLOB_PX.
void set_blob_size(engine::Sprite* s, double w, double h) {
  const float px = float(Shadows::BLOB_PX);
  s->set_scale({float(w) / px, float(h) / px});
}

bool has(const std::vector<std::string>& list, std::string_view what) {
  return std::find(list.begin(), list.end(), what) != list.end();
}

// What every monster of one picture shares: the texture and the visible body's rectangle.
struct PictureInfo {
  std::shared_ptr<engine::Texture> tex;
  engine::Rect2i bounds;
  int w = 0, h = 0;
};
// The entries are weak, so the cache alone keeps no picture alive. An expired entry stays under
// its URL and is filled again by the next load.
std::map<std::string, std::weak_ptr<PictureInfo>>& picture_cache() {
  static std::map<std::string, std::weak_ptr<PictureInfo>> cache;
  return cache;
}

}  // namespace

// --- class-wide ---

const std::shared_ptr<engine::Shader>& MobEnt::mob_shader() {
  static const std::shared_ptr<engine::Shader> shader = engine::Shader::create(MOB_SHADER_CODE);
  return shader;
}

std::string MobEnt::level_color(int mob_level) {
  // The subtraction is done in 64 bits so that extreme levels cannot overflow. With my_level 10,
  // level 14 is red, 12 orange, 6 grey, and 7 to 11 take the plain label colour.
  const long long d = (long long)mob_level - my_level;
  if (d >= 4) return "#ee6a5c";
  if (d >= 2) return "#f0a14a";
  if (d <= -4) return "#8b8fa0";
  return "#e6dfcf";
}

std::string MobEnt::picture_url(const std::string& sprite, bool is_boss) {
  // The folder names are already percent-encoded; only the sprite goes through the encoder, which
  // keeps a slash or space in it inside its own path segment.
  return std::string("/images/monsters/Transparent/") + (is_boss ? "3x%20Size" : "1x%20Size") + "/" +
         engine::percent_encode_segment(sprite) + ".png";
}

// 32-bit FNV-1a: xor first, then multiply, wrapping modulo 2^32. The unsigned char matters, since
// a signed one would sign-extend bytes above 127 and change the hash, and with it the looks chosen
// from it.
std::uint32_t MobEnt::vary_hash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// Chooses one option from each list in `vary` by the hash of the monster's id, so the same id and
// table give the same look each time. With h 100, a list of three gives index 1; h then becomes
// 14, and a following list of four gives index 2.
engine::Json MobEnt::humanoid_look(const engine::Json& mob_look, std::string_view mob_id) {
  engine::Json look = mob_look.is_object() ? mob_look : engine::Json::object();
  const engine::Json vary = engine::jobj(look, "vary");
  // These keys are settings of the monster, not worn parts, so they must not reach the character's
  // look. `vary` was copied out above, before it is erased here.
  for (const char* k : {"vary", "size", "aura", "boss_col"}) look.erase(k);
  std::uint32_t h = vary_hash(mob_id);
  for (auto it = vary.begin(); it != vary.end(); ++it) {
    const engine::Json& options = it.value();
    // A skipped entry leaves h undivided, so it does not shift the choices after it.
    if (!options.is_array() || options.empty()) continue;
    look[it.key()] = options[h % options.size()];
    // Dividing gives the next list a different remainder to work with; otherwise lists of equal
    // length would always pick the same index.
    h /= 7;
  }
  return look;
}

// Finds the smallest rectangle round the pixels whose alpha, the fourth byte of each, is above
// ALPHA_MIN. Both edges are inclusive, hence the + 1: columns 3 to 10 give a width of 8.
engine::Rect2i MobEnt::body_bounds(const engine::Image& image) {
  const int w = image.width(), h = image.height();
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  const std::uint8_t* px = image.pixels().data();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = px + std::size_t(y) * std::size_t(w) * 4;
    for (int x = 0; x < w; ++x) {
      if (row[std::size_t(x) * 4 + 3] <= ALPHA_MIN) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  // x1 is still -1 when no pixel passed the test; the whole picture then counts as the body.
  if (x1 < 0) return {0, 0, w, h};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Looks for a rig by the full sprite name, then by its first three characters, then under
// "default". An entry that is not an object counts as absent. When nothing matches the result can
// be an empty object, so callers supply their own defaults.
engine::Json MobEnt::rig_spec(const std::string& sprite) {
  load_tables();
  const engine::Json& by_sprite = engine::jobj(tables, "MOB_RIGS_SPRITE");
  const engine::Json& families = engine::jobj(tables, "MOB_RIGS");
  engine::Json rig = engine::Json::object();
  const engine::Json* hit = engine::jfind(by_sprite, sprite);
  if (!hit || !hit->is_object()) hit = engine::jfind(families, sprite.substr(0, std::min<std::size_t>(3, sprite.size())));
  if (!hit || !hit->is_object()) hit = engine::jfind(families, "default");
  if (hit && hit->is_object()) rig = *hit;
  // Applied last, so a number in MOB_SCALE wins over a scale inside the rig entry.
  if (const engine::Json* s = engine::jfind(engine::jobj(tables, "MOB_SCALE"), sprite); s && s->is_number())
    rig["scale"] = *s;
  return rig;
}

std::optional<engine::Json> MobEnt::parse_tables(std::string_view text) {
  // The size is checked before parsing, so an oversized text costs no parse.
  if (text.size() > MAX_TABLES_BYTES) return std::nullopt;
  auto doc = engine::json_parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

bool MobEnt::load_tables() {
  // Only non-empty tables count as loaded. After a failure they are an empty object, so the next
  // call reads the file again, while `warned` keeps the log to one line.
  if (tables.is_object() && !tables.empty()) return true;
  tables = engine::Json::object();
  // Every monster asks; one warning per run says the tables are missing.
  static bool warned = false;
  auto text = read_tables_file();
  if (!text) {
    if (!warned) ENGINE_LOG_WARNING(std::string(TABLES_FILE) + " is missing: the world runs without its tables");
    warned = true;
    return false;
  }
  auto doc = parse_tables(*text);
  if (!doc) {
    if (!warned) ENGINE_LOG_WARNING(std::string(TABLES_FILE) + " is not a JSON object: the world runs without its tables");
    warned = true;
    return false;
  }
  tables = std::move(*doc);
  return !tables.empty();
}

// --- the monster ---

MobEnt::MobEnt() : engine::CanvasItem("MobEnt") {
  // A random 0 or 1 that decides on which of two alternating frames a lite rig updates, so that a
  // crowd spreads over both.
  _parity = int(engine::default_rng().randi() & 1u);
  // Siblings draw in the order they are added: cast shadow, blob, body, bar, label. Later code
  // inserts nodes by index and relies on this stack.
  _cast = make_child<MobDrawer>("Cast", [this](engine::DrawList& l) {
    if (!_rig || !_tex) return;
    // The cast shadow is the body's own picture tinted black, so it has the same outline. Its
    // opacity follows the rig's alpha as well as the sun, and so fades with the body.
    const float a = float((Shadows::CAST_ALPHA + (boss ? 0.1 : 0.0)) * _rig->alpha * Shadows::sun.alpha);
    l.add_triangles(_rig->cast_pts, _rig->uvs, engine::Color{0, 0, 0, std::clamp(a, 0.0f, 1.0f)}, _rig->indices,
                    _tex);
  });
  _blob = make_child<engine::Sprite>("Blob");
  _blob->set_texture(Shadows::blob_tex());
  _blob->set_position({2.0f, -1.0f});
  _blob->set_modulate(engine::Color{1, 1, 1, 0.5f});
  _body = make_child<MobDrawer>("Body", [this](engine::DrawList& l) {
    if (!_rig || !_tex) return;
    l.add_triangles(_rig->pts, _rig->uvs, rgb24(_rig->tint, float(std::clamp(_rig->alpha, 0.0, 1.0))), _rig->indices,
                    _tex);
  });
  _bar = make_child<MobDrawer>("Bar", [this](engine::DrawList& l) { _draw_bar(l); });
  _bar->hide();
  _label = static_cast<engine::Label*>(add_child(Fx::world_label(8)));
  _label->set_name("Label");
}

MobEnt::~MobEnt() = default;

void MobEnt::_enter_tree() { set_process(true); }

double MobEnt::_now() const {
  auto* tree = get_tree();
  return tree ? tree->time_s() : 0.0;
}

WorldScreen* MobEnt::_world() const {
  // The cached reference is weak and only ever set from a WorldScreen below, which is what makes
  // the static_cast valid. A failed search is not remembered, so the parents are walked again on
  // the next call.
  if (auto* w = _world_ref.get()) return static_cast<WorldScreen*>(w);
  for (engine::Node* n = get_parent(); n; n = n->get_parent()) {
    if (auto* w = dynamic_cast<WorldScreen*>(n)) {
      _world_ref = engine::Weak<engine::Node>(w);
      return w;
    }
  }
  return nullptr;
}

// Call this after id, mob_name, lv and facing are set: the label is written here, and a humanoid's
// look is chosen from id at this moment and not chosen again later.
void MobEnt::setup(const std::string& sprite, bool is_boss, bool is_fresh) {
  sprite_id = sprite;
  boss = is_boss;
  fresh = is_fresh;
  // This call must come before the MOB_LOOKS lookup below, because rig_spec() is what loads the
  // tables.
  const engine::Json rig = rig_spec(sprite);
  const double k = engine::jnum(rig, "scale", MobRig::DEFAULT_SCALE);
  // The blob grows with the monster: scale 1 gives 46 by 17 pixels, scale 2 gives 86 by 31.
  set_blob_size(_blob, 40.0 * k + 6.0, 14.0 * k + 3.0);

  const engine::Json* look = engine::jfind(engine::jobj(tables, "MOB_LOOKS"), sprite);
  if (look && look->is_object()) {
    _build_humanoid(*look);
    if (boss) {
      _boss_col = engine::Color::hex(engine::jstr(*look, "boss_col", BOSS_COL));
      _build_boss();
      refresh_label();
    }
  } else {
    // Until the picture arrives (and for good when it fails) the label stands at 48 px.
    refresh_label();
    _pic_state = Picture::loading;
    engine::spawn(this, _load_picture(picture_url(sprite, boss)));
  }
  if (engine::env_has("NADREL_DEBUG_HITBOX")) _add_hitbox();
}

void MobEnt::_build_humanoid(const engine::Json& mob_look) {
  _size = float(engine::jnum(mob_look, "size", 1.0));
  // A zero, negative or non-finite size would collapse or mirror the body, so it becomes 1.
  if (!std::isfinite(_size) || _size <= 0.0f) _size = 1.0f;
  auto owned = std::make_unique<CharEnt>();
  CharEnt* c = owned.get();
  c->id = id;
  c->kind = "npc";
  c->track = engine::Weak<engine::Node>(this);
  c->facing = facing;
  c->set_scale({_size, _size});
  add_child(std::move(owned));
  // add_child() put the character last; moving it to the bar's index draws it under both the bar
  // and the label.
  move_child(c, std::size_t(std::find_if(children().begin(), children().end(),
                                          [this](const auto& ch) { return ch.get() == _bar; }) -
                            children().begin()));
  c->set_look(humanoid_look(mob_look, id));
  if (const std::string aura = engine::jstr(mob_look, "aura"); !aura.empty()) c->set_aura(aura);
  _char = c;
  _blob->hide();
  // The label height scales with the body: size 1.2 puts it at 60 pixels.
  _label_h = 50.0f * _size;
  if (fresh) {
    // A fresh monster starts transparent and fades in over 0.6 seconds. The tween is created on c,
    // the same node its step function uses.
    c->set_modulate(engine::Color{1, 1, 1, 0});
    auto tw = engine::create_tween(c);
    tw->tween_method<float>([c](float a) { c->set_modulate(engine::Color{1, 1, 1, a}); }, 0.0f, 1.0f, 0.6);
  }
  refresh_label();
}

// Fetches the picture twice over, as an image to measure the body and as a texture to draw. A
// failure stores no picture in the cache, so the next monster with this sprite asks again; this
// one keeps its label and has no body.
engine::Task<void> MobEnt::_load_picture(std::string url) {
  Api* api = Api::inst();
  if (!api) {
    _pic_state = Picture::failed;
    co_return;
  }
  std::shared_ptr<PictureInfo> info = picture_cache()[url].lock();
  if (!info) {
    engine::Future<std::shared_ptr<engine::Image>> img_f = api->fetch_image(url);
    std::shared_ptr<engine::Image> img = co_await img_f;
    if (!img || img->empty()) {
      _pic_state = Picture::failed;
      co_return;
    }
    engine::Future<std::shared_ptr<engine::Texture>> tex_f = api->fetch_texture(url);
    std::shared_ptr<engine::Texture> tex = co_await tex_f;
    if (!tex) {
      _pic_state = Picture::failed;
      co_return;
    }
    // Another monster of the same sprite may have filled the entry during the two waits above.
    // Taking its record keeps one texture and one set of bounds shared between them.
    info = picture_cache()[url].lock();
    if (!info) {
      info = std::make_shared<PictureInfo>(PictureInfo{tex, body_bounds(*img), img->width(), img->height()});
      picture_cache()[url] = info;
    }
  }
  _picture_arrived(info->tex, info->bounds, info->w, info->h);
  // The monsters of this picture hold it; the cache only points at it.
  _pic_keep = info;
}

void MobEnt::_picture_arrived(const std::shared_ptr<engine::Texture>& tex, engine::Rect2i bounds, int w, int h) {
  engine::Json spec = rig_spec(sprite_id);
  double px = engine::jnum(spec, "scale", MobRig::DEFAULT_SCALE);
  if (!std::isfinite(px) || px <= 0.0) px = MobRig::DEFAULT_SCALE;
  if (boss) {
    // A boss overrides its table entry: these two flags are forced on, and the scale is worked out
    // from the picture so that the visible body stands BOSS_BODY_PX high. A body twice as tall in
    // the picture gets half the scale; the max() prevents a division by zero.
    spec["boss"] = 1;
    spec["heavy"] = 1;
    px = BOSS_BODY_PX / std::max(1, bounds.h);
    set_blob_size(_blob, 102.4, 32.0);
  }
  _tex = tex;
  _rig = std::make_unique<MobRig>(spec, bounds, w, h, px, rig_random);
  // Culling already runs while the picture loads, so the new rig has to take over the present
  // state instead of assuming it is visible.
  _rig->in_view = !_culled;
  _pic_state = Picture::ready;
  if (boss) _build_boss();
  _label_h = float(_rig->label_top());
  // The shader is shared, but each monster needs its own material because `fill` holds its own hit
  // flash.
  _body_mat = engine::Material::create(mob_shader());
  _body_mat->set_param("fill", 0.0f);
  _body->set_material(_body_mat);
  if (fresh) _rig->pop_in();
  // One short step gives the rig a pose before the first draw. Dust from this step is thrown away
  // so that an arriving picture raises none.
  _rig->update(0.016, position().x, position().y, facing, nullptr, {});
  _rig->dust.clear();
  refresh_label();
  _body->queue_redraw();
  _cast->queue_redraw();
}

void MobEnt::_build_boss() {
  // Runs once per monster. For a boss with a picture it waits for that picture, so leaps, landings
  // and roars sent earlier are ignored.
  if (_boss_built) return;
  _boss_built = true;
  // Behind everything: the scorched ground, then the aura.
  _scorch = make_child<engine::Sprite>("Scorch");
  _scorch->set_texture(white_blob());
  _scorch->set_position({0.0f, 2.0f});
  set_blob_size(_scorch, 200.0, 62.0);
  _scorch->set_modulate(engine::Color{20.0f / 255, 4.0f / 255, 4.0f / 255, 0.7f});
  // Scorch goes to index 0 and aura to index 1, in this order; both then lie behind the shadows
  // and the body, with the aura over the scorch.
  move_child(_scorch, 0);
  _aura = make_child<engine::Sprite>("Aura");
  _aura->set_texture(white_blob());
  _aura->set_position({0.0f, -2.0f});
  _aura->set_material(additive());
  _aura->set_modulate(engine::Color{_boss_col.r, _boss_col.g, _boss_col.b, 0.2f});
  set_blob_size(_aura, 220.0, 70.0);
  move_child(_aura, 1);
  // Over the label: embers and the subtitle.
  _ember_drawer = make_child<MobDrawer>("Embers", [this](engine::DrawList& l) { _draw_embers(l); });
  _subtitle = static_cast<engine::Label*>(add_child(Fx::world_label(9)));
  _subtitle->set_name("Subtitle");
  _subtitle->set_color(engine::Color::hex(SUBTITLE_COL));
  // The ward ring round the aggro range.
  _ward = static_cast<engine::Sprite*>(add_child(BossFx::ward(BOSS_AGGRO)));
  _ward->set_z_index(BOSS_RING_Z);
  _ward->set_z_mode(engine::ZMode::absolute);
  _ward->hide();
  // Only a boss colour with more blue than red recolours the ring; the others leave the ward's
  // uMid as it was.
  if (_boss_col.b > _boss_col.r)
    _ward->material()->set_param("uMid", engine::Vec3{_boss_col.r, _boss_col.g, _boss_col.b});
  const double now = _now();
  _roar = 0.0;
  // The first roar of its own comes three seconds after the boss is built.
  _next_roar = now + 3.0;
  _leaping = false;
  // Far enough in the past that the 0.38-second landing pose does not play on a boss that has
  // never leapt, even when the clock is near zero.
  _landed_at = -10.0;
  _embers.clear();
  _ember_credit = 0.0;
  _warned = false;
  // Zero makes the first boss tick write the subtitle at once.
  _subtitle_at = 0.0;
  _ring_a = 0.0;
}

// Draws a green circle, radius 56 centred 60 pixels above the feet for a boss, radius 22 at 18 for
// others, and a yellow dash at the node's origin. The loop runs to 32 inclusive so that the last
// point repeats the first and closes the line.
void MobEnt::_add_hitbox() {
  if (_hitbox) return;
  const bool b = boss;
  _hitbox = make_child<MobDrawer>("Hitbox", [b](engine::DrawList& l) {
    const float r = b ? 56.0f : 22.0f, cy = b ? -60.0f : -18.0f;
    std::vector<engine::Vec2> ring;
    for (int i = 0; i <= 32; ++i) {
      const double a = TAU * i / 32;
      ring.push_back({float(std::cos(a) * r), float(cy + std::sin(a) * r)});
    }
    const engine::Color green{0, 1, 0.3f, 0.9f}, yellow{1, 1, 0, 0.9f};
    l.add_polyline(ring, std::span(&green, 1), 1.5f, engine::Antialias::on);
    const engine::Vec2 foot[2] = {{-4, 0}, {4, 0}};
    l.add_polyline(foot, std::span(&yellow, 1), 1.0f);
  });
  _hitbox->set_z_index(HITBOX_Z);
  _hitbox->set_z_mode(engine::ZMode::absolute);
}

// Rewrites text, colour and heights from the current fields; call it whenever lv, mob_name,
// champion or _label_h changes. Up is negative: with _label_h 50 an ordinary monster's label is
// placed at -59 and its bar at -52. Text longer than the buffer is cut by snprintf.
void MobEnt::refresh_label() {
  char buf[512];
  if (boss) {
    _label->set_text("\u2620 " + mob_name);
    _label->set_color(engine::Color::hex(LABEL_COL));
    const float top = _rig ? float(BOSS_BODY_PX) : _label_h + 6.0f;
    Fx::center_label(_label, -(top + 27.0f));
    _bar_y = -(_label_h + 2.0f);
  } else if (!champion.empty()) {
    std::snprintf(buf, sizeof buf, "\u2605 Lv%d %s %s", lv, champion.c_str(), mob_name.c_str());
    _label->set_text(buf);
    _label->set_color(engine::Color::hex(CHAMPION_COL));
    _label->set_font_size(12);
    Fx::center_label(_label, -(_label_h + 11.0f));
    _bar_y = -(_label_h + 2.0f);
  } else {
    std::snprintf(buf, sizeof buf, "Lv%d %s", lv, mob_name.c_str());
    _label->set_text(buf);
    _label->set_color(engine::Color::hex(level_color(lv)));
    Fx::center_label(_label, -(_label_h + 9.0f));
    _bar_y = -(_label_h + 2.0f);
  }
  _label->set_visible(!dying);
  // A clamped health ratio can never equal -1, so the next _show_bar() is certain to redraw.
  _bar_p = -1.0;
  _bar->queue_redraw();
}

void MobEnt::set_champion(const std::string& title) {
  // An empty title is ignored, not taken as a removal, so champion status cannot be withdrawn
  // through this call.
  if (title.empty() || title == champion) return;
  champion = title;
  // This scales the whole node, so label, bar and halo grow together with the body.
  set_scale({CHAMPION_SCALE, CHAMPION_SCALE});
  if (!_halo) {
    _halo = make_child<MobDrawer>("Halo", [this](engine::DrawList& l) { _draw_halo(l); });
    _halo->set_material(additive());
    _halo->set_z_index(-1);
    move_child(_halo, 0);
  }
  refresh_label();
}

void MobEnt::interpolate(double t) {
  // With no samples yet the monster stays where it is.
  if (auto p = _samples.at(t, INTERP)) set_position(*p);
}

// The latest reported position without the INTERP delay, so it can be ahead of where the monster
// is drawn.
engine::Vec2 MobEnt::newest_pos() const { return _samples.newest().value_or(position()); }

void MobEnt::swing() {
  // Counted even while there is no body to play the swing.
  ++swings;
  if (_char)
    _char->attack("melee");
  else if (_rig)
    _rig->strike();
}

void MobEnt::hit(bool crit, bool dot) {
  if (_char) {
    // Damage over time does not flash a humanoid; a rig is told of it and given the flag.
    if (!dot) _char->flash = 1.0;
  } else if (_rig) {
    _rig->hit(crit, dot);
  }
}

void MobEnt::set_status(const std::vector<std::string>& names) {
  _status = names;
  // A dying monster never becomes stunned here, though its status names are still stored.
  stunned = !dying && has(_status, "stun");
}

// Starts the death once; later calls do nothing. The body then plays it out, and the frame methods
// remove the node when it ends or when an ordinary monster leaves the view.
void MobEnt::die() {
  if (dying) return;
  dying = true;
  _death_clock = 0.0;
  _label->hide();
  _bar->hide();
  if (_subtitle) _subtitle->hide();
  if (_ward) _ward->hide();
  if (_halo) _halo->hide();
  if (_char) {
    _char->down = true;
  } else if (_rig) {
    _rig->die();
  } else {
    // With no body there is nothing to play, so the monster goes at once.
    _remove();
  }
}

void MobEnt::boss_leap(double seconds) {
  if (!_boss_built) return;
  _leaping = true;
  _leap_at = _now();
  // The length is not limited here beyond the finite check; _boss_tick() raises it to at least
  // 0.05 seconds before dividing.
  _leap_dur = std::isfinite(seconds) ? seconds : 1.0;
}

void MobEnt::boss_landed() {
  // A landing without a leap before it is ignored, since its pose starts by falling from 150
  // pixels up.
  if (!_boss_built || !_leaping) return;
  _leaping = false;
  _landed_at = _now();
}

void MobEnt::boss_roar() {
  if (!_boss_built) return;
  _roar = 0.6;
  // Also puts off the next roar of its own, so the two do not follow each other closely.
  _next_roar = _now() + 5.0;
  if (_char) _char->attack("spell");
}

engine::Label* MobEnt::notice_mark() const {
  engine::Node* n = _notice.get();
  return n && !n->is_queued_for_deletion() ? static_cast<engine::Label*>(n) : nullptr;
}

void MobEnt::_remove() {
  if (!is_queued_for_deletion()) queue_free();
}

void MobEnt::_show_notice() {
  ++notices;
  // A new mark replaces one still showing, so at most one remains.
  if (auto* old = _notice.get()) old->queue_free();
  auto owned = Fx::world_label(14);
  engine::Label* l = owned.get();
  l->set_name("Notice");
  l->set_text("!");
  l->set_color(engine::Color::hex(NOTICE_COL));
  add_child(std::move(owned));
  const engine::Vec2 size = l->get_minimum_size();
  l->set_size(size);
  // Scaling round the centre lets place() keep the mark centred on its height while it shrinks
  // from 1.6 to 1.
  l->set_pivot_offset(size * 0.5f);
  const float y0 = -(_label_h + 18.0f);
  auto place = [l, size](float y, float s) {
    l->set_scale({s, s});
    l->set_position({-size.x * 0.5f, y - size.y * 0.5f});
  };
  place(y0, 1.6f);
  auto tw = engine::create_tween(l);
  // The mark pops up 8 pixels in 0.16 seconds, holds for 0.49 and fades for 0.25, 0.9 seconds in
  // all. BACK_OUT overshoots, so k briefly passes 1.
  tw->tween_method<float>([place, y0](float k) { place(y0 - 8.0f * k, 1.6f - 0.6f * k); }, 0.0f, 1.0f, 0.16,
                          engine::Ease::BACK_OUT);
  tw->tween_interval(0.49);
  tw->tween_method<float>([l](float a) { l->set_modulate(engine::Color{1, 1, 1, a}); }, 1.0f, 0.0f, 0.25);
  engine::Weak<engine::Node> weak(l);
  tw->tween_callback([weak] {
    if (auto* n = weak.get()) n->queue_free();
  });
  _notice = engine::Weak<engine::Node>(l);
}

// Returns true when the caller should skip the rest of the frame. Callers ask only for ordinary
// monsters; a boss is never culled.
bool MobEnt::_cull() {
  // The position is at the feet, so the label height is added to the margin: a tall body still
  // shows when its feet are below the view.
  const float pad = VIEW_PAD + _label_h;
  const engine::Rect2 r = view.grown(pad);
  const engine::Vec2 p = position();
  const bool out = p.x < r.position.x || p.y < r.position.y || p.x > r.end().x || p.y > r.end().y;
  if (out) {
    // Nobody would see the rest of the death, so the node is removed right away.
    if (dying) {
      _remove();
      return true;
    }
    if (!_culled) {
      _culled = true;
      hide();
      if (_char) _char->set_process(false);
      if (_rig) _rig->in_view = false;
    }
    return true;
  }
  if (_culled) {
    _culled = false;
    show();
    if (_char) _char->set_process(true);
    if (_rig) {
      _rig->in_view = true;
      _rig->forget_position();
    }
    // Drops time left over from a frame skipped before hiding, so the first step back in view
    // starts from zero.
    _owed = 0.0;
  }
  return false;
}

void MobEnt::_process(double delta_s) {
  // A negative or non-finite step counts as no time, so the clocks below never run backwards or
  // turn into NaN.
  const double dt = std::isfinite(delta_s) ? std::max(0.0, delta_s) : 0.0;
  const double now = _now();
  if (_halo && !dying) _halo->queue_redraw();
  // Before a body exists, only a living ordinary monster in view shows its bar; the last condition
  // runs the culling as it is evaluated.
  if (_char)
    _frame_humanoid(dt, now);
  else if (_rig)
    _frame_rig(dt, now);
  else if (!dying && !(!boss && _cull()) && !boss)
    _show_bar();
  if (_hitbox && !_culled) _hitbox->queue_redraw();
}

void MobEnt::_frame_humanoid(double dt, double now) {
  if (!boss && _cull()) return;
  _char->facing = facing;
  _char->moving = moving && !dying;
  _char->stunned = !dying && has(_status, "stun");
  if (dying) {
    _death_clock += dt;
    const double k = boss ? BOSS_DEATH_K : 1.0;
    // An ordinary humanoid stays opaque for 0.7 seconds and has faded out at 1.2. BOSS_DEATH_K
    // stretches both times for a boss.
    const double fade = std::clamp((_death_clock - 0.7 * k) / (0.5 * k), 0.0, 1.0);
    engine::Color m = _char->modulate();
    m.a = float(1.0 - fade);
    _char->set_modulate(m);
    if (_death_clock >= DEATH_S * k) _remove();
    return;
  }
  if (boss) {
    _boss_tick(dt, now);
    _bar->hide();
  } else {
    // The mark appears only on a change from a known calm state into "chase". Idle to chase shows
    // it; attack to chase does not, nor does a monster whose first seen state is already "chase".
    const bool was_calm = _had_state && _prev_state != "chase" && _prev_state != "attack" && !_prev_state.empty();
    if (state == "chase" && state != _prev_state && was_calm) _show_notice();
    _show_bar();
  }
  _prev_state = state;
  _had_state = true;
}

void MobEnt::_frame_rig(double dt, double now) {
  if (!boss && _cull()) return;
  // This sets the rig's extra pose, so it has to run before update() for the pose to count in the
  // same frame.
  if (boss && !dying) _boss_tick(dt, now);
  // Time is saved up across skipped frames: a lite rig updating every second frame at 16 ms
  // receives one step of 32 ms and keeps its speed.
  _owed += dt;
  if (_rig->lite() && !boss) {
    auto* tree = get_tree();
    const std::uint64_t frame = tree ? tree->frame() : 0;
    if ((frame + std::uint64_t(_parity)) % 2 != 0) return;
  }
  _rig->sun_shear = Shadows::sun.shear;
  _rig->sun_squash = Shadows::sun.squash;
  const double step = _owed;
  _owed = 0.0;
  // A dying monster passes no state. A false result means the rig is finished, and nothing below
  // may run for a node being removed.
  const bool alive = _rig->update(step, position().x, position().y, facing, dying ? nullptr : &state, _status);
  if (!alive) {
    _remove();
    return;
  }
  const double base = _rig->body() == MobRig::Body::fly ? 0.32 : 0.5;
  // The blob pales as the body rises: lift 10 multiplies it by 0.8, and from lift 25 on it stays
  // at half.
  _blob->set_modulate(engine::Color{1, 1, 1, float(base * (1.0 - std::min(0.5, _rig->lift / 50.0)) * _rig->alpha)});
  if (_rig->noticed) {
    // Noticed, dust and shake are one-time signals from the rig; each is cleared once handled, or
    // it would repeat on the next frame.
    _rig->noticed = false;
    _show_notice();
  }
  for (const auto& d : _rig->dust)
    Dust::puff({position().x + float(d.x), position().y + float(d.y)}, float(d.size));
  _rig->dust.clear();
  if (_rig->shake) {
    _rig->shake = false;
    Dust::shake_cam(0.35, 0.008);
  }
  if (_body_mat) _body_mat->set_param("fill", _rig->flash > 0.0 ? 1.0f : 0.0f);
  _body->queue_redraw();
  _cast->queue_redraw();
  if (!dying && !boss) {
    _show_bar();
  } else {
    _bar->hide();
  }
}

void MobEnt::_show_bar() {
  _bar->show();
  // The max() avoids dividing by zero when mhp is 0. The bar is redrawn only when the ratio
  // changes, so a monster at steady health costs no redraw here.
  const double p = std::clamp(hp / std::max(1.0, mhp), 0.0, 1.0);
  if (p != _bar_p) {
    _bar_p = p;
    _bar->queue_redraw();
  }
}

// Works out the boss's pose and effects for one frame. Roar, leap and landing each adjust the same
// sx, sy and jy, which step 6 hands to whichever body exists; jy is negative upwards.
void MobEnt::_boss_tick(double dt, double now) {
  if (!_boss_built) return;
  const double t = now;
  auto& rng = engine::default_rng();
  // 1. Roars come by themselves every few seconds.
  if (now >= _next_roar) {
    _roar = 0.6;
    _next_roar = now + 5.0 + rng.range(0.0, 4.0);
  }
  _roar = std::max(0.0, _roar - dt);
  // Rises from 0 to 1 and back over the 0.6 seconds of a roar, with the peak at 0.3.
  const double r = _roar > 0.0 ? std::sin(PI * (1.0 - _roar / 0.6)) : 0.0;
  // 2-4. Breathing, leaps and landings.
  const double b = std::sin(1.6 * t);
  double sx = 1.0 - 0.02 * b + 0.06 * r, sy = 1.0 + 0.035 * b + 0.08 * r, jy = 0.0;
  if (_leaping) {
    const double p = std::min(1.0, (now - _leap_at) / std::max(0.05, _leap_dur));
    // The first half of a leap crouches, deepest at take-off. The second half rises and slows
    // towards 150 pixels: at p 0.75 the body is 112.5 up. It then hangs there until boss_landed().
    if (p < 0.5) {
      const double c = std::sin(PI * p);
      sy *= 1.0 - 0.18 * c;
      sx *= 1.0 + 0.12 * c;
    } else {
      const double air = (p - 0.5) / 0.5;
      jy = -150.0 * (1.0 - (1.0 - air) * (1.0 - air));
      sy *= 1.08;
      sx *= 0.94;
    }
  } else if (now - _landed_at < 0.38) {
    const double q = (now - _landed_at) / 0.38;
    // The first 35 percent, about 0.13 seconds, drops the body from 150 pixels to the ground; the
    // rest squashes it and lets it recover.
    if (q < 0.35) {
      jy = -150.0 * (1.0 - q / 0.35);
    } else {
      const double c = std::sin(PI * (q - 0.35) / 0.65);
      sy *= 1.0 - 0.2 * c;
      sx *= 1.0 + 0.16 * c;
    }
  }
  // 5. Redness.
  const double e = enraged ? 0.25 + 0.15 * std::sin(6.0 * t) : 0.0;
  const double red = std::max(r, e);
  // 6. The body takes the pose.
  if (_rig) {
    // The rig takes height as positive upwards, hence the minus sign on jy.
    MobRig::ExtPose ext{sx, sy, -jy, r, std::nullopt};
    if (red > 0.05) {
      // Green and blue fall together while red stays full: a redness of 0.4 gives 195 for both.
      const auto gb = std::uint32_t(std::clamp(255.0 - 150.0 * red, 0.0, 255.0));
      ext.tint = (255u << 16) | (gb << 8) | gb;
    }
    _rig->ext = ext;
  } else if (_char) {
    _char->set_scale({float(_size * sx), float(_size * sy)});
    _char->set_position({0.0f, float(jy)});
    // Alpha is read back and kept, because the fade-in of a fresh humanoid drives it at the same
    // time.
    const float a = _char->modulate().a;
    _char->set_modulate(engine::Color{1.0f, float(1.0 - 0.35 * red), float(1.0 - 0.2 * red), a});
  }
  // 7. The aura pulses.
  const double pulse = 0.5 + 0.5 * std::sin(2.4 * t);
  _aura->set_modulate(engine::Color{_boss_col.r, _boss_col.g, _boss_col.b, float(0.2 + 0.18 * pulse + 0.3 * r)});
  set_blob_size(_aura, 220.0 + 24.0 * pulse + 40.0 * r, 70.0 + 8.0 * pulse + 12.0 * r);
  // 8. Embers rise.
  _ember_credit += dt * (enraged ? 30.0 : 14.0);
  while (_ember_credit >= 1.0) {
    _ember_credit -= 1.0;
    _embers.push_back({float(rng.range(-60.0, 60.0)), float(rng.range(-20.0, 0.0)), float(rng.range(22.0, 52.0)),
                       float(rng.range(-5.0, 5.0)), float(rng.range(1.2, 2.4)), 0.0f,
                       rng.randf() < 0.3 ? 2.0f : 1.5f});
  }
  for (auto& m : _embers) {
    // The lifetime doubles as a phase, so embers of different lifetimes sway out of step.
    m.x += float((m.drift + 6.0 * std::sin(3.0 * t + 7.0 * m.life)) * dt);
    m.y -= float(m.rise * dt);
    m.age += float(dt);
  }
  std::erase_if(_embers, [](const Ember& m) { return m.age >= m.life; });
  _ember_drawer->queue_redraw();
  // 9. The subtitle.
  const float top = _rig ? float(BOSS_BODY_PX) : _label_h + 6.0f;
  // Written twice a second, so a change of lv or enraged shows within half a second without a call
  // from outside.
  if (now >= _subtitle_at) {
    _subtitle_at = now + 0.5;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s BOSS \u00b7 Lv%d%s", dungeon_boss ? "DUNGEON" : "WORLD", lv,
                  enraged ? " \u00b7 ENRAGED" : "");
    _subtitle->set_text(buf);
    Fx::center_label(_subtitle, -(top + 10.0f));
  }
  // 10-11. The ward ring and the warning, by the player's distance.
  WorldScreen* w = _world();
  // Without a player there is no distance to measure; the ring goes out and the warning keeps its
  // state.
  if (!w || !w->me) {
    _ring_a = 0.0;
    _ward->hide();
    return;
  }
  const engine::Vec2 me{float(w->me->x), float(w->me->y)};
  const engine::Vec2 at = position();
  const double d = std::hypot(double(me.x - at.x), double(me.y - at.y));
  // Shown only while idle. The distance factor is 0 at RING_FAR_PX, 0.5 at 100 pixels inside it
  // and full from 200 inside; the sine then varies the strength between 0.5 and 0.9.
  _ring_a = state == "idle" && d < RING_FAR_PX ? std::min(1.0, (RING_FAR_PX - d) / 200.0) * (0.7 + 0.2 * std::sin(2.0 * t))
                                               : 0.0;
  _ward->set_visible(_ring_a > 0.0);
  _ward->material()->set_param("uA", float(_ring_a));
  _ward->material()->set_param("uEnr", enraged ? 1.0f : 0.0f);
  // Warns once per approach and is armed again only beyond WARN_REARM_PX. A wall between the two,
  // tested 16 pixels above their feet, leaves it unspent, so it is tried again on the next frame.
  if (!_warned && d < WARN_NEAR_PX) {
    const engine::Vec2 a{me.x, me.y - 16.0f}, bpt{at.x, at.y - 16.0f};
    const bool wall = w->col && w->col->wall_between(a, bpt);
    if (!wall) {
      _warned = true;
      Dust::shake_cam(0.6, 0.006);
      _roar = 0.6;
      _next_roar = now + 6.0;
      if (w->hud) w->hud->boss_near(mob_name);
    }
  } else if (_warned && d > WARN_REARM_PX) {
    _warned = false;
  }
}

void MobEnt::_draw_bar(engine::DrawList& l) const {
  const float y = _bar_y;
  l.add_rect({-16.0f, y - 1.0f, 32.0f, 5.0f}, engine::Color{5.0f / 255, 7.0f / 255, 12.0f / 255, 0.9f});
  l.add_rect({-15.0f, y, 30.0f, 3.0f}, engine::Color{58.0f / 255, 20.0f / 255, 20.0f / 255, 1.0f});
  const double p = std::clamp(hp / std::max(1.0, mhp), 0.0, 1.0);
  if (p > 0.0) {
    // Half health fills 15 of the 30 pixels. Any health above zero keeps at least one pixel, so a
    // living monster never shows an empty bar.
    const float w = std::max(1.0f, float(std::lround(30.0 * p)));
    l.add_rect({-15.0f, y, w, 3.0f}, engine::Color::hex(p < 0.3 ? "#ff5a4a" : "#d0493d"));
  }
}

void MobEnt::_draw_halo(engine::DrawList& l) const {
  const double t = _now();
  const double k = 0.5 + 0.5 * std::sin(3.2 * t);
  const double r = 22.0 + 3.0 * k;
  const engine::Color gold = engine::Color::hex(CHAMPION_COL);
  constexpr int SEG = 40;
  std::array<engine::Vec2, SEG> disc{}, ring{};
  for (int i = 0; i < SEG; ++i) {
    const double a = TAU * i / SEG;
    // Heights are multiplied by 0.42 so that the circle looks as if it lies flat on the ground.
    disc[std::size_t(i)] = {float(std::cos(a) * (r + 8.0)), float(-2.0 + std::sin(a) * (r + 8.0) * 0.42)};
    ring[std::size_t(i)] = {float(std::cos(a) * r), float(-2.0 + std::sin(a) * r * 0.42)};
  }
  const engine::Color fill{gold.r, gold.g, gold.b, float(0.05 + 0.04 * k)};
  l.add_polygon(disc, std::span(&fill, 1));
  const engine::Color edge{gold.r, gold.g, gold.b, float(0.42 + 0.25 * k)};
  l.add_polyline(ring, std::span(&edge, 1), 2.0f, engine::Antialias::on, engine::Closed::yes);
  for (int i = 0; i < 5; ++i) {
    // Five sparks start a fifth of a cycle apart; each climbs past the label height in about 1.8
    // seconds while it shrinks and fades out.
    const double phase = std::fmod(0.55 * t + 0.2 * i, 1.0);
    const double a = TAU * i / 5 + 0.8 * t;
    const engine::Vec2 at{float(std::cos(a) * (18.0 + 6.0 * std::sin(1.3 * t + i))),
                          float(-6.0 - phase * (_label_h + 10.0))};
    l.add_circle(at, float(1.6 + 1.2 * (1.0 - phase)), engine::Color{gold.r, gold.g, gold.b, float(0.75 * (1.0 - phase))});
  }
}

void MobEnt::_draw_embers(engine::DrawList& l) const {
  // A boss with more red than blue gets a fixed amber for young embers, any other a pale version
  // of its own colour. Past half their life both turn to the cooler shade.
  const engine::Color hot = _boss_col.r > _boss_col.b ? engine::Color::hex("#ffb050") : lighten(_boss_col, 0.55f);
  const engine::Color cool = lighten(_boss_col, 0.15f);
  for (const auto& m : _embers) {
    engine::Color c = m.age < m.life * 0.5f ? hot : cool;
    // Opacity is zero at birth and at the end and 0.9 midway. Expired embers were erased in the
    // tick and lifetimes start at 1.2 seconds, so the ratio stays below 1 and never divides by
    // zero.
    c.a = float(0.9 * std::sin(PI * m.age / m.life));
    l.add_rect({m.x - m.side * 0.5f, m.y - m.side * 0.5f, m.side, m.side}, c);
  }
}

}  // namespace nadrel
