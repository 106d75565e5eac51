#include "engine/platform/json.h"
#include "engine/platform/json_alloc.h"
#include "engine/platform/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace engine {
namespace {

std::string rows_text(int rows) {
  std::string text = "{\"players\":[";
  for (int i = 0; i < rows; ++i) {
    if (i) text += ',';
    text += "{\"id\":\"p" + std::to_string(i) + "\",\"x\":" + std::to_string(i) +
            ".5,\"look\":{\"hat\":\"a long enough hat name to leave the short buffer\"},\"st\":[1,2,3]}";
  }
  return text + "]}";
}

// Freed values wait for the next ones and are handed out again whole; what is kept is bounded and
// can be given back. Under AddressSanitizer a kept block is unusable until handed out again, so a
// read of a freed value fails the run.
TEST(JsonAllocTest, FreedValuesAreKeptBoundedAndHandedOutAgain) {
  json_alloc::trim();
  EXPECT_EQ(json_alloc::cached_bytes(), 0u);
  const std::string text = rows_text(300);
  {
    std::optional<Json> first = json_read(text);
    ASSERT_TRUE(first);
  }
  const std::size_t kept = json_alloc::cached_bytes();
  EXPECT_GT(kept, 300u * 4 * json_alloc::GRAIN);  // a row's object, its members, its look, its list
  EXPECT_LE(kept, json_alloc::CACHE_BYTES);

  std::optional<Json> again = json_read(text);
  ASSERT_TRUE(again);
  EXPECT_LT(json_alloc::cached_bytes(), kept / 4);  // the same blocks went to the same tree
  EXPECT_EQ(jstr((*again)["players"][299], "id"), "p299");
  EXPECT_EQ(jstr(jobj((*again)["players"][7], "look"), "hat"), "a long enough hat name to leave the short buffer");
  EXPECT_EQ(json_dump(*again), json_dump(*json_parse(text)));

  // A tree made on another thread and freed here; one made here and freed there.
  Json made_there;
  std::thread([&] { made_there = *json_read(text); }).join();
  Json made_here = *again;
  std::thread([moved = std::move(made_here)]() mutable { Json gone = std::move(moved); }).join();
  EXPECT_EQ(made_there, *again);
  made_there = nullptr;
  again.reset();

  // Far more than a thread keeps: the rest goes back at once.
  { std::optional<Json> big = json_read(rows_text(40000)); }
  EXPECT_LE(json_alloc::cached_bytes(), json_alloc::CACHE_BYTES);
  json_alloc::trim();
  EXPECT_EQ(json_alloc::cached_bytes(), 0u);
}

}  // namespace
}  // namespace engine
