#include "client/world/map/shadows.h"

#include "client/world/stand_in_log.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"

#include <array>
#include <utility>

namespace nadrel {

Shadows::Shadows() : engine::CanvasItem("Shadows") {}

void Shadows::setup(WorldScreen* world, MapView* map) {
  (void)world, (void)map;
  sun = Sun{};
  StandInLog::record("Shadows.setup");
}

engine::Image Shadows::blob_image() {
  const std::array<std::pair<float, engine::Color>, 3> stops{{
      {0.0f, {0, 0, 0, 1.0f}},
      {0.55f, {0, 0, 0, 0.6f}},
      {1.0f, {0, 0, 0, 0.0f}},
  }};
  return engine::Image::radial_gradient(BLOB_PX, stops);
}

const std::shared_ptr<engine::Texture>& Shadows::blob_tex() {
  static const std::shared_ptr<engine::Texture> tex =
      engine::Texture::from_image(blob_image(), engine::TextureFilter::linear);
  return tex;
}

}  // namespace nadrel
