#pragma once
// Stamps that say "this changed": every texture, material and shader global takes a fresh
// number from one process-wide counter whenever what it gives a draw may have changed. Two
// equal stamps therefore mean the same content, even across objects made at the same address;
// the canvas renderer compares them to tell a frame that would draw the same picture again.
// Callable from any thread.

#include <atomic>
#include <cstdint>

namespace engine {

inline uint64_t next_render_stamp() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace engine
