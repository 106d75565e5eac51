/*
 * Pins down the JSON helpers: parsing gives a value only when the whole text is one valid
 * document, the getters answer with a default instead of failing, and dumping gives one-line text
 * that parses again. The getter test reads one mixed object by key, then its array by index.
 * Absent and mistyped entries end in the same default, so lookups can be chained without checking
 * each step.
 */
#include "engine/platform/json.h"

#include <gtest/gtest.h>

#include <string>

using engine::Json;

TEST(Json, ParseGivesNothingForAnythingButOneValue) {
  EXPECT_EQ(engine::json_parse(R"({"b":1,"a":[true,null]})")->dump(), R"({"b":1,"a":[true,null]})")
      << "key order is kept";
  EXPECT_EQ(engine::json_parse(" 42 ")->get<int>(), 42);
  for (const char* bad : {"", "   ", "{", "[1,]", "{\"a\":1} x", "nul", "'x'", "\"\xff\"", "{\"a\" 1}", "01"})
    EXPECT_FALSE(engine::json_parse(bad).has_value()) << bad;
  // The brackets are never closed, so the text is invalid at any depth; what matters is that the
  // parser returns instead of exhausting the stack.
  std::string deep(100000, '[');
  EXPECT_FALSE(engine::json_parse(deep).has_value());
}

TEST(Json, GettersGiveTheDefaultForMissingOrMistypedKeys) {
  Json j = *engine::json_parse(R"({"s":"text","i":-7,"u":18446744073709551615,"f":2.9,"nf":-2.9,"big":1e300,
      "b":true,"z":0,"o":{"k":1},"a":[1,"two",3.5,false,{"x":1},[9]],"n":null})");

  EXPECT_EQ(engine::jstr(j, "s"), "text");
  EXPECT_EQ(engine::jstr(j, "i", "def"), "def");
  EXPECT_EQ(engine::jstr(j, "n", "def"), "def");
  EXPECT_EQ(engine::jstr(j, "missing", "def"), "def");

  EXPECT_EQ(engine::jint(j, "i"), -7);
  EXPECT_EQ(engine::jint(j, "f"), 2) << "floats truncate toward zero";
  EXPECT_EQ(engine::jint(j, "nf"), -2);
  // 1e300 and u, which is 2^64 - 1, both lie beyond a signed 64-bit integer, so the default comes
  // back rather than a wrapped or clamped number.
  EXPECT_EQ(engine::jint(j, "big", 5), 5) << "does not fit";
  EXPECT_EQ(engine::jint(j, "u", 5), 5) << "does not fit";
  EXPECT_EQ(engine::jint(j, "s", 5), 5);
  EXPECT_EQ(engine::jint(j, "b", 5), 5) << "a bool is not a number";

  EXPECT_EQ(engine::jnum(j, "i"), -7.0);
  EXPECT_EQ(engine::jnum(j, "f"), 2.9);
  EXPECT_EQ(engine::jnum(j, "s", 1.5), 1.5);

  EXPECT_TRUE(engine::jbool(j, "b"));
  EXPECT_TRUE(engine::jbool(j, "z", true)) << "no truthiness: 0 is not false";
  EXPECT_FALSE(engine::jbool(j, "s"));

  EXPECT_EQ(engine::jint(engine::jobj(j, "o"), "k"), 1);
  EXPECT_TRUE(engine::jobj(j, "a").is_object());
  EXPECT_TRUE(engine::jobj(j, "a").empty());
  EXPECT_TRUE(engine::jarr(j, "o").is_array());
  EXPECT_TRUE(engine::jarr(j, "missing").empty());
  EXPECT_EQ(engine::jfind(j, "missing"), nullptr);
  // A key holding null is still found, although the getters treat it like a missing one.
  ASSERT_NE(engine::jfind(j, "n"), nullptr);

  const Json& a = engine::jarr(j, "a");
  EXPECT_EQ(engine::jint(a, 0), 1);
  EXPECT_EQ(engine::jstr(a, 1), "two");
  EXPECT_EQ(engine::jint(a, 1, -1), -1);
  EXPECT_EQ(engine::jnum(a, 2), 3.5);
  // The default is true, so false can only come from the stored element.
  EXPECT_FALSE(engine::jbool(a, 3, true));
  EXPECT_EQ(engine::jint(engine::jobj(a, 4), "x"), 1);
  EXPECT_EQ(engine::jarr(a, 5).size(), 1u);
  EXPECT_EQ(engine::jint(a, 99, 4), 4);
  EXPECT_TRUE(engine::jobj(a, 99).empty());

  // A value that is not an object or array answers every getter with the default.
  for (const Json& other : {Json(nullptr), Json("s"), Json(3), Json::array({1})}) {
    EXPECT_EQ(engine::jstr(other, "s", "d"), "d");
    EXPECT_EQ(engine::jint(other, "i", 8), 8);
    EXPECT_TRUE(engine::jobj(other, "o").empty());
  }
  EXPECT_EQ(engine::jint(Json(nullptr), 0, 8), 8);
}

TEST(Json, DumpIsCompactAndNeverThrows) {
  Json j = Json::object();
  j["z"] = "bad \xff\xfe bytes";
  j["a"] = Json::binary({1, 2, 3});
  j["n"] = 1.5;
  std::string text = engine::json_dump(j);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Searching backwards from position 0 can match only at the start, which also shows that z stays
  // ahead of a.
  EXPECT_EQ(text.rfind(R"({"z":"bad )", 0), 0u) << text;
  EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << "bad bytes become U+FFFD";
  EXPECT_TRUE(engine::json_parse(text).has_value());
}
