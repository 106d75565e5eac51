// Decoding of world-snapshot frames: from the WebSocket's text frames up to the socket's `event`
// signal, against Node's socket.io-parser decoding the same frames in the same run (the script
// next to this file). Prints both rates and their ratio; the aim is at least three times Node.
//
//   bench_socketio_bench [--benchmark_min_time=2] [--frames=N]
#include "source_paths.h"
#include "client/net/socketio.h"
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/net/websocket_peer.h"
#include "engine/platform/json.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using engine::Json;

constexpr int PLAYERS = 200;
constexpr int MONSTERS = 100;

// Hands out whatever frames it was given, always open.
class FeedPeer : public engine::WebSocketPeer {
 public:
  std::deque<Packet> inbound;
  void set_handshake_headers(std::vector<std::string>) override {}
  void set_inbound_buffer_size(std::size_t) override {}
  void set_outbound_buffer_size(std::size_t) override {}
  void set_max_queued_packets(std::size_t) override {}
  void set_max_queued_bytes(std::size_t) override {}
  int connect_to_url(const std::string&) override { return 0; }
  void poll() override {}
  State state() const override { return State::open; }
  std::size_t available_packet_count() const override { return inbound.size(); }
  std::optional<Packet> get_packet() override {
    if (inbound.empty()) return std::nullopt;
    Packet p = std::move(inbound.front());
    inbound.pop_front();
    return p;
  }
  int send_text(std::string_view) override { return 0; }
  int send_binary(std::string_view) override { return 0; }
  void close(int, std::string_view) override {}
  int close_code() const override { return -1; }
  std::string close_reason() const override { return {}; }
};

double coord(std::mt19937& rng) { return std::uniform_int_distribution<int>(0, 640000)(rng) / 100.0; }

Json look(std::mt19937& rng) {
  static const char* parts[] = {"body", "head", "eyes",   "legs", "feet", "torso",
                                "hair", "hat",  "weapon", "back", "wings"};
  Json l = Json::object();
  for (const char* p : parts) {
    const int pick = static_cast<int>(rng() % 7);
    l[p] = pick == 0 ? std::string() : fmt::format("{}_{:02}", p, pick);
  }
  l["gw"] = {{"w", {rng() % 11, rng() % 5}}, {"a", {rng() % 11, rng() % 5}}, {"h", {rng() % 11, rng() % 5}}};
  l["aura"] = rng() % 4 == 0 ? "ember" : "";
  return l;
}

Json statuses(std::mt19937& rng) {
  static const char* kinds[] = {"poison", "haste", "shield", "burn", "slow", "regen"};
  Json s = Json::array();
  const int n = static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i)
    s.push_back({{"id", kinds[rng() % 6]}, {"t", (rng() % 1000) / 100.0}, {"stacks", rng() % 3 + 1}});
  return s;
}

std::string snapshot_frame(std::mt19937& rng, int tick) {
  static const char* facings[] = {"north", "south", "east", "west"};
  Json players = Json::array();
  for (int i = 0; i < PLAYERS; ++i) {
    const int hp_max = 100 + static_cast<int>(rng() % 400);
    players.push_back({{"id", fmt::format("p{}", 1000 + i)},
                       {"name", fmt::format("Hero{}_{}", i, rng() % 100)},
                       {"x", coord(rng)},
                       {"y", coord(rng)},
                       {"facing", facings[rng() % 4]},
                       {"hp", static_cast<int>(rng() % hp_max)},
                       {"hp_max", hp_max},
                       {"mp", static_cast<int>(rng() % 200)},
                       {"lvl", 1 + static_cast<int>(rng() % 60)},
                       {"moving", rng() % 2 == 0},
                       {"sprint", rng() % 5 == 0},
                       {"look", look(rng)},
                       {"statuses", statuses(rng)}});
  }
  Json monsters = Json::array();
  static const char* kinds[] = {"wolf", "slime", "bandit", "wraith", "golem"};
  for (int i = 0; i < MONSTERS; ++i) {
    const char* kind = kinds[rng() % 5];
    const int hp_max = 50 + static_cast<int>(rng() % 2000);
    monsters.push_back(
        {{"id", fmt::format("m{}", 5000 + i)},
         {"kind", kind},
         {"name", fmt::format("{} of the marsh", kind)},
         {"x", coord(rng)},
         {"y", coord(rng)},
         {"facing", facings[rng() % 4]},
         {"hp", static_cast<int>(rng() % hp_max)},
         {"hp_max", hp_max},
         {"target", rng() % 3 == 0 ? Json(fmt::format("p{}", 1000 + rng() % PLAYERS)) : Json(nullptr)},
         {"look", {{"tint", "#a0c8ff"}, {"scale", 1.0 + (rng() % 50) / 100.0}, {"variant", rng() % 3}}},
         {"statuses", statuses(rng)}});
  }
  Json events = Json::array();
  for (int i = 0; i < 8; ++i)
    events.push_back({{"kind", "hit"},
                      {"src", fmt::format("p{}", 1000 + rng() % PLAYERS)},
                      {"dst", fmt::format("m{}", 5000 + rng() % MONSTERS)},
                      {"amount", rng() % 300},
                      {"crit", rng() % 4 == 0}});
  Json snap = {{"t", 86400.0 + tick * 0.05},
               {"map", "town_square"},
               {"players", std::move(players)},
               {"mobs", std::move(monsters)},
               {"events", std::move(events)}};
  return "42" + engine::json_dump(Json::array({"world_snap", std::move(snap)}));
}

std::vector<std::string>& frames() {
  static std::vector<std::string> f;
  return f;
}

std::size_t frames_bytes() {
  std::size_t n = 0;
  for (const auto& f : frames()) n += f.size();
  return n;
}

void BM_SocketIODecodeSnapshots(benchmark::State& state) {
  engine::ManualClock clock;
  FeedPeer* feed = nullptr;
  engine::set_websocket_factory([&feed] {
    auto p = std::make_unique<FeedPeer>();
    feed = p.get();
    return p;
  });
  auto tree = std::make_unique<engine::SceneTree>(clock);
  auto* sock = tree->root()->make_child<nadrel::SocketIO>();
  sock->open("http://127.0.0.1:1", "");
  std::size_t events = 0, entities = 0;
  sock->event.connect([&](const std::string& name, const Json& data) {
    ++events;
    if (name == "world_snap")
      entities += engine::jarr(data, "players").size() + engine::jarr(data, "mobs").size();
  });
  const std::size_t per_frame = PLAYERS + MONSTERS;

  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& f : frames()) feed->inbound.push_back({f, true});
    state.ResumeTiming();
    tree->step();
  }
  if (events != state.iterations() * frames().size() || entities != events * per_frame)
    state.SkipWithError("not every frame reached the event signal");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames().size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames_bytes()));
  tree.reset();
  engine::set_websocket_factory({});
}
BENCHMARK(BM_SocketIODecodeSnapshots)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.1)
    ->Repetitions(20);

// Keeps the console output, the best repetition's rates (the machine may be busy; Node's side
// reports its best round too) and the mean.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  double frames_per_s = 0, bytes_per_s = 0, sum_frames_per_s = 0;
  int repetitions = 0;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      auto fps = r.counters.find("items_per_second");
      auto bps = r.counters.find("bytes_per_second");
      if (fps == r.counters.end() || bps == r.counters.end()) continue;
      sum_frames_per_s += fps->second;
      ++repetitions;
      if (fps->second > frames_per_s) {
        frames_per_s = fps->second;
        bytes_per_s = bps->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int count = 60;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--frames=", 0) == 0) {
      count = std::max(1, std::atoi(a.c_str() + 9));
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(args.size());
  std::mt19937 rng(20240611);
  for (int i = 0; i < count; ++i) frames().push_back(snapshot_frame(rng, i));
  const double mb = frames_bytes() / 1e6;
  std::printf("%d world snapshot frames, %.2f MB (%.1f kB each), %d players and %d monsters per frame\n",
              count, mb, mb * 1000 / count, PLAYERS, MONSTERS);

  benchmark::Initialize(&n, args.data());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.frames_per_s <= 0) return 1;

  // The same frames through Node's parser.
  const auto file =
      std::filesystem::temp_directory_path() / fmt::format("nadrel_snap_frames_{}.txt", ::getpid());
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& f : frames()) out << f << '\n';
  }
  const std::string script = std::string(NADREL_SOURCE_DIR) + "/bench/socketio_node_bench.js";
  const std::string cmd = fmt::format("node '{}' '{}' 2", script, file.string());
  std::string line;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) line += buf;
    ::pclose(p);
  }
  std::filesystem::remove(file);
  const auto node = engine::json_parse(line);
  if (!node || !node->is_object()) {
    std::printf("Node baseline failed: %s\n", line.c_str());
    return 1;
  }
  const double node_fps = engine::jnum(*node, "frames_per_s");
  const double node_mbs = engine::jnum(*node, "mb_per_s");
  const double ours_mbs = reporter.bytes_per_s / 1e6;
  const double ours_mean = reporter.repetitions ? reporter.sum_frames_per_s / reporter.repetitions : 0;
  const double node_mean = engine::jnum(*node, "mean_frames_per_s");
  std::printf("\n%-32s %12s %10s %14s\n", "decoder (best of the run)", "frames/s", "MB/s", "mean frames/s");
  std::printf("%-32s %12.1f %10.1f %14.1f\n", "SocketIO (to the event signal)", reporter.frames_per_s,
              ours_mbs, ours_mean);
  std::printf("%-32s %12.1f %10.1f %14.1f\n",
              ("socket.io-parser, Node " + engine::jstr(*node, "node")).c_str(), node_fps, node_mbs,
              node_mean);
  if (node_mean > 0) std::printf("ratio of the means %.2fx\n", ours_mean / node_mean);
  const double ratio = reporter.frames_per_s / node_fps;
  std::printf("ratio %.2fx (target at least 3x): %s\n", ratio, ratio >= 3.0 ? "met" : "NOT met");
  return 0;
}
