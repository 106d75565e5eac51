// The world screen's snapshots: the server clock estimate, the character and monster updates, the
// one-shot events a snapshot carries and the per-frame interpolation of every entity.
#include "client/settings.h"
#include "client/world/sound/sfx.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/fx/vfx.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/stand_in_log.h"
#include "client/world/world_collision.h"
#include "client/world/world_objects.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/label.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace nadrel {

using engine::Json;

namespace {

// Share of the difference by which the clock estimate gives way when a snapshot's offset is lower
// than the estimate.
constexpr double CLOCK_BLEND = 0.02;
// Monsters flagged as new are set up as fresh only when this much time has passed since the player
// entered.
constexpr double SPAWN_AFTER_S = 2.5;
// Shrine events are passed over for this long after _ceremony_at, so they do not play on top of
// that ceremony.
constexpr double SHRINE_HOLD_S = 4.0;
constexpr int SHOT_FRAMES = 16;

// A flag of the server's: the number 1 (or true).
bool flag_of(const Json* v) {
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  return v->is_number() && v->get<double>() == 1.0;
}
bool flag(const Json& j, std::string_view key) { return flag_of(engine::jfind(j, key)); }

// Present and not null, false, 0 or "".
bool given_of(const Json* v) {
  if (!v || v->is_null()) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) return !v->get_ref<const std::string&>().empty();
  return true;
}
bool given(const Json& j, std::string_view key) { return given_of(engine::jfind(j, key)); }

double num_of(const Json* v, double def = 0.0) {
  if (!v || !v->is_number()) return def;
  return v->get<double>();
}

// Returns a reference without copying: either into the row, valid as long as the row is, or to a
// static empty string when the value is missing or not a string.
const std::string& str_of(const Json* v) {
  static const std::string none;
  return v && v->is_string() ? v->get_ref<const std::string&>() : none;
}

// A member of an object by a short key (most rows lack the ones asked for here: the sizes are
// compared first).
const Json* member(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() != key.size()) continue;
    std::size_t i = 0;
    while (i < key.size() && k[i] == key[i]) ++i;
    if (i == key.size()) return &it.value();
  }
  return nullptr;
}

// The keys of a character or monster row, found in one pass over it (rows come 300 at a time,
// and each key looked up on its own would walk the row again).
struct RowKeys {
  const Json *id = nullptr, *x = nullptr, *y = nullptr, *look = nullptr, *eq = nullptr, *u = nullptr, *n = nullptr,
             *ti = nullptr, *gn = nullptr, *hp = nullptr, *mhp = nullptr, *d = nullptr, *st = nullptr, *f = nullptr,
             *m = nullptr, *sp = nullptr, *dl = nullptr, *en = nullptr, *dk = nullptr, *fx = nullptr, *nw = nullptr,
             *bo = nullptr;
  bool statics = false;  // one of the monster statics n, s, mhp, lv, ch is there
};

// Sorts keys by length first, so most are settled by one or two character comparisons. "n" and
// "mhp" both keep their value and set statics, while "s", "lv" and "ch" only set statics, because
// _snap_mob reads those from the row itself. Unknown keys are skipped.
RowKeys read_row(const Json& e) {
  RowKeys r;
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const Json* v = &it.value();
    if (k.size() == 1) {
      switch (k[0]) {
        case 'x': r.x = v; break;
        case 'y': r.y = v; break;
        case 'u': r.u = v; break;
        case 'n': r.n = v; r.statics = true; break;
        case 'd': r.d = v; break;
        case 'f': r.f = v; break;
        case 'm': r.m = v; break;
        case 's': r.statics = true; break;
        default: break;
      }
    } else if (k.size() == 2) {
      const char a = k[0], b = k[1];
      if (a == 'i' && b == 'd') r.id = v;
      else if (a == 'h' && b == 'p') r.hp = v;
      else if (a == 't' && b == 'i') r.ti = v;
      else if (a == 'g' && b == 'n') r.gn = v;
      else if (a == 's' && b == 't') r.st = v;
      else if (a == 's' && b == 'p') r.sp = v;
      else if (a == 'd' && b == 'l') r.dl = v;
      else if (a == 'e' && b == 'q') r.eq = v;
      else if (a == 'e' && b == 'n') r.en = v;
      else if (a == 'd' && b == 'k') r.dk = v;
      else if (a == 'f' && b == 'x') r.fx = v;
      else if (a == 'n' && b == 'w') r.nw = v;
      else if (a == 'b' && b == 'o') r.bo = v;
      else if ((a == 'l' && b == 'v') || (a == 'c' && b == 'h')) r.statics = true;
    } else if (k == "mhp") {
      r.mhp = v;
      r.statics = true;
    } else if (k == "look") {
      r.look = v;
    }
  }
  return r;
}

const Json& list_of(const Json& j, std::string_view key) { return engine::jarr(j, key); }

double dist(engine::Vec2 a, engine::Vec2 b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

// The longer axis decides, and a tie goes to the vertical one: 10 right and 10 up gives "north". Y
// grows downwards, so a negative dy is north.
std::string facing_to(engine::Vec2 from, engine::Vec2 to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  if (std::fabs(dx) > std::fabs(dy)) return dx < 0 ? "west" : "east";
  return dy < 0 ? "north" : "south";
}

bool has_stun(const Json* st) {
  if (!st || !st->is_array()) return false;
  for (const auto& s : *st) {
    if (s.is_string() && s.get_ref<const std::string&>() == "stun") return true;
  }
  return false;
}

// Rounds to a whole number, so 12.5 becomes "13". The clamp comes before the conversion because a
// double beyond the range of long long has no defined result there.
std::string amount_text(double a) {
  if (!std::isfinite(a)) return "0";
  char b[48];
  std::snprintf(b, sizeof b, "%lld", (long long)std::llround(std::clamp(a, -9e15, 9e15)));
  return b;
}

}  // namespace

// --- the clock ---

void WorldScreen::_on_snap(const Json& snap) {
  if (!snap.is_object()) return;
  // Looks and statics are kept even when no map is active. They do not come with every row, so
  // skipping them here would leave later rows without them.
  for (const char* key : {"p", "c"}) {
    for (const auto& e : list_of(snap, key)) {
      const Json* look = member(e, "look");
      if (!look || !look->is_object()) continue;
      const Json* id = engine::jfind(e, "id");
      const std::string sid = id ? _id_text(*id) : "";
      if (!sid.empty()) looks[sid] = *look;
    }
  }
  for (const auto& e : list_of(snap, "m")) {
    if (!member(e, "n") && !member(e, "s")) continue;
    const Json* id = engine::jfind(e, "id");
    const std::string sid = id ? _id_text(*id) : "";
    if (sid.empty()) continue;
    Json& st = mob_static[sid];
    if (!st.is_object()) st = Json::object();
    // Merges only the fields that came, so a row with a new name does not wipe the stored level.
    for (const char* k : {"n", "s", "mhp", "lv", "ch"}) {
      if (const Json* v = engine::jfind(e, k)) st[k] = *v;
    }
  }
  if (!_active || !map) return;

  double t = engine::jnum(snap, "t", 0.0);
  if (!std::isfinite(t)) t = 0.0;
  // Server time minus local time, including the delay of delivery. At t = 100 and a local time of
  // 40 the offset is 60.
  const double offset = t - _now_s();
  // A larger offset means a shorter delay and so a better estimate, and is taken at once. A
  // smaller one may just be a late packet: from 60, an offset of 59.5 moves the estimate only to
  // 59.99, while 60.2 replaces it.
  if (!_srv_off_set || offset > _srv_off) {
    _srv_off = offset;
    _srv_off_set = true;
  } else {
    _srv_off += CLOCK_BLEND * (offset - _srv_off);
  }

  if (auto* settings = Settings::inst()) {
    _hide_titles = settings->get_bool("hide_titles");
    _hide_guilds = settings->get_bool("hide_guilds");
  }
  // Rows are stamped with this number, and the clean-up below keeps the entities whose stamp
  // matches it.
  ++_snap_number;
  for (const auto& e : list_of(snap, "p")) _snap_char(e, "p", t);
  for (const auto& e : list_of(snap, "c")) _snap_char(e, "c", t);
  for (const auto& e : list_of(snap, "m")) _snap_mob(e, t);
  for (const auto& ev : list_of(snap, "ev")) {
    if (!map) return;  // an event may not end the map, but nothing below may run without one
    _event(ev);
  }
  // An entity with no row in this snapshot is gone from view. The player's own stays even without
  // a row.
  for (auto it = ents.begin(); it != ents.end();) {
    if (it->first == me_id) {
      ++it;
      continue;
    }
    if (auto seen = _rows.find(it->first); seen != _rows.end() && seen->second.number == _snap_number) {
      ++it;
      continue;
    }
    _rows.erase(it->first);
    engine::Node* n = it->second.get();
    auto* mob = dynamic_cast<MobEnt*>(n);
    // A dying monster loses its entry here but keeps its node, so that its death can play to the
    // end.
    if (n && !(mob && mob->dying)) n->queue_free();
    it = ents.erase(it);
  }
  if (vfx) vfx->projectiles(list_of(snap, "pr"));
  _town_watch();
}

// --- characters ---

void WorldScreen::_snap_char(const Json& e, const std::string& kind, double t) {
  if (!e.is_object() || !map || !map->actors) return;
  const RowKeys r = read_row(e);
  const std::string id = r.id ? _id_text(*r.id) : "";
  if (id.empty()) return;
  SeenRow& seen = _rows[id];
  seen.number = _snap_number;
  const bool is_me = id == me_id;

  CharEnt* ent = nullptr;
  if (auto it = ents.find(id); it != ents.end()) {
    engine::Node* n = it->second.get();
    ent = dynamic_cast<CharEnt*>(n);
    if (ent && ent->is_queued_for_deletion()) ent = nullptr;
    // The id may still belong to a node of another type. That node is freed before the new
    // character takes over the id, except for a monster still playing its death.
    if (!ent && n && !n->is_queued_for_deletion() && !dynamic_cast<MobEnt*>(n)) n->queue_free();
    if (!ent && n && dynamic_cast<MobEnt*>(n) && !static_cast<MobEnt*>(n)->dying) n->queue_free();
  }
  if (!ent) {
    ent = _char(id, kind);
    ent->bar()->show();
  }

  // What this entity was last given: a row that changes neither its look, its gear, its side of
  // a safe zone nor its name leaves the entity's look and labels as they are.
  const bool fresh = seen.ent.get() != ent;
  if (fresh) {
    seen = SeenRow{};
    // The reset also cleared the stamp. Without setting it again the clean-up in _on_snap would
    // remove the entity just made.
    seen.number = _snap_number;
    seen.ent = engine::Weak<engine::Node>(ent);
  }
  const Json* new_look = r.look;
  if (new_look && new_look->is_object()) looks[id] = *new_look;
  // The overlay comes with every row; only a different one can change the look.
  const bool eq_changed = r.eq && *r.eq != ent->eq;
  if (eq_changed) ent->eq = *r.eq;
  // The look key is compared too, so that a look changed elsewhere since the last row is put
  // right.
  const bool look_changed = fresh || (new_look && new_look->is_object()) || eq_changed || ent->look_key() != seen.look_key;
  // Builds the look in layers: the stored base look, or the entity's own if none is stored, then
  // the gear, then the town variant for the safe zone. The key is saved after set_look so that the
  // next row compares against the finished result.
  auto wear = [&](bool safe) {
    if (!look_changed && safe == seen.safe) return;
    auto lk = looks.find(id);
    const Json& base = lk != looks.end() ? lk->second : ent->look;
    if (ent->eq.is_object())
      ent->set_look(CharSheet::town_look(CharSheet::with_gear(base, ent->eq), safe));
    else
      ent->set_look(CharSheet::town_look(base, safe));
    seen.safe = safe;
    seen.look_key = ent->look_key();
  };
  // Rebuilds the labels only on a change. The text actually shown is compared as well, which
  // catches a label altered from outside.
  auto label = [&](const std::string& col, const std::string& title, const std::string& guild) {
    if (!fresh && seen.name == ent->name && seen.col == col && seen.title == title && seen.guild == guild &&
        ent->name_label()->text() == ent->name)
      return;
    ent->set_name_text(ent->name, col, title, guild);
    seen.name = ent->name;
    seen.col = col;
    seen.title = title;
    seen.guild = guild;
  };

  if (r.u) ent->player_id = _id_text(*r.u);
  if (r.n && r.n->is_string()) ent->name = r.n->get_ref<const std::string&>();
  if (r.hp && r.hp->is_number()) ent->hp = r.hp->get<double>();
  if (r.mhp && r.mhp->is_number()) ent->mhp = r.mhp->get<double>();
  ent->down = flag_of(r.d);

  const bool was_stunned = ent->stunned;
  ent->stunned = has_stun(r.st);
  // Shown only on the change from free to stunned, so a stun that spans ten snapshots floats one
  // text.
  if (is_me && ent->stunned && !was_stunned) _float(ent->position(), "STUNNED", "#9cc4f2", false, -86.0f, 11.0f);

  const std::string& title = str_of(r.ti);
  const std::string& guild = str_of(r.gn);
  if (is_me) {
    // Uses the position held in me, since the row's is not applied to the player's own character.
    wear(me && col ? col->in_safe(me->x, me->y) : false);
    label("#fbf5e6", title, guild);
  } else {
    if (r.f && r.f->is_string()) ent->facing = r.f->get_ref<const std::string&>();
    ent->moving = flag_of(r.m);
    ent->sprinting = flag_of(r.sp);
    const double x = num_of(r.x), y = num_of(r.y);
    wear(col ? col->in_safe(x, y) : false);
    static const std::string player_col = "#fbf5e6", other_col = "#c9d7ec", red_col = "#ff7a6a", none;
    // A given dl turns the name red ahead of the colours for the two lists.
    const std::string& name_col = given_of(r.dl) ? red_col : kind == "c" ? other_col : player_col;
    const bool show_title = kind == "p" && !_hide_titles;
    const bool show_guild = kind == "p" && !_hide_guilds;
    label(name_col, show_title ? title : none, show_guild ? guild : none);
    const engine::Vec2 p{float(x), float(y)};
    if (std::isfinite(p.x) && std::isfinite(p.y)) {
      // A position of exactly 0, 0 is taken as not placed yet. Snapping there first keeps a new
      // character from gliding in from the map's corner.
      if (ent->position().x == 0.0f && ent->position().y == 0.0f) ent->snap_to(p);
      // Stored with the server time of the snapshot; _interp_all moves the entity between such
      // points.
      ent->push(t, p);
    }
  }
  if (ent->eq.is_object()) {
    ent->set_glow(engine::jobj(ent->eq, "gw"));
    ent->set_aura(engine::jstr(ent->eq, "aura"));
  }
}

// --- monsters ---

void WorldScreen::_snap_mob(const Json& e, double t) {
  if (!e.is_object() || !map || !map->actors) return;
  const RowKeys r = read_row(e);
  const std::string id = r.id ? _id_text(*r.id) : "";
  if (id.empty()) return;
  _rows[id].number = _snap_number;

  // A monster that died plays its death out; a row of its id does not bring it back meanwhile.
  if (auto d = _dying.find(id); d != _dying.end()) {
    MobEnt* dead = d->second.get();
    if (dead && !dead->is_queued_for_deletion()) return;
    // The dead node is gone, so the id is free again and this row may build a new monster.
    _dying.erase(d);
  }

  Json& st = mob_static[id];
  if (!st.is_object()) st = Json::object();
  // Most rows carry none of the static fields.
  if (r.statics) {
    for (auto it = e.begin(); it != e.end(); ++it) {
      const std::string& k = it.key();
      if (k == "n" || k == "s" || k == "mhp" || k == "lv" || k == "ch") st[k] = it.value();
    }
  }

  MobEnt* ent = nullptr;
  if (auto it = ents.find(id); it != ents.end()) {
    engine::Node* n = it->second.get();
    ent = dynamic_cast<MobEnt*>(n);
    if (ent && ent->is_queued_for_deletion()) ent = nullptr;
    if (!ent && n && !n->is_queued_for_deletion()) n->queue_free();
  }
  const engine::Vec2 pos{float(num_of(r.x)), float(num_of(r.y))};
  if (ent) {
    if (ent->dying) return;
    // The title may arrive after the monster was made, so it is tried again on each row until one
    // is set.
    if (ent->champion.empty()) ent->set_champion(engine::jstr(st, "ch"));
  } else {
    auto owned = std::make_unique<MobEnt>();
    ent = owned.get();
    ent->id = id;
    ent->mob_name = engine::jstr(st, "n", "?");
    // Limited while still 64 bits wide, so that narrowing to int cannot change the value into
    // another.
    ent->lv = int(std::clamp<std::int64_t>(engine::jint(st, "lv", 1), -999999, 999999));
    ent->champion = engine::jstr(st, "ch");
    if (std::isfinite(pos.x) && std::isfinite(pos.y)) ent->set_position(pos);
    // The actors node owns the monster from here on; ent stays a plain pointer to it, and ents
    // holds only a weak one.
    map->actors->add_child(std::move(owned));
    // The title is emptied and given again through set_champion, which now starts from no title
    // and with the node already added to the map.
    if (!ent->champion.empty()) {
      const std::string title = ent->champion;
      ent->champion.clear();
      ent->set_champion(title);
    }
    // Monsters already standing there on arrival are not treated as spawning: with nw set, a row 1
    // s after entering gives false and one after 3 s gives true.
    const bool fresh = flag_of(r.nw) && _now_s() - _entered_at > SPAWN_AFTER_S;
    ent->setup(engine::jstr(st, "s", MobEnt::SPRITE_DEFAULT), flag_of(r.bo), fresh);
    ents[id] = engine::Weak<engine::Node>(ent);
  }
  if (r.hp && r.hp->is_number()) ent->hp = r.hp->get<double>();
  // Read from the stored statics rather than the row, which mostly lacks it.
  if (const Json* v = engine::jfind(st, "mhp"); v && v->is_number()) ent->mhp = v->get<double>();
  if (r.f && r.f->is_string()) ent->facing = r.f->get_ref<const std::string&>();
  ent->moving = flag_of(r.m);
  // For monsters st is a single state word, while for characters it is a list of statuses; a
  // monster's statuses come in fx.
  ent->state = str_of(r.st);
  ent->enraged = flag_of(r.en);
  ent->dungeon_boss = flag_of(r.dk);
  std::vector<std::string> statuses;
  if (r.fx && r.fx->is_array()) {
    for (const auto& s : *r.fx) {
      if (s.is_string()) statuses.push_back(s.get<std::string>());
    }
  }
  // Set on every row, so a row without fx clears the old statuses.
  ent->set_status(statuses);
  if (std::isfinite(pos.x) && std::isfinite(pos.y)) ent->push(t, pos);
  if (ent->boss && hud) hud->boss_state(e, ent);
}

// --- events ---

void WorldScreen::_shake_near(engine::Vec2 at, double within, double d, double k) {
  // Shakes the camera only if the spot is closer to the player than within; with no player there
  // is nothing to measure from.
  if (!me) return;
  if (dist(at, {float(me->x), float(me->y)}) < within) Dust::shake_cam(d, k);
}

// Scales the effect by distance and rank. Beyond 560 px nothing is shown; a champion gets the full
// burst, flash and shake, and an ordinary monster shakes the camera only within 300 px. Bosses do
// not come through here, as the "die" event gives them a boom instead.
void WorldScreen::_kill_burst(MobEnt* m) {
  if (!vfx || !me) return;
  const engine::Vec2 p = m->position();
  const double d = dist(p, {float(me->x), float(me->y)});
  if (d > 560.0) return;
  const bool champ = !m->champion.empty();
  vfx->burst("gold", "spark", champ ? 14 : 6, p.x, p.y - 12.0f);
  vfx->burst("gold", "rise", champ ? 10 : 4, p.x, p.y - 10.0f);
  if (champ) {
    vfx->flash("gold", p.x, p.y - 16.0f, 70.0, 380.0);
    vfx->shock("gold", p.x, p.y - 4.0f, 90.0, 520.0, true);
    Dust::shake_cam(0.22, 0.005);
    if (sfx) sfx->champion_down(p);
  } else if (d < 300.0) {
    Dust::shake_cam(0.07, 0.0022);
  }
}

// Looks up the skill's own entry first, then the one for its effect, and returns null when neither
// exists. A null entry in the table counts as missing.
Json WorldScreen::skill_fx(const std::string& name, const std::string& effect) const {
  if (const Json* r = engine::jfind(engine::jobj(_tables, "SKILL_FX"), name); r && !r->is_null()) return *r;
  if (const Json* r = engine::jfind(engine::jobj(_tables, "EFFECT_FALLBACK"), effect); r && !r->is_null()) return *r;
  return nullptr;
}

// Finds the entity the event is about, then plays the branch for its kind; an unknown kind does
// nothing. Many events may name an entity that is not on screen, so branches check node, ch or mob
// before using them.
void WorldScreen::_event(const Json& ev) {
  if (!ev.is_object() || !map) return;
  const std::string kind = engine::jstr(ev, "t");
  const Json* idj = engine::jfind(ev, "id");
  const std::string id = idj ? _id_text(*idj) : "";
  engine::Node* node = nullptr;
  if (!id.empty()) {
    if (auto it = ents.find(id); it != ents.end()) {
      node = it->second.get();
      if (node && node->is_queued_for_deletion()) node = nullptr;
    }
  }
  auto* ch = dynamic_cast<CharEnt*>(node);
  auto* mob = dynamic_cast<MobEnt*>(node);
  if (!ch && !mob) node = nullptr;
  const bool is_me = ch && !me_id.empty() && id == me_id;
  // The player's own position comes from me, which can be ahead of its drawn entity. With no
  // entity the position is 0, 0 and means nothing.
  const engine::Vec2 pos = is_me && me ? engine::Vec2{float(me->x), float(me->y)}
                           : ch        ? ch->position()
                           : mob       ? mob->position()
                                       : engine::Vec2{0, 0};
  const bool is_boss = mob && mob->boss;

  if (kind == "hit") {
    if (engine::env_get("NADREL_DEBUG_HITS"))
      engine::log_info("[hit] " + engine::json_dump(ev) + " found=" + (node ? "true" : "false") +
                       " area=" + engine::jstr(data, "area"));
    if (!node) return;
    const bool crit = flag(ev, "c");
    // A hit without the field counts as one on an ally.
    const bool ally = engine::jnum(ev, "ally", 1.0) != 0.0;
    const bool dot = given(ev, "dot");
    const std::string dot_kind = engine::jstr(ev, "dot");
    // Damage over time overrides the colour, and ally comes before crit: a critical hit on an ally
    // stays red, one on an enemy is gold.
    std::string col = ally ? "#ff8a7a" : crit ? "#ffd76a" : "#fbf5e6";
    if (dot) col = dot_kind == "poison" ? "#9be36b" : "#ff9c40";
    const float rise = is_boss ? -105.0f : mob ? -66.0f : -70.0f;
    const float size = mob && !dot ? (crit ? 18.0f : 14.0f) : 0.0f;
    engine::Vec2 at = pos;
    if (is_boss) {
      // Spreads the numbers up to 30 px to each side, so that many hits on one boss do not cover
      // each other.
      if (auto* tree = get_tree()) at.x += float(tree->rng().range(-30.0, 30.0));
    }
    _float(at, amount_text(engine::jnum(ev, "a")), col, crit, rise, size);
    if (mob) {
      mob->hit(crit, dot);
      if (!dot) {
        if (vfx) vfx->proj_hit(pos, is_boss ? 60.0 : 24.0);
        if (crit) _shake_near(pos, 420.0, 0.1, 0.0028);
      }
    } else if (ch) {
      ch->flash = 1.0;
    }
    if (dot) {
      if (vfx) vfx->dot(dot_kind, pos);
    } else if (sfx) {
      if (is_me)
        sfx->hurt();
      else if (mob)
        sfx->impact(crit, pos);
      else
        sfx->hurt(pos);
    }
    if (is_me && hud) hud->hurt_flash();
  } else if (kind == "heal") {
    const double a = engine::jnum(ev, "a");
    // Written as a negation so that NaN is turned away along with zero and negative amounts.
    if (!node || !(a > 0)) return;
    _float(pos, "+" + amount_text(a), "#8ee89a", false, ch ? -70.0f : -48.0f, 10.0f);
    if (sfx) {
      if (is_me)
        sfx->heal();
      else
        sfx->heal(pos);
    }
    if (vfx) vfx->heal(ev, pos);
  } else if (kind == "die") {
    if (engine::env_get("NADREL_DEBUG_HITS"))
      engine::log_info("[die] " + engine::json_dump(ev) + " found=" + (node ? "true" : "false"));
    if (mob) {
      // A second death for the same monster must not repeat the sound and burst.
      if (mob->dying) return;
      if (is_boss) {
        if (sfx) sfx->boom(pos, true);
      } else {
        if (sfx) sfx->death(pos);
        _kill_burst(mob);
      }
      mob->die();
      // Moving the monster from ents to _dying hides it from the clean-up and from later events,
      // while _snap_mob finds it there and ignores rows for the id until the node is gone.
      ents.erase(id);
      _dying[id] = engine::Weak<MobEnt>(mob);
    } else if (ch) {
      // Holds only until the next row, which sets down again from its own d.
      ch->down = true;
    }
  } else if (kind == "swing") {
    const std::string k = engine::jstr(ev, "k");
    const Json* f = engine::jfind(ev, "f");
    const bool has_f = f && f->is_string();
    // The player's own character is not turned, animated or given a sound by this event; only the
    // slash below is drawn for it.
    if (ch && !is_me) {
      if (has_f) ch->facing = f->get<std::string>();
      ch->attack(k.empty() ? "melee" : k);
      if (sfx) sfx->swing(k, engine::jstr(ch->look, "weapon"), pos);
    }
    if (node && k == "melee" && vfx)
      vfx->slash(pos.x, pos.y - 22.0f, engine::jstr(ev, "f", "south"), mob ? "#e0673a" : "#f5e2b3");
    if (mob) {
      if (has_f) mob->facing = f->get<std::string>();
      mob->swing();
    }
  } else if (kind == "cast") {
    const std::string e = engine::jstr(ev, "e");
    if (ch && !is_me) {
      if (engine::jfind(ev, "x") && engine::jfind(ev, "y")) {
        const engine::Vec2 aim{float(engine::jnum(ev, "x")), float(engine::jnum(ev, "y"))};
        // An aim on the caster's own spot has no direction, so the facing stays as it is.
        if (aim.x != pos.x || aim.y != pos.y) ch->facing = facing_to(pos, aim);
      }
      ch->attack("cast");
      if (sfx) sfx->cast(skill_fx(engine::jstr(ev, "n"), e), e, pos);
    }
    // The effect is also tried without a caster on screen, with no position passed. If nothing was
    // drawn and the caster is there, a plain ring stands in.
    const bool drew = vfx && vfx->cast(ev, node ? std::optional<engine::Vec2>(pos) : std::nullopt);
    if (!drew && node && vfx)
      vfx->ring(pos.x, pos.y - 10.0f, e.starts_with("heal") ? "#8ee89a" : "#f0c46a", 26.0);
    if (node) _float(pos, engine::jstr(ev, "n"), "#f0c46a", false, -80.0f, 8.0f);
  } else if (kind == "aoe") {
    if (vfx && !vfx->aoe(ev))
      vfx->ring(float(engine::jnum(ev, "x")), float(engine::jnum(ev, "y")), "#e0673a", engine::jnum(ev, "r", 96.0),
                0.5);
  } else if (kind == "buff") {
    if (node && vfx) vfx->buff(ev, pos);
  } else if (kind == "lvl") {
    if (!node) return;
    _float(pos, "LEVEL UP!", "#ffd76a", false, -84.0f, 12.0f);
    if (vfx) vfx->level_up(pos);
    if (is_me) {
      if (sfx) sfx->level_up();
      const Json& party = engine::jarr(self_state, "party");
      const std::string who = party.empty() ? "" : engine::jstr(party[0], "n");
      if (hud) hud->level_banner(int(std::clamp<std::int64_t>(engine::jint(ev, "lv", 0), -999999, 999999)), who);
      Dust::shake_cam(0.16, 0.003);
    }
  } else if (kind == "st") {
    if (!node) return;
    std::string s = engine::jstr(ev, "s");
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a char above 127 can be.
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    _float(pos, s, "#b8f0a0", false, ch ? -80.0f : -58.0f, 8.0f);
  } else if (kind == "npcw") {
    // Builds the key under which npcs holds the character: i = 4 gives "npc4".
    const std::string npc_id = "npc" + std::to_string(engine::jint(ev, "i"));
    const double fx = engine::jnum(ev, "fx"), fy = engine::jnum(ev, "fy");
    const double tx = engine::jnum(ev, "tx"), ty = engine::jnum(ev, "ty");
    const double d = engine::jnum(ev, "d");
    _npc_walk(npc_id, {float(fx), float(fy)}, {float(tx), float(ty)}, d);
  } else if (kind == "leave") {
    // The player's own entity is not removed by this event, just as the clean-up in _on_snap
    // spares it.
    if (node && !is_me) {
      node->queue_free();
      ents.erase(id);
    }
  } else if (kind == "port" || kind == "respawn") {
    if (ch && !is_me) {
      const engine::Vec2 cur = ch->position();
      // Snaps instead of pushing, so that the jump is not drawn as a run across the map. A missing
      // coordinate keeps its current value.
      ch->snap_to({float(engine::jnum(ev, "x", cur.x)), float(engine::jnum(ev, "y", cur.y))});
    }
  } else if (kind == "tele") {
    if (hud) hud->telegraph(ev);
    if (is_boss && engine::jstr(ev, "k") == "leap") mob->boss_leap(engine::jnum(ev, "dur", 1.0));
  } else if (kind == "boom") {
    if (is_boss) mob->boss_landed();
    const double r = engine::jnum(ev, "r", 60.0);
    const std::string k = engine::jstr(ev, "k");
    const bool big = k == "slam" || k == "leap";
    std::optional<engine::Vec2> first;
    // Starts out huge, so with no player or no valid spot the shake below is left out.
    double nearest = 1e300;
    for (const auto& s : engine::jarr(ev, "spots")) {
      if (!s.is_array() || s.size() < 2) continue;
      const engine::Vec2 p{float(engine::jnum(s, 0)), float(engine::jnum(s, 1))};
      Dust::ring(p, engine::Color::hex("#ff5a2a"), float(r * 1.15), 0.9f);
      Dust::ring(p, engine::Color::hex("#ffd08a"), float(r * 0.6), 0.7f);
      if (!first) first = p;
      if (me) nearest = std::min(nearest, dist(p, {float(me->x), float(me->y)}));
    }
    // One shake and one sound serve the whole event however many spots it has; the nearest spot
    // decides the shake and the first one places the sound.
    if (nearest < 500.0) Dust::shake_cam(big ? 0.38 : 0.22, big ? 0.009 : 0.005);
    if (first && sfx) sfx->boom(*first, big);
  } else if (kind == "gth") {
    const double d = engine::jnum(ev, "d", 2.0);
    const double now = _now_s();
    if (is_me && hud) {
      const double nx = engine::jnum(ev, "nx"), ny = engine::jnum(ev, "ny");
      Json found = Json::object();
      if (objects) {
        for (const auto& [nid, n] : objects->nodes.items()) {
          (void)nid;
          // The event gives the node's position and not its id, so the first one within 2 px on
          // both axes is taken. If none fits, the bar gets an empty object.
          if (std::fabs(engine::jnum(n, "x") - nx) <= 2.0 && std::fabs(engine::jnum(n, "y") - ny) <= 2.0) {
            found = n;
            break;
          }
        }
      }
      hud->gather_bar(d, engine::jstr(ev, "k"), found);
    }
    if (ch) {
      GatherAnim g;
      g.k = engine::jstr(ev, "k", "ore");
      g.x = engine::jnum(ev, "nx", pos.x);
      g.y = engine::jnum(ev, "ny", pos.y);
      g.until = now + d;
      // Due at once, so the first stroke does not wait; until ends the gathering after d seconds.
      g.next = now;
      ch->gather = g;
    }
  } else if (kind == "plot") {
    if (ch) {
      const double now = _now_s();
      GatherAnim g;
      g.k = engine::jstr(ev, "a") == "chop" ? "tree" : "herb";
      // Turns a tile number into the pixel at the middle of a 32 px tile: tile 3 gives 112.
      g.x = engine::jnum(ev, "x") * 32.0 + 16.0;
      g.y = engine::jnum(ev, "y") * 32.0 + 16.0;
      g.until = now + 0.4;
      g.next = now;
      ch->gather = g;
    }
  } else if (kind == "gthx" || kind == "gthd") {
    // A duration of 0 closes the gathering bar, whether the work was finished or broken off.
    if (is_me && hud) hud->gather_bar(0.0, "");
    // The attack is ended only if a gathering was on, so that a real swing is not cut off by this
    // event.
    if (ch && ch->gather) {
      ch->gather.reset();
      ch->end_attack();
    }
  } else if (kind == "bsay") {
    if (hud) hud->boss_say(ev);
    if (is_boss) mob->boss_roar();
  } else if (kind == "shrine") {
    if (shrine && _now_s() - _ceremony_at > SHRINE_HOLD_S) {
      const auto& cols = ShrineFx::SHARD_COLS;
      if (!cols.empty()) {
        // Clamped to a valid index: with five colours, r = 9 gives the last one and r = -1 the
        // first. The empty list was ruled out above, since it has no valid index.
        const auto r = std::clamp<std::int64_t>(engine::jint(ev, "r", 0), 0, std::int64_t(cols.size()) - 1);
        shrine->beam(cols[std::size_t(r)]);
      }
    }
  } else if (kind == "shrine_whole") {
    if (shrine && _now_s() - _ceremony_at > SHRINE_HOLD_S) shrine->whole_ceremony();
  } else if (kind == "enrage") {
    if (node) _float(pos, "ENRAGED!", "#ff4a2a", false, -180.0f, 16.0f);
  }
}

// --- every frame ---

void WorldScreen::_interp_all(double t) {
  // Moves every other entity to where it was at server time t. The player's own is passed over
  // because no positions from rows are pushed to it.
  for (auto& [id, w] : ents) {
    if (id == me_id) continue;
    engine::Node* n = w.get();
    if (!n || n->is_queued_for_deletion()) continue;
    if (auto* c = dynamic_cast<CharEnt*>(n))
      c->interpolate(t);
    else if (auto* m = dynamic_cast<MobEnt*>(n))
      m->interpolate(t);
  }
}

// Debugging aid, run once per snapshot: logs when the player crosses the edge of a safe zone. The
// first call logs as well, because _town_in is still empty. With a NADREL_SHOTS folder set, each
// crossing also starts a series of screenshots.
void WorldScreen::_town_watch() {
  if (!me || !col) return;
  if (!engine::env_get("NADREL_DEBUG_TOWN")) return;
  const bool in = col->in_safe(me->x, me->y);
  if (_town_in && *_town_in == in) return;
  _town_in = in;
  char b[64];
  std::snprintf(b, sizeof b, " t=%.3f", _now_s());
  engine::log_info(std::string("[town] ") + (in ? "in" : "out") + b);
  if (auto dir = engine::env_get("NADREL_SHOTS"); dir && !dir->empty()) {
    _shots_word = in ? "in" : "out";
    _shots_left = SHOT_FRAMES;
    _shots_taken = 0;
  }
}

// Saves one picture per call until the series begun by _town_watch is done. Without a folder or a
// save_screen hook the series is dropped.
void WorldScreen::_shots_step() {
  if (_shots_left <= 0) return;
  auto dir = engine::env_get("NADREL_SHOTS");
  if (!dir || dir->empty() || !save_screen) {
    _shots_left = 0;
    return;
  }
  char name[64];
  // The first picture after entering is named town_in_00.png; the numbers restart at each
  // crossing, so a later series uses the same names again.
  std::snprintf(name, sizeof name, "/town_%s_%02d.png", _shots_word.c_str(), _shots_taken);
  if (!save_screen(*dir + name)) ENGINE_LOG_WARNING(std::string("could not save ") + *dir + name);
  // Counted even when saving failed, so a folder that cannot be written ends after 16 warnings
  // instead of retrying without end.
  ++_shots_taken;
  --_shots_left;
}

}  // namespace nadrel
