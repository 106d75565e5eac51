#pragma once
// The kind bits the render area sets on its node classes (Node::kind_bits), read by the
// canvas renderer's walk and by the items' parent walks instead of runtime type checks.

#include <cstdint>

namespace engine::node_kind {

inline constexpr uint32_t CANVAS_ITEM = 1u << 0;
inline constexpr uint32_t CANVAS_LAYER = 1u << 1;
inline constexpr uint32_t OFFSCREEN_CANVAS = 1u << 2;
inline constexpr uint32_t CAMERA_2D = 1u << 3;

}  // namespace engine::node_kind
