// The world screen's frame: the local player's predicted movement with sprint and stamina, the
// position sends, the per-frame world work, the camera and the render scale.
#include "client/game.h"
#include "client/keys.h"
#include "client/main_shell.h"
#include "client/pad_input.h"
#include "client/pad.h"
#include "client/settings.h"
#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/entities/mob_ent.h"
#include "client/world/fx/dust.h"
#include "client/world/fx/footprints.h"
#include "client/world/hud/world_hud.h"
#include "client/world/map/lighting.h"
#include "client/world/map/map_view.h"
#include "client/world/sound/ambience.h"
#include "client/world/sound/sfx.h"
#include "client/world/world_collision.h"
#include "client/world/world_screen.h"

#include "engine/core/scene_tree.h"
#include "engine/platform/input.h"
#include "engine/render/camera_2d.h"
#include "engine/render/offscreen_canvas.h"
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

constexpr int SCAN_RIGHT = Keys::KEY_RIGHT, SCAN_LEFT = Keys::KEY_LEFT, SCAN_DOWN = Keys::KEY_DOWN,
              SCAN_UP = Keys::KEY_UP;

// Widened to double before squaring, so the squares of large float components neither overflow nor
// lose digits.
double len(Vec2 v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y); }

bool key_down(int scancode) {
  const engine::Input* in = Keys::input();
  return in && in->is_physical_key_pressed(scancode);
}

// The game-pad driver's free cursor takes the left stick for the pointer.
bool pad_free_cursor(const engine::Node* from) {
  // Climbs the parents to the nearest Main, which settles the answer. With no Main above, or no
  // pad on it, the stick stays free to steer.
  for (const engine::Node* n = from; n; n = n->get_parent()) {
    if (auto* shell = dynamic_cast<const Main*>(n)) return shell->pad && shell->pad->free_cursor;
  }
  return false;
}

// Halves away from zero, as the server expects.
double round_half_away(double v) { return std::round(v); }

// Also serves as the test for "set": _follow_camera treats a cam_override or _cam_pos that is not
// finite as having no value.
bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

// --- gathering ---

namespace {
// Every character that gathers swings its tool (the node kind's, in place of its weapon and with
// nothing on its back) once per play of the tool's attack, facing the point it works on, holding
// the last frame between swings; the work sound follows a moment into each swing. The record
// goes 0.6 s after its end.
void _gather_swings(WorldScreen& w, double now) {
  auto* tree = w.get_tree();
  for (auto& [id, weak] : w.ents) {
    auto* c = dynamic_cast<CharEnt*>(weak.get());
    if (!c || c->is_queued_for_deletion() || !c->gather) continue;
    GatherAnim& g = *c->gather;
    // g refers into the record that is reset here, so nothing may read it afterwards; the continue
    // sees to that.
    if (now > g.until + 0.6) {
      c->gather.reset();
      c->end_attack();
      continue;
    }
    if (now < g.next) continue;
    const std::string tool = CharSheet::gather_tool(g.k);
    const auto anim = CharSheet::attack_anim(CharSheet::attack_anim_for(engine::Json{{"weapon", tool}}, "melee"));
    // The next swing waits for the animation's length plus a pause of 0.18 s. Eight frames at 10
    // fps give 0.8 + 0.18 = 0.98 s; with no animation found it is 0.58 s.
    g.next = now + (anim ? double(anim->frames) / anim->fps : 0.4) + 0.18;
    const Vec2 at = c->position();
    c->facing = WorldScreen::_face(Vec2{float(g.x) - at.x, float(g.y) - at.y}, c->facing);
    const bool mine = id == w.me_id;
    // _frame copies me->f onto the hero each frame, so without this line the next frame would turn
    // the local player away from the work point.
    if (mine && w.me) w.me->f = c->facing;
    // A copy, so the tool and the bare back last for this attack and the character's own look
    // stays unchanged.
    engine::Json held = c->look.is_object() ? c->look : engine::Json::object();
    held["weapon"] = tool;
    held["back"] = nullptr;
    c->attack("melee", held, true);
    if (!tree) continue;
    // Copied because the gather record may be reset before the delayed sound runs.
    const std::string kind = g.k;
    engine::Weak<CharEnt> who(c);
    engine::Weak<WorldScreen> screen(&w);
    tree->scheduler().after(&w, kind == "herb" ? 0.26 : 0.12, [who, screen, kind, mine] {
      CharEnt* e = who.get();
      WorldScreen* ws = screen.get();
      // Either object may be gone by now, and a character whose gathering ended in the meantime
      // makes no sound. The local player's sound is passed without a position, the others' with
      // theirs.
      if (!e || !ws || !e->gather || !ws->sfx) return;
      ws->sfx->gather(kind, mine ? std::nullopt : std::optional<Vec2>(e->position()));
    });
  }
}
}  // namespace

// --- facing ---

std::string WorldScreen::_move_face(Vec2 v, const std::string& f) {
  // Picks the facing from the sideways share of the movement, with a bias to the current axis so
  // that input near the border does not flicker. At a share of 0.5 a character facing east stays
  // sideways (0.42 needed) and one facing south stays vertical (0.58 needed). An exact diagonal,
  // 0.71, turns sideways from either.
  const double l = len(v);
  if (l < 0.01) return f;
  const double share = std::fabs(v.x) / l;
  const double need = (f == "east" || f == "west") ? 0.42 : 0.58;
  if (share > need) return v.x > 0 ? "east" : "west";
  return v.y > 0 ? "south" : "north";
}

// Unlike _move_face it has no bias to the current axis: the longer component wins, a tie such as
// (10, 10) goes to the vertical one and gives south, and a vector near zero keeps f.
std::string WorldScreen::_face(Vec2 v, const std::string& f) {
  if (std::fabs(v.x) > std::fabs(v.y) + 0.01f) return v.x > 0 ? "east" : "west";
  if (std::fabs(v.y) > 0.01f) return v.y > 0 ? "south" : "north";
  return f;
}

// --- input ---

bool WorldScreen::_input_open() const {
  if (paused) return false;
  if (hud && (hud->blocking() || hud->typing() || hud->is_down)) return false;
  return true;
}

// Adds up keys, touch and stick, with up as negative y, so the sum may be longer than 1; _move
// cuts it down. Opposite keys cancel out, and closed input gives zero.
Vec2 WorldScreen::_input_vector() const {
  Vec2 v{0, 0};
  if (!_input_open()) return v;
  // Each direction counts once, whether its bound key, its arrow or both are held.
  auto axis = [](std::string_view neg, int neg_arrow, std::string_view pos, int pos_arrow) {
    float a = 0;
    if (Keys::held(neg) || key_down(neg_arrow)) a -= 1;
    if (Keys::held(pos) || key_down(pos_arrow)) a += 1;
    return a;
  };
  v.x += axis("left", SCAN_LEFT, "right", SCAN_RIGHT);
  v.y += axis("up", SCAN_UP, "down", SCAN_DOWN);
  // One value that is not finite would spread through the sum into the player's position, so such
  // input is left out.
  if (finite(touch_move)) v = v + touch_move;
  if (!pad_free_cursor(this)) {
    const Vec2 s = Pad::stick(Pad::Stick::left);
    if (finite(s)) v = v + s;
  }
  // Click to move: a real input drops the goal, a small one gives way to its steering.
  return v;
}

bool WorldScreen::_sprint_held() const {
  // Typing is tested here because the sprint key may be a letter. A paused or blocked screen needs
  // no test: its movement vector is zero, and _frame then asks for no sprint.
  if (hud && hud->typing()) return false;
  return Keys::held("sprint") || touch_sprint || Pad::held("sprint");
}

// --- stamina and movement ---

void WorldScreen::_stamina(bool sprint_wanted, double dt) {
  MeState& m = *me;
  // Uses the stamina left by the previous frame, and _move reads the result, so the frame that
  // empties the bar still runs at sprint speed.
  m.sprinting = sprint_wanted && !m.winded && m.stamina > 0.0;
  if (m.sprinting) {
    m.stamina = std::max(0.0, m.stamina - STAMINA_DRAIN * dt);
    m.since = 0.0;
    // Winded is a latch: once the bar is empty, sprinting stays off until stamina is back at
    // STAMINA_RECOVER. Without it a held sprint key would switch on and off around zero.
    if (m.stamina <= 0.0) m.winded = true;
  } else {
    // Counts the time since the last sprinting frame; regeneration starts once it exceeds the
    // delay, and any sprint sets it back to zero.
    m.since += dt;
    if (m.since > STAMINA_REGEN_DELAY) m.stamina = std::min(STAMINA_MAX, m.stamina + STAMINA_REGEN * dt);
    if (m.winded && m.stamina >= STAMINA_RECOVER) m.winded = false;
  }
}

void WorldScreen::_move(Vec2 v, double dt) {
  MeState& m = *me;
  const double l = len(v);
  if (l <= MOVE_DEAD) {
    m.moving = m.auto_;
    return;
  }
  // Shortens long vectors but does not stretch short ones. Right and down together, (1, 1), become
  // about 0.71 each, so diagonals are no faster, while a stick pushed halfway still walks at half
  // speed.
  const double scale = 1.0 / std::max(1.0, l);
  const double vx = v.x * scale, vy = v.y * scale;
  double speed = engine::jnum(data, "speed", SPEED_DEFAULT);
  // A speed in the map data that is negative or not finite falls back to the default; zero is
  // accepted and holds the player in place.
  if (!std::isfinite(speed) || speed < 0) speed = SPEED_DEFAULT;
  if (m.sprinting) speed *= SPRINT_MULT;
  const double nx = m.x + vx * speed * dt, ny = m.y + vy * speed * dt;
  auto free = [this](double x, double y) { return !col || !col->blocked(x, y); };
  // Tries the full step, then x alone, then y alone, so a diagonal push against a wall slides
  // along it. If all three are blocked, the position stays.
  if (free(nx, ny)) {
    m.x = nx, m.y = ny;
  } else if (free(nx, m.y)) {
    m.x = nx;
  } else if (free(m.x, ny)) {
    m.y = ny;
  }
  // Set even when the step was blocked, so pushing against a wall still turns the player and
  // counts as moving.
  m.f = _move_face({float(vx), float(vy)}, m.f);
  m.moving = true;
}

void WorldScreen::_send_move(std::int64_t now_ms) {
  const MeState& m = *me;
  // Starting, stopping or a change of sprint has its own waiting time and is sent even if the
  // rounded position is the same.
  const bool flip = m.moving != _sent.m || m.sprinting != _sent.sp;
  const std::int64_t wait = flip ? MOVE_FLIP_MS : MOVE_SEND_MS;
  if (now_ms - _last_send < wait) return;
  // The comparison is on rounded values, so a drift from 10.2 to 10.4 sends nothing.
  const double x = round_half_away(m.x), y = round_half_away(m.y);
  if (x == _sent.x && y == _sent.y && !flip) return;
  _last_send = now_ms;
  _sent = {x, y, m.moving, m.sprinting};
  if (auto* game = Game::inst()) {
    game->emit("world_move", Json{{"x", std::int64_t(x)},
                                  {"y", std::int64_t(y)},
                                  {"f", m.f},
                                  {"m", m.moving ? 1 : 0},
                                  {"sp", m.sprinting ? 1 : 0}});
  }
}

// --- the frame ---

void WorldScreen::_process(double delta_s) {
  // The town watch's frames are the next drawn ones, whether or not a map is up meanwhile.
  _shots_step();
  if (!_active || !map || !me) return;
  _frame(delta_s);
}

void WorldScreen::_frame(double delta_s) {
  if (!_active || !map || !me) return;
  // A bad delta counts as no time, and a long stall counts as FRAME_CAP_S at most. The cap also
  // bounds the step, which matters because _move tests just the end point for collision.
  const double dt = std::clamp(std::isfinite(delta_s) ? delta_s : 0.0, 0.0, FRAME_CAP_S);
  auto* tree = get_tree();
  const std::int64_t now_ms = tree ? tree->clock().monotonic_ms() : 0;

  Vec2 v = _input_vector();
  if (click_mode()) {
    // A real input drops the click goal; otherwise the goal steers.
    if (len(v) > MOVE_DEAD)
      clear_click_goal();
    else if (_input_open())
      v = _click_steer(dt);
  }
  // Read after click steering, so a click move can sprint too, while holding sprint on the spot
  // drains nothing. Stamina, movement and sending then follow in this order, as each reads what
  // the one before wrote.
  const bool wanted = len(v) > MOVE_DEAD && _sprint_held();
  _stamina(wanted, dt);
  _move(v, dt);
  _send_move(now_ms);

  auto* hero = [&]() -> CharEnt* {
    auto it = ents.find(me_id);
    return it == ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
  }();
  if (hero) {
    // The local player's state lives in me and the entity is a copy for drawing, so changes made
    // on the entity alone are overwritten here. Its stamina is a share of the maximum, not the raw
    // amount.
    hero->set_position({float(me->x), float(me->y)});
    hero->facing = me->f;
    hero->moving = me->moving;
    hero->sprinting = me->sprinting;
    hero->stamina = me->stamina / STAMINA_MAX;
    hero->winded = me->winded;
  }

  _interp_all(server_now());

  if (footprints) {
    for (auto& [id, w] : ents) {
      auto* e = dynamic_cast<CharEnt*>(w.get());
      if (!e || e->is_queued_for_deletion() || e->kind == "npc") continue;
      const bool sprint = id == me_id ? me->sprinting : e->sprinting;
      footprints->step(id, e->position().x, e->position().y, e->moving, sprint);
    }
  }

  _gather_swings(*this, double(now_ms) / 1000.0);
  _npc_life(dt);
  _light_tint();
  _sprint_dust(dt);

  if (ambience) ambience->tick(dt, paused || (hud && hud->blocking()), lighting ? lighting->night : 0.0);

  _follow_camera(dt);
  if (cam && sub) {
    const float z = cam->zoom().x > 0 ? cam->zoom().x : 1.0f;
    // Half the visible area in world units: a 1600 by 900 canvas at zoom 2 gives 400 by 225. This
    // has to follow _follow_camera, or the view rectangle would trail the camera by a frame.
    const Vec2 half{float(sub->width()) / (2.0f * z), float(sub->height()) / (2.0f * z)};
    view_rect = engine::Rect2(cam->position() - half, half * 2.0f);
    MobEnt::view = view_rect;
  }

  _held_actions();
  _prompts(double(now_ms) / 1000.0);
  if (hud) hud->tick(dt);
}

void WorldScreen::_light_tint() {
  if (!lighting) return;
  static const engine::Color warm = engine::Color::hex("#ffb070");
  const double night = lighting->night;
  auto tint = [&](CharEnt* e) {
    if (!e || e->is_queued_for_deletion()) return;
    double sum = 0;
    if (night > 0.05) {
      const Vec2 p = e->position() - Vec2{0, 20};
      for (const auto& src : lighting->warm_sources) {
        const double r = double(src[2]) * 1.3;
        const double d = len(p - Vec2{src[0], src[1]});
        // The warmth falls off with the square of the closeness. A source with src[2] of 100
        // reaches 130 units; at 65 it gives a quarter of its strength. Overlapping sources add up.
        if (r > 0 && d < r) sum += double(src[3]) * (1.0 - d / r) * (1.0 - d / r);
      }
    }
    // Capped at 1, scaled by the night and rounded to tenths, so the tint moves in steps. A sum of
    // 0.25 at full night gives 0.3, which is a blend of 0.18 towards the warm colour.
    const double wt = std::round(std::min(1.0, sum) * night * 10.0) / 10.0;
    e->light_tint = wt > 0 ? engine::Color::white().lerp(warm, float(0.6 * wt)) : engine::Color::white();
  };
  for (auto& [id, w] : ents) tint(dynamic_cast<CharEnt*>(w.get()));
  for (auto& [id, w] : npcs) tint(w.get());
}

void WorldScreen::_sprint_dust(double dt) {
  auto* tree = get_tree();
  for (auto& [id, w] : ents) {
    auto* e = dynamic_cast<CharEnt*>(w.get());
    if (!e || e->is_queued_for_deletion() || e->kind == "npc" || e->down) continue;
    const bool running = id == me_id ? (me->sprinting && me->moving) : (e->sprinting && e->moving);
    if (!running) {
      // Dropping the timer makes the next run start from zero, so its first puff comes at once.
      _dust_timers.erase(id);
      continue;
    }
    double& timer = _dust_timers[id];
    timer -= dt;
    if (timer > 0) continue;
    timer = 0.08;
    const double side = tree ? tree->rng().range(-5.0, 5.0) : 0.0;
    const double extra = tree ? tree->rng().range(0.0, 2.0) : 0.0;
    Dust::puff(e->position() + Vec2{float(side), -1.0f}, float(2.5 + extra));
  }
}

// --- camera ---

void WorldScreen::_follow_camera(double dt) {
  if (!cam || !me || !sub) return;
  const Vec2 target = finite(cam_override) ? cam_override : Vec2{float(me->x), float(me->y)};
  if (!finite(target)) return;
  // With no camera position yet, it starts on the target instead of gliding in from elsewhere.
  if (!finite(_cam_pos)) _cam_pos = target;
  // Closes 18% of the gap per sixtieth of a second whatever the frame rate: a frame of 1/30 s
  // closes 1 - 0.82 * 0.82, about 33%. A dt of zero leaves the camera's followed point where it
  // is.
  const double k = 1.0 - std::pow(1.0 - 0.18, dt * 60.0);
  _cam_pos = _cam_pos + (target - _cam_pos) * float(k);

  const double z = cam->zoom().x > 0 ? cam->zoom().x : 1.0;
  const double vw = sub->width(), vh = sub->height();
  double px = _cam_pos.x, py = _cam_pos.y;
  if (map) {
    auto axis = [](double c, double half, double size) {
      // A map smaller than the view is centred, which also keeps the clamp's bounds in order. With
      // half a view of 300, a map of 1000 holds the centre in 300..700 and a map of 500 puts it at
      // 250.
      if (size <= 2.0 * half) return size * 0.5;
      return std::clamp(c, half, size - half);
    };
    const Vec2 size = map->size_px;
    if (size.x > 0) px = axis(px, vw / (2.0 * z), size.x);
    if (size.y > 0) py = axis(py, vh / (2.0 * z), size.y);
  }
  double ox = 0, oy = 0;
  if (Dust::shake > 0) {
    // The shake keeps its strength until its time runs out. It goes into the final position and
    // not into _cam_pos, so it leaves no drift, and as it comes after the map clamp it may show a
    // little beyond the edge.
    Dust::shake = std::max(0.0, Dust::shake - dt);
    auto* tree = get_tree();
    const double rx = tree ? tree->rng().range(-1.0, 1.0) : 0.0;
    const double ry = tree ? tree->rng().range(-1.0, 1.0) : 0.0;
    ox = rx * Dust::shake_k * vw / z;
    oy = ry * Dust::shake_k * vh / z;
  }
  // Snaps the centre to whole render pixels: at zoom 2, 100.3 becomes 100.5. The shake is added
  // unsnapped.
  px = std::round(px * z) / z + ox;
  py = std::round(py * z) / z + oy;
  px = std::clamp(px, double(-CAM_LIMIT), double(CAM_LIMIT));
  py = std::clamp(py, double(-CAM_LIMIT), double(CAM_LIMIT));
  cam->set_position({float(px), float(py)});
}

// --- render scale ---

double WorldScreen::css_zoom(double width, double height) {
  // The tighter side decides, in quarter steps from 1 to 2.5. A size of 1366 by 768 gives
  // min(1.67, 1.48), which rounds to 1.5.
  double z = std::clamp(std::min(height / 520.0, width / 820.0), 1.0, 2.5);
  if (!std::isfinite(z)) z = 1.0;
  return std::round(z * 4.0) / 4.0;
}

void WorldScreen::_render_plan(bool force) {
  if (!sub || !cam) return;
  const Vec2 s = get_size();
  const float w = std::max(1.0f, s.x), h = std::max(1.0f, s.y);
  // Only the size is compared, so a change of setting or display scale needs force to take effect.
  if (!force && w == _plan_size.x && h == _plan_size.y) return;
  _plan_size = {w, h};
  zoom = css_zoom(w, h);
  _k = 1.0;
  auto* settings = Settings::inst();
  if (settings && settings->get_bool("perf")) {
    // The camera zoom is zoom * _k, so this makes it 1: the world is drawn at one pixel per unit
    // and the view enlarges it.
    _k = 1.0 / zoom;
  } else if (settings && settings->get_bool("smooth")) {
    double scale = display_scale_source ? display_scale_source() : 1.0;
    if (!std::isfinite(scale)) scale = 1.0;
    scale = std::clamp(scale, 1.0, 3.0);
    // Aims for a whole camera zoom: zoom 1.5 on a display scale of 1.5 gives 2.25, so r is 3 and
    // _k is 2. The 0.001 stops a rounding error just above a whole number from adding a step.
    double r = std::ceil(zoom * scale - 0.001);
    // The canvas holds w * h * _k * _k pixels, hence the root. The loop lowers r by whole steps to
    // fit, and _k does not go below 1 here.
    const double k_max = std::sqrt(SS_MAX_PX / (double(w) * double(h)));
    while (r > 1 && r / zoom > k_max) r -= 1;
    _k = std::max(1.0, r / zoom);
  }
  sub->set_size(std::max(1, int(std::lround(w * _k))), std::max(1, int(std::lround(h * _k))));
  cam->set_zoom({float(zoom * _k), float(zoom * _k)});
  view->set_texture(sub->texture());
  view_linear = _k > 1.0;
  view->set_filter(view_linear ? engine::TextureFilter::linear : engine::TextureFilter::nearest);
  // A zero dt moves no distance towards the target but fits the camera to the map's edges for the
  // new view size.
  if (me) _follow_camera(0.0);
}

// In render pixels, that is the control's size times _k, as the camera's transform expects.
Vec2 WorldScreen::viewport_size() const {
  if (!sub) return {0, 0};
  return {float(sub->width()), float(sub->height())};
}

// --- mapping ---

Vec2 WorldScreen::get_global_mouse_world() const {
  const engine::Input* in = Keys::input();
  Vec2 mouse = in ? Vec2{in->mouse_x(), in->mouse_y()} : Vec2{0, 0};
  const Vec2 at = view ? view->get_root_rect().position : Vec2{0, 0};
  // From the window to the view's corner, then by _k to render pixels, then back through the
  // camera to the world. Without a camera the result stays in render pixels.
  const Vec2 p = (mouse - at) * float(_k);
  if (!cam) return p;
  return cam->view_transform(viewport_size()).inverse().xform(p);
}

Vec2 WorldScreen::world_to_screen(Vec2 world_point) const {
  if (!cam) return world_point;
  // Dividing by _k turns render pixels back into interface units, counted from the view's top left
  // corner.
  return cam->view_transform(viewport_size()).xform(world_point) / float(_k);
}

void WorldScreen::chat_bubble(const std::string& pid, const std::string& text) {
  // The player's own line goes to the entity under me_id. If that one is missing or on its way
  // out, the search by player_id below still runs; it stops at the first match, and with none the
  // text gets no bubble.
  if (Game* game = Game::inst(); game && !pid.empty() && pid == game->pid) {
    auto it = ents.find(me_id);
    if (auto* hero = it == ents.end() ? nullptr : dynamic_cast<CharEnt*>(it->second.get());
        hero && !hero->is_queued_for_deletion()) {
      hero->say(text, true);
      return;
    }
  }
  for (auto& [id, w] : ents) {
    auto* e = dynamic_cast<CharEnt*>(w.get());
    if (e && !e->is_queued_for_deletion() && e->player_id == pid) {
      e->say(text, true);
      return;
    }
  }
}

}  // namespace nadrel
