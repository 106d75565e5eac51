#include "engine/platform/json_alloc.h"

#include <cstdint>
#include <new>

// Under AddressSanitizer a cached block is marked unusable until it is handed out again, so that a
// value used after it was freed is still reported.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HOLD(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RELEASE(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HOLD(p, n) ((void)(p), (void)(n))
#define RELEASE(p, n) ((void)(p), (void)(n))
#endif

namespace engine::json_alloc {

namespace {

constexpr std::size_t CLASSES = LARGEST / GRAIN;

std::size_t class_of(std::size_t bytes) { return (bytes + GRAIN - 1) / GRAIN - 1; }

struct FreeBlock {
  FreeBlock* next;
};

// Plain data, so that it is usable at any time in the thread's life, also after the flusher below
// has run (a value destroyed during the thread's own teardown is then handed straight back).
struct Lists {
  FreeBlock* head[CLASSES];
  std::size_t bytes;
  bool registered;
  bool closed;
};

thread_local Lists lists{};

void flush(Lists& l) noexcept {
  for (std::size_t c = 0; c < CLASSES; ++c) {
    for (FreeBlock* b = l.head[c]; b;) {
      RELEASE(b, (c + 1) * GRAIN);
      FreeBlock* next = b->next;
      ::operator delete(static_cast<void*>(b));
      b = next;
    }
    l.head[c] = nullptr;
  }
  l.bytes = 0;
}

struct Flusher {
  bool armed = false;
  ~Flusher() {
    flush(lists);
    lists.closed = true;
  }
};

thread_local Flusher flusher;

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > LARGEST) return ::operator new(bytes);
  const std::size_t c = class_of(bytes);
  Lists& l = lists;
  if (FreeBlock* b = l.head[c]) {
    RELEASE(b, (c + 1) * GRAIN);
    FreeBlock* next = b->next;
    l.head[c] = next;
    l.bytes -= (c + 1) * GRAIN;
    // The list's blocks lie wherever their last values were: the next one is asked for now, so
    // that taking it does not wait for memory.
    __builtin_prefetch(next, 1);
    return b;
  }
  // Every block of a class has the class's full size, so that any block of it serves any request.
  return ::operator new((c + 1) * GRAIN);
}

void release(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes == 0) bytes = 1;
  if (bytes > LARGEST) {
    ::operator delete(p);
    return;
  }
  const std::size_t c = class_of(bytes);
  const std::size_t size = (c + 1) * GRAIN;
  Lists& l = lists;
  if (!l.closed && l.bytes + size <= CACHE_BYTES) {
    if (!l.registered) {
      // The flusher is made on first use, so that the thread gives its blocks back when it ends.
      flusher.armed = true;
      l.registered = true;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = l.head[c];
    l.head[c] = b;
    l.bytes += size;
    HOLD(b, size);
    return;
  }
  ::operator delete(p);
}

std::size_t cached_bytes() noexcept { return lists.bytes; }

void trim() noexcept { flush(lists); }

}  // namespace engine::json_alloc
