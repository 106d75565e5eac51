#include "engine/platform/json.h"
#include "engine/platform/json_reader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::Json;

// Equal values of equal types all the way down (signed and unsigned integers apart, floats bit for
// bit), objects with their keys in the same order.
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same(x.value(), y.value())) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a == b;
}

const std::vector<std::string> VALID = {
    R"({"a":1,"b":[1,2,3],"c":{"d":"e"}})",
    R"({"b":[1],"a":2.5,"c":{"d":null,"x":true}})",
    R"({"a":"now a string","b":{"k":[]},"c":[{"d":"e"},{"d":"f"}]})",
    R"({"a":1,"b":2,"a":3})",
    R"({"a":{"x":1},"b":2,"a":[3]})",
    R"({"players":[{"id":"p1","x":1.5,"y":-2.25,"look":{"hat":"","hair":"hair_03"}},{"id":"p2","x":0,"y":0}]})",
    R"({"players":[{"id":"p2","y":0,"x":0}]})",
    R"({"players":[{"id":"p2","y":0,"x":0,"y":1}]})",
    R"([1,"two",[3],{"four":4},null,true,false])",
    R"("\ud83d\ude00 caf\u00e9 \"q\" \\ \/ \b\f\n\r\t \u0000")",
    R"({"k\u00e9y":1,"k\u00e9y":2,"kéy":3})",
    "\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"",
    "\xEF\xBB\xBF{\"bom\":true}",
    "-0",
    "0",
    "-0.0",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775808",
    "-9223372036854775809",
    "123456789012345678901234567890",
    "1.5e300",
    "1E2",
    "-1.25e-5",
    "1e-400",
    "4.9e-324",
    "2.2250738585072011e-308",
    "0.1000000000000000055511151231257827",
    "[]",
    "{}",
    "[[],[[]],{}]",
    " \t\r\n[ 1 , { \"a\" : [ ] } ]\n",
    R"({"":"empty key","long key past the short string size":"long value past the short string size"})",
};

const std::vector<std::string> INVALID = {
    "01",      "1.",     ".5",           "-",          "1e",           "+1",
    "[1,]",    R"({"a":1,})", R"("\x")",  R"("\ud800")", R"("\udc00")",  R"("\ud800\u0041")",
    "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"", "tru", "nul",
    "[1 2]",   R"({"a" 1})", "{1:2}",    "\"a\tb\"",   "1e999",        "-1e999",
    "[1]]",    "\"open", "NaN",          "Infinity",   "",             " ",
    "{\"a\":1} x", "'x'", "[1,2",         "{\"a\":}",   "\xEF\xBB\xBF", " \xEF\xBB\xBF{}",
    std::string("{\"a\0\":1}", 8),
};

// Numbers as servers write them: shortest forms, fixed decimals, exponents of every size.
std::string many_numbers() {
  std::mt19937_64 bits(11);
  std::string numbers = "[";
  for (int i = 0; i < 3000; ++i) {
    double d = 0;
    switch (i % 4) {
      case 0:
        d = std::uniform_real_distribution<double>(-7000, 7000)(bits);
        break;
      case 1:
        d = static_cast<double>(bits() % 10000000) / 100.0;
        break;
      case 2:
        d = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(bits), static_cast<int>(bits() % 200) - 100);
        break;
      default: {
        const std::uint64_t raw = bits();
        std::memcpy(&d, &raw, sizeof d);
        if (!std::isfinite(d)) d = 1.0;
      }
    }
    numbers += (i ? "," : "") + engine::json_dump(Json(d));
    if (i % 7 == 0) numbers += fmt::format(",{:.2f},{:.6e},{:.3f},{}", d, d, d / 1000, bits() >> (i % 64));
  }
  return numbers + "]";
}

std::string many_keys(int count, int repeat_from = -1) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += fmt::format("{}\"k{:05}\":{}", i ? "," : "", i, i % 1000);
  // Repeated keys, each with a new value.
  for (int i = repeat_from; i >= 0 && i < count; i += 3) text += fmt::format(",\"k{:05}\":\"again {}\"", i, i);
  return text + "}";
}

TEST(JsonReader, ReadsEveryValueAsTheLibraryParserDoes) {
  std::vector<std::string> docs = VALID;
  docs.push_back(many_numbers());
  engine::JsonReader reader;
  for (const auto& doc : docs) {
    SCOPED_TRACE(doc.substr(0, 80));
    const auto want = engine::json_parse(doc);
    ASSERT_TRUE(want.has_value()) << "the library's parser refused it";
    const auto got = reader.read(doc);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(same(*got, *want)) << engine::json_dump(*got) << " vs " << engine::json_dump(*want);
    const auto threads = engine::json_read(doc);
    ASSERT_TRUE(threads.has_value());
    EXPECT_TRUE(same(*threads, *want));
  }
  for (const auto& doc : INVALID) {
    SCOPED_TRACE(doc);
    EXPECT_FALSE(reader.read(doc).has_value());
    EXPECT_FALSE(engine::json_parse(doc).has_value());
  }
  // The library's parser stops at a NUL byte outside a string; no JSON text holds one anywhere.
  EXPECT_FALSE(reader.read(std::string("[\"a\"]\0", 6)).has_value());
  EXPECT_FALSE(reader.read(std::string("[1,\0 2]", 7)).has_value());
  EXPECT_EQ(engine::json_dump(*reader.read(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})")
      << "a repeated key keeps its first place and takes the last value";
  EXPECT_TRUE(reader.read("18446744073709551615")->is_number_unsigned());
  EXPECT_TRUE(reader.read("-1")->is_number_integer());
  EXPECT_TRUE(reader.read("18446744073709551616")->is_number_float());
}

// Reading into what an earlier document left behind must give what a fresh read gives, whatever
// shapes follow each other.
TEST(JsonReader, ReadingIntoAnEarlierValueGivesAFreshReadsResult) {
  std::vector<std::string> docs = VALID;
  docs.push_back(many_numbers());
  docs.push_back(many_keys(300));
  docs.push_back(many_keys(300, 1));
  docs.push_back(R"({"k00002":1,"k00000":2,"k00001":3})");
  // One shape, then keys repeated (escaped and plain) after the members that matched it.
  docs.push_back(R"({"a":1,"b":[1,2],"c":"x","d\u00e9":{"e":null}})");
  docs.push_back(R"({"a":1,"b":[1,2],"a":{"d":"\u00e9"},"c":"y","b":3,"d\u00e9":[],"dé":{"f":[true]}})");
  engine::JsonReader reader;
  {
    // A number whose sign or kind changed keeps no trace of the last one's type.
    Json into;
    ASSERT_TRUE(reader.read_into(R"([5,{"x":7,"y":1.5},18446744073709551615])", into));
    ASSERT_TRUE(reader.read_into(R"([-5,{"x":-7,"y":2},-1])", into));
    EXPECT_EQ(engine::json_dump(into), R"([-5,{"x":-7,"y":2},-1])");
    EXPECT_TRUE(into[0].is_number_integer() && !into[0].is_number_unsigned());
    ASSERT_TRUE(reader.read_into(R"([5,{"x":7,"y":1.5},1])", into));
    EXPECT_TRUE(into[0].is_number_unsigned() && into[1]["y"].is_number_float() && into[2].is_number_unsigned());
  }
  std::vector<std::string> order = docs;
  order.insert(order.end(), INVALID.begin(), INVALID.end());
  std::mt19937 rng(3);
  for (int round = 0; round < 6; ++round) {
    std::shuffle(order.begin(), order.end(), rng);
    Json into;
    for (const auto& doc : order) {
      SCOPED_TRACE(doc.substr(0, 80));
      const auto want = engine::json_parse(doc);
      const bool ok = reader.read_into(doc, into);
      ASSERT_EQ(ok, want.has_value());
      if (ok) {
        EXPECT_TRUE(same(into, *want)) << engine::json_dump(into) << " vs " << engine::json_dump(*want);
        EXPECT_EQ(engine::json_dump(into), engine::json_dump(*want));
      }
    }
  }
}

// A frame read gives what a fresh read gives, its memory is cut again by the next frame, and what
// its values held on the heap goes when it ends (the leak checker and AddressSanitizer's poisoning
// of ended frames watch the rest): texts that read, texts that break off after long strings, and
// repeated keys whose first value held memory of its own.
TEST(JsonReader, FrameReadsGiveAFreshReadsValuesAndGiveTheirMemoryBack) {
  const std::string long_text = "a string long enough to need memory of its own";
  std::vector<std::string> docs = VALID;
  docs.push_back(many_numbers());
  docs.push_back(many_keys(300, 1));
  docs.push_back(fmt::format(R"({{"{0}":"{0}","{0}":["{0}",{{"{0}":"{0}"}}],"b":"{0}","b":1}})", long_text));
  std::vector<std::string> broken = INVALID;
  broken.push_back(fmt::format(R"({{"{0}":["{0}","{0})", long_text));
  broken.push_back(fmt::format(R"([{{"{0}":"{0}"}},"{0}\x"])", long_text));
  broken.push_back(fmt::format(R"({{"{0}":"{0}","{0}":"{0}",)", long_text));
  engine::JsonReader reader;
  for (int round = 0; round < 2; ++round) {
    for (const auto& doc : docs) {
      SCOPED_TRACE(doc.substr(0, 80));
      engine::JsonFrame frame;
      ASSERT_TRUE(reader.read_frame(doc, frame));
      EXPECT_TRUE(same(frame.value(), *engine::json_parse(doc))) << engine::json_dump(frame.value());
    }
    for (const auto& doc : broken) {
      SCOPED_TRACE(doc);
      engine::JsonFrame frame;
      EXPECT_FALSE(reader.read_frame(doc, frame));
      EXPECT_TRUE(frame.value().is_null());
    }
  }
  const std::size_t reserved = engine::json_alloc::frame::reserved_bytes();
  EXPECT_GT(reserved, 0u);

  // Frames nest and may end in any order; copies of their values are values of their own. A frame
  // read again ends what it held first.
  Json copy;
  {
    auto outer = std::make_unique<engine::JsonFrame>();
    engine::JsonFrame inner, last;
    ASSERT_TRUE(reader.read_frame(docs.back(), *outer));
    ASSERT_TRUE(reader.read_frame(many_keys(300, 1), inner));
    copy = outer->value();
    outer.reset();
    ASSERT_TRUE(reader.read_frame("[\"" + long_text + "\"]", last));
    EXPECT_EQ(engine::jstr(last.value(), 0), long_text);
    ASSERT_TRUE(reader.read_frame(docs.back(), inner));
    EXPECT_TRUE(same(inner.value(), copy));
    inner.end();
    EXPECT_TRUE(inner.value().is_null());
    EXPECT_EQ(engine::jstr(last.value(), 0), long_text);
  }
  EXPECT_EQ(engine::json_dump(copy), engine::json_dump(*engine::json_parse(docs.back())));
  EXPECT_EQ(engine::json_alloc::frame::reserved_bytes(), reserved) << "the same texts took more memory";
}

TEST(JsonReader, ObjectsOfManyKeysKeepTheirOrderAndRepeatedKeys) {
  const int count = 80000;
  // The members as they must come out: every key in its first place, a repeated one with its last value.
  const auto check = [count](const Json& j, bool repeats) -> std::string {
    if (j.size() != static_cast<std::size_t>(count)) return fmt::format("{} members", j.size());
    int i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
      const Json want = repeats && i >= 5 && (i - 5) % 3 == 0 ? Json(fmt::format("again {}", i)) : Json(i % 1000);
      if (it.key() != fmt::format("k{:05}", i) || it.value() != want)
        return fmt::format("member {} is {}: {}", i, it.key(), engine::json_dump(it.value()));
    }
    return "";
  };
  engine::JsonReader reader;
  for (const bool repeats : {false, true}) {
    SCOPED_TRACE(repeats ? "with repeated keys" : "unique keys");
    const std::string text = many_keys(count, repeats ? 5 : -1);
    const auto want = engine::json_parse(text);
    ASSERT_TRUE(want.has_value());
    EXPECT_EQ(check(*want, repeats), "");
    const auto got = reader.read(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(check(*got, repeats), "");
    EXPECT_TRUE(same(*got, *want));
    // Into a value of other keys.
    Json into = *engine::json_parse(many_keys(200));
    ASSERT_TRUE(reader.read_into(text, into));
    EXPECT_TRUE(same(into, *want));
  }
  // The same keys in the opposite order, into the value of the last read.
  std::string reversed = "{";
  for (int k = count - 1; k >= 0; --k) reversed += fmt::format("\"k{:05}\":{}{}", k, k, k ? "," : "");
  reversed += "}";
  Json into = *reader.read(many_keys(count));
  ASSERT_TRUE(reader.read_into(reversed, into));
  ASSERT_EQ(into.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(into.begin().key(), fmt::format("k{:05}", count - 1));
  EXPECT_EQ(engine::jint(into, "k00000", -1), 0);
  EXPECT_EQ(engine::jint(into, "k12345", -1), 12345);
  EXPECT_EQ(engine::json_dump(into), engine::json_dump(*engine::json_parse(reversed)));

  // Nested objects each big enough for an index of its own, with a repeat in the outer one after
  // the inner ones closed.
  std::string nested = "{";
  for (int o = 0; o < 40; ++o) {
    nested += fmt::format("\"o{}\":", o) + many_keys(50, o % 2 ? 7 : -1) + ",";
  }
  nested += "\"o3\":{\"replaced\":true}}";
  const auto want = engine::json_parse(nested);
  ASSERT_TRUE(want.has_value());
  EXPECT_EQ(want->size(), 40u);
  EXPECT_TRUE(same(*engine::json_read(nested), *want));
  EXPECT_EQ(engine::json_dump((*want)["o3"]), R"({"replaced":true})");
}

TEST(JsonReader, NestingIsLimitedAlikeInBothReaders) {
  const int limit = engine::JsonReader::MAX_DEPTH;
  const auto nest = [](int depth, char open, char close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open == '{' ? std::string("{\"a\":") : std::string(1, open);
    s += open == '{' ? "1" : "";
    return s + std::string(static_cast<std::size_t>(depth), close);
  };
  for (const char open : {'[', '{'}) {
    const char close = open == '[' ? ']' : '}';
    SCOPED_TRACE(open);
    EXPECT_TRUE(engine::json_read(nest(limit, open, close)).has_value());
    EXPECT_TRUE(engine::json_parse(nest(limit, open, close)).has_value());
    EXPECT_FALSE(engine::json_read(nest(limit + 1, open, close)).has_value());
    EXPECT_FALSE(engine::json_parse(nest(limit + 1, open, close)).has_value());
    EXPECT_FALSE(engine::json_read(nest(100000, open, close)).has_value()) << "no stack overflow";
  }
}

}  // namespace
