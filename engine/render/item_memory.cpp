#include "engine/render/item_memory.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define NADREL_ITEM_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NADREL_ITEM_MEMORY_ASAN 1
#endif
#endif
#if defined(NADREL_ITEM_MEMORY_ASAN)
#include <sanitizer/asan_interface.h>
#define ITEM_MEMORY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ITEM_MEMORY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ITEM_MEMORY_POISON(p, n) ((void)(p), (void)(n))
#define ITEM_MEMORY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {

namespace {

// BLOCK bytes aligned to BLOCK, so that the system can back them with one large page when
// `large` (else it is asked not to: a large page is resident whole from its first touch).
char* map_block(bool large) {
#if defined(__linux__)
  const std::size_t span = ItemMemory::BLOCK * 2;
  void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<char*>(m);
  const auto at = reinterpret_cast<std::uintptr_t>(base);
  char* aligned = base + ((ItemMemory::BLOCK - at % ItemMemory::BLOCK) % ItemMemory::BLOCK);
  if (aligned > base) munmap(base, std::size_t(aligned - base));
  char* tail = aligned + ItemMemory::BLOCK;
  if (tail < base + span) munmap(tail, std::size_t(base + span - tail));
  // Hints: without them the block still works.
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
  madvise(aligned, ItemMemory::BLOCK, large ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
  (void)large;
#endif
  return aligned;
#else
  (void)large;
  return static_cast<char*>(::operator new(ItemMemory::BLOCK, std::align_val_t(ItemMemory::LINE)));
#endif
}

}  // namespace

ItemMemory& ItemMemory::items() {
  // Leaked on purpose: items with static storage may go after any other static.
  static ItemMemory* memory = new ItemMemory;
  return *memory;
}

void ItemMemory::new_block() {
  // The first block is on small pages, which become resident only as items fill them: screens of a
  // few hundred items (the login, the menu) keep no large page mostly empty. The thousands of a
  // world go on into blocks of large pages.
  char* block = map_block(_reserved > 0);
  ITEM_MEMORY_POISON(block, BLOCK);
  _next = block;
  _end = block + BLOCK;
  _reserved += BLOCK;
}

void* ItemMemory::allocate(std::size_t size, std::size_t align) {
  if (!in_blocks(size, align)) return ::operator new(size, std::align_val_t(align));
  const std::size_t k = size_index(size);
  const std::size_t bytes = (k + 1) * LINE;
  std::lock_guard lock(_mutex);
  void* p;
  if (FreePlace* f = _free[k]) {
    ITEM_MEMORY_UNPOISON(f, sizeof(FreePlace));
    _free[k] = f->next;
    p = f;
  } else {
    if (std::size_t(_end - _next) < bytes) new_block();
    p = _next;
    _next += bytes;
  }
  ITEM_MEMORY_UNPOISON(p, bytes);
  return p;
}

void ItemMemory::release(void* p, std::size_t size, std::size_t align) {
  if (!p) return;
  if (!in_blocks(size, align)) {
    ::operator delete(p, std::align_val_t(align));
    return;
  }
  const std::size_t k = size_index(size);
  std::lock_guard lock(_mutex);
  auto* f = static_cast<FreePlace*>(p);
  f->next = _free[k];
  _free[k] = f;
  ITEM_MEMORY_POISON(p, (k + 1) * LINE);
}

std::size_t ItemMemory::reserved() const {
  std::lock_guard lock(_mutex);
  return _reserved;
}

}  // namespace engine
