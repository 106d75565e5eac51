/*
 * Constructs a layer node.
 */
#include "engine/render/canvas_layer.h"

#include "engine/render/node_kinds.h"

namespace engine {

CanvasLayer::CanvasLayer(int layer, std::string name) : Node(std::move(name)), _layer(layer) {
  // The canvas walk casts to CanvasLayer on this bit alone.
  add_kind_bits(node_kind::CANVAS_LAYER);
}

}  // namespace engine
