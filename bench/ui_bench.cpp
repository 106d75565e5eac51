// The interface toolkit on a window of about a thousand widgets (rows of boxes, labels and
// buttons) beside a rich-text log of 200 lines: the CPU time of one full relayout (measure every
// minimum size, place every child) and of one frame (record every draw list again, then batch
// them), plus a frame where nothing changed. The aim is a relayout under 1 ms.
//
// Building a grid of cells (an inventory page of buttons, ten columns, inside a scroll area) in one
// frame, at 100 and at 800 cells: the cost of a build must grow in proportion to the cells, so the
// summary after the benchmarks prints the time per cell of both and their ratio (aim: at most 1.5).
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/grid_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/ui_root.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace engine;

namespace {

struct Window {
  ManualClock clock;
  SceneTree tree{clock};
  UiRoot* root = nullptr;
  int widgets = 0;

  Window() {
    root = tree.root()->make_child<UiRoot>();
    root->set_viewport_size({1600, 1000});
    auto* panel = root->make_child<PanelContainer>();
    panel->set_full_rect(10);
    auto* split = panel->make_child<BoxContainer>(Orientation::horizontal);
    auto* rows = split->make_child<BoxContainer>(Orientation::vertical);
    rows->set_h_size_flags(SIZE_EXPAND_FILL);
    widgets = 4;
    for (int r = 0; r < 40; ++r) {
      auto* row = rows->make_child<BoxContainer>(Orientation::horizontal);
      ++widgets;
      for (int c = 0; c < 8; ++c) {
        auto* l = row->make_child<Label>("Item " + std::to_string(r * 8 + c));
        l->set_font_size(12);
        auto* b = row->make_child<Button>("Use");
        b->set_font_size(12);
        auto* box = row->make_child<ColorRect>(Color(0.3f, 0.4f, 0.5f));
        box->set_custom_minimum_size({8, 8});
        widgets += 3;
      }
    }
    auto* scroll = split->make_child<ScrollContainer>();
    scroll->set_custom_minimum_size({420, 0});
    auto* log = scroll->make_child<RichTextLabel>();
    log->set_fit_content(FitContent::yes);
    for (int i = 0; i < 200; ++i) {
      log->append_text("[color=#6fcf8a]Player" + std::to_string(i) + "[/color]: [b]hello[/b] there, line " +
                       std::to_string(i) + " of the log with a few more words to wrap\n");
    }
    widgets += 3;
    root->relayout();
  }
};

void redraw_all(Node* n) {
  if (auto* ci = dynamic_cast<CanvasItem*>(n)) ci->queue_redraw();
  for (std::size_t i = 0; i < n->child_count(); ++i) redraw_all(n->child_at(i));
}

void BM_Relayout(benchmark::State& state) {
  Window w;
  for (auto _ : state) {
    w.root->relayout();
    benchmark::ClobberMemory();
  }
  state.counters["widgets"] = w.widgets;
}
BENCHMARK(BM_Relayout)->Unit(benchmark::kMicrosecond);

void BM_FrameAllRedrawn(benchmark::State& state) {
  Window w;
  CanvasRenderer canvas;
  Batcher batch;
  for (auto _ : state) {
    w.root->relayout();
    redraw_all(w.root);
    canvas.build(w.tree.root(), {1600, 1000}, batch);
    benchmark::ClobberMemory();
  }
  state.counters["widgets"] = w.widgets;
}
BENCHMARK(BM_FrameAllRedrawn)->Unit(benchmark::kMicrosecond);

void BM_FrameUnchanged(benchmark::State& state) {
  Window w;
  CanvasRenderer canvas;
  Batcher batch;
  canvas.build(w.tree.root(), {1600, 1000}, batch);
  for (auto _ : state) {
    canvas.build(w.tree.root(), {1600, 1000}, batch);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMicrosecond);

// One label changing its text in the middle of the window: measuring it and the layout it defers,
// as a real frame ends.
void BM_OneLabelChanges(benchmark::State& state) {
  Window w;
  Label* l = w.root->find_child_of_type<Label>();
  int i = 0;
  for (auto _ : state) {
    l->set_text(i++ % 2 ? "Item 0" : "A longer item name");
    Control::flush_layout();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OneLabelChanges)->Unit(benchmark::kMicrosecond);

// A page with a scroll area that inventory-like grids are built into.
struct GridPage {
  ManualClock clock;
  SceneTree tree{clock};
  UiRoot* root = nullptr;
  ScrollContainer* scroll = nullptr;

  GridPage() {
    root = tree.root()->make_child<UiRoot>();
    root->set_viewport_size({1600, 1000});
    auto* panel = root->make_child<PanelContainer>();
    panel->set_full_rect(10);
    scroll = panel->make_child<ScrollContainer>();
    tree.step();
  }

  // Builds the grid in one go, as a window does in one frame, and ends the frame (so the layout
  // that the build deferred is part of the cost); then throws the grid away, untimed.
  double build_ms(int cells) {
    const auto start = std::chrono::steady_clock::now();
    auto* grid = scroll->make_child<GridContainer>(10);
    grid->set_h_size_flags(SIZE_EXPAND_FILL);
    for (int i = 0; i < cells; ++i) {
      auto* b = grid->make_child<Button>("Slot " + std::to_string(i));
      b->set_font_size(12);
      b->set_custom_minimum_size({48, 48});
    }
    tree.step();
    const auto end = std::chrono::steady_clock::now();
    scroll->remove_child(grid);
    tree.step();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

void BM_BuildGrid(benchmark::State& state) {
  GridPage page;
  const int cells = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.SetIterationTime(page.build_ms(cells) / 1000.0);
  }
  state.SetItemsProcessed(state.iterations() * cells);
}
BENCHMARK(BM_BuildGrid)->Arg(100)->Arg(400)->Arg(800)->UseManualTime()->Unit(benchmark::kMillisecond);

// Median of a few builds, in microseconds per cell.
double us_per_cell(GridPage& page, int cells, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) ms.push_back(page.build_ms(cells));
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2] * 1000.0 / cells;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  GridPage page;
  page.build_ms(100);  // warm the glyph cache
  const double small = us_per_cell(page, 100, 15);
  const double large = us_per_cell(page, 800, 7);
  std::printf("grid build: 100 cells %.2f us/cell, 800 cells %.2f us/cell, ratio %.2f (aim <= 1.5)\n", small,
              large, large / small);
  return 0;
}
