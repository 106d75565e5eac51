/*
 * Makes the render target along with the node, whose kind bit lets tree walks recognise it.
 */
#include "engine/render/offscreen_canvas.h"

#include "engine/render/node_kinds.h"

namespace engine {

OffscreenCanvas::OffscreenCanvas(int width, int height, TextureFilter filter, std::string name)
    : Node(std::move(name)), _target(RenderTarget::create(width, height, filter)) {
  add_kind_bits(node_kind::OFFSCREEN_CANVAS);
}

}  // namespace engine
