#pragma once
// A large buffer of zero bytes that takes memory only where it is written: the system maps its
// pages on first write, so a glyph page of which a few rows hold glyphs costs those rows. Reading
// an unwritten part gives zeros and costs nothing either. Move-only; main thread or any, as any
// buffer.
#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

class ZeroPages {
 public:
  ZeroPages() = default;
  explicit ZeroPages(std::size_t bytes);
  ~ZeroPages();
  ZeroPages(ZeroPages&& other) noexcept;
  ZeroPages& operator=(ZeroPages&& other) noexcept;
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;

  std::uint8_t* data() { return _data; }
  const std::uint8_t* data() const { return _data; }
  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  operator std::span<const std::uint8_t>() const { return {_data, _size}; }

 private:
  void release() noexcept;

  std::uint8_t* _data = nullptr;
  std::size_t _size = 0;
  bool _mapped = false;  // else from the ordinary allocator, zeroed
};

}  // namespace engine
