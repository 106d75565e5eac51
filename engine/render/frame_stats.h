#pragma once
// What the last frame cost: draw calls, triangles and CPU time. A plain value.

#include <cstdint>

namespace engine {

struct FrameStats {
  uint32_t draw_calls = 0;
  uint32_t primitives = 0;     // triangles
  uint32_t screen_copies = 0;  // copies of the target for shaders that read beneath
  double frame_time_ms = 0.0;  // CPU time from begin_frame to end_frame
};

}  // namespace engine
