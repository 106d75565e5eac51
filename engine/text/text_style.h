#pragma once
// How laid-out text is painted: fill colour, an optional outline and an optional shadow. The
// shadow is the glyphs again, offset and tinted, optionally grown by its own outline size so that
// a zero offset and a faint colour make a glow. A plain value.
#include "engine/text/text_types.h"

namespace engine {

struct TextShadow {
  TextColor color{0.0f, 0.0f, 0.0f, 0.0f};  // alpha 0: no shadow
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  float outline_px = 0.0f;  // grows the shadow's glyphs; 0 keeps their shape
};

struct TextStyle {
  TextColor color{1.0f, 1.0f, 1.0f, 1.0f};
  float outline_px = 0.0f;  // 0: no outline
  TextColor outline_color{0.0f, 0.0f, 0.0f, 1.0f};
  TextShadow shadow;
};

}  // namespace engine
