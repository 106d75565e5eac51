#pragma once
// An index of the keys of an object while it is being read, shared by the JSON readers, so that
// finding a repeated key costs the same whatever the object's size. It holds positions only: the
// keys stay where the reader keeps them, and `key_at(pos)` gives the key at a position.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace engine::json_detail {

// Keys are short: a plain loop beats a call into the library's memcmp.
inline bool same_key(std::string_view have, std::string_view key) {
  if (have.size() != key.size()) return false;
  const char* a = have.data();
  for (std::size_t i = 0; i < key.size(); ++i)
    if (a[i] != key[i]) return false;
  return true;
}

// Open addressing with linear probing; each slot holds a position plus one (0: empty). Kept at most
// half full.
struct KeyIndex {
  // Objects up to this many keys are scanned instead; the index is built when one grows past it.
  static constexpr std::size_t SCAN_KEYS = 12;
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

  std::vector<std::uint32_t> slots;
  std::size_t used = 0;

  template <class KeyAt>
  void rebuild(std::size_t count, const KeyAt& key_at) {
    std::size_t size = 64;
    while (size < count * 2 + 2) size *= 2;
    slots.assign(size, 0);
    used = 0;
    for (std::size_t i = 0; i < count; ++i) put(key_at(i), i);
  }

  // Records a key known not to be present yet, growing the table first when it is half full.
  template <class KeyAt>
  void add(std::string_view key, std::size_t pos, const KeyAt& key_at) {
    if ((used + 1) * 2 > slots.size()) {
      rebuild(pos + 1, key_at);
    } else {
      put(key, pos);
    }
  }

  template <class KeyAt>
  std::size_t find(std::string_view key, const KeyAt& key_at) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash(key) & mask; slots[at] != 0; at = (at + 1) & mask) {
      const std::size_t pos = slots[at] - 1;
      if (same_key(key_at(pos), key)) return pos;
    }
    return NOT_FOUND;
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void put(std::string_view key, std::size_t pos) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = hash(key) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = static_cast<std::uint32_t>(pos + 1);
    ++used;
  }
};

// Where a key stands among `count` members read so far (key_at(pos) for pos < count): by a scan
// while the object is small, by the index once it is built (`indexed`); NOT_FOUND when it is new.
template <class KeyAt>
std::size_t find_key(std::string_view key, std::size_t count, bool indexed, const KeyIndex& index,
                     const KeyAt& key_at) {
  if (indexed) return index.find(key, key_at);
  for (std::size_t i = 0; i < count; ++i)
    if (same_key(key_at(i), key)) return i;
  return KeyIndex::NOT_FOUND;
}

// Notes a new key at position `pos` (count - 1 after adding it): builds the index once the
// object grows past the scan size, then keeps it current.
template <class KeyAt>
void note_key(std::string_view key, std::size_t pos, bool& indexed, KeyIndex& index, const KeyAt& key_at) {
  if (indexed) {
    index.add(key, pos, key_at);
  } else if (pos + 1 > KeyIndex::SCAN_KEYS) {
    index.rebuild(pos + 1, key_at);
    indexed = true;
  }
}

}  // namespace engine::json_detail
