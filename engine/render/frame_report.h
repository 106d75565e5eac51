#pragma once
// What the frame loop measured of the frames it ran: how many were drawn, the last frame's
// processing time and the statistics of the last drawn frame. The loop that draws records each
// frame here; readers (a status display, the automation driver's performance samples) read it
// and may wait for the next drawn frame. Process-wide; main thread only.

#include "engine/core/signal.h"
#include "engine/render/frame_stats.h"

#include <cstdint>

namespace engine {

struct FrameReport {
  std::uint64_t frames = 0;  // frames run so far
  std::uint64_t drawn = 0;   // of them, frames drawn to the window
  double process_ms = 0.0;   // the last frame's time in per-frame and timer callbacks
  FrameStats stats;          // the last drawn frame
};

class FrameReports {
 public:
  static const FrameReport& last();
  // One frame ran; `stats` counts only when it was drawn.
  static void record(double process_ms, const FrameStats& stats, bool drawn);
  // Emitted by `record` after each drawn frame.
  static Signal<>& drawn();
  // Back to no frames (tests, which share one process).
  static void reset();
};

}  // namespace engine
