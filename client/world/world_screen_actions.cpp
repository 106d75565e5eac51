// The world screen's player actions: the mouse actions and skills with their aim, cool-downs and
// the no-fighting rule of safe zones, potions, the world's own action ids (keys and the game pad),
// mouse and key routing, click-to-move, automatic walks (to a point, to an NPC to talk, to a
// waystone), the interaction prompts and the player menu on other players.
#include "client/game.h"
#include "client/keys.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/ui/chat_dock.h"
#include "client/ui/ui.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/shrine_fx.h"
#include "client/world/homestead/plot_layer.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/map_view.h"
#include "client/world/sound/sfx.h"
#include "client/world/world_collision.h"
#include "client/world/world_objects.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/platform/input.h"
#include "engine/render/camera_2d.h"
#include "engine/ui/texture_rect.h"
#include "engine/ui/ui_root.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

// Exclusive limit of both automatic aims: a monster 420 or more world units away is never picked
// by default_aim or pad_aim.
constexpr double AIM_RANGE = 420.0;
// Pause after a skill is refused for mana or a missing record, so a held button tests it about
// four times a second instead of on every call.
constexpr double MANA_RETRY_S = 0.25;
// Walk-and-talk stops where the talk prompt shows, a little inside it, rather than on the NPC's
// feet (closer, the hero stood on top of the one spoken to).
constexpr double TALK_REACH = WorldScreen::INTERACT_RANGE - 10.0;
// The automatic walks give up after this much walking. Each frame walks at most FRAME_CAP_S, so
// they count the time walked, not the time passed: on a machine slow enough to draw a few frames
// a second a walk by the wall clock gave up long before it arrived.
constexpr double TALK_LIMIT_S = 6.0;
constexpr double WALK_LIMIT_S = 8.0;
// Walking starts only beyond 120 from the door's centre but goes on until under 110. The gap keeps
// a player at 115 from starting a walk, and a finished walk ends clearly inside the starting
// limit.
constexpr double WAYSTONE_FAR = 120.0;
constexpr double WAYSTONE_REACH = 110.0;
// Physical key codes, compared with InputEvent::physical and so independent of the keyboard
// layout. SCAN_1 to SCAN_5 run without gaps from 30 to 34, which lets _key turn a digit key into a
// slot by subtraction.
constexpr int SCAN_I = 12, SCAN_1 = 30, SCAN_5 = 34, SCAN_DELETE = 76, SCAN_BACKSPACE = 42;

// Squares in double, so even huge float coordinates can't overflow on the way to the root.
double len(Vec2 v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y); }
double dist(Vec2 a, Vec2 b) { return len(a - b); }
// Rejects NaN as well as NO_POINT, whose infinite coordinates stand for "none".
bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A monster that may be attacked or chased. The weaker test below still accepts one at 0 hp whose
// death has not begun, and only the aim assist uses that one.
bool live(const MobEnt* m) { return m && !m->is_queued_for_deletion() && !m->dying && m->hp > 0; }
bool valid(const MobEnt* m) { return m && !m->is_queued_for_deletion() && !m->dying; }

bool damage_effect(const std::string& e) { return e == "damage" || e == "damage_all"; }

// The last digit of an action id, as a number (-1 when it is none).
int last_digit(const std::string& id) {
  // "skill3" gives 3 and "skill" gives -1. Only the final character is read, so callers check the
  // length and the prefix themselves.
  if (id.empty()) return -1;
  const char c = id.back();
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// NaN and infinities become 0, and halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int64_t rounded(float v) { return std::isfinite(v) ? std::int64_t(std::lround(std::clamp(double(v), -1e12, 1e12))) : 0; }

bool autotest_on() { return engine::env_get("NADREL_AUTOTEST").has_value(); }

std::string point_text(Vec2 p) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.1f, %.1f)", double(p.x), double(p.y));
  return b;
}

// A door's rectangle.
engine::Rect2 door_rect(const Json& d) {
  return {float(engine::jnum(d, "x")), float(engine::jnum(d, "y")), float(engine::jnum(d, "w")),
          float(engine::jnum(d, "h"))};
}

// Tells an automatic walk that the player wants control back. The arrow keys count even when the
// four moves are bound to other keys, and without an input source they read as not pressed.
bool arrows_or_moves_held() {
  const engine::Input* in = Keys::input();
  auto phys = [in](int k) { return in && in->is_physical_key_pressed(k); };
  return Keys::held("up") || Keys::held("down") || Keys::held("left") || Keys::held("right") ||
         phys(Keys::KEY_UP) || phys(Keys::KEY_DOWN) || phys(Keys::KEY_LEFT) || phys(Keys::KEY_RIGHT);
}

}  // namespace

// --- what the player has ---

std::string WorldScreen::binding_of(const std::string& button) const {
  // A missing or non-text binding makes the left button the plain attack and leaves any other
  // button with an empty name, at which use() does nothing.
  const Json& binds = engine::jobj(self_state, "binds");
  if (const Json* b = engine::jfind(binds, button); b && b->is_string()) return b->get<std::string>();
  return button == "lmb" ? "attack" : "";
}

// An unknown name gives an empty object rather than null, and use() reads that emptiness as
// "cannot be cast".
Json WorldScreen::skill(const std::string& name) const {
  for (const auto& s : engine::jarr(self_state, "skills")) {
    if (s.is_object() && engine::jstr(s, "n") == name) return s;
  }
  return Json::object();
}

// In seconds. The fallbacks are 0.6 for the plain attack and 0.5 for a skill, whether its record
// lacks "cd" or there is no record at all.
double WorldScreen::cooldown_of(const std::string& name) const {
  if (name == "attack") return engine::jnum(self_state, "atk_cd", 0.6);
  for (const auto& s : engine::jarr(self_state, "skills")) {
    if (s.is_object() && engine::jstr(s, "n") == name) return engine::jnum(s, "cd", 0.5);
  }
  return 0.5;
}

// The player's chosen potion wins while at least one is held; otherwise the first held one of a
// fixed list is taken. With "Elixir" chosen but none left and two Mega Potions held, the "hp" slot
// gives "Mega Potion".
std::optional<std::string> WorldScreen::potion_for(const std::string& slot) const {
  const Json& items = engine::jobj(self_state, "items");
  auto held = [&items](const std::string& name) { return engine::jnum(items, name) >= 1.0; };
  if (const Json* chosen = engine::jfind(engine::jobj(self_state, "pots"), slot); chosen && chosen->is_string()) {
    const std::string name = chosen->get<std::string>();
    if (held(name)) return name;
  }
  // Elixir stands last in both lists, so unless it was chosen it is spent only when the slot's
  // other potions have run out.
  static const char* const HP[] = {"Health Potion", "Mega Potion", "Elixir"};
  static const char* const MP[] = {"MP Tonic", "Ether", "Elixir"};
  for (const char* name : slot == "mp" ? MP : HP) {
    if (held(name)) return std::string(name);
  }
  return std::nullopt;
}

void WorldScreen::use_potion(const std::string& slot) {
  const auto potion = potion_for(slot);
  if (!potion) {
    if (auto* ui = UI::inst()) ui->toast(slot == "mp" ? "No mana potions." : "No health potions.");
    return;
  }
  // "tid" stays null unless the HUD names a target. The item count isn't lowered here, so
  // self_state must bring the new one.
  Json d{{"name", *potion}, {"tid", nullptr}};
  if (hud) {
    if (auto target = hud->potion_target(); target && !target->empty()) d["tid"] = *target;
  }
  if (auto* game = Game::inst()) game->emit("world_item", d);
  if (hud) hud->tutorial_step_done("potion");
}

// False while there is no collision map or no player, so between maps nothing counts as safe.
bool WorldScreen::in_safe() const { return col && me && col->in_safe(me->x, me->y); }

// Safe ground alone is not enough: an instance counts as town only when it is also a plot. Safe
// ground on a map that is no instance always counts.
bool WorldScreen::in_town() const {
  if (!in_safe()) return false;
  return !(map && map->meta.instance) || (map && map->meta.plot);
}

// Touch play overrides the setting: on a mobile device, or with NADREL_TOUCH set, the "click"
// scheme is ignored.
bool WorldScreen::click_mode() const {
  auto* settings = Settings::inst();
  if (!settings || settings->get_string("control_scheme") != "click") return false;
  return !(Settings::is_mobile() || engine::env_get("NADREL_TOUCH"));
}

// Drops all three parts together. A monster goal left behind would win over any later point goal
// in _click_steer, and a hold left set would make it take a new goal from the mouse.
void WorldScreen::clear_click_goal() {
  _goal.reset();
  _goal_mob.clear();
  _move_held = false;
}

// --- aim ---

Vec2 WorldScreen::_aim_at(Vec2 point) const {
  // Each monster has an upright box around its feet: 34 to either side, from 12 below to 78 above
  // (for a boss 80, and 12 below to 138 above). Of the boxes holding the point, the one whose
  // middle is nearest wins, counted as sideways plus vertical distance. A point 10 to the right
  // and 33 above the feet scores 10 + 0.
  const MobEnt* best = nullptr;
  double best_score = 0;
  for (const auto& [id, w] : ents) {
    const auto* m = dynamic_cast<const MobEnt*>(w.get());
    if (!valid(m)) continue;
    const Vec2 at = m->position();
    const double dx = std::fabs(double(point.x) - at.x);
    const double dy = double(at.y) + 12.0 - point.y;
    const double wide = m->boss ? 80.0 : 34.0, tall = m->boss ? 150.0 : 90.0;
    if (dx > wide || dy < 0 || dy > tall) continue;
    const double score = dx + std::fabs(dy - tall / 2.0);
    if (!best || score < best_score) best = m, best_score = score;
  }
  if (!best) return point;
  // The box test uses the drawn position, but the aim goes to newest_pos(). With AIM_UP taken off,
  // it lies 2 above that spot for an ordinary monster and 44 above for a boss.
  const Vec2 newest = best->newest_pos();
  return {newest.x, newest.y - float((best->boss ? 60.0 : 18.0) - AIM_UP)};
}

MobEnt* WorldScreen::_mob_at(Vec2 point) const {
  // Tighter than the aim assist: a circle of radius 36 (80 for a boss) around a point 20 above the
  // feet, and only live monsters count. The nearest wins, and null tells the caller that the point
  // holds none.
  MobEnt* best = nullptr;
  double best_d = 0;
  for (const auto& [id, w] : ents) {
    auto* m = dynamic_cast<MobEnt*>(w.get());
    if (!live(m)) continue;
    const double d = dist(m->position() - Vec2{0, 20}, point);
    if (d >= (m->boss ? 80.0 : 36.0)) continue;
    if (!best || d < best_d) best = m, best_d = d;
  }
  return best;
}

Vec2 WorldScreen::default_aim() const {
  // Aims at the nearest live monster in range, 16 above its feet. With none in range the aim falls
  // 120 ahead of the player, so a cast still has a direction. Without a player it is the origin.
  if (!me) return {0, 0};
  const Vec2 at{float(me->x), float(me->y)};
  const MobEnt* best = nullptr;
  double best_d = AIM_RANGE;
  for (const auto& [id, w] : ents) {
    const auto* m = dynamic_cast<const MobEnt*>(w.get());
    if (!live(m)) continue;
    const double d = dist(m->position(), at);
    if (d < best_d) best = m, best_d = d;
  }
  if (best) return best->position() - Vec2{0, float(AIM_UP)};
  // Facing south is the starting value, so it also serves any facing not named below.
  Vec2 ahead{0, 120};
  if (me->f == "west") ahead = {-120, 0};
  if (me->f == "east") ahead = {120, 0};
  if (me->f == "north") ahead = {0, -120};
  return at + ahead;
}

Vec2 WorldScreen::pad_aim() const {
  const Vec2 s = Pad::stick(Pad::Stick::right);
  // A stick at rest or with unusable values falls back to the automatic aim. The length test also
  // protects the division below.
  const double l = finite(s) ? len(s) : 0.0;
  if (l < 1e-3 || !me) return default_aim();
  // Only the direction of the stick counts, not how far it is pushed.
  const Vec2 d{float(s.x / l), float(s.y / l)};
  const Vec2 at{float(me->x), float(me->y)};
  const MobEnt* best = nullptr;
  double best_score = 0;
  for (const auto& [id, w] : ents) {
    const auto* m = dynamic_cast<const MobEnt*>(w.get());
    if (!live(m)) continue;
    const Vec2 v = m->position() - at;
    const double dd = len(v);
    // A monster exactly on the player's spot has no direction, and its distance of 0 would be a
    // divisor below.
    if (dd >= AIM_RANGE || dd <= 0) continue;
    const double along = double(v.x) * d.x + double(v.y) * d.y;
    // This is the cosine of the angle between the stick and the monster, so the limit of 0.8
    // leaves a cone of about 37 degrees to either side.
    const double share = along / dd;
    if (along <= 0 || share <= 0.8) continue;
    // Direction counts more than distance: 200 units cost as much as 0.1 of cosine. A monster dead
    // ahead at 400 scores 1 - 0.2 = 0.8 and loses to one at 100 with cosine 0.95, which scores
    // 0.9.
    const double score = share - dd / 2000.0;
    if (!best || score > best_score) best = m, best_score = score;
  }
  if (best) return best->position() - Vec2{0, float(AIM_UP)};
  return at + d * 160.0f;
}

// --- the actions ---

void WorldScreen::_nag() {
  // A held button can be refused again and again, so the floating text is limited to one per
  // NAG_S. The first look-up of "nag" creates it as 0, which lets the first text through.
  const double now = _now_s();
  if (now < cooldowns["nag"]) return;
  cooldowns["nag"] = now + NAG_S;
  if (me) _float({float(me->x), float(me->y - 30.0)}, NO_FIGHT_TEXT, "#e8d9a8", false, -54.0f, 0.0f);
}

namespace {

// Null when the id has no entity, when the weak handle has expired, or when the entity is no
// character or is waiting to be deleted. Callers must test it.
CharEnt* hero_of(WorldScreen& w) {
  auto it = w.ents.find(w.me_id);
  auto* e = it == w.ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
  return e && !e->is_queued_for_deletion() ? e : nullptr;
}

// Faces the point and sends the event with the point's coordinates as integers.
void face_and_send(WorldScreen& w, Vec2 point, const std::string& event, Json d) {
  // Reads me unchecked, so callers test it first. The facing is stored before the event goes out
  // because play_local copies it to the hero right afterwards.
  w.me->f = WorldScreen::_face(point - Vec2{float(w.me->x), float(w.me->y)}, w.me->f);
  d["x"] = rounded(point.x);
  d["y"] = rounded(point.y);
  if (auto* game = Game::inst()) game->emit(event, d);
}

// Plays the animation at once, without waiting for an answer to the event just sent. Call it after
// face_and_send, or the hero swings in the old direction.
void play_local(WorldScreen& w, const std::string& anim) {
  if (CharEnt* hero = hero_of(w)) {
    hero->facing = w.me->f;
    hero->attack(anim);
  }
}

void swing_sound(WorldScreen& w) {
  if (!w.sfx) return;
  // The count() test keeps operator[] from adding an empty look for an unknown id.
  const Json& look = w.looks.count(w.me_id) ? w.looks[w.me_id] : Json::object();
  // "back" is read only when the look has no "weapon" key at all.
  const std::string weapon = engine::jfind(look, "weapon") ? engine::jstr(look, "weapon") : engine::jstr(look, "back");
  w.sfx->swing(engine::jstr(w.self_state, "kind"), weapon);
}

// The first party record is read as the player's own. An empty party gives 0, which is why
// cast_slot tests for one before comparing mana.
double own_mp(const Json& self_state) {
  const Json& party = engine::jarr(self_state, "party");
  return party.empty() ? 0.0 : engine::jnum(party[0], "mp");
}

}  // namespace

void WorldScreen::use(const std::string& button, Vec2 point) {
  // The order of the steps matters: aim, binding, cool-down, safe zone, mana, and only then the
  // new cool-down and the event. While a button is held, _held_actions calls this repeatedly, and
  // the cool-down alone sets the pace.
  if (!_active || paused || !me || !finite(point)) return;
  point = _aim_at(point);
  const std::string name = binding_of(button);
  if (name.empty()) return;
  const double now = _now_s();
  // Cool-downs here belong to the button, not to the skill bound to it, and a refusal is silent.
  if (now < cooldowns[button]) return;
  // The plain attack has no skill record, so its effect is empty and the safe zone test below has
  // to name it separately.
  const Json sk = name == "attack" ? Json::object() : skill(name);
  const std::string effect = engine::jstr(sk, "e");
  // Only the plain attack and damaging skills are barred in a safe zone. Returning before the
  // cool-down is set means the refusal costs no waiting time.
  if ((name == "attack" || damage_effect(effect)) && in_safe()) {
    _nag();
    return;
  }
  // A bound skill the player doesn't have is refused in the same way as one that costs too much: 8
  // mana against a cost of 12 blocks the button for a quarter of a second.
  if (name != "attack" && (sk.empty() || own_mp(self_state) < engine::jnum(sk, "mp"))) {
    cooldowns[button] = now + MANA_RETRY_S;
    return;
  }
  cooldowns[button] = now + cooldown_of(name);
  face_and_send(*this, point, "world_use", Json{{"btn", button}});
  if (name == "attack") {
    swing_sound(*this);
    play_local(*this, "melee");
  } else {
    if (sfx) sfx->cast(skill_fx(name, effect), effect);
    play_local(*this, "cast");
  }
}

// Unlike use(), this takes the skill by its place in the list and keeps a cool-down per slot
// ("s0", "s1" and so on). A slot outside the list is ignored without a message.
void WorldScreen::cast_slot(int slot, Vec2 point) {
  if (!_active || paused || !me || !finite(point)) return;
  const Json& skills = engine::jarr(self_state, "skills");
  if (slot < 0 || std::size_t(slot) >= skills.size()) return;
  const Json& sk = skills[std::size_t(slot)];
  // Snaps to a monster under the point through the tighter circle test, not through the aim assist
  // of the mouse buttons.
  if (MobEnt* m = _mob_at(point)) point = m->position() - Vec2{0, float(AIM_UP)};
  const std::string key = "s" + std::to_string(slot);
  const double now = _now_s();
  // Two limits apply: the local table, and the "rem" value of the skill's own record once it
  // exceeds 0.05.
  if (now < cooldowns[key] || engine::jnum(sk, "rem") > 0.05) return;
  const std::string effect = engine::jstr(sk, "e");
  if (damage_effect(effect) && in_safe()) {
    _nag();
    return;
  }
  // Without party data the mana is unknown here, so the cast goes out instead of being refused.
  if (!engine::jarr(self_state, "party").empty() && own_mp(self_state) < engine::jnum(sk, "mp")) {
    cooldowns[key] = now + MANA_RETRY_S;
    return;
  }
  cooldowns[key] = now + engine::jnum(sk, "cd", 0.5);
  face_and_send(*this, point, "world_cast", Json{{"slot", slot}});
  if (sfx) sfx->cast(skill_fx(engine::jstr(sk, "n"), effect), effect);
  play_local(*this, "cast");
}

// The plain attack of click-to-move, called by _click_steer whenever the target is in reach. It
// has its own cool-down key, so it neither waits for the mouse buttons nor delays them.
void WorldScreen::_attack_mob(MobEnt* m) {
  if (!m || !me) return;
  const double now = _now_s();
  if (now < cooldowns["click_atk"]) return;
  if (in_safe()) {
    _nag();
    // Dropping the goal stops _click_steer from bringing the attack back on its next call.
    clear_click_goal();
    return;
  }
  cooldowns["click_atk"] = now + engine::jnum(self_state, "atk_cd", 0.6);
  // Slot -1 is a number no action bar slot has, since those count from 0.
  face_and_send(*this, m->position() - Vec2{0, float(AIM_UP)}, "world_cast", Json{{"slot", -1}});
  swing_sound(*this);
  play_local(*this, "melee");
}

bool WorldScreen::pad_action(const std::string& id) {
  if (!_active || paused || !me) return false;
  // "skill1" is slot 0. "skill0" gives slot -1, which cast_slot ignores, yet the action still
  // counts as taken and is not handed on.
  if (id.size() == 6 && id.starts_with("skill")) {
    const int digit = last_digit(id);
    if (digit < 0) return false;
    cast_slot(digit - 1, pad_aim());
    return true;
  }
  return world_action(id);
}

// Tests neither whether the world is in play nor whether it is paused; pad_action and _key do that
// before calling.
bool WorldScreen::world_action(const std::string& id) {
  if (id == "interact") {
    if (auto* game = Game::inst()) game->emit("world_interact", Json::object());
    return true;
  }
  if (id == "hp_potion" || id == "mp_potion") {
    use_potion(id == "hp_potion" ? "hp" : "mp");
    return true;
  }
  // Interaction and potions above work without a HUD, while the actions from here on need one.
  if (!hud) return false;
  if (id == "journal") {
    hud->toggle_journal();
    return true;
  }
  if (id == "character") {
    hud->toggle_inventory();
    return true;
  }
  if (id == "map") {
    hud->toggle_map();
    return true;
  }
  if (id == "build") {
    // A map without a plot layer leaves the action untaken, so the caller may use the press for
    // something else.
    if (!plot) return false;
    plot->toggle_build();
    return true;
  }
  if (id.size() == 7 && id.starts_with("target")) {
    // "target1" to "target4" become HUD targets 0 to 3.
    const int n = last_digit(id);
    if (n < 1 || n > 4) return false;
    hud->toggle_target(n - 1);
    return true;
  }
  return false;
}

// --- what is under a point ---

CharEnt* WorldScreen::_click_npc(Vec2 point) const {
  // The circle lies 24 above the feet and grows from 26 to 60 for touch play. The first match in
  // reading order of the ids is returned, even if a later NPC is nearer.
  const bool touch = Settings::is_mobile() || engine::env_get("NADREL_TOUCH");
  const double reach = touch ? 60.0 : 26.0;
  for (const auto& [id, w] : npcs) {
    CharEnt* n = w.get();
    if (!n || n->is_queued_for_deletion()) continue;
    if (dist(n->position() - Vec2{0, 24}, point) < reach) return n;
  }
  return nullptr;
}

CharEnt* WorldScreen::_player_at(Vec2 point) const {
  for (const auto& [id, w] : ents) {
    auto* c = dynamic_cast<CharEnt*>(w.get());
    if (!c || c->is_queued_for_deletion() || c->kind != "p" || id == me_id) continue;
    // 32 wide and 60 tall, from 56 above the feet to 4 below. The player's own character was
    // skipped above, so a click on oneself opens no menu.
    const engine::Rect2 box(c->position() - Vec2{16, 56}, Vec2{32, 60});
    if (box.has_point(point)) return c;
  }
  return nullptr;
}

// The result points into data and is valid only while data stays unchanged. A caller that waits
// must copy the door, as _waystone_task does through its parameter.
const Json* WorldScreen::_waystone_at(Vec2 point) const {
  for (const auto& d : engine::jarr(data, "doors")) {
    const std::string k = engine::jstr(d, "k");
    if (k != "waystone" && k != "shrine") continue;
    const engine::Rect2 r = door_rect(d);
    // The clickable area reaches far above the door's rectangle, but only 24 to the sides and 14
    // below.
    const float above = k == "shrine" ? 130.0f : 90.0f;
    if (point.x >= r.position.x - 24 && point.x <= r.position.x + r.size.x + 24 && point.y >= r.position.y - above &&
        point.y <= r.position.y + r.size.y + 14)
      return &d;
  }
  return nullptr;
}

// --- input ---

void WorldScreen::_gui_input(const engine::InputEvent& e) {
  if (e.type != engine::InputEventType::mouse_button && e.type != engine::InputEventType::mouse_wheel) return;
  // Screen coordinates become viewport pixels through _k, then world coordinates through the
  // inverse of the camera's view.
  Vec2 p{e.x * float(_k), e.y * float(_k)};
  if (cam) p = cam->view_transform(viewport_size()).inverse().xform(p);
  // Accepted only when taken, so a button release, which _mouse reports as not taken, can travel
  // on.
  if (_mouse(e, p)) accept_event();
}

bool WorldScreen::_unhandled(const engine::InputEvent& e) {
  if (e.type == engine::InputEventType::key) {
    // With any window open, keys are left to the interface. Mouse events have no such test here.
    if (auto* ui = UI::inst(); ui && ui->any_open()) return false;
    return _key(e);
  }
  if (e.type != engine::InputEventType::mouse_button && e.type != engine::InputEventType::mouse_wheel) return false;
  Vec2 p{e.x * float(_k), e.y * float(_k)};
  // These coordinates count from the root, so the view's own offset comes off first. With _k at 2
  // and the view 100 from the left, an event at 150 becomes 300 - 200 = 100.
  if (view) p = p - view->get_root_rect().position * float(_k);
  if (cam) p = cam->view_transform(viewport_size()).inverse().xform(p);
  return _mouse(e, p);
}

bool WorldScreen::_mouse(const engine::InputEvent& e, Vec2 point) {
  if (!is_visible_in_tree() || !_active || paused || !me) return false;
  // Building comes first and sees presses, releases and the wheel alike; what it doesn't take
  // falls through to the normal actions.
  if (plot && plot->building && plot->build_click(e)) return true;
  // Takes the wheel without acting on it, so it does not pass on to other handlers while the world
  // is in play.
  if (e.type == engine::InputEventType::mouse_wheel) return true;
  if (e.type != engine::InputEventType::mouse_button) return false;
  if (!e.pressed) {
    if ((e.button == engine::MOUSE_LEFT && _held_btn == "lmb") || (e.button == engine::MOUSE_RIGHT && _held_btn == "rmb"))
      _held_btn.clear();
    return false;
  }
  // A press in the world ends typing in the chat. Focus belongs to the UI root, so the loop climbs
  // from the chat to the nearest one and clears it there.
  if (auto* ui = UI::inst()) {
    if (auto* chat = dynamic_cast<ChatDock*>(ui->chat.get()); chat && chat->typing()) {
      for (engine::Node* n = chat; n; n = n->get_parent()) {
        if (auto* root = dynamic_cast<engine::UiRoot*>(n)) {
          root->set_focus_owner(nullptr);
          break;
        }
      }
    }
  }
  if (e.button == engine::MOUSE_LEFT) {
    // Waystones and shrines win over NPCs and monsters in both control schemes.
    if (const Json* door = _waystone_at(point)) {
      clear_click_goal();
      _waystone(*door);
    } else if (click_mode()) {
      MobEnt* mob = nullptr;
      if (CharEnt* npc = _click_npc(point)) {
        clear_click_goal();
        _walk_and_talk(npc);
      } else if ((mob = _mob_at(point))) {
        // A monster goal and a point goal exclude each other, so each branch clears the other one.
        _goal.reset();
        _goal_mob = mob->id;
        _move_held = false;
      } else {
        _goal = point;
        _goal_mob.clear();
        // While this is set, the goal follows the mouse until the button comes up.
        _move_held = true;
      }
      // A new click starts the stuck timer afresh, or a walk could inherit nearly spent patience
      // from the last one.
      _goal_stuck = 0.0;
      if (autotest_on())
        std::cout << "[clickmove] at " << point_text(point) << " me " << point_text({float(me->x), float(me->y)})
                  << " mob " << (mob ? mob->id : std::string("-")) << std::endl;
    } else if (CharEnt* npc = _click_npc(point)) {
      _walk_and_talk(npc);
    } else {
      if (autotest_on()) std::cout << "[click] world attack at " << point_text(point) << std::endl;
      // Set before the first use, so a press that falls into a running cool-down still acts once
      // the cool-down ends.
      _held_btn = "lmb";
      use("lmb", point);
    }
  } else if (e.button == engine::MOUSE_RIGHT) {
    if (CharEnt* other = _player_at(point)) {
      // The menu gets the event's own coordinates, not the world point.
      if (auto* ui = UI::inst()) ui->player_menu(other->player_id, other->name, {e.x, e.y}, InWorld::yes);
    } else {
      _held_btn = "rmb";
      use("rmb", point);
    }
  }
  return true;
}

bool WorldScreen::_key(const engine::InputEvent& e) {
  // Key repeats are dropped, otherwise holding a key would open and close the same panel over and
  // over.
  if (e.type != engine::InputEventType::key || !e.pressed || e.repeat) return false;
  if (!is_visible_in_tree() || !_active || paused || !me) return false;
  if (hud && hud->typing()) return false;
  // While building, these keys win over any action bound to them; all other keys go on to the
  // normal handling below.
  if (plot && plot->building) {
    if (e.physical == Keys::KEY_R) {
      plot->flip_carry();
      return true;
    }
    if (e.physical == SCAN_DELETE || e.physical == SCAN_BACKSPACE) {
      plot->discard_hovered();
      return true;
    }
    if (e.physical == Keys::KEY_ESCAPE) {
      plot->toggle_build(false);
      return true;
    }
  }
  // In click mode the digits 1 to 5 cast slots 0 to 4 ahead of their bindings.
  if (click_mode() && e.physical >= SCAN_1 && e.physical <= SCAN_5) {
    const Vec2 p = get_global_mouse_world();
    const engine::Input* in = Keys::input();
    const Vec2 mouse = in ? Vec2{in->mouse_x(), in->mouse_y()} : Vec2{-1, -1};
    const bool over = get_root_rect().has_point(mouse) && !(hud && hud->blocking());
    // The mouse point is used when a monster is under it, or when the mouse is over the screen and
    // no HUD panel blocks it. Otherwise the cast takes the automatic aim.
    cast_slot(e.physical - SCAN_1, _mob_at(p) || over ? p : default_aim());
    return true;
  }
  const std::string_view id = Keys::action(e);
  if (!id.empty() && world_action(std::string(id))) return true;
  if (e.physical == Keys::KEY_ENTER || e.physical == Keys::KEY_KP_ENTER) {
    if (hud) hud->focus_chat();
    return true;
  }
  if (e.physical == SCAN_I) {
    if (hud) hud->toggle_inventory();
    return true;
  }
  return false;
}

void WorldScreen::_held_actions() {
  if (!_held_btn.empty()) {
    const engine::Input* in = Keys::input();
    const int button = _held_btn == "lmb" ? engine::MOUSE_LEFT : engine::MOUSE_RIGHT;
    // Button n is bit n - 1 of the mask. Asking the device itself also catches a release that
    // never reached _mouse, for instance one over another control.
    const bool down = in && (in->mouse_button_mask() & (1u << (button - 1))) != 0;
    if (!down) {
      _held_btn.clear();
      return;
    }
    // Aims at the mouse anew on each call, so the attack follows the pointer while the button is
    // down.
    use(_held_btn, get_global_mouse_world());
    return;
  }
  // The pad's held attack and skill buttons, while nothing else has the pad's attention.
  if (!Pad::is_using() || paused || (hud && (hud->blocking() || hud->typing())) || (plot && plot->building)) return;
  if (Pad::held("attack")) {
    use("lmb", pad_aim());
  } else if (Pad::held("skill")) {
    use("rmb", pad_aim());
  }
}

// --- click to move ---

Vec2 WorldScreen::_click_steer(double dt) {
  // Returns a unit vector toward the goal, or zero when there is nothing to walk to. A monster
  // goal wins over a point goal.
  if (!me) return {0, 0};
  if (_move_held) {
    const engine::Input* in = Keys::input();
    const bool down = left_button_source ? left_button_source()
                                         : in && (in->mouse_button_mask() & (1u << (engine::MOUSE_LEFT - 1))) != 0;
    if (down)
      _goal = get_global_mouse_world();
    else
      _move_held = false;
  }
  const Vec2 at{float(me->x), float(me->y)};
  Vec2 target;
  if (!_goal_mob.empty()) {
    auto it = ents.find(_goal_mob);
    auto* m = it == ents.end() ? nullptr : dynamic_cast<MobEnt*>(it->second.get());
    if (!live(m)) {
      _goal_mob.clear();
      return {0, 0};
    }
    const double arange = engine::jnum(self_state, "arange", 50.0);
    const bool ranged = engine::jstr(self_state, "kind") == "ranged";
    // The player goes slightly inside the attack range, so a small move of the target doesn't
    // break the attack at once. Melee with range 50 stops at 44; ranged with 200 stops at 176, and
    // no reach falls below 30.
    const double reach = std::max(30.0, arange - (ranged ? 24.0 : 6.0));
    if (dist(m->position(), at) <= reach) {
      _attack_mob(m);
      _goal_last = at;
      // Standing still to fight is not being stuck. The goal is kept, so later calls attack again
      // or resume the chase.
      _goal_stuck = 0.0;
      return {0, 0};
    }
    target = m->position();
  } else if (_goal) {
    if (dist(*_goal, at) < 6.0) {
      // While the button is held the goal stays, so moving the mouse away sets the player walking
      // again.
      if (!_move_held) _goal.reset();
      return {0, 0};
    }
    target = *_goal;
  } else {
    return {0, 0};
  }
  // Less than half a unit of progress since the last call counts as stuck. After more than 0.6
  // seconds of that the goal is given up, unless the button is still held. Without this, a goal
  // behind a wall would keep the player pushing against it.
  if (finite(_goal_last) && dist(at, _goal_last) < 0.5) {
    _goal_stuck += dt;
    if (_goal_stuck > 0.6 && !_move_held) {
      _goal.reset();
      _goal_mob.clear();
      _goal_stuck = 0.0;
      // Forgets the last position, so the next goal isn't compared with the place where this one
      // ended.
      _goal_last = {NO_POINT, NO_POINT};
      return {0, 0};
    }
  } else {
    _goal_stuck = 0.0;
  }
  _goal_last = at;
  const Vec2 v = target - at;
  const double l = len(v);
  return l > 0 ? v / float(l) : Vec2{0, 0};
}

// --- automatic walks ---

bool WorldScreen::_auto_step(Vec2 to, double dt, bool count_moving) {
  // Callers must have checked me. The result is false only when every way forward is blocked;
  // already standing on the target counts as success.
  MeState& m = *me;
  const Vec2 v{float(to.x - m.x), float(to.y - m.y)};
  const double l = len(v);
  if (l <= 0) return true;
  double speed = engine::jnum(data, "speed", SPEED_DEFAULT);
  // A speed that is negative or not finite would spoil the position, so the default replaces it.
  if (!std::isfinite(speed) || speed < 0) speed = SPEED_DEFAULT;
  // Never steps past the target: at speed 150 a frame of 0.05 seconds allows 7.5, but with 3 left
  // only 3 are walked.
  const double step = std::min(l, speed * dt);
  const double nx = m.x + v.x / l * step, ny = m.y + v.y / l * step;
  auto free = [this](double x, double y) { return !col || !col->blocked(x, y); };
  // Tries the full step, then its horizontal part, then its vertical part, which makes the walk
  // slide along walls instead of stopping at the first touch.
  if (free(nx, ny)) {
    m.x = nx, m.y = ny;
  } else if (free(nx, m.y)) {
    m.x = nx;
  } else if (free(m.x, ny)) {
    m.y = ny;
  } else {
    return false;
  }
  m.f = _move_face(v, m.f);
  if (count_moving) m.moving = true;
  return true;
}

void WorldScreen::_walk_and_talk(CharEnt* npc) {
  if (!npc || !me) return;
  // The NPC goes in as a weak handle because it may be removed while the walk is still under way.
  engine::spawn(this, _walk_task(engine::Weak<engine::Node>(npc), std::nullopt, TALK_REACH));
}

void WorldScreen::_walk_to_point(Vec2 point, double reach) {
  if (!me || !finite(point)) return;
  engine::spawn(this, _walk_task(engine::Weak<engine::Node>(), point, reach));
}

engine::Task<void> WorldScreen::_walk_task(engine::Weak<engine::Node> npc, std::optional<Vec2> point, double reach) {
  // The missing point is what marks a walk to an NPC. Only that kind sets auto_ and ends with an
  // interaction.
  const bool talk = !point.has_value();
  auto* tree = get_tree();
  if (!tree || !me) co_return;
  double last = _now_s(), walked = 0.0;
  if (talk) me->auto_ = true;
  // Asked again on every frame, since the map can be left while the task waits.
  while (_active && me) {
    const double now = _now_s();
    const double dt = std::clamp(now - last, 0.0, FRAME_CAP_S);
    walked += dt;
    if (walked > (talk ? TALK_LIMIT_S : WALK_LIMIT_S)) break;
    Vec2 to;
    if (talk) {
      auto* n = dynamic_cast<CharEnt*>(npc.get());
      if (!n || n->is_queued_for_deletion()) break;
      // Read anew each frame because the NPC may move during the walk.
      to = n->position();
    } else {
      to = *point;
    }
    const double d = dist(to, {float(me->x), float(me->y)});
    if (d < reach) {
      if (talk) {
        // The last position goes out at once; the next regular send follows on its usual beat.
        const std::int64_t now_ms = tree->clock().monotonic_ms();
        // A time one second ahead makes the send overdue against the 100 ms beat. It has to go
        // before "world_interact", so the arrival is reported ahead of the request to talk.
        _send_move(now_ms + 1000);
        // Puts the real time back. With the advanced one left in place, regular sends would hold
        // off until the clock had caught up.
        _last_send = now_ms;
        if (auto* game = Game::inst()) game->emit("world_interact", Json::object());
      }
      break;
    }
    if (!_auto_step(to, dt, talk)) break;
    last = now;
    co_await engine::next_frame();
    // The player may have gone during the wait, so me is tested before anything else. A movement
    // key hands control back, and no interaction is sent.
    if (!me || arrows_or_moves_held()) break;
  }
  // Every way out of the loop passes here, so auto_ can't stay set after the walk.
  if (talk && me) me->auto_ = false;
}

void WorldScreen::_waystone(const Json& door) { engine::spawn(this, _waystone_task(door)); }

// Takes the door by value: the caller's reference points into data, which may be replaced while
// this waits.
engine::Task<void> WorldScreen::_waystone_task(Json door) {
  if (!me) co_return;
  const engine::Rect2 r = door_rect(door);
  const Vec2 centre = r.position + r.size * 0.5f;
  if (dist(centre, {float(me->x), float(me->y)}) > WAYSTONE_FAR) {
    me->auto_ = true;
    double last = _now_s(), walked = 0.0;
    while (_active && me && dist(centre, {float(me->x), float(me->y)}) >= WAYSTONE_REACH) {
      const double now = _now_s();
      const double dt = std::clamp(now - last, 0.0, FRAME_CAP_S);
      walked += dt;
      if (walked > WALK_LIMIT_S) break;
      if (!_auto_step(centre, dt, false)) break;
      last = now;
      co_await engine::next_frame();
      if (!me || arrows_or_moves_held()) break;
    }
    if (me) me->auto_ = false;
  }
  // A walk that was cut short still sends the request as long as the world is active; a "far" in
  // the reply then tells the player.
  if (!_active) co_return;
  // The reply may arrive after the screen is freed, so the callback holds a weak handle and tests
  // it first.
  engine::Weak<WorldScreen> self(this);
  if (auto* game = Game::inst()) {
    game->emit("world_waystone", Json::object(), [self](const Json& reply) {
      if (!self.get()) return;
      if (reply.is_object() && engine::jbool(reply, "far")) {
        if (auto* ui = UI::inst()) ui->toast(FAR_TEXT);
      }
    });
  }
}

// --- interaction prompts ---

void WorldScreen::_prompts(double now_s) {
  if (now_s < _prompts_at) return;
  // The prompts are worked out at most ten times a second, not on every frame.
  _prompts_at = now_s + 0.1;
  if (!me) return;
  const Vec2 at{float(me->x), float(me->y)};
  const std::string key = Keys::label("interact");

  CharEnt* near_npc = nullptr;
  // Starting at the range limit makes one comparison serve both as the range test and as the
  // search for the nearest.
  double near_d = INTERACT_RANGE;
  for (const auto& [id, w] : npcs) {
    CharEnt* n = w.get();
    if (!n || n->is_queued_for_deletion()) continue;
    const double d = dist(n->position(), at);
    if (d < near_d) near_npc = n, near_d = d;
  }
  auto* old = dynamic_cast<CharEnt*>(_talk_ent.get());
  // The entity is touched only when the nearest NPC changes: the old prompt goes off before the
  // new one comes on. An expired handle reads as null and needs no switching off.
  if (near_npc != old) {
    if (old) old->set_prompt(false);
    if (near_npc) near_npc->set_prompt(true, key + "  Talk");
    _talk_ent = engine::Weak<engine::Node>(near_npc);
  }
  auto give = [this](const std::string& text) {
    hint_text = text;
    if (hud) hud->hint(text);
  };
  if (near_npc) {
    // The NPC carries its own prompt, so the HUD's hint is emptied and doors and objects are not
    // looked at.
    give("");
    return;
  }

  const Json* door = nullptr;
  for (const auto& d : engine::jarr(data, "doors")) {
    const std::string k = engine::jstr(d, "k");
    if (k == "exit" || k == "enter" || k == "out") continue;
    const engine::Rect2 r = door_rect(d);
    // The nearest point of the rectangle, so a wide door is in range from anywhere along its edge,
    // and standing inside it gives distance 0.
    const Vec2 nearest{std::clamp(at.x, r.position.x, r.position.x + r.size.x),
                       std::clamp(at.y, r.position.y, r.position.y + r.size.y)};
    // Each later match replaces the earlier one, so of several doors in range the last in the list
    // is shown.
    if (dist(nearest, at) < INTERACT_RANGE) door = &d;
  }
  ObjectHit hit = objects ? objects->nearest(at) : ObjectHit{};
  // A node gives way to a door whose centre is nearer than the node. A chest never does and is
  // offered first.
  if (hit.kind == ObjectHit::Kind::node && door) {
    const engine::Rect2 r = door_rect(*door);
    if (dist(r.position + r.size * 0.5f, at) < hit.d) hit = ObjectHit{};
  }

  std::string text;
  if (hit.kind == ObjectHit::Kind::chest) {
    text = key + "  Open the chest";
  } else if (hit.kind == ObjectHit::Kind::node) {
    // While gathering runs the node gives no text, which leaves room for the plot's action further
    // down.
    if (!(hud && hud->gathering())) {
      const std::string kind = engine::jstr(hit.n, "k");
      std::string what = engine::jstr(hit.n, "n");
      if (what.empty()) what = engine::jstr(hit.n, "m");
      text = key + "  " + WorldObjects::verb(kind) + " " + what;
    }
  } else if (door) {
    const std::string k = engine::jstr(*door, "k");
    const std::string label = engine::jstr(*door, "label");
    if (k == "leave" || k == "down") {
      text = key + "  " + label;
    } else if (k == "stash") {
      text = key + "  Open your stash";
    } else if (k == "craft") {
      text = key + "  Use the " + label;
    } else if (k == "broker") {
      text = key + "  Trade at the broker";
    } else if (k == "well") {
      text = key + "  Refill the watering can";
    } else if (k == "waystone") {
      text = key + "  Travel (" + label + ")";
    } else if (k == "shrine") {
      // The set piece knows the story as it stands, the ceremonies included.
      const bool carrying = shrine && shrine->carrying;
      // Seven or more restored while the whole is still outstanding. Without a shrine on the map
      // this and carrying are false, and the travel text is shown.
      const bool restoring = shrine && shrine->restored.size() >= 7 && !shrine->whole;
      text = carrying || restoring ? key + "  Set your shards in the Duzuduzir Shrine"
                                   : key + "  Travel (Duzuduzir Shrine)";
    } else if (engine::jbool(*door, "sealed")) {
      // Reached only by door kinds not named above, so the sealed flag has no effect on a stash or
      // a waystone.
      text = key + "  " + engine::jstr(*door, "seal_hint", "Examine the webbed cave mouth");
    } else {
      text = key + "  Enter " + label;
    }
  }
  // The plot's action comes last and never hides a chest, node or door prompt.
  if (text.empty() && plot) {
    const std::string a = plot->action_text();
    if (!a.empty()) text = key + "  " + a;
  }
  // Also runs with empty text, which clears the old hint once the player has walked away.
  give(text);
}

}  // namespace nadrel
