// The engine's JSON readers against the library's own parser, on the same texts in the same run:
// one world snapshot (the event data of a "world_snap" frame, about 115 kB) and one object of
// 80,000 keys (about 1 MB). Prints the best time of each and whether the network reader
// (JsonReader) is at least as fast as nlohmann::json::parse on both.
//
//   bench_json_bench [--benchmark_repetitions=N]
#include "bench/snapshot_frames.h"
#include "engine/platform/json.h"
#include "engine/platform/json_reader.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using engine::Json;

std::string& snapshot_text() {
  static std::string text;
  return text;
}

std::string& many_keys_text() {
  static std::string text;
  return text;
}

void report_size(benchmark::State& state, const std::string& text, std::size_t members) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  if (members == 0) state.SkipWithError("the text did not parse");
}

void BM_Reader(benchmark::State& state, const std::string* text) {
  engine::JsonReader reader;
  std::size_t members = 0;
  for (auto _ : state) {
    auto v = reader.read(*text);
    members = v ? v->size() : 0;
    benchmark::DoNotOptimize(v);
  }
  report_size(state, *text, members);
}

void BM_ReaderInto(benchmark::State& state, const std::string* text) {
  engine::JsonReader reader;
  Json into;
  std::size_t members = 0;
  for (auto _ : state) {
    members = reader.read_into(*text, into) ? into.size() : 0;
    benchmark::DoNotOptimize(into);
  }
  report_size(state, *text, members);
}

void BM_JsonParse(benchmark::State& state, const std::string* text) {
  std::size_t members = 0;
  for (auto _ : state) {
    auto v = engine::json_parse(*text);
    members = v ? v->size() : 0;
    benchmark::DoNotOptimize(v);
  }
  report_size(state, *text, members);
}

template <class Library>
void BM_Library(benchmark::State& state, const std::string* text) {
  std::size_t members = 0;
  for (auto _ : state) {
    auto v = Library::parse(*text, nullptr, false);
    members = v.is_discarded() ? 0 : v.size();
    benchmark::DoNotOptimize(v);
  }
  report_size(state, *text, members);
}

class BestReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best_ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const double ms = r.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      auto [it, fresh] = best_ms.emplace(r.run_name.function_name, ms);
      if (!fresh && ms < it->second) it->second = ms;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string frame = bench_frames::uniform_snapshots(1).front();
  // The event's data, as the socket hands it to the reader without the packet's frame.
  const auto args = engine::json_parse(std::string_view(frame).substr(2));
  snapshot_text() = engine::json_dump((*args)[1]);
  std::string& keys = many_keys_text();
  keys = "{";
  for (int i = 0; i < 80000; ++i) keys += fmt::format("{}\"k{:05}\":{}", i ? "," : "", i, i % 1000);
  keys += "}";
  std::printf("world snapshot %.1f kB, object of 80,000 keys %.2f MB\n", snapshot_text().size() / 1e3,
              keys.size() / 1e6);

  struct Input {
    const char* name;
    const std::string* text;
  };
  const Input inputs[] = {{"Snapshot", &snapshot_text()}, {"ManyKeys", &many_keys_text()}};
  for (const auto& in : inputs) {
    const auto add = [&](const std::string& what, auto fn) {
      return benchmark::RegisterBenchmark(("BM_" + std::string(in.name) + "_" + what).c_str(), fn, in.text)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add("JsonReader", BM_Reader)->Repetitions(10);
    add("JsonReaderInto", BM_ReaderInto)->Repetitions(10);
    add("json_parse", BM_JsonParse)->Repetitions(10);
    add("nlohmann_json", BM_Library<nlohmann::json>)->Repetitions(10);
    // The library's ordered parser looks each key up by a linear search: about ten seconds on the
    // object of many keys, so that one runs once.
    auto* ordered = add("nlohmann_ordered_json", BM_Library<nlohmann::ordered_json>);
    if (std::string(in.name) == "ManyKeys") {
      ordered->Iterations(1)->Repetitions(1);
    } else {
      ordered->Repetitions(10);
    }
  }

  int n = argc;
  benchmark::Initialize(&n, argv);
  BestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%-12s %14s %16s %14s %16s %18s %8s\n", "text (best)", "JsonReader", "JsonReader into",
              "json_parse", "nlohmann::json", "nlohmann ordered", "ratio");
  bool met = true;
  for (const auto& in : inputs) {
    const auto ms = [&](const char* what) {
      const auto it = reporter.best_ms.find("BM_" + std::string(in.name) + "_" + what);
      return it == reporter.best_ms.end() ? 0.0 : it->second;
    };
    const double ours = ms("JsonReader"), library = ms("nlohmann_json");
    const double ratio = ours > 0 ? library / ours : 0;
    if (ratio < 1.0) met = false;
    std::printf("%-12s %11.3f ms %13.3f ms %11.3f ms %13.3f ms %15.3f ms %7.2fx\n", in.name, ours,
                ms("JsonReaderInto"), ms("json_parse"), library, ms("nlohmann_ordered_json"), ratio);
  }
  std::printf("ratio: nlohmann::json::parse's time over JsonReader's (target at least 1x on both): %s\n",
              met ? "met" : "NOT met");
  return 0;
}
