// The homestead layer's state, its apply, the placed pieces with their glows and flames, and
// what it rewrites of the world (collision, door list, decoration); the frame step.
#include "client/world/homestead/plot_layer.h"

#include "client/game.h"
#include "client/world/fx/fires.h"
#include "client/world/hud/world_hud.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_screen.h"

#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/ui/panel_container.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace nadrel {

using engine::Color;
using engine::Json;
using engine::Vec2;

namespace {

// The fire shader of the fires layer, once that layer offers one; until then fireplaces stand
// without a flame.
template <class F>
std::shared_ptr<engine::Shader> fire_shader_of() {
  // F is a template parameter so that a missing FIRE_SHADER member picks the else branch instead
  // of failing to compile.
  if constexpr (requires { F::FIRE_SHADER; }) {
    // Made on the first call and then shared by all fireplaces.
    static const std::shared_ptr<engine::Shader> s = [] {
      // Text is taken as shader source to compile; another type has to be something a shared
      // shader pointer can be built from.
      if constexpr (std::is_convertible_v<decltype(F::FIRE_SHADER), std::string>) {
        return engine::Shader::create(std::string(F::FIRE_SHADER));
      } else {
        return std::shared_ptr<engine::Shader>(F::FIRE_SHADER);
      }
    }();
    return s;
  } else {
    return nullptr;
  }
}

// The flame rectangle of a fireplace, drawn by the fire shader.
class FlameRect : public engine::CanvasItem {
 public:
  FlameRect() : engine::CanvasItem("Flame") {}
  // In the coordinates of the sprite it hangs under, since the flame node itself is given no
  // position of its own.
  engine::Rect2 area;

 protected:
  void _draw(engine::DrawList& list) override {
    // Corners run in the same order as in p, so the shader sees 0 to 1 across the rectangle
    // whatever its size.
    const engine::Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const engine::Vec2 p[4] = {area.position, {area.end().x, area.position.y}, area.end(), {area.position.x, area.end().y}};
    list.add_quad(nullptr, p, uv, Color::white());
  }
};

// 0xffd27a, for instance, splits into 255, 210 and 122.
Color rgb24(uint32_t rgb) { return Color::from_rgba8(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff)); }

// True or a nonzero number counts as set; null, text and a missing field count as unset, so 1 and
// true compare equal in _sync_objects.
bool flag(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0;
  return false;
}

// Returns the first match as a pointer into the table itself, or null when the key is absent, so
// the table has to outlive the result.
template <class V>
const V* find_in(const std::vector<std::pair<std::string, V>>& table, const std::string& key) {
  for (const auto& [k, v] : table) {
    if (k == key) return &v;
  }
  return nullptr;
}

}  // namespace

// --- tables ---

const std::array<const char*, 4> PlotLayer::STAGE_NAME = {"Seed", "Sprout", "Growing", "Ready"};
// Indexed by stage. _sync_crops makes no sprite below stage 2, so the two zeros do not reach a
// sprite there.
const std::array<float, 4> PlotLayer::STAGE_SCALE = {0.0f, 0.0f, 0.72f, 1.0f};
// Trees already have a sprite at stage 1, hence the nonzero second entry.
const std::array<float, 4> PlotLayer::TREE_SCALE = {0.0f, 0.45f, 0.72f, 1.0f};
// A crop whose name is not listed here is shown by _sync_crops with the healroot picture.
const std::vector<std::pair<std::string, std::string>> PlotLayer::HERB_SPRITE = {
    {"Healroot", "herb_healroot"},       {"Moonpetal", "herb_moonpetal"}, {"Bitterweed", "herb_bitterweed"},
    {"Sunbloom", "herb_sunbloom"},       {"Azure Lotus", "herb_lotus"},   {"Emberbloom", "herb_emberbloom"},
    {"Soulblossom", "herb_soulblossom"},
};
// Piece kind to the station name that _zones writes into the "st" field of a craft door.
const std::vector<std::pair<std::string, std::string>> PlotLayer::STATION_OF = {
    {"table", "workshop"}, {"forge", "forge"}, {"alchemy", "alchemy"}};
const std::vector<std::pair<std::string, std::string>> PlotLayer::SAPLING_LOG = {
    {"Pine", "Pine Log"}, {"Ash", "Ashwood Log"}, {"Ironbark", "Ironbark Log"}, {"Wraithwood", "Wraithwood Log"}};
// Offsets are pixels from the top left of the unmirrored picture. An entry is used only when the
// piece's own metadata has no glow.
const std::vector<std::pair<std::string, PlotLayer::Light>> PlotLayer::LIGHTS = {
    {"lantern", {7, 9, 0xffd27a}}, {"candle", {8, 6, 0xffcf80}}, {"fireplace", {24, 74, 0xff8a3a}}};
// _hide_deco touches only props with these names; other props stay visible over soil and floors.
const std::set<std::string> PlotLayer::DECO = {"flowers_a", "flowers_b", "ferns", "grass_tuft", "mushrooms"};
const Color PlotLayer::SOIL = Color::hex("#5a3d26");
const Color PlotLayer::SOIL_WET = Color::hex("#3a2716");
const Color PlotLayer::FURROW = Color::hex("#2c1d10");
const Color PlotLayer::FENCE = Color::hex("#8a6038");
const Color PlotLayer::FENCE_DARK = Color::hex("#4a311c");

// --- the marks drawing ---

class PlotMarks : public engine::CanvasItem {
 public:
  explicit PlotMarks(PlotLayer* layer) : engine::CanvasItem("PlotMarks"), _layer(layer) {
    set_culling(engine::Culling::off);
  }

 protected:
  void _draw(engine::DrawList& list) override {
    // This node hangs under the map, not under the layer, so the layer may be gone first; the weak
    // handle then makes it draw nothing.
    if (PlotLayer* l = _layer.get()) l->_draw_marks(list);
  }

 private:
  engine::Weak<PlotLayer> _layer;
};

// --- rights and small readers ---

bool PlotLayer::can_farm_of(const std::string& p) { return p != "visitor"; }
bool PlotLayer::can_build_of(const std::string& p) { return p == "owner" || p == "builder"; }

// Floats pass only when finite, without a fraction and below 1e15, where doubles still hold whole
// numbers exactly: 3.0 gives 3, while 3.5 gives def.
long long PlotLayer::whole(const Json& v, long long def) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return (long long)d;
  }
  return def;
}

std::optional<PlotLayer::Tile> PlotLayer::tile_of(const Json& v) {
  if (!v.is_array() || v.size() < 2) return std::nullopt;
  // LLONG_MIN stands for "not a whole number". It has to be tested before llabs, which overflows
  // on that value.
  const long long x = whole(v[0], LLONG_MIN), y = whole(v[1], LLONG_MIN);
  // The limit keeps later pixel products in int range: 32 times 1000000 is 32000000.
  if (x == LLONG_MIN || y == LLONG_MIN || std::llabs(x) > 1000000 || std::llabs(y) > 1000000) return std::nullopt;
  return Tile{int(x), int(y)};
}

// Soil, crops, trees and their sprites all use this one form, such as "3,-2", so a tile can be
// looked up across them.
std::string PlotLayer::key(Tile t) { return std::to_string(t.first) + "," + std::to_string(t.second); }

std::array<int, 4> PlotLayer::rect_of(const Json& s) {
  const Json& r = engine::jarr(s, "rect");
  std::array<int, 4> out{0, 0, 0, 0};
  if (r.size() < 4) return out;
  // An entry that is not a whole number reads as 0, and the clamp keeps x + w and y + h from
  // overflowing in in_land and _fence_grid.
  for (std::size_t i = 0; i < 4; ++i) out[i] = int(std::clamp(whole(r[i], 0), -1000000LL, 1000000LL));
  out[2] = std::max(0, out[2]);
  out[3] = std::max(0, out[3]);
  return out;
}

std::array<int, 4> PlotLayer::rect() const { return rect_of(st); }

// The far edges are exclusive: [10, 5, 8, 6] holds columns 10 to 17 and rows 5 to 10. A plot of
// zero size holds no tile.
bool PlotLayer::in_land(Tile t) const {
  const auto r = rect();
  return t.first >= r[0] && t.second >= r[1] && t.first < r[0] + r[2] && t.second < r[1] + r[3];
}

// --- life ---

PlotLayer::PlotLayer() : engine::CanvasItem("PlotLayer") { set_process(true); }

// Covers a layer that is destroyed without ever having left a tree, when _exit_tree has not run.
PlotLayer::~PlotLayer() { _free_outside(); }

// These nodes are not the layer's children, so destroying the layer would leave them behind. Weak
// handles are used because their parents may have freed them already, and the raw pointers are
// cleared so that no later code follows them.
void PlotLayer::_free_outside() {
  _snap_hook.disconnect();
  if (auto* m = _marks_w.get()) m->queue_free();
  marks = nullptr;
  if (auto* b = _bar_w.get()) b->queue_free();
  bar = nullptr;
  _net_hook.disconnect();
  if (auto* pn = _panel_w.get()) pn->queue_free();
  panel = nullptr;
  _fold_btn = nullptr;
  _holding = _help = nullptr;
  _fur_list = nullptr;
  _house_box = nullptr;
  _tab_btns.clear();
  if (auto* g = _ghost.get()) g->queue_free();
  _ghost = {};
  _pick_row = nullptr;
  _slot_row = nullptr;
  _bar_msg = nullptr;
}

// The sprites of placed pieces hang under the map's actors, and their glows sit in the map's list,
// so both have to be taken back by hand.
void PlotLayer::_exit_tree() {
  _free_outside();
  for (auto& [id, p] : pieces) _drop_piece(p);
  pieces.clear();
}

// The untouched grid, blocking rectangles and door list are copied before the first _apply,
// because each apply overwrites the world's versions and starts again from these copies. Copying
// them later would bake homestead pieces into the base.
void PlotLayer::setup(WorldScreen* w, MapView* m, const Json& given) {
  const Json msg = given;
  StandInLog::record("PlotLayer.setup");
  world = w;
  map = m;
  set_z_index(4);
  if (map) {
    marks = map->make_child<PlotMarks>(this);
    marks->set_z_index(MARKS_Z);
    _marks_w = engine::Weak<engine::CanvasItem>(marks);
  }
  if (world && world->col) {
    _base_grid = world->col->grid;
    _base_buckets = world->col->buckets;
    // Tells _sync_objects that a base exists; without it the world's rectangles and doors are left
    // alone.
    _based = true;
  }
  if (world) {
    const Json* d = engine::jfind(world->data, "doors");
    // A missing or odd door list becomes an empty array, so _zones can append to it.
    _base_doors = d && d->is_array() ? *d : Json::array();
  }
  if (map && map->ground) {
    house = map->ground->make_child<HouseView>();
    house->setup(world, map);
  }
  // The hook needs a tree, so the layer has to be in one before setup is called, or nothing gets
  // snapped to whole pixels.
  if (engine::SceneTree* tree = get_tree()) {
    _snap_hook = tree->frame_processed.connect(this, [this](double) { _snap_all(); });
  }
  _build_bar();
  _apply(msg);
}

void PlotLayer::apply(const Json& given) {
  StandInLog::record("PlotLayer.apply");
  _apply(given);
}

// Takes over the fields the message carries, rebuilds the tile lookups from the whole state, then
// brings sprites, house, decoration, collision, doors and panels in line with them. The lookups
// come first because the later steps read them.
void PlotLayer::_apply(const Json& given) {
  // A copy: the message may live in the world's entry data, whose door list this rewrites.
  const Json msg = given;
  // Each field is optional: one that is missing or of the wrong type keeps its former value, and
  // the rest of the function then works from the kept state.
  if (const Json* p = engine::jfind(msg, "plot"); p && p->is_object()) {
    st = *p;
    has_state = true;
  }
  if (const Json* g = engine::jfind(msg, "gold"); g && g->is_number()) gold = whole(*g, gold);
  if (const Json* p = engine::jfind(msg, "perm"); p && p->is_string()) perm = p->get<std::string>();
  if (const Json* o = engine::jfind(msg, "owner"); o && o->is_string()) owner_name = o->get<std::string>();
  // Build mode closes as soon as a message takes the right away, which is why perm is read first.
  if (building && !can_build()) toggle_build(false);
  // Marks when this state arrived on the layer's own clock, which only step() advances.
  _got_at = _t;

  soil.clear();
  crop_at.clear();
  tree_at.clear();
  for (const Json& e : engine::jarr(st, "soil")) {
    if (auto t = tile_of(e)) soil.insert(key(*t));
  }
  // Crops and trees carry x and y fields instead of the two-number lists used for soil. The limits
  // match tile_of, and the object check comes first because value() works only on objects.
  auto tile_in = [](const Json& rec) -> std::optional<Tile> {
    if (!rec.is_object()) return std::nullopt;
    const long long x = whole(rec.value("x", Json()), LLONG_MIN), y = whole(rec.value("y", Json()), LLONG_MIN);
    if (x == LLONG_MIN || y == LLONG_MIN || std::llabs(x) > 1000000 || std::llabs(y) > 1000000) return std::nullopt;
    return Tile{int(x), int(y)};
  };
  for (const Json& c : engine::jarr(st, "crops")) {
    // If two records name the same tile, the later one wins.
    if (auto t = tile_in(c)) crop_at[key(*t)] = c;
  }
  for (const Json& c : engine::jarr(st, "trees")) {
    if (auto t = tile_in(c)) tree_at[key(*t)] = c;
  }
  _sync_crops();
  _sync_trees();
  if (house) house->apply(engine::jobj(st, "house"));
  // Has to follow the soil rebuild and the house's own apply, since it asks both which tiles are
  // covered.
  _hide_deco();
  _sync_objects();
  ++_applies;
  _show_unheld();
  _fence_collision();
  _render_bar();
  _render_build();
  _notice(msg);
  queue_redraw();
}

// --- placement ---

PlotLayer::Placement PlotLayer::_place_rect(const PropMeta& m, int tx, int ty, bool mirrored) {
  Placement p;
  // Centres the picture on the tile's middle and floors to a whole pixel. A piece 48 wide at tile
  // (3, 5) gets left = 96 + 16 - 24 = 88 and ground = 192, the tile's lower edge.
  p.left = std::floor(float(T * tx) + 16.0f - m.w / 2.0f);
  p.ground = float(T * (ty + 1));
  if (m.foot) {
    const auto [fx, fy, fw, fh] = *m.foot;
    // The footprint is measured from the picture's top left, so mirroring flips its x within the
    // width. With left 88, width 48 and a footprint at x 4, 20 wide, it starts at 92, or at 112
    // when mirrored.
    p.foot = WorldCollision::Rect{mirrored ? p.left + m.w - fx - fw : p.left + fx, p.ground - m.h + fy, fw, fh};
  }
  return p;
}

// Lists the tiles the footprint touches, row by row, or just the piece's own tile when it has no
// footprint.
std::vector<PlotLayer::Tile> PlotLayer::_obj_tiles(const PropMeta& m, int tx, int ty, bool mirrored) {
  const Placement p = _place_rect(m, tx, ty, mirrored);
  if (!p.foot) return {Tile{tx, ty}};
  const auto& f = *p.foot;
  std::vector<Tile> out;
  const int r0 = int(std::floor(f.y / T)), r1 = int(std::floor((f.y + f.h - 1) / T));
  // The minus one keeps a footprint that ends on a tile border out of the next tile: x 64 with
  // width 32 covers column 2 only, since 95 / 32 floors to 2.
  const int c0 = int(std::floor(f.x / T)), c1 = int(std::floor((f.x + f.w - 1) / T));
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) out.push_back({c, r});
  }
  return out;
}

// An entry of "fur" is a list with the display name first and the prop name second; without a name
// the key itself is shown.
std::string PlotLayer::_fur_name(const std::string& k) const {
  const Json& e = engine::jarr(engine::jobj(st, "fur"), k);
  const std::string name = engine::jstr(e, std::size_t(0));
  return name.empty() ? k : name;
}

// Empty for an unknown kind, which makes _add_object skip the piece.
std::string PlotLayer::_fur_prop(const std::string& k) const {
  return engine::jstr(engine::jarr(engine::jobj(st, "fur"), k), std::size_t(1));
}

engine::Sprite* PlotLayer::_make_sprite(const std::string& prop, const PropMeta& m, int tx, int ty, bool mirrored) {
  if (!map || !map->actors) return nullptr;
  const engine::AtlasRegion r = map->frame(prop);
  if (!r.valid()) return nullptr;
  const Placement p = _place_rect(m, tx, ty, mirrored);
  const float gl = m.ground_line();
  auto* spr = map->actors->make_child<engine::Sprite>(prop);
  spr->set_centered(engine::Centered::no);
  spr->set_region(r);
  spr->set_flip_h(mirrored);
  spr->set_position({p.left, p.ground - m.h + gl});
  spr->set_offset({0, -gl});
  return spr;
}

// --- crops, trees, decoration ---

void PlotLayer::_sync_crops() {
  // First pass: frees the sprites of crops that are gone or below stage 2, so the second pass only
  // meets entries worth keeping.
  for (auto it = _crop_spr.begin(); it != _crop_spr.end();) {
    auto c = crop_at.find(it->first);
    const bool keep = c != crop_at.end() && whole(c->second.value("st", Json()), 0) >= 2;
    if (!keep) {
      if (auto* s = it->second.get()) s->queue_free();
      it = _crop_spr.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [k, c] : crop_at) {
    const int stage = int(std::clamp(whole(c.value("st", Json()), 0), 0LL, 3LL));
    if (stage < 2) continue;
    // A living sprite is reused and only restyled as the crop grows; a dead handle leads to a new
    // sprite.
    engine::Sprite* spr = _crop_spr.count(k) ? _crop_spr[k].get() : nullptr;
    if (!spr && map) {
      const std::string name = engine::jstr(c, "k");
      const std::string* prop = find_in(HERB_SPRITE, name);
      // Indexing a const record needs the key to exist; _apply admits only records with whole x
      // and y.
      const int x = int(whole(c["x"], 0)), y = int(whole(c["y"], 0));
      spr = map->add_sprite(prop ? *prop : "herb_healroot", float(T * x + 16), float(T * y + 26));
      if (spr) _crop_spr[k] = engine::Weak<engine::Sprite>(spr);
    }
    if (!spr) continue;
    const float s = STAGE_SCALE[std::size_t(stage)];
    spr->set_scale({s, s});
    spr->set_rotation(0);
    spr->set_self_modulate(stage == 2 ? Color{0.85f, 1.0f, 0.85f, 1.0f} : Color::white());
  }
}

void PlotLayer::_sync_trees() {
  for (auto it = _tree_spr.begin(); it != _tree_spr.end();) {
    auto t = tree_at.find(it->first);
    const int stage = t == tree_at.end() ? -1 : int(std::clamp(whole(t->second.value("st", Json()), 0), 0LL, 3LL));
    // The stage is stored beside the sprite, so a tree that changes stage is freed here and made
    // anew below with the picture its record now names. Going from 1 to 2 swaps a 0.45 sprite for
    // a 0.72 one.
    if (stage < 1 || stage != it->second.second || !it->second.first.get()) {
      if (auto* s = it->second.first.get()) s->queue_free();
      it = _tree_spr.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [k, tr] : tree_at) {
    const int stage = int(std::clamp(whole(tr.value("st", Json()), 0), 0LL, 3LL));
    // An entry that survived the first pass already has the right stage and a living sprite.
    if (stage < 1 || _tree_spr.count(k) || !map) continue;
    const int x = int(whole(tr["x"], 0)), y = int(whole(tr["y"], 0));
    engine::Sprite* spr = map->add_sprite(engine::jstr(tr, "prop"), float(T * x + 16), float(T * y + 30));
    if (!spr) continue;
    const float s = TREE_SCALE[std::size_t(stage)];
    spr->set_scale({s, s});
    _tree_spr[k] = {engine::Weak<engine::Sprite>(spr), stage};
  }
}

// Soil counts only under the prop's bottom row, while floor counts there and in the two rows
// below. A prop at (40, 70) sized 32 by 20 covers columns 1 and 2 with its bottom in row 2, so
// soil is tested in row 2 and floor in rows 2 to 4.
bool PlotLayer::_deco_hidden(float x, float y, float w, float h, const std::set<std::string>& soil_set,
                             const std::function<bool(Tile)>& on_floor) {
  const int ty = int(std::floor((y + h - 1) / T));
  const int c0 = int(std::floor(x / T)), c1 = int(std::floor((x + w - 1) / T));
  for (int c = c0; c <= c1; ++c) {
    for (int r = ty; r <= ty + 2; ++r) {
      if (on_floor && on_floor({c, r})) return true;
    }
    if (soil_set.count(key({c, ty}))) return true;
  }
  return false;
}

void PlotLayer::_hide_deco() {
  if (!map) return;
  auto floor_at = [this](Tile t) { return house && house->on_floor(t); };
  for (const PropEntry& p : map->all_props) {
    if (!DECO.count(p.name)) continue;
    engine::Sprite* spr = p.spr.get();
    if (!spr) continue;
    // Stands in for props whose metadata is missing or gives no size.
    float w = 32, h = 32;
    if (auto it = map->props_meta.find(p.name); it != map->props_meta.end()) {
      if (it->second.w > 0) w = it->second.w;
      if (it->second.h > 0) h = it->second.h;
    }
    // Set both ways on each apply, so a decoration comes back once its soil or floor is gone.
    spr->set_visible(!_deco_hidden(p.x, p.y, w, h, soil, floor_at));
  }
}

// --- placed pieces ---

void PlotLayer::_drop_piece(Piece& p) {
  engine::Sprite* spr = p.spr.get();
  if (map && spr) {
    // The map's glow list refers to the piece by its sprite, so the entry is removed before the
    // sprite is freed.
    std::erase_if(map->glow_props, [spr](const GlowProp& g) { return g.spr.get() == spr; });
  }
  if (spr) spr->queue_free();
  p.spr = {};
}

void PlotLayer::_sync_objects() {
  // Keyed by id: an object without a whole id is skipped, and a repeated id keeps its last record.
  std::map<long long, Json> wanted;
  for (const Json& o : engine::jarr(st, "objects")) {
    if (!o.is_object()) continue;
    const long long id = whole(o.value("id", Json()), LLONG_MIN);
    if (id == LLONG_MIN) continue;
    wanted[id] = o;
  }
  for (auto it = pieces.begin(); it != pieces.end();) {
    auto w = wanted.find(it->first);
    const Json& have = it->second.obj;
    // A piece is kept while place, mirroring, kind and living sprite all match. Otherwise it is
    // dropped here and built again below.
    const bool same = w != wanted.end() && whole(w->second.value("x", Json()), 0) == whole(have.value("x", Json()), 0) &&
                      whole(w->second.value("y", Json()), 0) == whole(have.value("y", Json()), 0) &&
                      flag(w->second.value("f", Json())) == flag(have.value("f", Json())) &&
                      engine::jstr(w->second, "k") == engine::jstr(have, "k") && it->second.spr.get();
    if (!same) {
      _drop_piece(it->second);
      it = pieces.erase(it);
    } else {
      // Other fields are refreshed without touching the sprite, so the animation and glow run on
      // undisturbed.
      it->second.obj = w->second;
      ++it;
    }
  }
  for (const auto& [id, o] : wanted) {
    if (!pieces.count(id)) _add_object(id, o);
  }
  // Runs even when no piece changed, because walls and trees also feed the collision.
  if (!world || !world->col || !_based) return;
  _collision();
  _zones();
}

void PlotLayer::_add_object(long long id, const Json& obj) {
  if (!map) return;
  const std::string k = engine::jstr(obj, "k");
  const std::string prop = _fur_prop(k);
  auto mit = map->props_meta.find(prop);
  // A piece that cannot be shown is not stored, so it neither blocks nor offers a door, and the
  // next apply tries it again.
  if (prop.empty() || mit == map->props_meta.end()) return;
  const PropMeta& m = mit->second;
  const int tx = int(std::clamp(whole(obj.value("x", Json()), 0), -1000000LL, 1000000LL));
  const int ty = int(std::clamp(whole(obj.value("y", Json()), 0), -1000000LL, 1000000LL));
  const bool f = flag(obj.value("f", Json()));
  engine::Sprite* spr = _make_sprite(prop, m, tx, ty, f);
  if (!spr) return;
  Piece p;
  p.spr = engine::Weak<engine::Sprite>(spr);
  p.obj = obj;
  p.meta = m;
  p.fps = m.fps > 0 ? m.fps : 6.0;
  engine::Rng& rng = engine::default_rng();
  // A random head start in seconds, so equal pieces do not animate in step.
  p.phase = rng.range(0.0, 5.0);
  for (const std::string& name : m.anim) {
    engine::AtlasRegion r = map->frame(name);
    if (r.valid()) p.frames.push_back(r);
  }
  const float gl = m.ground_line();
  std::optional<Light> light;
  if (m.glow) {
    light = Light{m.glow->gx, m.glow->gy, m.glow->rgb};
  } else if (const Light* l = find_in(LIGHTS, k)) {
    light = *l;
  }
  if (light) {
    const Placement pl = _place_rect(m, tx, ty, f);
    // A light at x 7 in a picture 16 wide moves to 9 when mirrored.
    const float sx = f ? m.w - light->x : light->x;
    const Color col = rgb24(light->rgb);
    auto* halo = static_cast<engine::Sprite*>(spr->add_child(MapView::_glow(col)));
    // Relative to the node on the ground line. It marks the same spot as g.pos below, which is in
    // map pixels because the glow list is not tied to the node's space.
    halo->set_position({sx, -gl + light->y});
    halo->set_z_index(1);
    p.anim = std::make_shared<PropAnim>();
    p.anim->sprite = engine::Weak<engine::Sprite>(spr);
    p.anim->frames = p.frames;
    p.anim->fps = 0;
    p.anim->frozen = false;
    GlowProp g;
    g.spr = engine::Weak<engine::Sprite>(spr);
    g.rec = p.anim;
    g.pos = {pl.left + sx, pl.ground - m.h + light->y};
    g.col = col;
    g.seed = rng.range(0.0, 1000.0);
    g.torch = k == "torch";
    g.off = false;
    g.halo = engine::Weak<engine::Sprite>(halo);
    g.lit = spr->region();
    map->glow_props.push_back(std::move(g));
    p.glows = true;
  }
  if (k == "fireplace") {
    if (auto shader = fire_shader_of<Fires>()) {
      auto* flame = spr->make_child<FlameRect>();
      const float cx = f ? m.w - 24.5f : 24.5f;
      // A 20 by 22 box centred on cx, with its lower edge 86 pixels below the picture's top. The
      // "res" parameter below repeats this size, so the two have to change together.
      flame->area = {cx - 10, -gl + 86 - 22, 20, 22};
      p.flame_mat = engine::Material::create(shader);
      p.flame_mat->set_param("uSeed", float(rng.range(0.0, 10.0)));
      p.flame_mat->set_param("uPix", 1.0f);
      p.flame_mat->set_param("uHot", 0.85f);
      p.flame_mat->set_param("res", Vec2{20, 22});
      flame->set_material(p.flame_mat);
      p.flame = engine::Weak<engine::CanvasItem>(flame);
    }
  }
  pieces[id] = std::move(p);
}

// Gives each side of a floor tile that faces no floor and has no door a strip 8 thick, centred on
// the edge. A lone tile (2, 3) gets its north wall at (64, 92), 32 by 8, and its west wall at (60,
// 96), 8 by 32.
std::vector<WorldCollision::Rect> PlotLayer::_wall_rects(const Json& house_rec) {
  // The set drops repeated tiles; the style plays no part in collision.
  std::set<Tile> floor;
  for (const auto& [t, style] : HouseView::floor_list(house_rec)) floor.insert(t);
  std::set<std::string> doors;
  for (const Json& d : engine::jarr(house_rec, "doors")) {
    if (d.is_string()) doors.insert(d.get<std::string>());
  }
  std::vector<WorldCollision::Rect> out;
  for (const Tile& t : floor) {
    const auto [x, y] = t;
    const std::pair<const char*, Tile> sides[] = {{"n", {x, y - 1}}, {"s", {x, y + 1}}, {"w", {x - 1, y}}, {"e", {x + 1, y}}};
    for (const auto& [side, n] : sides) {
      if (floor.count(n)) continue;
      // The key is made from the floor tile and its side, so a door has to be named from the
      // inside of the house.
      if (doors.count(HouseView::_edge_key(t, side))) continue;
      const std::string s = side;
      if (s == "n" || s == "s") {
        const int ey = s == "n" ? y : y + 1;
        out.push_back({double(T * x), double(T * ey - 4), 32, 8});
      } else {
        const int ex = s == "w" ? x : x + 1;
        out.push_back({double(T * ex - 4), double(T * y), 8, 32});
      }
    }
  }
  return out;
}

void PlotLayer::_collision() {
  // Starting from the base each time is what removes the rectangles of pieces, walls and trees
  // that have moved or gone.
  auto buckets = _base_buckets;
  for (const auto& [id, p] : pieces) {
    const Json& o = p.obj;
    const Placement pl = _place_rect(p.meta, int(whole(o.value("x", Json()), 0)), int(whole(o.value("y", Json()), 0)),
                                     flag(o.value("f", Json())));
    if (pl.foot) WorldCollision::add_rect(buckets, *pl.foot);
  }
  for (const auto& r : _wall_rects(engine::jobj(st, "house"))) WorldCollision::add_rect(buckets, r);
  for (const auto& [k, tr] : tree_at) {
    // Trees below stage 2 can be walked through. A grown one blocks only 14 by 14 pixels: at tile
    // (1, 1) that is x 41 to 55 and y 48 to 62.
    if (whole(tr.value("st", Json()), 0) < 2) continue;
    const double x = double(whole(tr["x"], 0)), y = double(whole(tr["y"], 0));
    WorldCollision::add_rect(buckets, {T * x + 9, T * y + 16, 14, 14});
  }
  world->col->buckets = std::move(buckets);
}

void PlotLayer::_zones() {
  Json doors = _base_doors;
  for (const auto& [id, p] : pieces) {
    const Json& o = p.obj;
    const std::string k = engine::jstr(o, "k");
    const Placement pl = _place_rect(p.meta, int(whole(o.value("x", Json()), 0)), int(whole(o.value("y", Json()), 0)),
                                     flag(o.value("f", Json())));
    // Mirroring does not move the centre. A forge 64 wide at tile (3, 5) has left 80 and centre
    // 112, so its zone spans x 62 to 162 and y 188 to 216.
    const double centre = pl.left + p.meta.w / 2.0;
    if (k == "well") {
      doors.push_back({{"k", "well"}, {"label", "Well"}, {"x", centre - 40}, {"y", pl.ground - 4}, {"w", 80}, {"h", 28}});
    } else if (const std::string* station = find_in(STATION_OF, k)) {
      doors.push_back({{"k", "craft"},
                       {"st", *station},
                       {"label", _fur_name(k)},
                       {"x", centre - 50},
                       {"y", pl.ground - 4},
                       {"w", 100},
                       {"h", 28}});
    }
  }
  if (world) world->data["doors"] = std::move(doors);
}

// Cells are stored row by row. On an open 4 by 3 base with plot [1, 1, 2, 1] the rows become 1111,
// 1001 and 1111. Cells beyond a short base count as open, so only the plot's bounds close them.
std::string PlotLayer::_fence_grid(const std::string& base, int w, int h, std::array<int, 4> r) {
  if (w <= 0 || h <= 0) return "";
  std::string out(std::size_t(w) * std::size_t(h), '0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      const bool wall = i < base.size() && base[i] == '1';
      const bool outside = x < r[0] || y < r[1] || x >= r[0] + r[2] || y >= r[1] + r[3];
      out[i] = wall || outside ? '1' : '0';
    }
  }
  return out;
}

void PlotLayer::_fence_collision() {
  if (!world || !world->col || _base_grid.empty()) return;
  // Until a plot has arrived rect() is all zeros, which puts each cell outside and closes the
  // whole map.
  world->col->grid = _fence_grid(_base_grid, world->col->w, world->col->h, rect());
}

// --- frames ---

void PlotLayer::_process(double delta_s) { step(delta_s); }

void PlotLayer::step(double dt) {
  _t += dt;
  for (auto& [k, w] : _crop_spr) {
    engine::Sprite* spr = w.get();
    auto c = crop_at.find(k);
    if (!spr || c == crop_at.end() || whole(c->second.value("st", Json()), 0) < 3) continue;
    // Only ripe crops sway, about once in 3.9 seconds. The x term puts neighbours 32 pixels apart
    // 1.6 out of phase, so a row does not move as one.
    spr->set_rotation(float(0.04 * std::sin(1.6 * _t + 0.05 * spr->position().x)));
  }
  for (auto& [id, p] : pieces) {
    engine::Sprite* spr = p.spr.get();
    // Wrapped each hour so that the float keeps fine enough steps on a long session.
    if (p.flame_mat) p.flame_mat->set_param("uT", float(std::fmod(_t, 3600.0)));
    if (!spr || p.frames.size() < 2) continue;
    bool off = false;
    if (p.glows && map) {
      for (const GlowProp& g : map->glow_props) {
        if (g.spr.get() == spr) off = g.off;
      }
    }
    // A piece whose glow is switched off holds its current frame.
    if (off) continue;
    const double n = double(p.frames.size());
    const double f = std::floor((_t + p.phase) * p.fps);
    // Tested before the cast below, which is undefined for infinity or NaN.
    if (!std::isfinite(f)) continue;
    // The double fmod keeps the index in range for negative values too: with 4 frames, 9 gives 1
    // and -1 gives 3.
    spr->set_region(p.frames[std::size_t(std::fmod(std::fmod(f, n) + n, n))]);
  }
  if (_busy && _t - _busy_at >= BUSY_LIMIT_S) _lost_answer(true);
  _tick_ghost();
  _tick_drag();
  _keep_panel_above_bar();
  const bool live = world && world->active() && world->me && !building;
  // No tile is targeted in build mode, while the world is inactive or without a player.
  target = live ? tile_ahead() : NO_TILE;
  if (marks) marks->queue_redraw();
}

}  // namespace nadrel
