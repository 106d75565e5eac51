#pragma once
// Memory for objects that a frame visits by the thousand, canvas items above all: it comes in
// blocks the system is asked to back with large pages (all but the first, so that a screen of a few
// hundred items does not hold a large page mostly empty), so that moving and walking many items
// does not stall on address translation (on small pages a sprite node is a page of its own,
// and every pass over the items looks up each of those pages again). Sizes are rounded up to a
// cache line and every place is aligned to one; a freed place goes on a list of its size that
// the next object of that size takes. Sizes over LARGEST and alignments over LINE go to the
// ordinary heap. Memory is kept for reuse, never given back to the system. Thread safe.

#include <array>
#include <cstddef>
#include <mutex>

namespace engine {

class ItemMemory {
 public:
  static constexpr std::size_t LINE = 64;
  static constexpr std::size_t LARGEST = 4096;
  static constexpr std::size_t BLOCK = std::size_t(2) << 20;  // one large page

  ItemMemory() = default;
  ItemMemory(const ItemMemory&) = delete;
  ItemMemory& operator=(const ItemMemory&) = delete;
  // Blocks stay mapped: objects made in them may outlive this (see items()).
  ~ItemMemory() = default;

  // At least `size` bytes aligned to `align`; never null (throws std::bad_alloc).
  void* allocate(std::size_t size, std::size_t align = LINE);
  // Gives back what allocate(size, align) returned.
  void release(void* p, std::size_t size, std::size_t align = LINE);
  // Bytes taken from the system in blocks so far.
  std::size_t reserved() const;

  // Where canvas items are made. Builds with AddressSanitizer make them on its heap instead, which
  // checks every access and every leak.
  static ItemMemory& items();
  static constexpr bool ITEMS_IN_BLOCKS =
#if defined(__SANITIZE_ADDRESS__)
      false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
      false;
#else
      true;
#endif
#else
      true;
#endif

 private:
  struct FreePlace {
    FreePlace* next;
  };
  static constexpr std::size_t SIZES = LARGEST / LINE;

  static bool in_blocks(std::size_t size, std::size_t align) { return size <= LARGEST && align <= LINE; }
  static std::size_t size_index(std::size_t size) { return size == 0 ? 0 : (size - 1) / LINE; }
  void new_block();

  mutable std::mutex _mutex;
  std::array<FreePlace*, SIZES> _free{};
  char* _next = nullptr;  // what the current block has left
  char* _end = nullptr;
  std::size_t _reserved = 0;
};

}  // namespace engine
