#pragma once
// The shapes the system pointer can take over the interface. Controls name one (or inherit their
// parent's); the window shows the shape of whatever the pointer is over.

#include <cstdint>

namespace engine {

enum class CursorShape : uint8_t {
  inherit,        // a control's default: its parent's shape, the arrow at the top
  arrow,
  pointing_hand,  // something to click: item cells, cards, the map view
  resize_h,       // a handle that drags an edge left and right
  resize_v,       // a handle that drags an edge up and down
};

}  // namespace engine
