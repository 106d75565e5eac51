#pragma once
// The allocator of every Json value: the small blocks a JSON tree is made of (the string, array and
// object a value points to, and the element buffers of small arrays and objects) are kept, once
// freed, on free lists of this thread for the next value to take, so that decoding a stream of
// network payloads into fresh values costs next to no work in the system allocator. Each thread
// keeps at most CACHE_BYTES; what does not fit, and every larger block, goes back to the system
// allocator at once. A block may be freed on another thread than the one that made it (it joins
// that thread's lists).
#include <cstddef>
#include <memory>
#include <new>
#include <string>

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

// Frame memory, for values that all go at once (JsonFrame, json_reader.h, is the way to use it).
// While this thread fills a frame, every block a value asks for is cut from the thread's frame
// memory, one after another; giving such a block back costs nothing, and the memory is cut again
// once the frame has ended. Frames nest: one opened while another is open lies above it. Each
// ends on the thread that opened it.
namespace frame {

constexpr std::size_t FIRST_CHUNK = std::size_t{1} << 18;
// Frame memory beyond this is given back when the last open frame ends.
constexpr std::size_t KEEP_BYTES = std::size_t{1} << 23;

// Opens a frame on this thread and starts filling it; the result names it for end().
std::size_t open();
// Ends filling the open frame: blocks come from the free lists again.
void stop_filling() noexcept;
// Makes room for `n` more kept strings (may throw std::bad_alloc).
void reserve_strings(std::size_t n);
// A string of the frame whose characters lie on the heap: it is destroyed when its frame ends,
// the one part of a frame's values that needs its destructor. Room was made for it.
void keep_string(std::string& s) noexcept;
// Ends a frame: its kept strings are destroyed, and its memory is cut again by the next frame
// once every frame opened after it has ended too.
void end(std::size_t frame) noexcept;
// The frame memory this thread holds, in use or not (tests).
std::size_t reserved_bytes() noexcept;

}  // namespace frame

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

  // How an array or object ends its elements: a value that holds nothing on the heap (null, a
  // boolean, a number) is let go without its destructor, which has nothing to do for it but is
  // a call of its own for every such element of every container freed. Anything else (and an
  // object's key) is destroyed as usual.
  template <class U>
  void destroy(U* p) noexcept {
    if constexpr (requires(U& u) { u.is_null() || u.is_boolean() || u.is_number(); }) {
      if (p->is_null() || p->is_boolean() || p->is_number()) return;
    } else if constexpr (requires(U& u) { u.second.is_null() || u.second.is_boolean() || u.second.is_number(); }) {
      if (p->second.is_null() || p->second.is_boolean() || p->second.is_number()) {
        std::destroy_at(&p->first);
        return;
      }
    }
    p->~U();
  }

  template <class U>
  bool operator==(const JsonAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace engine
