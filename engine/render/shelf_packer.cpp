#include "engine/render/shelf_packer.h"

#include <algorithm>

namespace engine {

ShelfPacker::ShelfPacker(int width, int height) : _width(std::max(0, width)), _height(std::max(0, height)) {}

std::optional<ShelfPacker::Slot> ShelfPacker::insert(int w, int h) {
  if (w <= 0 || h <= 0 || w > _width || h > _height) return std::nullopt;
  int best = -1;
  int best_waste = 0;
  for (size_t i = 0; i < _shelves.size(); ++i) {
    const Shelf& s = _shelves[i];
    if (s.height < h || _width - s.x < w) continue;
    int waste = s.height - h;
    if (best < 0 || waste < best_waste) best = int(i), best_waste = waste;
    if (waste == 0) break;
  }
  // A shelf much taller than the rectangle wastes its rows: open a new one while there is room.
  bool fits_new = _top + h <= _height;
  if (best >= 0 && fits_new && best_waste > std::max(2, h / 4)) best = -1;
  if (best < 0) {
    if (!fits_new) return std::nullopt;
    _shelves.push_back({_top, h, 0, 0});
    _top += h;
    best = int(_shelves.size()) - 1;
  }
  Shelf& s = _shelves[size_t(best)];
  Slot slot{{s.x, s.y, w, h}, best};
  s.x += w;
  ++s.live;
  ++_live;
  return slot;
}

void ShelfPacker::release(const Slot& slot) {
  if (slot.shelf < 0 || size_t(slot.shelf) >= _shelves.size()) return;
  Shelf& s = _shelves[size_t(slot.shelf)];
  if (s.live == 0) return;
  --s.live;
  --_live;
  if (s.live > 0) return;
  s.x = 0;
  // Empty shelves at the bottom give their rows back, so a later shelf may take another height.
  while (!_shelves.empty() && _shelves.back().live == 0) {
    _top = _shelves.back().y;
    _shelves.pop_back();
  }
}

}  // namespace engine
