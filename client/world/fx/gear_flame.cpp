#include "client/world/fx/gear_flame.h"

#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

namespace nadrel {

engine::Image GearFlame::image() {
  engine::Image img(W, H);
  // The hottest point sits 15 px down; the drop reaches 14 px above it and 8 px below.
  constexpr float CX = W * 0.5f, CY = 15.0f;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const float dx = (x + 0.5f - CX) / 7.5f;
      const float up = y + 0.5f - CY;
      const float dy = up < 0 ? up / 14.5f : up / 8.5f;
      // The drop narrows toward its tip: the sideways reach shrinks with the height above.
      const float narrow = up < 0 ? 1.0f + 0.9f * (-dy) : 1.0f;
      const float d = std::sqrt(dx * dx * narrow * narrow + dy * dy);
      const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
      img.set_pixel(x, y, engine::Color(1, 1, 1, a * a * (3.0f - 2.0f * a)));
    }
  }
  return img;
}

const std::shared_ptr<engine::Texture>& GearFlame::texture() {
  static const std::shared_ptr<engine::Texture> tex = engine::Texture::from_image(image());
  return tex;
}

}  // namespace nadrel
