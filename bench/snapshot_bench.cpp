// Applying one world snapshot against reading it, in one run: a snapshot of 300 entities (200
// players, a third of them in enhanced gear and some with auras, 100 monsters) with a burst of
// combat events is applied through the world screen's
// `_on_snap` on a built map, followed by one frame of interpolation of every entity; the same
// snapshot's JSON text is parsed with `json_parse`. The entities exist already (as in play, after
// the first snapshot made them); the first application, which makes them, is printed apart.
// Prints the median and best time of each, their ratio, and whether applying with interpolation
// costs no more than the parse; the same without the events, and what each kind of event costs.
//
//   bench_snapshot_bench [rounds]
#include "tests/client/world_screen_fixture.h"

#include "engine/platform/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::Json;
using Clock = std::chrono::steady_clock;

constexpr int PLAYERS = 200;
constexpr int MONSTERS = 100;
constexpr double MAP_PX = 200 * 32;

// One snapshot at server time t: every entity a little further along its way; looks and monster
// statics only when `first`, as a server sends them on first sight.
Json snapshot(double t, bool first, std::mt19937& rng) {
  auto coord = [&](int i, double speed) {
    const double base = double((i * 7919) % 6000) + 100;
    return std::fmod(base + t * speed, MAP_PX - 200) + 100;
  };
  static const char* faces[] = {"north", "south", "east", "west"};
  Json p = Json::array();
  for (int i = 0; i < PLAYERS; ++i) {
    Json row{{"id", fmt::format("p_{}_0", i)},
             {"x", coord(i, 60)},
             {"y", coord(i * 3 + 1, 40)},
             {"u", fmt::format("p_{}", i)},
             {"n", fmt::format("Hero {}", i)},
             {"ti", i % 3 == 0 ? "the Bold" : ""},
             {"gn", i % 4 == 0 ? "Lanternbearers" : ""},
             {"hp", 100 + int(rng() % 100)},
             {"mhp", 200},
             {"f", faces[(i + int(t * 2)) % 4]},
             {"m", i % 5 == 0 ? 0 : 1},
             {"sp", i % 7 == 0 ? 1 : 0}};
    if (first)
      row["look"] = {{"body", i % 2 ? "male" : "female"}, {"head", i % 2 ? "male" : "female"}, {"eyes", "brown"},
                     {"legs", "pants_brown"}, {"feet", "boots_brown"}, {"torso", "plate_iron"},
                     {"hair", "short_brown"}, {"weapon", "sword"}};
    if (i % 6 == 0) row["st"] = Json::array({"haste"});
    // Enhanced gear on a third of the players and an aura on every ninth, sent with every row.
    if (i % 3 == 0) {
      row["eq"] = {{"gw", {{"w", {8 + i % 3, "epic"}}, {"a", {9, "legendary"}}}}};
      if (i % 9 == 0) row["eq"]["aura"] = "frost";
    }
    p.push_back(std::move(row));
  }
  Json m = Json::array();
  for (int i = 0; i < MONSTERS; ++i) {
    Json row{{"id", fmt::format("m{}", i)}, {"x", coord(i * 5 + 2, 30)}, {"y", coord(i * 11 + 3, 25)},
             {"hp", 20 + int(rng() % 100)}, {"f", faces[i % 4]}, {"m", i % 3 == 0 ? 0 : 1},
             {"st", i % 4 == 0 ? "attack" : "wander"}};
    if (first) {
      row["n"] = "Meadow Slime";
      row["s"] = fmt::format("00{}_1", 1 + i % 3);
      row["lv"] = 2 + i % 5;
      row["mhp"] = 120;
    }
    if (i % 10 == 0) row["fx"] = Json::array({"poison"});
    m.push_back(std::move(row));
  }
  // A busy moment of a fight: hits (some critical, some damage over time), swings, casts, a heal.
  Json ev = Json::array();
  for (int i = 0; i < 10; ++i)
    ev.push_back({{"t", "hit"}, {"id", fmt::format("m{}", int(rng() % MONSTERS))}, {"a", 5 + int(rng() % 40)},
                  {"c", i % 4 == 0 ? 1 : 0}, {"ally", 0}});
  for (int i = 0; i < 3; ++i)
    ev.push_back({{"t", "hit"}, {"id", fmt::format("p_{}_0", int(rng() % PLAYERS))}, {"a", 4}, {"c", 0}, {"ally", 1}});
  ev.push_back({{"t", "hit"}, {"id", "m3"}, {"a", 3}, {"c", 0}, {"ally", 0}, {"dot", "poison"}});
  for (int i = 0; i < 4; ++i)
    ev.push_back({{"t", "swing"}, {"id", fmt::format("p_{}_0", int(rng() % PLAYERS))}, {"f", "east"}, {"k", "melee"}});
  ev.push_back({{"t", "cast"}, {"id", "p_5_0"}, {"x", 500}, {"y", 400}, {"n", "Fire Bolt"}, {"e", "fire"}});
  ev.push_back({{"t", "heal"}, {"id", "p_8_0"}, {"a", 30}});
  return Json{{"t", t}, {"p", std::move(p)}, {"m", std::move(m)}, {"ev", std::move(ev)}, {"pr", Json::array()}};
}

struct Figures {
  double median_us = 0, best_us = 0;
};

Figures figures(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us.front()};
}

double since_us(Clock::time_point at) { return std::chrono::duration<double, std::micro>(Clock::now() - at).count(); }

// The world screen on its services with a large map entered, as the world screen's tests build it.
class SnapshotBench : public nadrel::testing_world::WorldFixture {
 public:
  void TestBody() override {}
  void start() {
    SetUp();
    docs["wide"] = nadrel::testing_world::map_doc(200, 200);
    enter("wide");
  }
  void stop() { TearDown(); }
  nadrel::WorldScreen* screen() { return world; }
  void step() { frames(1); }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 400;
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SnapshotBench bench;
  bench.start();
  nadrel::WorldScreen* w = bench.screen();
  if (!w->active()) {
    std::fprintf(stderr, "the map did not build\n");
    return 1;
  }
  std::mt19937 rng(7);
  double t = 1.0e9;

  // First sight: every entity is made.
  const Json first = snapshot(t, true, rng);
  auto at = Clock::now();
  w->_on_snap(first);
  w->_interp_all(w->server_now());
  const double first_us = since_us(at);
  const std::size_t made = w->ents.size();

  // "apply" as the second argument: only applications (of a few snapshots with rising times), for
  // a profiler; "rows": the same without the events.
  if (argc > 2 && (std::string(argv[2]) == "apply" || std::string(argv[2]) == "rows")) {
    std::vector<Json> few;
    for (int i = 0; i < 8; ++i) {
      few.push_back(snapshot(t + 0.08 * i, false, rng));
      if (std::string(argv[2]) == "rows") few.back()["ev"] = Json::array();
    }
    for (int i = 0; i < rounds; ++i) {
      t += 0.08;
      few[i % 8]["t"] = t;
      w->_on_snap(few[i % 8]);
      w->_interp_all(w->server_now());
    }
    bench.stop();
    return 0;
  }

  // The steady state: the same entities, newer positions, a burst of events each time; then the
  // same without the events. Each round parses the text, then applies and interpolates.
  struct Run {
    Figures apply, parse;
    double paired = 0;  // the median of each round's own ratio (load changes between rounds)
    std::size_t bytes = 0, events = 0, members = 0;
  };
  auto run = [&](bool events) {
    std::vector<Json> snaps;
    std::vector<std::string> texts;
    for (int i = 0; i < rounds; ++i) {
      t += 0.08;
      snaps.push_back(snapshot(t, false, rng));
      if (!events) snaps.back()["ev"] = Json::array();
      texts.push_back(engine::json_dump(snaps.back()));
    }
    Run r;
    r.bytes = texts[0].size();
    r.events = engine::jarr(snaps[0], "ev").size();
    std::vector<double> apply_us, parse_us, paired;
    for (int i = 0; i < rounds; ++i) {
      auto at = Clock::now();
      auto parsed = engine::json_parse(texts[i]);
      parse_us.push_back(since_us(at));
      r.members += parsed ? parsed->size() : 0;

      at = Clock::now();
      w->_on_snap(snaps[i]);
      w->_interp_all(w->server_now());
      apply_us.push_back(since_us(at));
      paired.push_back(apply_us.back() / parse_us.back());
      // The frame the game would draw next (not timed): effects run and finished ones go.
      bench.step();
    }
    r.apply = figures(apply_us);
    r.parse = figures(parse_us);
    r.paired = figures(paired).median_us;
    return r;
  };
  const Run busy = run(true);
  const Run quiet = run(false);

  // What each kind of event costs on its own, applied after the rows of its snapshot.
  std::map<std::string, std::vector<double>> per_kind;
  for (int i = 0; i < std::max(20, rounds / 4); ++i) {
    t += 0.08;
    Json snap = snapshot(t, false, rng);
    const Json events = snap["ev"];
    snap["ev"] = Json::array();
    w->_on_snap(snap);
    for (const auto& ev : events) {
      at = Clock::now();
      w->_event(ev);
      per_kind[engine::jstr(ev, "t") + (engine::jint(ev, "ally", 0) ? " (ally)" : "")].push_back(since_us(at));
    }
    bench.step();
  }

  std::printf("snapshot: %d players, %d monsters, %zu events, %zu bytes of JSON; %zu entities made, %zu kept\n",
              PLAYERS, MONSTERS, busy.events, busy.bytes, made, w->ents.size());
  std::printf("first application (makes every entity): %.0f us\n", first_us);
  for (const auto& [name, r] : {std::pair<const char*, const Run&>{"with events", busy}, {"rows only", quiet}}) {
    std::printf("%s: apply + interpolate median %.0f us (best %.0f), json_parse median %.0f us (best %.0f); "
                "ratio %.2f (of medians %.2f)\n",
                name, r.apply.median_us, r.apply.best_us, r.parse.median_us, r.parse.best_us, r.paired,
                r.apply.median_us / r.parse.median_us);
  }
  std::printf("events, median each:");
  for (const auto& [kind, us] : per_kind) std::printf(" %s %.1f us;", kind.c_str(), figures(us).median_us);
  std::printf("\ntarget apply + interpolate <= parse, with events: %s\n", busy.paired <= 1.0 ? "met" : "missed");
  const std::size_t parsed_members = busy.members + quiet.members;
  bench.stop();
  return parsed_members > 0 && made >= PLAYERS + MONSTERS ? 0 : 1;
}
