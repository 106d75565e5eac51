// The life of the map's non-player characters: server walks for roaming ones, and for every one
// glances, fidgets round its home spot, work swings, facing a player who comes close and lines
// from the world tables now and then.
#include "client/world/entities/char_ent.h"
#include "client/world/entities/char_sheet.h"
#include "client/world/world_screen.h"

#include "engine/core/env.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace nadrel {

using engine::Json;
using engine::Vec2;

namespace {

// A walk that starts more than this far from where the NPC is drawn moves it to the start at once;
// a smaller gap is walked off.
constexpr double JUMP_PX = 48.0;
constexpr double WALK_MIN_SPEED = 8.0;
constexpr double HOME_PX = 2.0;

// The walking frames of moving roaming NPCs, for NADREL_DEBUG_NPC.
std::vector<int>& debug_frames() {
  static std::vector<int> frames;
  return frames;
}

// A uniform pick from a list of lines; empty for a list with none.
std::string pick_line(const Json& lines, double u) {
  std::vector<std::string> texts;
  if (lines.is_array()) {
    for (const auto& l : lines) {
      if (l.is_string()) texts.push_back(l.get<std::string>());
    }
  }
  if (texts.empty()) return {};
  // With three lines, u = 0.7 gives int(2.1) = 2, the last one. The min keeps the index in range
  // if u reaches 1.
  const std::size_t i = std::min(texts.size() - 1, std::size_t(u * double(texts.size())));
  return texts[i];
}

}  // namespace

// Returns a number from 0 up to but not including hi. The npc_random hook wins over the scene
// tree's generator; with neither, or with a draw that is not finite, the result is 0. Callers cast
// the result to an index, so _npc_rand(4.0) must stay within 0 to 3.
double WorldScreen::_npc_rand(double hi) {
  double u = 0.0;
  if (npc_random) {
    u = npc_random();
  } else if (auto* tree = get_tree()) {
    u = tree->rng().randf();
  }
  if (!std::isfinite(u)) u = 0.0;
  return std::clamp(u, 0.0, std::nextafter(1.0, 0.0)) * hi;
}

// Only sets the target and speed; _npc_life does the moving on later frames. Runs for the "npcw"
// event, and an unknown id or an NPC without life data is ignored.
void WorldScreen::_npc_walk(const std::string& id, Vec2 from, Vec2 to, double secs) {
  auto it = npcs.find(id);
  if (it == npcs.end()) return;
  CharEnt* npc = it->second.get();
  if (!npc || npc->is_queued_for_deletion() || !npc->npc_life) return;
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
  NpcLife& life = *npc->npc_life;
  if (std::hypot(life.x - from.x, life.y - from.y) > JUMP_PX) {
    life.x = from.x;
    life.y = from.y;
  }
  life.tx = to.x;
  life.ty = to.y;
  const double left = std::hypot(life.tx - life.x, life.ty - life.y);
  // Too short or non-finite a duration cannot be divided by, so the NPC hurries at twice its usual
  // pace.
  if (!std::isfinite(secs) || secs <= 0.05) {
    life.spd = 2.0 * NPC_SPEED;
  } else {
    life.spd = std::max(WALK_MIN_SPEED, left / secs);
  }
}

// Runs the steps in order for each NPC: an act chosen in step 1 sets targets and swings that steps
// 2 and 3 use in the same call. Timers compare against _now_s, while dt only scales the walking
// step.
void WorldScreen::_npc_life(double dt) {
  const double now = _now_s();
  // With no player the position is so far off that the facing and talking ranges are not met.
  const Vec2 player = me ? Vec2{float(me->x), float(me->y)} : Vec2{1e9f, 1e9f};
  const bool debug = engine::env_get("NADREL_DEBUG_NPC").has_value();
  static const Json fallback_acts = Json{{"look", 3}, {"fidget", 2}};
  const Json& acts_table = engine::jobj(_tables, "NPC_ACTS");
  const Json& lines_table = engine::jobj(_tables, "NPC_LINES");
  const Json& name_lines = engine::jobj(_tables, "NPC_NAME_LINES");

  for (auto& [id, w] : npcs) {
    CharEnt* npc = w.get();
    if (!npc || npc->is_queued_for_deletion() || !npc->npc_life) continue;
    NpcLife& life = *npc->npc_life;
    const std::string kind = engine::jstr(npc_data[id], "k");
    const double d = std::hypot(player.x - life.x, player.y - life.y);
    // A running attack holds back new acts, further swings and walking, so the animation is not
    // cut short by them.
    const bool attacking = npc->attacking || !npc->attack_anim().empty();

    // 1. A new act.
    if (now >= life.next && !attacking) {
      const Json* acts = engine::jfind(acts_table, kind);
      if (!acts || !acts->is_object() || acts->empty()) acts = engine::jfind(acts_table, "default");
      if (!acts || !acts->is_object() || acts->empty()) acts = &fallback_acts;
      double total = 0;
      for (const auto& [name, weight] : acts->items()) {
        (void)name;
        if (weight.is_number() && weight.get<double>() > 0) total += weight.get<double>();
      }
      // Weighted pick: with weights 3 and 2 the total is 5, and a draw of 3.4 leaves 0.4 after the
      // first and -1.6 after the second, which is chosen. If no weight is positive, "look" stands.
      double r = _npc_rand(total);
      std::string act = "look";
      for (const auto& [name, weight] : acts->items()) {
        if (!weight.is_number() || !(weight.get<double>() > 0)) continue;
        r -= weight.get<double>();
        if (r < 0) {
          act = name;
          break;
        }
      }
      // The next act comes 2.5 to 7.5 s from now.
      life.next = now + 2.5 + _npc_rand(5.0);
      if (act == "look") {
        static const char* const DIRS[] = {"north", "west", "south", "east"};
        life.look_f = DIRS[std::min<std::size_t>(3, std::size_t(_npc_rand(4.0)))];
        life.look_until = now + 1.5 + _npc_rand(2.5);
      } else if (act == "fidget" && !life.roam) {
        // A fidget from home picks a spot up to NPC_WANDER away sideways and half that up or down;
        // the next one away from home leads back. Roaming NPCs are left out because their targets
        // come from the server's walks.
        if (std::hypot(life.x - life.hx, life.y - life.hy) <= HOME_PX) {
          life.tx = life.hx - NPC_WANDER + _npc_rand(2.0 * NPC_WANDER);
          life.ty = life.hy - NPC_WANDER / 2.0 + _npc_rand(NPC_WANDER);
        } else {
          life.tx = life.hx;
          life.ty = life.hy;
        }
        life.spd = NPC_SPEED;
      } else if (act == "work") {
        // Gives 2 to 4 swings, played one at a time by step 2.
        life.work = 2 + std::min(2, int(_npc_rand(3.0)));
      }
    }

    // 2. Work swings.
    if (life.work > 0 && !attacking && now >= life.work_at) {
      --life.work;
      life.work_at = now + 0.75;
      npc->facing = life.base_f;
      npc->attack("melee");
    }

    // 3. Movement and facing.
    const double gap = std::hypot(life.tx - life.x, life.ty - life.y);
    bool moving = false;
    if (gap > 0.5 && !attacking) {
      // Capped at the gap so that a long frame cannot overshoot the target, and a negative dt
      // moves nothing.
      const double step = std::min(gap, life.spd * std::max(0.0, dt));
      const Vec2 dir{float((life.tx - life.x) / gap), float((life.ty - life.y) / gap)};
      life.x += dir.x * step;
      life.y += dir.y * step;
      moving = true;
      npc->facing = _move_face(dir, npc->facing);
    } else if (d < NPC_FACE_RANGE) {
      npc->facing = _face(Vec2{float(player.x - life.x), float(player.y - life.y)}, npc->facing);
    } else if (!attacking) {
      npc->facing = now < life.look_until ? life.look_f : life.base_f;
    }

    // 4. Drawn at whole pixels.
    npc->set_position({float(std::round(life.x)), float(std::round(life.y))});
    npc->moving = moving;
    if (debug && moving && life.roam) {
      auto& frames = debug_frames();
      frames.push_back(std::max(0, npc->frame()));
      if (frames.size() >= 120) {
        int standing = 0, flips = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
          if (frames[i] == 0) ++standing;
          if (i > 0 && (frames[i] == 0) != (frames[i - 1] == 0)) ++flips;
        }
        char b[160];
        std::snprintf(b, sizeof b, "[npc] %s 120 walking frames: standing-pose frames=%d flips=%d", id.c_str(),
                      standing, flips);
        engine::log_info(b);
        frames.clear();
      }
    }

    // 5. Lines.
    if (now >= life.chat_at) {
      // The timer restarts even when nobody is near, so a line is not saved up for the moment a
      // player arrives. The wait is 14 to 36 s.
      life.chat_at = now + 14.0 + _npc_rand(22.0);
      if (d < NPC_TALK_RANGE && !paused) {
        // Lines for this NPC's own name come first, then those of its kind, then the guard's.
        const Json* lines = engine::jfind(name_lines, engine::jstr(npc_data[id], "n"));
        if (!lines || !lines->is_array() || lines->empty()) lines = engine::jfind(lines_table, kind);
        if (!lines || !lines->is_array() || lines->empty()) lines = engine::jfind(lines_table, "guard");
        const std::string text = lines ? pick_line(*lines, _npc_rand(1.0)) : "";
        if (!text.empty()) npc->say(text);
      }
    }
  }
}

}  // namespace nadrel
