/*
 * Checks percent encoding and decoding for path segments and form values. Both encoders give the
 * same text, with a space as %20; only the decoders differ, the form one also reading a plus as a
 * space. Malformed escapes give no value at all.
 */
#include "engine/platform/url.h"

#include <gtest/gtest.h>

#include <string>

TEST(Url, PercentEncodingKeepsOnlyUnreserved) {
  const std::pair<std::string, const char*> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"../etc/passwd", "..%2Fetc%2Fpasswd"},
      {"a+b=c&d", "a%2Bb%3Dc%26d"},
      {"?#%", "%3F%23%25"},
      {"é", "%C3%A9"},
      {std::string("\0\xff", 2), "%00%FF"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(engine::percent_encode_segment(in), out) << in;
    EXPECT_EQ(engine::percent_encode_form(in), out) << in;
  }
}

TEST(Url, PercentDecoding) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(engine::percent_decode(engine::percent_encode_segment(all)), all);
  EXPECT_EQ(engine::percent_decode_form(engine::percent_encode_form(all)), all);
  EXPECT_EQ(engine::percent_decode("%2f%2F"), "//") << "either case of hex digits";
  EXPECT_EQ(engine::percent_decode("a+b"), "a+b");
  // The plus that comes out of %2B must stay a plus, so only a literal one turns into a space.
  EXPECT_EQ(engine::percent_decode_form("a+b%2B"), "a b+");
  for (const char* bad : {"%", "%2", "a%zz", "%g0", "%%"}) {
    EXPECT_FALSE(engine::percent_decode(bad).has_value()) << bad;
    EXPECT_FALSE(engine::percent_decode_form(bad).has_value()) << bad;
  }
}
