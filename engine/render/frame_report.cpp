/*
 * Keeps one process-wide report that `record` updates in place, so a reference from `last` follows
 * later frames; the signal fires after the drawn frame's statistics are stored.
 */
#include "engine/render/frame_report.h"

namespace engine {
namespace {

FrameReport& report() {
  static FrameReport r;
  return r;
}

}  // namespace

const FrameReport& FrameReports::last() { return report(); }

void FrameReports::record(double process_ms, const FrameStats& stats, bool drawn_frame) {
  FrameReport& r = report();
  ++r.frames;
  r.process_ms = process_ms;
  if (!drawn_frame) return;
  ++r.drawn;
  r.stats = stats;
  drawn().emit();
}

Signal<>& FrameReports::drawn() {
  static Signal<> s;
  return s;
}

void FrameReports::reset() { report() = FrameReport{}; }

}  // namespace engine
