// Decoding of world-snapshot frames: from the WebSocket's text frames up to the socket's `event`
// signal, against Node's socket.io-parser decoding the same frames in the same run (the script
// next to this file). Three streams: 60 snapshots of one shape; frames as a server sends them
// (players joining and leaving, rows of different lengths, other events between the snapshots),
// decoded with the socket's storage reuse as it runs in the client; and the same frames with every
// event decoded into fresh storage. Prints each rate, Node's, and the ratios; the aim is at least
// twice Node's rate on the server's frames, with and without the reuse.
//
//   bench_socketio_bench [--benchmark_min_time=2] [--frames=N]
#include "source_paths.h"
#include "bench/snapshot_frames.h"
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
#include <map>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using engine::Json;

// Hands out whatever frames it was given, always open.
class FeedPeer : public engine::WebSocketPeer {
 public:
  // Filled by decode before each timed step and emptied from the front by get_packet, so frames
  // arrive in stream order.
  std::deque<Packet> inbound;
  void set_handshake_headers(std::vector<std::string>) override {}
  void set_inbound_buffer_size(std::size_t) override {}
  void set_outbound_buffer_size(std::size_t) override {}
  // Queue limits are ignored, which lets decode queue a whole stream at once.
  void set_max_queued_packets(std::size_t) override {}
  void set_max_queued_bytes(std::size_t) override {}
  int connect_to_url(const std::string&) override { return 0; }
  void poll() override {}
  // Open from the start, so no time passes in connecting.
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

// The totals describe frames and are valid only after tally has run on them; decode uses them as
// the expected result.
struct Stream {
  std::string name;
  std::vector<std::string> frames;
  std::size_t bytes = 0;
  std::size_t entities = 0;  // players and monsters over all snapshots
};

// A static local lives until the program ends, so the benchmarks registered in main can hold a
// reference to it.
Stream& uniform() {
  static Stream s;
  return s;
}
Stream& server() {
  static Stream s;
  return s;
}

// Starts from zero, so it can be run again after frames change. Bytes cover every frame, entities
// only the snapshots: 60 frames of 200 players and 100 monsters give 18000.
void tally(Stream& s) {
  s.bytes = 0;
  s.entities = 0;
  for (const auto& f : s.frames) {
    s.bytes += f.size();
    if (f.starts_with("42[\"world_snap\"")) {
      // Dropping the two digits leaves plain JSON, an array with the name at 0 and the data at 1.
      const auto args = engine::json_parse(std::string_view(f).substr(2));
      s.entities += engine::jarr((*args)[1], "players").size() + engine::jarr((*args)[1], "mobs").size();
    }
  }
}

// Runs the whole stream through a real SocketIO node once per iteration, with only the peer below
// it replaced. The factory must be in place before the node opens, since that is how feed gets its
// value; the peer belongs to whoever called the factory, and feed only points at it.
void decode(benchmark::State& state, const Stream& stream, bool reuse) {
  engine::ManualClock clock;
  FeedPeer* feed = nullptr;
  engine::set_websocket_factory([&feed] {
    auto p = std::make_unique<FeedPeer>();
    feed = p.get();
    return p;
  });
  auto tree = std::make_unique<engine::SceneTree>(clock);
  auto* sock = tree->root()->make_child<nadrel::SocketIO>();
  sock->set_reuse_event_storage(reuse);
  sock->open("http://127.0.0.1:1", "");
  // These add up over all iterations and are compared once at the end, which keeps the check out
  // of the timed part.
  std::size_t events = 0, entities = 0;
  sock->event.connect([&](const std::string& name, const Json& data) {
    ++events;
    if (name == "world_snap")
      entities += engine::jarr(data, "players").size() + engine::jarr(data, "mobs").size();
  });

  for (auto _ : state) {
    // Refilling copies every frame, because the stream is needed again next round, so it is kept
    // off the clock.
    state.PauseTiming();
    for (const auto& f : stream.frames) feed->inbound.push_back({f, true});
    state.ResumeTiming();
    // One step has to drain the whole queue. Frames left over after the last round would make the
    // totals below fall short.
    tree->step();
  }
  const auto rounds = static_cast<std::size_t>(state.iterations());
  // Three rounds of 60 frames with 300 entities each must give 180 events and 54000 entities. A
  // mismatch marks the run as failed, and RateReporter then leaves its rates out.
  if (events != rounds * stream.frames.size() || entities != rounds * stream.entities)
    state.SkipWithError("not every frame reached the event signal");
  // The library divides these totals by the elapsed time and publishes them as the
  // items_per_second and bytes_per_second counters that RateReporter looks up.
  state.SetItemsProcessed(static_cast<std::int64_t>(rounds * stream.frames.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(rounds * stream.bytes));
  // The event callback refers to local counters and the factory to feed, so the tree is destroyed
  // and the factory cleared while those still exist.
  tree.reset();
  engine::set_websocket_factory({});
}

// Keeps the console output and, per benchmark, the best repetition's rates (the machine may be
// busy; Node's side reports its best round too) and the mean.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  struct Rates {
    double frames_per_s = 0, bytes_per_s = 0, sum_frames_per_s = 0;
    int repetitions = 0;
    double mean() const { return repetitions ? sum_frames_per_s / repetitions : 0; }
  };
  // Keyed by the name given at registration, without the suffixes the library adds for its
  // options.
  std::map<std::string, Rates> rates;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // With repetitions the library also reports mean, median and deviation as runs of their own;
      // counting those would distort the mean kept here.
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      auto fps = r.counters.find("items_per_second");
      auto bps = r.counters.find("bytes_per_second");
      if (fps == r.counters.end() || bps == r.counters.end()) continue;
      Rates& rate = rates[r.run_name.function_name];
      rate.sum_frames_per_s += fps->second;
      ++rate.repetitions;
      // Both rates come from the same repetition. Runs of 900, 1000 and 950 frames/s keep the 1000
      // with its byte rate, and the mean is 950.
      if (fps->second > rate.frames_per_s) {
        rate.frames_per_s = fps->second;
        rate.bytes_per_s = bps->second;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

struct NodeRates {
  double frames_per_s = 0, mb_per_s = 0, mean = 0;
  std::string version;
};

// The same frames through Node's parser.
bool node_rates(const Stream& stream, NodeRates& out) {
  // The process id keeps two benchmarks running at once from overwriting each other's file.
  const auto file =
      std::filesystem::temp_directory_path() / fmt::format("nadrel_snap_frames_{}.txt", ::getpid());
  {
    // The inner block closes the stream, and so flushes it, before Node reads the file. Each frame
    // takes one line, so a frame must not contain a raw newline.
    std::ofstream f(file, std::ios::binary);
    for (const auto& frame : stream.frames) f << frame << '\n';
  }
  const std::string script = std::string(NADREL_SOURCE_DIR) + "/bench/socketio_node_bench.js";
  const std::string cmd = fmt::format("node '{}' '{}' 2", script, file.string());
  std::string line;
  // If the command can't be started, line stays empty. Closing the pipe waits for the script to
  // end, which is why the file is removed only afterwards.
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) line += buf;
    ::pclose(p);
  }
  std::filesystem::remove(file);
  const auto node = engine::json_parse(line);
  if (!node || !node->is_object()) {
    std::printf("Node baseline failed: %s\n", line.c_str());
    return false;
  }
  out.frames_per_s = engine::jnum(*node, "frames_per_s");
  out.mb_per_s = engine::jnum(*node, "mb_per_s");
  out.mean = engine::jnum(*node, "mean_frames_per_s");
  out.version = engine::jstr(*node, "node");
  // A rate of zero counts as failure because the summary divides by it.
  return out.frames_per_s > 0;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 60;
  std::vector<char*> args;
  // Takes out the benchmark's own flag and passes the rest on, program name included.
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--frames=", 0) == 0) {
      // Text that isn't a number reads as 0 and is raised to 1, so there is always a snapshot to
      // divide the averages by.
      count = std::max(1, std::atoi(a.c_str() + 9));
    } else {
      args.push_back(argv[i]);
    }
  }
  int n = static_cast<int>(args.size());
  uniform().name = "one shape";
  uniform().frames = bench_frames::uniform_snapshots(count);
  tally(uniform());
  std::size_t snapshots = 0;
  server().name = "as a server sends";
  server().frames = bench_frames::server_stream(count, &snapshots);
  tally(server());
  std::printf("one shape: %zu world snapshots, %.2f MB, 200 players and 100 monsters each\n",
              uniform().frames.size(), uniform().bytes / 1e6);
  std::printf("as a server sends: %zu frames (%zu snapshots, %zu other events), %.2f MB, %.1f players and monsters "
              "per snapshot on average\n",
              server().frames.size(), snapshots, server().frames.size() - snapshots, server().bytes / 1e6,
              static_cast<double>(server().entities) / static_cast<double>(snapshots));

  // The stream is captured by reference and the flag by value, as the benchmark runs long after
  // this call returns. Twenty short repetitions give the reporter a best and a mean.
  const auto add = [](const char* name, const Stream& stream, bool reuse) {
    benchmark::RegisterBenchmark(name, [&stream, reuse](benchmark::State& st) { decode(st, stream, reuse); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.1)
        ->Repetitions(20);
  };
  // The summary looks results up by these names, so a rename has to be made in both places.
  add("BM_OneShape_Reuse", uniform(), true);
  add("BM_ServerFrames_Reuse", server(), true);
  add("BM_ServerFrames_Fresh", server(), false);

  benchmark::Initialize(&n, args.data());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  NodeRates node_uniform, node_server;
  // Node runs after the benchmarks have finished, so the two never compete for the processor.
  if (!node_rates(uniform(), node_uniform) || !node_rates(server(), node_server)) return 1;

  std::printf("\n%-44s %12s %10s %14s %8s %8s\n", "decoder (best of the run)", "frames/s", "MB/s", "mean frames/s",
              "ratio", "of means");
  bool met = true;
  const auto row = [&](const char* label, const char* bench, const NodeRates& node, bool target) {
    const auto it = reporter.rates.find(bench);
    // A benchmark left out by a filter has no entry and gets no row.
    if (it == reporter.rates.end()) return;
    const auto& r = it->second;
    const double ratio = r.frames_per_s / node.frames_per_s;
    std::printf("%-44s %12.1f %10.1f %14.1f %7.2fx %7.2fx%s\n", label, r.frames_per_s, r.bytes_per_s / 1e6, r.mean(),
                ratio, node.mean > 0 ? r.mean() / node.mean : 0.0, target ? "" : "  (no target)");
    // Only the ratio of the best rates decides: 50000 against Node's 20000 is 2.50x and passes,
    // 39000 is 1.95x and does not. The ratio of means is just printed.
    if (target && ratio < 2.0) met = false;
  };
  const auto node_row = [](const char* label, const NodeRates& node) {
    std::printf("%-44s %12.1f %10.1f %14.1f\n", (std::string(label) + ", Node " + node.version).c_str(),
                node.frames_per_s, node.mb_per_s, node.mean);
  };
  row("SocketIO, one shape, reusing storage", "BM_OneShape_Reuse", node_uniform, false);
  node_row("socket.io-parser, one shape", node_uniform);
  row("SocketIO, server's frames, reusing storage", "BM_ServerFrames_Reuse", node_server, true);
  row("SocketIO, server's frames, fresh storage", "BM_ServerFrames_Fresh", node_server, true);
  node_row("socket.io-parser, server's frames", node_server);
  std::printf("target: at least 2x Node on the server's frames, with and without reuse: %s\n", met ? "met" : "NOT met");
  // A missed target shows only in the printed line; the exit code is 1 only when Node's rates
  // could not be had.
  return 0;
}
