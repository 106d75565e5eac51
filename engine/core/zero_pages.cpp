/*
 * Picks one of two sources of zeroed memory by size and remembers which, so that release() can
 * give it back the same way.
 */
#include "engine/core/zero_pages.h"

#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace engine {

namespace {

// Below this the ordinary allocator serves: a mapping costs a whole page at least.
constexpr std::size_t MAP_FROM = 64 * 1024;

}  // namespace

ZeroPages::ZeroPages(std::size_t bytes) : _size(bytes) {
  if (bytes == 0) return;
  // 65536 bytes and up are mapped, 65535 come from calloc(). A failed mapping also falls through
  // to calloc(), and only its failure throws.
  if (bytes >= MAP_FROM) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      _data = static_cast<std::uint8_t*>(p);
      _mapped = true;
      return;
    }
  }
  _data = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (!_data) throw std::bad_alloc();
}

ZeroPages::~ZeroPages() { release(); }

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : _data(std::exchange(other._data, nullptr)),
      _size(std::exchange(other._size, 0)),
      _mapped(std::exchange(other._mapped, false)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
  if (this != &other) {
    release();
    _data = std::exchange(other._data, nullptr);
    _size = std::exchange(other._size, 0);
    _mapped = std::exchange(other._mapped, false);
  }
  return *this;
}

void ZeroPages::release() noexcept {
  if (!_data) return;
  // munmap() needs the mapped length, so _size is cleared only afterwards.
  if (_mapped) {
    ::munmap(_data, _size);
  } else {
    std::free(_data);
  }
  _data = nullptr;
  _size = 0;
  _mapped = false;
}

}  // namespace engine
