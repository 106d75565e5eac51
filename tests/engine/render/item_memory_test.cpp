#include "engine/render/item_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <random>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ITEM_MEMORY_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ITEM_MEMORY_TEST_ASAN 1
#endif
#endif
#if defined(ITEM_MEMORY_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace engine::test {
namespace {

struct Place {
  unsigned char* p;
  std::size_t size, align;
  unsigned char mark;
};

// Every place holds its own mark over its whole size, so places that overlap spoil each other.
void expect_marks(const std::vector<Place>& places) {
  for (const Place& x : places) {
    const bool whole = std::all_of(x.p, x.p + x.size, [&](unsigned char c) { return c == x.mark; });
    ASSERT_TRUE(whole) << "a place of " << x.size << " bytes was written by another";
  }
}

TEST(ItemMemory, PlacesAreAlignedApartAndReusedWithoutGrowing) {
  ItemMemory memory;
  // Sizes on and around the line and the largest kept in blocks, over-aligned ones, and sizes the
  // ordinary heap takes; enough of them to need several blocks.
  const std::pair<std::size_t, std::size_t> kinds[] = {
      {1, 16},   {63, 64},  {64, 64},    {65, 64},   {640, 64},  {704, 16},
      {4096, 64}, {4097, 64}, {20000, 64}, {256, 128}, {24, 8},
  };
  std::vector<Place> places;
  std::mt19937 rng(7);
  unsigned char mark = 1;
  const auto make = [&](std::size_t size, std::size_t align) {
    auto* p = static_cast<unsigned char*>(memory.allocate(size, align));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % std::max(align, std::size_t(16)), 0u) << size;
    if (size <= ItemMemory::LARGEST && align <= ItemMemory::LINE)
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % ItemMemory::LINE, 0u) << size;
    std::memset(p, mark, size);
    places.push_back({p, size, align, mark});
    mark = mark == 255 ? 1 : mark + 1;
  };
  for (int round = 0; round < 600; ++round)
    for (const auto& [size, align] : kinds) make(size, align);
  expect_marks(places);
  const std::size_t reserved = memory.reserved();
  EXPECT_GT(reserved, ItemMemory::BLOCK);  // the places needed more than one block
  // Churn: half the places go and as many come back, in a random order, many times over; the
  // freed places serve the new ones, so no block is added.
  for (int turn = 0; turn < 20; ++turn) {
    std::shuffle(places.begin(), places.end(), rng);
    const std::size_t keep = places.size() / 2;
    std::vector<std::pair<std::size_t, std::size_t>> gone;
    for (std::size_t i = keep; i < places.size(); ++i) {
      memory.release(places[i].p, places[i].size, places[i].align);
      gone.emplace_back(places[i].size, places[i].align);
    }
    places.resize(keep);
    for (const auto& [size, align] : gone) make(size, align);
  }
  expect_marks(places);
  EXPECT_EQ(memory.reserved(), reserved);
  for (const Place& x : places) memory.release(x.p, x.size, x.align);
  memory.release(nullptr, 64);  // as delete of null does
}

#if defined(__linux__)
// The flags the system keeps for the mapping that holds p ("hg": large pages asked for, "nh":
// asked not to be used).
std::string mapping_flags(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line + " ";
  }
  return {};
}

// A screen of a few hundred items keeps its small pages, resident only as they fill; the blocks
// after the first ask for large pages.
TEST(ItemMemory, OnlyBlocksAfterTheFirstAskForLargePages) {
  ItemMemory memory;
  void* first = memory.allocate(64);
  std::vector<void*> fill;
  while (memory.reserved() == ItemMemory::BLOCK) fill.push_back(memory.allocate(ItemMemory::LARGEST));
  void* later = fill.back();
  const std::string a = mapping_flags(first), b = mapping_flags(later);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a.find(" hg "), std::string::npos) << a;
  EXPECT_NE(a.find(" nh "), std::string::npos) << a;
  EXPECT_NE(b.find(" hg "), std::string::npos) << b;
  for (void* p : fill) memory.release(p, ItemMemory::LARGEST);
  memory.release(first, 64);
}
#endif

#if defined(ITEM_MEMORY_TEST_ASAN)
TEST(ItemMemory, ReleasedAndUnusedMemoryIsPoisonedUnderTheSanitizer) {
  ItemMemory memory;
  auto* p = static_cast<unsigned char*>(memory.allocate(200));
  EXPECT_EQ(__asan_region_is_poisoned(p, 200), nullptr);
  EXPECT_NE(__asan_address_is_poisoned(p + 256), 0);  // the rest of the block is not handed out
  memory.release(p, 200);
  EXPECT_NE(__asan_address_is_poisoned(p), 0);
  EXPECT_NE(__asan_address_is_poisoned(p + 199), 0);
  auto* again = static_cast<unsigned char*>(memory.allocate(255));  // the same size of place
  EXPECT_EQ(again, p);
  EXPECT_EQ(__asan_region_is_poisoned(again, 255), nullptr);
  memory.release(again, 255);
}
#endif

}  // namespace
}  // namespace engine::test
