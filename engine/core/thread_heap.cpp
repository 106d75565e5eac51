#include "engine/core/thread_heap.h"

#include <cstdlib>
#include <vector>

namespace engine {

void reserve_thread_heap(std::size_t bytes) {
  // Pieces below the size the C library serves from separate mappings (128 KB at first), so that
  // they come from the thread's heap.
  constexpr std::size_t PIECE = 96 * 1024;
  std::vector<void*> pieces;
  pieces.reserve(bytes / PIECE + 1);
  for (std::size_t got = 0; got < bytes; got += PIECE) {
    void* p = std::malloc(PIECE);
    if (!p) break;
    pieces.push_back(p);
  }
  // Freed last first, the pieces merge into the heap's free top, which is given back to the system
  // page by page while the heap's reserved size stays.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) std::free(*it);
}

}  // namespace engine
