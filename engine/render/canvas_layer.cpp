#include "engine/render/canvas_layer.h"

namespace engine {

CanvasLayer::CanvasLayer(int layer, std::string name) : Node(std::move(name)), _layer(layer) {}

}  // namespace engine
