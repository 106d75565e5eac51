#pragma once
// Places rectangles on one page in rows ("shelves"): a rectangle goes on the lowest-waste
// shelf that has room, or opens a new shelf under the last one. Freeing every rectangle of a
// shelf empties it for rectangles of any height up to its own; empty shelves at the bottom give
// their rows back. Knows nothing of pixels: texture atlases and glyph pages build on it.
// A plain value; not thread-safe.

#include "engine/render/geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

class ShelfPacker {
 public:
  struct Slot {
    Rect2i rect;
    int shelf = -1;
  };

  ShelfPacker(int width, int height);

  // A place for a w x h rectangle, or nothing when the page has no room for it.
  std::optional<Slot> insert(int w, int h);
  // Gives back a slot that insert returned (each once).
  void release(const Slot& slot);

  int width() const { return _width; }
  int height() const { return _height; }
  // Rectangles placed and not released.
  int live() const { return _live; }
  // Rows of the page that shelves take, from the top.
  int used_height() const { return _top; }

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int x = 0;     // next free column
    int live = 0;  // rectangles on it
  };

  int _width;
  int _height;
  int _top = 0;
  int _live = 0;
  std::vector<Shelf> _shelves;
};

}  // namespace engine
