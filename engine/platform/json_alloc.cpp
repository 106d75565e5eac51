#include "engine/platform/json_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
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

// Frame memory: chunks cut from the front, each twice the one before. Plain data, as the lists
// above, with its own flusher made on first use.
constexpr std::size_t MAX_CHUNKS = 40;

struct Chunk {
  char* base;
  std::size_t size;
};

// Where an open frame began, and the first of its kept strings.
struct OpenFrame {
  std::size_t chunk, used, strings;
  bool ended;
};

template <class T>
struct Grow {
  T* items;
  std::size_t count, capacity;

  void reserve(std::size_t n) {
    if (capacity - count >= n) return;
    std::size_t more = capacity ? capacity * 2 : 64;
    while (more - count < n) more *= 2;
    T* bigger = static_cast<T*>(std::realloc(static_cast<void*>(items), more * sizeof(T)));
    if (!bigger) throw std::bad_alloc();
    items = bigger;
    capacity = more;
  }
  void push(const T& v) {
    reserve(1);
    items[count++] = v;
  }
  void free_all() noexcept {
    std::free(static_cast<void*>(items));
    items = nullptr;
    count = capacity = 0;
  }
};

struct FrameMemory {
  Chunk chunks[MAX_CHUNKS];
  std::size_t count;  // chunks made
  std::size_t at;     // the chunk being cut
  std::size_t used;   // bytes cut from it
  const char* lowest;   // below every chunk
  const char* highest;  // past every chunk
  Grow<std::string*> strings;
  Grow<OpenFrame> open;
  bool filling;
  bool registered;
  bool closed;
};

thread_local FrameMemory frames{};

void free_chunks(FrameMemory& f, std::size_t keep) noexcept {
  while (f.count > keep) {
    --f.count;
    RELEASE(f.chunks[f.count].base, f.chunks[f.count].size);
    ::operator delete(static_cast<void*>(f.chunks[f.count].base));
  }
  for (std::size_t i = 0; i < f.count; ++i) {
    if (i == 0 || f.chunks[i].base < f.lowest) f.lowest = f.chunks[i].base;
    if (i == 0 || f.chunks[i].base + f.chunks[i].size > f.highest) f.highest = f.chunks[i].base + f.chunks[i].size;
  }
}

struct FrameFlusher {
  bool armed = false;
  ~FrameFlusher() {
    FrameMemory& f = frames;
    // A frame still open at the thread's end keeps its memory: its values may yet be read.
    if (f.open.count == 0) {
      free_chunks(f, 0);
      f.strings.free_all();
      f.open.free_all();
    }
    f.closed = true;
  }
};

thread_local FrameFlusher frame_flusher;

// Kept apart from the free lists' quick paths, which stay as short as they were.
[[gnu::noinline]] bool in_frame_memory(const void* p) noexcept {
  const FrameMemory& f = frames;
  const auto* c = static_cast<const char*>(p);
  if (c < f.lowest || c >= f.highest) return false;
  for (std::size_t i = 0; i < f.count; ++i)
    if (c >= f.chunks[i].base && c < f.chunks[i].base + f.chunks[i].size) return true;
  return false;
}

[[gnu::noinline]] void* cut(std::size_t bytes) {
  FrameMemory& f = frames;
  bytes = (bytes + GRAIN - 1) / GRAIN * GRAIN;
  for (;;) {
    if (f.at < f.count) {
      const Chunk& c = f.chunks[f.at];
      if (c.size - f.used >= bytes) {
        char* p = c.base + f.used;
        f.used += bytes;
        // The chunk was last written a frame ago: what comes next is asked for now.
        __builtin_prefetch(p + 1024, 1);
        RELEASE(p, bytes);
        return p;
      }
      if (f.at + 1 < f.count) {
        ++f.at;
        f.used = 0;
        continue;
      }
    }
    if (f.count == MAX_CHUNKS) throw std::bad_alloc();
    const std::size_t size = std::max(bytes, f.count ? f.chunks[f.count - 1].size * 2 : frame::FIRST_CHUNK);
    auto* base = static_cast<char*>(::operator new(size));
    HOLD(base, size);
    f.chunks[f.count] = {base, size};
    if (f.count == 0 || base < f.lowest) f.lowest = base;
    if (f.count == 0 || base + size > f.highest) f.highest = base + size;
    f.at = f.count++;
    f.used = 0;
  }
}

}  // namespace

void* allocate(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (frames.filling) [[unlikely]]
    return cut(bytes);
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
  if (frames.count != 0 && in_frame_memory(p)) [[unlikely]]
    return;  // goes with its frame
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

namespace frame {

std::size_t open() {
  FrameMemory& f = frames;
  if (f.closed) throw std::bad_alloc();  // the thread is ending
  if (!f.registered) {
    frame_flusher.armed = true;
    f.registered = true;
  }
  f.open.push({f.at, f.used, f.strings.count, false});
  f.filling = true;
  return f.open.count - 1;
}

void stop_filling() noexcept { frames.filling = false; }

void reserve_strings(std::size_t n) { frames.strings.reserve(n); }

void keep_string(std::string& s) noexcept {
  Grow<std::string*>& strings = frames.strings;
  strings.items[strings.count++] = &s;
}

void end(std::size_t which) noexcept {
  FrameMemory& f = frames;
  if (which >= f.open.count || f.open.items[which].ended) return;
  OpenFrame& o = f.open.items[which];
  o.ended = true;
  const std::size_t last = which + 1 < f.open.count ? f.open.items[which + 1].strings : f.strings.count;
  for (std::size_t i = o.strings; i < last; ++i) std::destroy_at(f.strings.items[i]);
  // The memory goes back once no frame above this one is open.
  while (f.open.count > 0 && f.open.items[f.open.count - 1].ended) {
    const OpenFrame top = f.open.items[--f.open.count];
    for (std::size_t c = top.chunk; c < f.count && c <= f.at; ++c) {
      const std::size_t from = c == top.chunk ? top.used : 0;
      HOLD(f.chunks[c].base + from, f.chunks[c].size - from);
    }
    f.at = top.chunk;
    f.used = top.used;
    f.strings.count = top.strings;
  }
  if (f.open.count == 0) {
    f.at = f.used = 0;
    std::size_t keep = 0, bytes = 0;
    while (keep < f.count && bytes + f.chunks[keep].size <= KEEP_BYTES) bytes += f.chunks[keep++].size;
    free_chunks(f, keep);
  }
}

std::size_t reserved_bytes() noexcept {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < frames.count; ++i) bytes += frames.chunks[i].size;
  return bytes;
}

}  // namespace frame

}  // namespace engine::json_alloc
