// The interface toolkit on a window of about a thousand widgets (rows of boxes, labels and
// buttons) beside a rich-text log of 200 lines: the CPU time of one full relayout (measure every
// minimum size, place every child) and of one frame (record every draw list again, then batch
// them), plus a frame where nothing changed. The aim is a relayout under 1 ms.
#include "engine/core/manual_clock.h"
#include "engine/core/scene_tree.h"
#include "engine/render/batcher.h"
#include "engine/render/canvas_renderer.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/panel_container.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/ui_root.h"

#include <benchmark/benchmark.h>

#include <string>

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

// One label changing its text in the middle of the window: the synchronous path a real frame takes.
void BM_OneLabelChanges(benchmark::State& state) {
  Window w;
  Label* l = w.root->find_child_of_type<Label>();
  int i = 0;
  for (auto _ : state) {
    l->set_text(i++ % 2 ? "Item 0" : "A longer item name");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OneLabelChanges)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
