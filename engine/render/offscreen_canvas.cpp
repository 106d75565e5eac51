#include "engine/render/offscreen_canvas.h"

namespace engine {

OffscreenCanvas::OffscreenCanvas(int width, int height, TextureFilter filter, std::string name)
    : Node(std::move(name)), _target(RenderTarget::create(width, height, filter)) {}

}  // namespace engine
