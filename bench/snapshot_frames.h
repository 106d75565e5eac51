/*
 * Builds lists of ready-made text frames from seeded random generators, so that with the same
 * standard library a benchmark decodes the same text on every run. Small helpers draw a position,
 * an outfit, a status list or a facing from the caller's generator, and the two stream builders
 * assemble these into JSON that frame_of turns into text. One builder draws each snapshot afresh;
 * the other carries its players and monsters from snapshot to snapshot and changes them a little.
 * Everything in a stream shares one generator, so adding, removing or reordering a single draw
 * shifts the values drawn after it.
 */
#pragma once
// World-snapshot frames for the decoding benchmarks, as WebSocket text frames ("42[...]").
//
// uniform_snapshots: every frame has one shape (200 players, 100 monsters, the same keys and row
// lengths); only the values change. server_stream: frames as a server sends them over a while of
// play: players join and leave (the rows shift), monsters die and come back, rows carry optional
// keys and lists of every length, and other events (chat, HUD figures, toasts, party and effect
// updates) come between the snapshots.
#include "engine/platform/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench_frames {

using engine::Json;

// Draws whole hundredths from 0 to 640000, both ends included, so the result lies between 0.00 and
// 6400.00: a draw of 123456 becomes 1234.56.
inline double coord(std::mt19937& rng) { return std::uniform_int_distribution<int>(0, 640000)(rng) / 100.0; }

inline Json look(std::mt19937& rng) {
  static const char* parts[] = {"body", "head", "eyes", "legs", "feet", "torso", "hair", "hat", "weapon", "back", "wings"};
  Json l = Json::object();
  for (const char* p : parts) {
    // Of the seven outcomes, 0 gives an empty string under a key that is still present, and 1 to 6
    // give a numbered name: a 3 for "hat" becomes "hat_03".
    const int pick = static_cast<int>(rng() % 7);
    l[p] = pick == 0 ? std::string() : fmt::format("{}_{:02}", p, pick);
  }
  l["gw"] = {{"w", {rng() % 11, rng() % 5}}, {"a", {rng() % 11, rng() % 5}}, {"h", {rng() % 11, rng() % 5}}};
  l["aura"] = rng() % 4 == 0 ? "ember" : "";
  return l;
}

// The length may reach most itself: with 3 the remainder is taken by 4, giving 0 to 3 entries. A
// value of -1 would make it a remainder by zero, so most must not be negative. Kinds are drawn
// independently, so a list can hold the same one twice.
inline Json statuses(std::mt19937& rng, int most) {
  static const char* kinds[] = {"poison", "haste", "shield", "burn", "slow", "regen"};
  Json s = Json::array();
  const int n = static_cast<int>(rng() % static_cast<unsigned>(most + 1));
  for (int i = 0; i < n; ++i)
    s.push_back({{"id", kinds[rng() % 6]}, {"t", (rng() % 1000) / 100.0}, {"stacks", rng() % 3 + 1}});
  return s;
}

inline const char* facing(std::mt19937& rng) {
  static const char* facings[] = {"north", "south", "east", "west"};
  return facings[rng() % 4];
}

// Puts the event's name and data in a two-element array behind "42", the Engine.IO digit for a
// message and the Socket.IO digit for an event. The benchmark's tally recognises snapshots by the
// exact start of this text, so a change of prefix or spacing has to be made there too.
inline std::string frame_of(const std::string& name, Json data) {
  return "42" + engine::json_dump(Json::array({name, std::move(data)}));
}

// Both players and monsters must be above zero, because targets and events take remainders by
// them. Ids restart in each frame, so with the defaults every snapshot lists p1000 to p1199 and
// m5000 to m5099. A count of zero gives an empty list.
inline std::vector<std::string> uniform_snapshots(int count, int players = 200, int monsters = 100) {
  std::mt19937 rng(20240611);
  std::vector<std::string> frames;
  for (int tick = 0; tick < count; ++tick) {
    Json ps = Json::array();
    for (int i = 0; i < players; ++i) {
      // Drawn before the row because hp is a remainder by it: a maximum of 100 gives an hp of 0 to
      // 99, never full health.
      const int hp_max = 100 + static_cast<int>(rng() % 400);
      ps.push_back({{"id", fmt::format("p{}", 1000 + i)},
                    {"name", fmt::format("Hero{}_{}", i, rng() % 100)},
                    {"x", coord(rng)},
                    {"y", coord(rng)},
                    {"facing", facing(rng)},
                    {"hp", static_cast<int>(rng() % hp_max)},
                    {"hp_max", hp_max},
                    {"mp", static_cast<int>(rng() % 200)},
                    {"lvl", 1 + static_cast<int>(rng() % 60)},
                    {"moving", rng() % 2 == 0},
                    {"sprint", rng() % 5 == 0},
                    {"look", look(rng)},
                    {"statuses", statuses(rng, 3)}});
    }
    Json ms = Json::array();
    static const char* kinds[] = {"wolf", "slime", "bandit", "wraith", "golem"};
    for (int i = 0; i < monsters; ++i) {
      const char* kind = kinds[rng() % 5];
      const int hp_max = 50 + static_cast<int>(rng() % 2000);
      ms.push_back({{"id", fmt::format("m{}", 5000 + i)},
                    {"kind", kind},
                    {"name", fmt::format("{} of the marsh", kind)},
                    {"x", coord(rng)},
                    {"y", coord(rng)},
                    {"facing", facing(rng)},
                    {"hp", static_cast<int>(rng() % hp_max)},
                    {"hp_max", hp_max},
                    {"target", rng() % 3 == 0 ? Json(fmt::format("p{}", 1000 + rng() % players)) : Json(nullptr)},
                    {"look", {{"tint", "#a0c8ff"}, {"scale", 1.0 + (rng() % 50) / 100.0}, {"variant", rng() % 3}}},
                    {"statuses", statuses(rng, 3)}});
    }
    Json events = Json::array();
    for (int i = 0; i < 8; ++i)
      events.push_back({{"kind", "hit"},
                        {"src", fmt::format("p{}", 1000 + rng() % players)},
                        {"dst", fmt::format("m{}", 5000 + rng() % monsters)},
                        {"amount", rng() % 300},
                        {"crit", rng() % 4 == 0}});
    // Snapshots are 0.05 apart, so tick 10 carries the time 86400.5.
    frames.push_back(frame_of("world_snap", {{"t", 86400.0 + tick * 0.05},
                                             {"map", "town_square"},
                                             {"players", std::move(ps)},
                                             {"mobs", std::move(ms)},
                                             {"events", std::move(events)}}));
  }
  return frames;
}

// One player or monster as the server keeps it between snapshots.
struct Body {
  // Kept as a bare number; the rows add the "p" or "m" in front of it.
  int id = 0;
  std::string name;
  double x = 0, y = 0;
  int hp_max = 100, lvl = 1;
  Json look;
  bool boss = false;
};

// Bodies keep their name, position, maximum health and look between snapshots, while health,
// facing and statuses are drawn anew for each row. If snapshot_count is given, it receives the
// number of world_snap frames, which is smaller than the list's size once other events are mixed
// in.
inline std::vector<std::string> server_stream(int snapshots, std::size_t* snapshot_count = nullptr) {
  std::mt19937 rng(777);
  std::vector<Body> players, mobs;
  // These only count up, so no id is used twice in a stream: a dead monster is replaced by one
  // with a new id.
  int next_player = 1000, next_mob = 5000;
  const auto join = [&] {
    Body b;
    b.id = next_player++;
    b.name = fmt::format("{}{}", rng() % 2 ? "Wanderer" : "Knight of the long road ", b.id);
    b.x = coord(rng);
    b.y = coord(rng);
    b.hp_max = 100 + static_cast<int>(rng() % 400);
    b.lvl = 1 + static_cast<int>(rng() % 60);
    b.look = look(rng);
    // New players show up where the server's table had room: anywhere in the list.
    players.insert(players.begin() + static_cast<std::ptrdiff_t>(rng() % (players.size() + 1)), std::move(b));
  };
  const auto spawn = [&] {
    static const char* kinds[] = {"wolf", "slime", "bandit", "wraith", "golem"};
    Body b;
    b.id = next_mob++;
    b.name = fmt::format("{} of the marsh", kinds[rng() % 5]);
    b.x = coord(rng);
    b.y = coord(rng);
    b.hp_max = 50 + static_cast<int>(rng() % 2000);
    // About one monster in forty is a boss, and stays one until it is removed.
    b.boss = rng() % 40 == 0;
    b.look = {{"tint", "#a0c8ff"}, {"scale", 1.0 + (rng() % 50) / 100.0}, {"variant", rng() % 3}};
    mobs.push_back(std::move(b));
  };
  for (int i = 0; i < 180; ++i) join();
  for (int i = 0; i < 100; ++i) spawn();

  std::vector<std::string> frames;
  std::size_t snaps = 0;
  for (int tick = 0; tick < snapshots; ++tick) {
    // Comings and goings.
    const int leaving = static_cast<int>(rng() % 4);
    // The size is tested before each removal, so the list never falls below 120 and the remainder
    // by its size is never by zero.
    for (int i = 0; i < leaving && players.size() > 120; ++i)
      players.erase(players.begin() + static_cast<std::ptrdiff_t>(rng() % players.size()));
    const int joining = static_cast<int>(rng() % 4);
    for (int i = 0; i < joining && players.size() < 260; ++i) join();
    const int dying = static_cast<int>(rng() % 3);
    // The refill below draws its threshold, 90 to 109, again at each test. It can stop as soon as
    // 90 monsters are there and must stop at 109.
    for (int i = 0; i < dying && !mobs.empty(); ++i)
      mobs.erase(mobs.begin() + static_cast<std::ptrdiff_t>(rng() % mobs.size()));
    while (mobs.size() < 90 + rng() % 20) spawn();

    Json ps = Json::array();
    for (auto& p : players) {
      // The cast comes before the subtraction because the generator's values are unsigned: 30 -
      // 100 would wrap around instead of giving -70, a step of -7.0. Steps run from -10.0 to 9.9
      // and are not clamped, so a player may drift outside the range coord draws from.
      p.x += (static_cast<int>(rng() % 200) - 100) / 10.0;
      p.y += (static_cast<int>(rng() % 200) - 100) / 10.0;
      Json row = {{"id", fmt::format("p{}", p.id)}, {"name", p.name}, {"x", p.x}, {"y", p.y},
                  {"facing", facing(rng)}, {"hp", static_cast<int>(rng() % p.hp_max)}, {"hp_max", p.hp_max},
                  {"mp", static_cast<int>(rng() % 200)}, {"lvl", p.lvl}, {"moving", rng() % 2 == 0}};
      // From here on keys appear only in some rows. A sprint key is either true or absent, unlike
      // in uniform_snapshots, where it is always written.
      if (rng() % 5 == 0) row["sprint"] = true;
      if (rng() % 7 == 0) row["cast"] = {{"skill", fmt::format("skill_{}", rng() % 30)}, {"t", (rng() % 100) / 100.0}};
      if (rng() % 11 == 0) row["emote"] = "wave";
      if (rng() % 13 == 0) row["guild"] = fmt::format("Order of the {} Star", rng() % 2 ? "Seventh" : "Pale");
      row["look"] = p.look;
      row["statuses"] = statuses(rng, 5);
      ps.push_back(std::move(row));
    }
    Json ms = Json::array();
    for (auto& m : mobs) {
      m.x += (static_cast<int>(rng() % 100) - 50) / 10.0;
      Json row = {{"id", fmt::format("m{}", m.id)}, {"name", m.name}, {"x", m.x}, {"y", m.y},
                  {"facing", facing(rng)}, {"hp", static_cast<int>(rng() % m.hp_max)}, {"hp_max", m.hp_max}};
      // Players have already joined and left for this tick, so a target is always someone listed
      // in the same snapshot. The hit and heal events further down draw from p0 to p1999 and may
      // name a player who is not.
      if (rng() % 3 == 0 && !players.empty())
        row["target"] = fmt::format("p{}", players[rng() % players.size()].id);
      if (m.boss) row["boss"] = {{"phase", rng() % 3}, {"enrage", (rng() % 1000) / 10.0}};
      row["look"] = m.look;
      row["statuses"] = statuses(rng, 3);
      ms.push_back(std::move(row));
    }
    Json events = Json::array();
    const int n_events = static_cast<int>(rng() % 24);
    for (int i = 0; i < n_events; ++i) {
      switch (rng() % 4) {
        case 0:
          events.push_back({{"kind", "hit"}, {"src", fmt::format("p{}", rng() % 2000)},
                            {"dst", fmt::format("m{}", rng() % 8000)}, {"amount", rng() % 300},
                            {"crit", rng() % 4 == 0}});
          break;
        case 1:
          events.push_back({{"kind", "heal"}, {"src", fmt::format("p{}", rng() % 2000)}, {"amount", rng() % 90}});
          break;
        case 2:
          events.push_back({{"kind", "death"}, {"id", fmt::format("m{}", rng() % 8000)}});
          break;
        default: {
          Json items = Json::array();
          // The bound is drawn again at each test, which favours short lists: one in five is
          // empty, and four items is the most.
          for (unsigned k = 0; k < rng() % 5; ++k) items.push_back({{"name", "Iron ore"}, {"quantity", rng() % 9 + 1}});
          events.push_back({{"kind", "loot"}, {"id", fmt::format("c{}", rng() % 100)}, {"items", std::move(items)}});
        }
      }
    }
    Json projectiles = Json::array();
    for (unsigned i = 0; i < rng() % 12; ++i)
      projectiles.push_back({{"id", rng() % 100000}, {"x", coord(rng)}, {"y", coord(rng)}, {"vx", 3.5}, {"vy", -1.25}});
    Json snap = {{"t", 86400.0 + tick * 0.05}, {"map", "town_square"}, {"players", std::move(ps)},
                 {"mobs", std::move(ms)}, {"events", std::move(events)}};
    // With nothing in flight the key is left out rather than sent as an empty list, so the
    // snapshot's own set of keys varies too.
    if (!projectiles.empty()) snap["projectiles"] = std::move(projectiles);
    frames.push_back(frame_of("world_snap", std::move(snap)));
    ++snaps;

    // What else the server says between two snapshots.
    for (unsigned i = 0; i < rng() % 4; ++i) {
      // The loop's bound is redrawn here as well: a quarter of the snapshots are followed by
      // nothing, and only 3/4 * 1/2 * 1/4, about one in eleven, by three messages.
      switch (rng() % 5) {
        case 0:
          frames.push_back(frame_of("chat", {{"from", fmt::format("Wanderer{}", rng() % 2000)}, {"channel", "world"},
                                             {"text", "anyone selling iron ore? paying well"}}));
          break;
        case 1:
          frames.push_back(frame_of("hud_stats", {{"hp", rng() % 500}, {"hp_max", 500}, {"mp", rng() % 200},
                                                  {"mp_max", 200}, {"xp", rng() % 100000}, {"gold", rng() % 9999}}));
          break;
        case 2:
          // The payload here is a bare string, so the decoder also meets an event whose data is
          // not an object.
          frames.push_back("42[\"toast\",\"The market closes in five minutes.\"]");
          break;
        // The braces are needed: without them the jump to default would cross the initialisation
        // of members, which does not compile.
        case 3: {
          Json members = Json::array();
          for (unsigned k = 0; k < 1 + rng() % 4; ++k)
            members.push_back({{"pid", fmt::format("p{}", rng() % 2000)}, {"hp", rng() % 500}, {"online", true}});
          frames.push_back(frame_of("party_update", {{"members", std::move(members)}}));
          break;
        }
        default:
          frames.push_back(frame_of("world_fx", {{"kind", "shock_ring"}, {"x", coord(rng)}, {"y", coord(rng)},
                                                 {"radius", 96}, {"color", "#ffcc66"}}));
      }
    }
  }
  if (snapshot_count) *snapshot_count = snaps;
  return frames;
}

}  // namespace bench_frames
