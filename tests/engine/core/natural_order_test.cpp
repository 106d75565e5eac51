/*
 * Pins how engine::natural_compare orders names with digits in them, and that a std::map keyed
 * through engine::NaturalLess iterates in that same order, so npc2 comes before npc10.
 */
#include "engine/core/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(NaturalOrder, NumbersInNamesCompareByValue) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // When two numbers are equal in value, the one with more leading zeros sorts first: x02 before
  // x2. The 20-digit pair exceeds 64 bits, so parsing runs into an integer would break it.
  const Case cases[] = {
      {"npc2", "npc10", -1},  {"npc10", "npc2", 1},   {"npc10", "npc10", 0}, {"npc", "npc1", -1},
      {"npc9", "npca", -1},   {"a2b3", "a2b10", -1},  {"a10b", "a9c", 1},     {"x007", "x8", -1},
      {"x02", "x2", -1},      {"x2", "x02", 1},       {"", "a", -1},          {"mob", "npc", -1},
      {"9", "10", -1},        {"99999999999999999999", "100000000000000000000", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::natural_compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(NaturalOrder, KeysAMapInReadingOrder) {
  std::map<std::string, int, engine::NaturalLess> m;
  for (const char* id : {"npc10", "npc2", "npc1", "npc02", "npc11", "guard"}) m[id] = 0;
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"guard", "npc1", "npc02", "npc2", "npc10", "npc11"}));
  // Lookup by string_view compiles only while NaturalLess is a transparent comparator.
  EXPECT_TRUE(m.contains(std::string_view("npc2")));
}

}  // namespace
