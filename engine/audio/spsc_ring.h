#pragma once
// A fixed-capacity ring for one producer thread and one consumer thread, without locks: the
// audio callback's command and event queues and the decoders' sample buffers. Capacity is a
// power of two chosen at construction; nothing allocates after that. Slots of plain values are
// left unset until written, so a large ring that is rarely used (the audio tap's) takes memory only
// as it fills.
#include <atomic>
#include <cstddef>
#include <memory>

namespace engine {

template <class T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacity_pow2 = 1024)
      : _size(round_up(capacity_pow2)), _buf(new T[_size]), _mask(_size - 1) {}

  std::size_t capacity() const { return _size; }
  // Producer side.
  bool push(const T& v) {
    const std::size_t w = _write.load(std::memory_order_relaxed);
    if (w - _read.load(std::memory_order_acquire) >= _size) return false;
    _buf[w & _mask] = v;
    _write.store(w + 1, std::memory_order_release);
    return true;
  }
  // Room left, seen from the producer.
  std::size_t free_space() const {
    return _size - (_write.load(std::memory_order_relaxed) - _read.load(std::memory_order_acquire));
  }
  // Consumer side.
  bool pop(T& out) {
    const std::size_t r = _read.load(std::memory_order_relaxed);
    if (r == _write.load(std::memory_order_acquire)) return false;
    out = _buf[r & _mask];
    _read.store(r + 1, std::memory_order_release);
    return true;
  }
  // Bulk forms: as many items as fit (write) or wait (read), up to n; returns how many moved.
  std::size_t write(const T* src, std::size_t n) {
    const std::size_t w = _write.load(std::memory_order_relaxed);
    const std::size_t room = _size - (w - _read.load(std::memory_order_acquire));
    if (n > room) n = room;
    for (std::size_t i = 0; i < n; ++i) _buf[(w + i) & _mask] = src[i];
    _write.store(w + n, std::memory_order_release);
    return n;
  }
  std::size_t read(T* dst, std::size_t n) {
    const std::size_t r = _read.load(std::memory_order_relaxed);
    const std::size_t have = _write.load(std::memory_order_acquire) - r;
    if (n > have) n = have;
    for (std::size_t i = 0; i < n; ++i) dst[i] = _buf[(r + i) & _mask];
    _read.store(r + n, std::memory_order_release);
    return n;
  }
  // Items waiting, seen from either side (a snapshot).
  std::size_t size() const { return _write.load(std::memory_order_acquire) - _read.load(std::memory_order_acquire); }

 private:
  static std::size_t round_up(std::size_t n) {
    std::size_t c = 2;
    while (c < n) c <<= 1;
    return c;
  }
  std::size_t _size;
  std::unique_ptr<T[]> _buf;  // default-initialised: plain values stay untouched until pushed
  std::size_t _mask;
  alignas(64) std::atomic<std::size_t> _write{0};
  alignas(64) std::atomic<std::size_t> _read{0};
};

}  // namespace engine
