#pragma once
// A seedable pseudo-random source (xoshiro256**, seeded through splitmix64): the same seed gives the
// same numbers on every platform, so tests and replays can fix it. Not for secrets (use the platform's
// crypto random bytes). Each SceneTree has one (SceneTree::rng()); default_rng() is the current tree's
// or, with no tree, a process-wide one.
//
// Lifetime: a plain value; not thread-safe (main thread, or one per thread).
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Rng {
 public:
  // Seeded from the system's entropy.
  Rng();
  explicit Rng(std::uint64_t seed) { set_seed(seed); }

  void set_seed(std::uint64_t seed);
  std::uint64_t seed() const { return _seed; }
  // Re-seeds from the system's entropy.
  void randomize();

  // Uniform over all 32-bit values.
  std::uint32_t randi();
  std::uint64_t next_u64();
  // Uniform in [0, 1).
  double randf();
  // Uniform in [lo, hi], both included (swapped when lo > hi).
  std::int64_t range(std::int64_t lo, std::int64_t hi);
  // Uniform in [lo, hi).
  double range(double lo, double hi);
  float range(float lo, float hi) { return static_cast<float>(range(double(lo), double(hi))); }
  // A uniformly chosen element; the vector must not be empty.
  template <class T>
  const T& pick(const std::vector<T>& items) {
    assert(!items.empty());
    return items[index(items.size())];
  }
  // A uniform index below n (0 when n is 0).
  std::size_t index(std::size_t n);
  template <class T>
  void shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[index(i)]);
  }

 private:
  std::uint64_t _seed = 0;
  std::uint64_t _s[4] = {};
};

Rng& default_rng();

}  // namespace engine
