/*
 * Expands a 64-bit seed into four words of state, which next_u64() advances and the other draws
 * convert to their own range. Results therefore depend on how many draws came before, and a
 * bounded draw may use up several outputs.
 */
#include "engine/core/rng.h"

#include "engine/core/scene_tree.h"

#include <random>

namespace engine {
namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t entropy_seed() {
  std::random_device rd;
  return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
}

}  // namespace

Rng::Rng() { set_seed(entropy_seed()); }

void Rng::set_seed(std::uint64_t seed) {
  _seed = seed;
  std::uint64_t x = seed;
  // Each call advances x, so the four words differ; an all-zero state would make next_u64() return
  // 0 forever.
  for (auto& s : _s) s = splitmix64(x);
}

void Rng::randomize() { set_seed(entropy_seed()); }

std::uint64_t Rng::next_u64() {
  const std::uint64_t result = rotl(_s[1] * 5, 7) * 9;
  const std::uint64_t t = _s[1] << 17;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = rotl(_s[3], 45);
  return result;
}

std::uint32_t Rng::randi() { return static_cast<std::uint32_t>(next_u64() >> 32); }

// Keeps the top 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
double Rng::randf() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

std::size_t Rng::index(std::size_t n) {
  if (n <= 1) return 0;
  // Rejection keeps every index equally likely.
  const std::uint64_t bound = static_cast<std::uint64_t>(n);
  // A multiple of bound: for n = 10 the remainder is 5, so the top six values are drawn again.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  std::uint64_t v;
  do {
    v = next_u64();
  } while (v >= limit);
  return static_cast<std::size_t>(v % bound);
}

std::int64_t Rng::range(std::int64_t lo, std::int64_t hi) {
  if (lo > hi) std::swap(lo, hi);
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  // Here span + 1 would wrap to 0 and the modulo below would divide by zero.
  if (span == UINT64_MAX) return static_cast<std::int64_t>(next_u64());
  const std::uint64_t bound = span + 1;
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  std::uint64_t v;
  do {
    v = next_u64();
  } while (v >= limit);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + v % bound);
}

double Rng::range(double lo, double hi) { return lo + (hi - lo) * randf(); }

Rng& default_rng() {
  if (SceneTree* tree = SceneTree::current()) return tree->rng();
  // Never destroyed, so static destructors can still draw from it.
  static Rng* fallback = new Rng;
  return *fallback;
}

}  // namespace engine
