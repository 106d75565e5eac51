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

// Open addressing with linear probing, kept at most half full. Each slot holds a member's position
// plus one (0: empty) and its key's hash, so that probing compares keys only when the hashes agree
// and growing never hashes a key again.
struct KeyIndex {
  // Objects up to this many keys are scanned instead; the index is built when one grows past it.
  static constexpr std::size_t SCAN_KEYS = 16;
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

  std::vector<std::uint64_t> slots;
  std::size_t used = 0;

  template <class KeyAt>
  void rebuild(std::size_t count, const KeyAt& key_at) {
    resize(count);
    for (std::size_t i = 0; i < count; ++i) put(hash(key_at(i)), i);
  }

  // Records a key known not to be present yet, growing the table first when it is half full.
  void add(std::string_view key, std::size_t pos) {
    if ((used + 1) * 2 > slots.size()) {
      std::vector<std::uint64_t> old;
      old.swap(slots);
      resize(used + 1);
      for (const std::uint64_t slot : old)
        if (slot != 0) put(static_cast<std::uint32_t>(slot >> 32), static_cast<std::uint32_t>(slot) - 1);
    }
    put(hash(key), pos);
  }

  template <class KeyAt>
  std::size_t find(std::string_view key, const KeyAt& key_at) const {
    const std::size_t mask = slots.size() - 1;
    const std::uint32_t h = hash(key);
    for (std::size_t at = h & mask; slots[at] != 0; at = (at + 1) & mask) {
      const std::uint64_t slot = slots[at];
      if (static_cast<std::uint32_t>(slot >> 32) != h) continue;
      const std::size_t pos = static_cast<std::uint32_t>(slot) - 1;
      if (same_key(key_at(pos), key)) return pos;
    }
    return NOT_FOUND;
  }

 private:
  static std::uint32_t hash(std::string_view key) {
    const std::size_t h = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
  }

  void resize(std::size_t count) {
    std::size_t size = 64;
    while (size < count * 2 + 2) size *= 2;
    slots.assign(size, 0);
    used = 0;
  }

  void put(std::uint32_t h, std::size_t pos) {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = h & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (static_cast<std::uint64_t>(h) << 32) | static_cast<std::uint32_t>(pos + 1);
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
    index.add(key, pos);
  } else if (pos + 1 > KeyIndex::SCAN_KEYS) {
    index.rebuild(pos + 1, key_at);
    indexed = true;
  }
}

}  // namespace engine::json_detail
