#pragma once
// A count that goes up whenever something the canvas renderer reads of a canvas item, a canvas
// layer or an offscreen canvas may have changed: a transform, a colour, visibility, z, a clip,
// a material, a queued redraw. While it, the structure of the tree drawn and the stamps of what
// the last frame drew (render_stamp.h) stay the same, drawing again would give the same
// picture, so the renderer need not even build the frame. Main thread only.

#include <cstdint>

namespace engine {

inline uint64_t canvas_change_count = 0;
inline void note_canvas_change() { ++canvas_change_count; }

}  // namespace engine
