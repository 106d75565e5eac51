/*
 * Keeps one offscreen world canvas and swaps whole maps in and out of it. _enter checks an entry,
 * tears the old map down and spawns _build on the new one; if that build succeeds and is still
 * current, _build_layers fills the map in a fixed order, since later steps use the collision grid
 * and the player made by earlier ones. The counter _entering ties each running build to its entry.
 * Layer pointers are borrowed from the node tree, so _teardown clears them along with the map.
 * Server time, the hour of day and daylight are derived from the clocks at the end.
 */
#include "client/world/world_screen.h"

#include "client/diag.h"
#include "client/game.h"
#include "client/settings.h"
#include "client/world/sound/sfx.h"
#include "client/ui/style.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/atmo.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/fires.h"
#include "client/world/fx/footprints.h"
#include "client/world/fx/fountain.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/fx/vfx.h"
#include "client/world/fx/weather.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/ground.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/map/occlusion.h"
#include "client/world/map/portals.h"
#include "client/world/map/rifts.h"
#include "client/world/map/shadows.h"
#include "client/world/map/water.h"
#include "client/world/sound/ambience.h"
#include "client/world/world_collision.h"
#include "client/world/world_objects.h"

#include "engine/core/env.h"
#include "engine/core/future.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/render/camera_2d.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

namespace nadrel {

using engine::Json;

namespace {

// Needs a < b, as the span is the divisor. For 4.5 to 7.0, x = 5.75 gives 0.5, and values outside
// the span give 0 or 1.
double ramp(double x, double a, double b) { return std::clamp((x - a) / (b - a), 0.0, 1.0); }
double smooth(double s) { return s * s * (3.0 - 2.0 * s); }

// Each coordinate falls back on its own, so a record with only one of them takes the other from
// `def`.
engine::Vec2 point_of(const Json& j, std::string_view kx, std::string_view ky, engine::Vec2 def) {
  return {float(engine::jnum(j, kx, def.x)), float(engine::jnum(j, ky, def.y))};
}

}  // namespace

WorldScreen::WorldScreen() : engine::Control("WorldScreen") {}

WorldScreen::~WorldScreen() = default;

void WorldScreen::_enter_tree() {
  engine::Control::_enter_tree();
  // The node can enter the tree more than once; the flag keeps the children and signal connections
  // from being made twice.
  if (!_built) _build_children();
}

void WorldScreen::_exit_tree() { engine::Control::_exit_tree(); }

void WorldScreen::_build_children() {
  _built = true;
  Style::full(this);
  set_mouse_filter(engine::MouseFilter::pass);

  MobEnt::load_tables();
  _tables = MobEnt::tables;

  sub = make_child<engine::OffscreenCanvas>(1, 1, engine::TextureFilter::nearest, "WorldCanvas");
  sub->set_clear_color(engine::Color::black());
  sub->set_update(engine::CanvasUpdate::always);

  view = make_child<engine::TextureRect>(sub->texture(), "WorldView");
  view->set_full_rect();
  view->set_sizing(engine::TextureSizing::ignore);
  view->set_stretch(engine::StretchMode::scale);
  view->set_filter(engine::TextureFilter::nearest);
  view->set_mouse_filter(engine::MouseFilter::ignore);

  auto a = std::make_unique<Atmo>();
  // `world` is set before add_child, so it is in place by the time the node joins the tree. The
  // HUD below follows the same order.
  a->world = this;
  atmo = static_cast<Atmo*>(add_child(std::move(a)));
  atmo->set_full_rect();

  resized.connect(this, [this] { _render_plan(); });
  if (auto* settings = Settings::inst()) {
    settings->changed.connect(this, [this](const std::string& key) {
      if (key == "smooth" || key == "perf") _render_plan(true);
    });
  }

  root = sub->make_child<engine::CanvasItem>("WorldRoot");
  cam = root->make_child<engine::Camera2D>("WorldCam");

  sfx = make_child<Sfx>();
  ambience = make_child<Ambience>();

  auto h = std::make_unique<WorldHud>();
  h->world = this;
  hud = static_cast<WorldHud*>(add_child(std::move(h)));
  visibility_changed.connect(this, [this] { _sync_overlay_processing(); });
  _sync_overlay_processing();

  if (auto* game = Game::inst()) {
    game->server_event.connect(this, [this](const std::string& name, const Json& d) { _on_event(name, d); });
  }
  set_process(true);
  _render_plan(true);
}

// --- map life ---

std::string WorldScreen::_id_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return engine::json_dump(v);
  if (v.is_number_float()) {
    double x = v.get<double>();
    // Whole numbers lose their fraction, so 7 and 7.0 name the same entity. Below 9e15 a double
    // holds them exactly and the cast fits in 64 bits.
    if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9e15) return std::to_string(std::int64_t(x));
    return engine::json_dump(v);
  }
  return {};
}

// Returns the first reason found, or nothing for a usable entry. An id of a type that _id_text
// turns into an empty text, such as null or a boolean, counts as no id.
std::optional<std::string> WorldScreen::_refuse_reason(const Json& d) {
  if (!d.is_object()) return "the entry is not a dictionary";
  const Json* me = engine::jfind(d, "me");
  if (!me) return "the entry has no \"me\"";
  if (!me->is_object()) return "\"me\" is not a dictionary";
  const Json* id = engine::jfind(*me, "id");
  if (!id || _id_text(*id).empty()) return "\"me\" has no id";
  return std::nullopt;
}

void WorldScreen::_enter(const Json& d) {
  if (!_built) return;
  // An entry without a player to put on the map is refused before anything is torn down, so the
  // map the player stands on stays.
  if (auto why = _refuse_reason(d)) {
    const std::string text = "world_enter refused: " + *why;
    ENGINE_LOG_WARNING(text);  // reaches the run log
    hud->loading("");
    return;
  }
  // Raised only for an accepted entry, so a refused one does not cancel a build that is still
  // running.
  const std::uint64_t number = ++_entering;
  hud->loading(engine::jstr(d, "title"));
  _teardown();
  mob_static.clear();
  _dying.clear();
  data = d;

  auto owned = std::make_unique<MapView>();
  map = static_cast<MapView*>(root->add_child(std::move(owned)));
  root->move_child(map, 0);
  engine::spawn(map, _build(number, engine::Weak<MapView>(map)));
}

// Several builds can overlap while they wait. If entry 4 arrives during the build of entry 3,
// _entering is 4 and the older task, should it resume, leaves at the check after the try block
// without touching the screen. A thrown std::exception is logged and then handled like a build
// that returned false.
engine::Task<void> WorldScreen::_build(std::uint64_t number, engine::Weak<MapView> weak) {
  bool ok = false;
  try {
    ok = co_await weak.get()->build(data);
  } catch (const std::exception& e) {
    ENGINE_LOG_WARNING(std::string("map build ended: ") + e.what());
    ok = false;
  }
  // The task belongs to the map drawing, so it runs on only while that drawing lives; an entry
  // that started meanwhile owns the screen all the same.
  if (number != _entering || weak.get() != map || !map) co_return;
  // The old map is already gone here and the screen stays inactive, because _teardown switched it
  // off and only _build_layers switches it on again.
  if (!ok) {
    std::string what = engine::jstr(data, "map_url");
    if (what.empty()) what = "(no map_url)";
    const std::string props = engine::jstr(data, "props_url");
    const std::string text = "map build failed: " + what + (props.empty() ? "" : " with prop index " + props);
    ENGINE_LOG_WARNING(text);  // reaches the run log
    hud->loading("");
    if (auto* ui = UI::inst()) ui->toast(LOAD_FAILED_TEXT);
    co_return;
  }
  _build_layers();
}

void WorldScreen::_build_layers() {
  const Json& d = data;
  const Json& me_rec = engine::jobj(d, "me");

  // 1. The collision grid.
  const Json* extras_props = engine::jfind(engine::jobj(d, "extras"), "props");
  const Json* roam = engine::jfind(_tables, "NPC_ROAM_KINDS");
  const Json* npcs_list = engine::jfind(d, "npcs");
  const Json* zones = engine::jfind(d, "zones");
  // Static because the lambda returns a reference, which has to outlive the call.
  static const Json empty_list = Json::array();
  auto list_or_empty = [](const Json* j) -> const Json& { return j && j->is_array() ? *j : empty_list; };
  col = std::make_unique<WorldCollision>(map->doc, map->props_meta, list_or_empty(extras_props),
                                         list_or_empty(npcs_list), list_or_empty(roam), list_or_empty(zones));

  // 2. The local player.
  me_id = _id_text(*engine::jfind(me_rec, "id"));
  MeState m;
  m.x = engine::jnum(me_rec, "x");
  m.y = engine::jnum(me_rec, "y");
  m.f = engine::jstr(me_rec, "f", "south");
  m.stamina = STAMINA_MAX;
  me = m;
  const Json* look = engine::jfind(me_rec, "look");
  looks[me_id] = look && look->is_object() ? *look : Json::object();
  CharEnt* hero = _char(me_id, "p");
  hero->is_me = true;
  hero->facing = m.f;
  hero->snap_to({float(m.x), float(m.y)});
  // Asks the collision grid whether the player stands in a safe zone, so step 1 has to come before
  // this.
  hero->set_look(CharSheet::town_look(looks[me_id], col->in_safe(m.x, m.y)));

  // 3. The non-player characters, in list order.
  for (const auto& rec : list_or_empty(npcs_list)) _add_npc(rec);

  // 4. Gathering nodes and chests.
  objects = map->make_child<WorldObjects>();
  // Has to follow make_child: the layer reads the tree's clock, and outside the tree it would
  // count regrowth from 0.
  objects->build(map, d);
  // 5. Ground detail (not kept).
  Ground().build(map, col.get());
  // 6. Water and lava.
  auto* water = map->ground->make_child<Water>();
  water->set_z_index(3);
  water->setup(engine::jstr(d, "area"));
  // 7. The fountain, when the map has one.
  if (map->fountain_obj) {
    auto* fountain = map->actors->make_child<Fountain>();
    Json obj{{"name", map->fountain_obj->name}, {"x", map->fountain_obj->x}, {"y", map->fountain_obj->y}};
    fountain->build(this, map, obj);
  }
  // 8. Ground rifts.
  rifts = map->make_child<Rifts>();
  rifts->setup(this, map, d);
  // 9. Door portals.
  portals = map->make_child<Portals>();
  portals->setup(this, map, list_or_empty(engine::jfind(d, "doors")));
  // 10. The shrine set piece, only on a map with a shrine door.
  {
    auto fx = std::make_unique<ShrineFx>();
    // Joins the tree only if setup accepts the map; otherwise the unique_ptr frees it at the end
    // of the block and `shrine` stays null.
    if (fx->setup(this, map, d)) shrine = static_cast<ShrineFx*>(map->actors->add_child(std::move(fx)));
  }
  // 11. Combat effects.
  vfx = map->make_child<Vfx>();
  vfx->setup(this, map);
  // 12. Dust.
  map->actors->make_child<Dust>();
  // 13. The soundscape.
  _entered_at = _now_s();
  ambience->start(this, engine::jstr(d, "area"), map);
  // 14. The door sound on the way into or out of an interior.
  const bool inside = map->meta.interior;
  // Going from one outdoor map to another is silent. Entering an interior, also from another
  // interior, plays "open", and coming out plays "close". _was_interior must still describe the
  // previous map here, so it is updated afterwards.
  if (inside || _was_interior) sfx->door(inside ? "open" : "close");
  _was_interior = inside;
  // 15. Lighting.
  lighting = map->make_child<Lighting>();
  lighting->setup(this, map);
  // 16. Occlusion of tall props.
  map->make_child<Occlusion>()->setup(this, map);
  // 17. Footprints.
  footprints = map->ground->make_child<Footprints>();
  footprints->setup(map);
  // 18. The homestead, only when the entry has one.
  if (const Json* p = engine::jfind(d, "plot"); p && p->is_object()) {
    plot = map->ground->make_child<PlotLayer>();
    plot->setup(this, map, *p);
  }
  // 19. Prop shadows.
  map->make_child<Shadows>()->setup(this, map);
  // 20. Weather.
  weather = map->make_child<Weather>();
  weather->setup(this, map);
  // 21. Fires.
  map->make_child<Fires>()->setup(map, this);

  // The camera, straight onto the player.
  _cam_pos = {NO_POINT, NO_POINT};
  _follow_camera(0.0);

  const Json* self = engine::jfind(d, "self");
  // Without a `self` this passes an empty object, which _on_self ignores, so the earlier state
  // stays.
  _on_self(self ? *self : Json::object());
  hud->entered(d);
  _set_active(true);
  paused = false;

  // Sent only after the layers, the camera and the HUD are set up, so a listener finds a finished
  // map.
  if (auto* game = Game::inst()) game->emit("world_ready", Json{{"z", 0}});
  ++_ready_sent;
  hud->loading("");
}

void WorldScreen::_set_active(bool on) {
  _active = on;
  _sync_overlay_processing();
}

// The HUD and the atmosphere stop processing only when no map is active and the screen is hidden
// as well. It runs on each change of either condition.
void WorldScreen::_sync_overlay_processing() {
  const auto mode = _active || visible() ? engine::ProcessMode::INHERIT : engine::ProcessMode::DISABLED;
  if (hud) hud->set_process_mode(mode);
  if (atmo) atmo->set_process_mode(mode);
}

void WorldScreen::_teardown() {
  _set_active(false);
  if (ambience) ambience->stop();
  // `ents` holds weak handles, so an entity that is already gone comes back as null and is
  // skipped.
  for (auto& [id, w] : ents) {
    if (auto* n = w.get()) n->queue_free();
  }
  ents.clear();
  _rows.clear();
  _dying.clear();
  for (auto& [id, w] : npcs) {
    if (auto* n = w.get()) n->queue_free();
  }
  npcs.clear();
  npc_data.clear();
  // These layers hang below the map and die with it, so the pointers would dangle if they were
  // kept.
  objects = nullptr;
  rifts = nullptr;
  portals = nullptr;
  shrine = nullptr;
  vfx = nullptr;
  lighting = nullptr;
  plot = nullptr;
  weather = nullptr;
  footprints = nullptr;
  if (map) {
    // Freed at the end of the frame with every layer under it, and with it the build task it owns.
    map->hide();
    // Deletion waits for the end of the frame, which is why the map is hidden first: it would
    // otherwise still show beside the new one.
    map->queue_free();
    map = nullptr;
  }
}

// Only pauses the overlays and shows the title; the map itself stays until the next accepted entry
// tears it down.
void WorldScreen::_leave() {
  _set_active(false);
  if (hud) hud->loading(LEAVE_TITLE);
}

void WorldScreen::_on_self(const Json& d) {
  if (!d.is_object() || d.empty()) return;
  self_state = d;
  if (hud) hud->set_self(d);
}

// Returns the living entity with this id, or makes one on the actors layer, so `map` must be set.
// One already queued for deletion is not reused, since it would vanish at the end of the frame;
// the new entity takes over its id.
CharEnt* WorldScreen::_char(const std::string& id, const std::string& kind) {
  if (auto it = ents.find(id); it != ents.end()) {
    if (auto* e = dynamic_cast<CharEnt*>(it->second.get()); e && !e->is_queued_for_deletion()) return e;
  }
  auto* ent = map->actors->make_child<CharEnt>();
  ent->id = id;
  ent->kind = kind;
  ents[id] = engine::Weak<engine::Node>(ent);
  return ent;
}

void WorldScreen::_add_npc(const Json& rec) {
  if (!rec.is_object() || !map || !map->actors) return;
  const std::string id = _id_text(engine::jfind(rec, "id") ? *engine::jfind(rec, "id") : Json());
  auto* ent = map->actors->make_child<CharEnt>();
  ent->kind = "npc";
  ent->id = id;
  ent->facing = engine::jstr(rec, "f", "south");

  const Json& table = engine::jobj(_tables, "NPC_LOOKS");
  const Json* look = engine::jfind(table, engine::jstr(rec, "look"));
  // An unknown look falls back to the merchant's, and to an empty record if the table lacks that
  // too.
  if (!look || !look->is_object()) look = engine::jfind(table, "merchant");
  const Json look_rec = look && look->is_object() ? *look : Json::object();

  const engine::Vec2 home = point_of(rec, "x", "y", {0, 0});
  // `x` and `y` are the home spot, `cx` and `cy` where the character stands now; without the
  // latter it stands at home.
  const engine::Vec2 at = point_of(rec, "cx", "cy", home);
  ent->snap_to(at);
  ent->set_look(look_rec);
  ent->set_name_text(engine::jstr(rec, "n"), NPC_NAME_COL);
  if (auto it = npcs.find(id); it != npcs.end()) {
    if (auto* old = it->second.get()) old->queue_free();
  }
  npcs[id] = engine::Weak<CharEnt>(ent);
  npc_data[id] = rec;

  NpcLife life;
  life.hx = home.x;
  life.hy = home.y;
  // The target equals the position, so the character starts at rest unless the walk below gives it
  // another target.
  life.x = life.tx = at.x;
  life.y = life.ty = at.y;
  life.base_f = ent->facing;
  life.roam = engine::jbool(rec, "r");
  life.spd = NPC_SPEED;
  const double now = _now_s();
  life.next = now + 1.5 + _npc_rand(4.0);
  life.look_until = 0.0;
  life.look_f = "south";
  life.chat_at = now + 6.0 + _npc_rand(14.0);
  life.work = 0;
  life.work_at = 0.0;
  ent->npc_life = life;

  // A walk already under way: [target x, target y, seconds], from where it stands.
  if (const Json* w = engine::jfind(rec, "w"); w && w->is_array() && w->size() >= 3) {
    // For example, [120, 80, 2.5] walks to (120, 80) in 2.5 s. It runs last, once the handle, the
    // record and npc_life are stored for this id.
    const Json& wl = *w;
    if (wl[0].is_number() && wl[1].is_number() && wl[2].is_number())
      _npc_walk(id, at, {float(wl[0].get<double>()), float(wl[1].get<double>())}, wl[2].get<double>());
  }
}

// --- time ---

double WorldScreen::_now_s() const {
  if (auto* tree = get_tree()) return double(tree->clock().monotonic_ms()) / 1000.0;
  return 0.0;
}

// Until an offset is known, the machine's wall clock stands in. After that the time runs on the
// monotonic clock, so a changed system time does not shift it.
double WorldScreen::server_now() const {
  if (!_srv_off_set) {
    if (auto* tree = get_tree()) return double(tree->clock().wall_ms()) / 1000.0;
    return 0.0;
  }
  return _now_s() + _srv_off;
}

double WorldScreen::world_hour() const {
  if (auto forced = engine::env_get("NADREL_HOUR")) {
    double h = 0.0;
    const std::string& s = *forced;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), h);
    // A value that does not parse or is not finite is ignored, and the hour comes from the clock
    // as usual.
    if (ec == std::errc() && std::isfinite(h)) return h;
  }
  double t = (server_now() + engine::jnum(data, "time_offset")) / DAY_SECONDS;
  // floor rather than truncation keeps the fraction positive for a negative time: t = 10.75 and t
  // = -0.25 both give 0.75, which is 18:00.
  double frac = t - std::floor(t);
  // For a tiny negative t the subtraction rounds to exactly 1, so the upper limit keeps the hour
  // just below 24.
  return std::clamp(frac * 24.0, 0.0, std::nextafter(24.0, 0.0));
}

DayLight WorldScreen::day_light(double h) {
  DayLight out;
  // Night falls from 1 to 0 between 4.5 and 7.0 and rises again between 18.0 and 21.0. At h = 19
  // the ramp is 1/3 and the smoothed value about 0.26.
  out.night = h < 12.0 ? smooth(1.0 - ramp(h, 4.5, 7.0)) : smooth(ramp(h, 18.0, 21.0));
  // Two peaks of warm light, 1 at 18.8 and at 6.2, that reach 0 after 1.7 and 1.3 hours on either
  // side. At h = 19 it is 1 - 0.2 / 1.7, about 0.88.
  out.warm = std::max({0.0, 1.0 - std::fabs(h - 18.8) / 1.7, 1.0 - std::fabs(h - 6.2) / 1.3});
  // The night phase spans midnight, hence the `or`. Its limits are the hours at which `night` is
  // full, 21.0 and 4.5.
  if (h >= 21.0 || h < 4.5) {
    out.phase = "Night";
  } else if (h < 7.5) {
    out.phase = "Dawn";
  } else if (h < 17.5) {
    out.phase = "Day";
  } else {
    out.phase = "Dusk";
  }
  return out;
}

}  // namespace nadrel
