#pragma once
// The allocator of every Json value: the small blocks a JSON tree is made of (the string, array and
// object a value points to, and the element buffers of small arrays and objects) are kept, once
// freed, on free lists of this thread for the next value to take, so that decoding a stream of
// network payloads into fresh values costs next to no work in the system allocator. Each thread
// keeps at most CACHE_BYTES; what does not fit, and every larger block, goes back to the system
// allocator at once. A block may be freed on another thread than the one that made it (it joins
// that thread's lists).
#include <cstddef>
#include <new>

namespace engine {

namespace json_alloc {

constexpr std::size_t GRAIN = 16;          // block sizes are multiples of this
constexpr std::size_t LARGEST = 2048;      // blocks above this are never cached
constexpr std::size_t CACHE_BYTES = 8u << 20;  // per thread

void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes) noexcept;

// What this thread holds on its free lists now, in bytes (tests and benchmarks).
std::size_t cached_bytes() noexcept;
// Gives this thread's cached blocks back to the system allocator.
void trim() noexcept;

}  // namespace json_alloc

template <class T>
struct JsonAllocator {
  using value_type = T;

  JsonAllocator() noexcept = default;
  template <class U>
  JsonAllocator(const JsonAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned values are not pooled");
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(json_alloc::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { json_alloc::release(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const JsonAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace engine
