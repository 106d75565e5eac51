/*
 * Tests ConfigFile as a store of sections and keys and as a file format, both plain and encrypted.
 * A sample holding every kind of value is saved, loaded and compared, and it also serves as the
 * starting point for damaged files. Two rules run through the tests: a failed load leaves the
 * object's content as it was, and a failed save leaves the old file as it was. Files are written
 * to a temporary folder that each test makes for itself.
 */
#include "engine/platform/config_file.h"

#include "engine/platform/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace fs = std::filesystem;
using engine::ConfigFile;
using engine::Json;
using testing_support::TempDir;
namespace files = engine::files;

namespace {

std::vector<std::uint8_t> every_byte() {
  std::vector<std::uint8_t> out;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int i = 0; i < 256; ++i) out.push_back(static_cast<std::uint8_t>(i));
  return out;
}

// One of every kind of value, and names that need quoting.
ConfigFile every_type() {
  // Holds much that ordinary JSON text cannot express or easily loses: infinities, the sign of
  // zero, the difference between 3.0 and 3, raw bytes and strings that are not UTF-8. NaN is left
  // out because it is not equal to itself and would fail every comparison.
  ConfigFile c;
  c.set_value("options", "theme", "default");
  c.set_value("options", "tricky", "quote \" backslash \\ newline \n tab \t = ] [ ; # ünïcødé 🐉");
  c.set_value("options", "empty", "");
  c.set_value("options", "int_max", std::numeric_limits<std::int64_t>::max());
  c.set_value("options", "int_min", std::numeric_limits<std::int64_t>::min());
  c.set_value("options", "neg", -3);
  c.set_value("options", "real", 0.1);
  c.set_value("options", "neg_zero", -0.0);
  c.set_value("options", "huge", 1e300);
  c.set_value("options", "whole_real", 3.0);
  c.set_value("options", "inf", std::numeric_limits<double>::infinity());
  c.set_value("options", "ninf", -std::numeric_limits<double>::infinity());
  c.set_value("options", "on", true);
  c.set_value("options", "off", false);
  c.set_value("options", "nothing", nullptr);
  c.set_value("options", "bytes", Json::binary(every_byte()));
  c.set_value("options", "no_bytes", Json::binary({}));
  c.set_value("options", "not_utf8", "\xff\xfe raw \xc3");
  Json list = Json::array({1, "two", 3.5, nullptr, Json::array({Json::object()}), Json::binary({9})});
  c.set_value("options", "list", list);
  Json dict = Json::object();
  dict["zeta"] = 1;
  dict["alpha"] = Json::object({{"nested", Json::array({true})}});
  c.set_value("auth", "cookies", dict);
  // The file format marks special values with a "$" key, as in {"$":"bytes","v":...}. This is an
  // ordinary dictionary that happens to look like one, and it must come back as a dictionary, not
  // as bytes.
  Json dollar = Json::object();
  dollar["$"] = "bytes";
  dollar["v"] = "AAAA";
  dollar["\xff"] = 2;
  c.set_value("auth", "looks_tagged", dollar);
  c.set_value("name with ] and blanks", "key with = sign", 1);
  c.set_value("keys", "", "empty key");
  c.set_value("keys", "ui/cancel.2", "bare");
  // A section without keys has to survive saving too.
  c.replace_section("empty", Json::object());
  return c;
}

// The lists of sections and keys are compared as vectors, so their order counts as well. A failed
// ASSERT leaves only this function; the calling test goes on.
void expect_same(const ConfigFile& a, const ConfigFile& b) {
  ASSERT_EQ(a.sections(), b.sections());
  for (const auto& s : a.sections()) {
    ASSERT_EQ(a.keys(s), b.keys(s)) << s;
    for (const auto& k : a.keys(s)) {
      Json va = a.get_value(s, k), vb = b.get_value(s, k);
      // An integer and a real can compare equal, so the type is checked separately.
      EXPECT_EQ(va.type(), vb.type()) << s << "/" << k;
      EXPECT_EQ(va, vb) << s << "/" << k;
      if (va.is_number_float()) {
        // -0.0 equals 0.0, so only the sign bit shows whether the sign was kept.
        EXPECT_EQ(std::signbit(va.get<double>()), std::signbit(vb.get<double>())) << k;
      }
    }
  }
}

}  // namespace

TEST(ConfigFile, EveryTypeRoundTripsPlainAndEncrypted) {
  TempDir tmp;
  ConfigFile original = every_type();
  original.set_value("options", "nan", std::numeric_limits<double>::quiet_NaN());

  ConfigFile plain;
  engine::FileResult r = original.save(tmp / "settings.cfg");
  ASSERT_TRUE(r.ok) << r.error;
  r = plain.load(tmp / "settings.cfg");
  ASSERT_TRUE(r.ok) << r.error;

  ConfigFile sealed;
  r = original.save_encrypted_pass(tmp / "auth.cfg", "pass");
  ASSERT_TRUE(r.ok) << r.error;
  r = sealed.load_encrypted_pass(tmp / "auth.cfg", "pass");
  ASSERT_TRUE(r.ok) << r.error;

  for (const ConfigFile* loaded : {&plain, &sealed}) {
    EXPECT_TRUE(std::isnan(loaded->get_value("options", "nan").get<double>()));
    // NaN has been checked above by itself and is removed from copies, which leaves the original
    // whole for the second pass of the loop.
    ConfigFile a = original, b = *loaded;
    a.erase_section_key("options", "nan");
    b.erase_section_key("options", "nan");
    expect_same(a, b);
    EXPECT_EQ(loaded->keys("auth"), (std::vector<std::string>{"cookies", "looks_tagged"}));
    EXPECT_EQ(loaded->get_value("auth", "cookies").begin().key(), "zeta") << "dictionary order is kept";
  }
  // "default" is the theme's value in the sample, so finding it would mean that text was written
  // unencrypted.
  EXPECT_EQ(files::read_file(tmp / "auth.cfg")->find("default"), std::string::npos) << "nothing in clear";
}

TEST(ConfigFile, ReadsTheDocumentedTextFormat) {
  ConfigFile c;
  // Mixes what a hand-edited file may contain: a byte order mark, both kinds of line ending,
  // comments, blanks around names and values, quoted names, and a last line without a line break.
  // The second [options] continues the first, so ui_scale goes from 120 to 90 and the section is
  // listed once.
  const char* text =
      "\xEF\xBB\xBF; written by hand\r\n"
      "# another comment\n"
      "\n"
      "  [options]  \n"
      "ui_scale=120\r\n"
      "  theme   =   \"dark\"  \n"
      "\"odd key\" = {\"a\":[1,2]}\n"
      "[\"pad \\\"x\\\"\"]\n"
      "blob = {\"$\":\"bytes\",\"v\":\"AQI=\"}\n"
      "[options]\n"
      "ui_scale = 90";
  engine::FileResult r = c.from_text(text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(c.sections(), (std::vector<std::string>{"options", "pad \"x\""}));
  EXPECT_EQ(c.get_value("options", "ui_scale"), 90) << "the later line wins";
  EXPECT_TRUE(c.get_value("options", "ui_scale").is_number_integer());
  EXPECT_EQ(c.get_value("options", "theme"), "dark");
  EXPECT_EQ(c.get_value("options", "odd key")["a"][1], 2);
  EXPECT_EQ(c.get_value("pad \"x\"", "blob"), Json::binary({1, 2}));
}

TEST(ConfigFile, EncryptedFileRefusesWrongPassTamperingAndTruncation) {
  TempDir tmp;
  fs::path p = tmp / "auth.cfg";
  ASSERT_TRUE(every_type().save_encrypted_pass(p, "right pass").ok);
  const std::string good = *files::read_file(p);

  // The marker section shows whether a failed load touched the object: it must remain the only
  // section.
  ConfigFile c;
  c.set_value("marker", "k", 1);
  auto expect_refused = [&](const std::string& why) {
    engine::FileResult r = c.load_encrypted_pass(p, "right pass");
    EXPECT_FALSE(r.ok) << why;
    EXPECT_FALSE(r.error.empty()) << why;
    EXPECT_EQ(c.sections(), std::vector<std::string>{"marker"}) << why << ": content left as it was";
  };

  EXPECT_FALSE(c.load_encrypted_pass(p, "wrong pass").ok);
  EXPECT_FALSE(c.load_encrypted_pass(p, "").ok);
  EXPECT_EQ(c.sections(), std::vector<std::string>{"marker"});
  // One flipped bit in the header, the nonce, the tag, and the first and last ciphertext bytes.
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{19}, std::size_t{20},
                         std::size_t{35}, std::size_t{36}, good.size() - 1}) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    ASSERT_TRUE(files::write_atomic(p, bad).ok);
    expect_refused("flipped byte " + std::to_string(at));
  }
  // Cuts to an empty file, inside the header, right after the header, right before the ciphertext,
  // and one byte short of the end.
  for (std::size_t len : {std::size_t{0}, std::size_t{5}, std::size_t{8}, std::size_t{36}, good.size() - 1}) {
    ASSERT_TRUE(files::write_atomic(p, good.substr(0, len)).ok);
    expect_refused("cut to " + std::to_string(len));
  }
  ASSERT_TRUE(files::write_atomic(p, good + "x").ok);
  expect_refused("one byte added");
  ASSERT_TRUE(files::remove_file(p).ok);
  expect_refused("missing file");

  // A plain file is not an encrypted one, and the other way round.
  ASSERT_TRUE(every_type().save(p).ok);
  expect_refused("plain file");
  ASSERT_TRUE(files::write_atomic(p, good).ok);
  EXPECT_FALSE(c.load(p).ok);
  // After all the refusals the untouched bytes still load, so the failures came from the changes
  // and not from the object's state.
  ASSERT_TRUE(c.load_encrypted_pass(p, "right pass").ok);
}

TEST(ConfigFile, CorruptPlainFileIsAnErrorAndStaysOnDisk) {
  TempDir tmp;
  fs::path p = tmp / "settings.cfg";
  // Each text breaks one rule. The case with a NUL gives its length, 19, since the string would
  // otherwise end at the NUL. The 5000 brackets are balanced, so it is their depth that must be
  // refused.
  const std::string cases[] = {
      "[options]\ncookie = \"sess=SECRET-TOKEN\n",  // unterminated string
      "theme = \"x\"\n",                            // key before any section
      "[options]\ntheme \"x\"\n",                   // no '='
      "[options\ntheme = 1\n",                      // section not closed
      "[]\n",                                       // empty section name
      "[options]\n= 1\n",                           // empty key
      "[options]\nbad key = 1\n",                   // blank in a bare name
      "[options]\nk = 1 2\n",                       // two values
      "[options]\nk =\n",                           // no value
      "[options]\nk = {\"$\":\"bytes\",\"v\":\"A\"}\n",
      "[options]\nk = {\"$\":\"what\",\"v\":1}\n",
      "[options]\nk = {\"$\":\"num\",\"v\":\"zero\"}\n",
      "[options]\nk = {\"$\":\"dict\",\"v\":[[1,2]]}\n",
      "[options]\nk = {\"$\":\"bytes\",\"v\":\"AA==\",\"x\":1}\n",
      std::string("[options]\nk = \"a\0b\"\n", 19),
      "[options]\nk = \"\xff\"\n",
      "[options]\nk = " + std::string(5000, '[') + std::string(5000, ']') + "\n",
  };
  for (const auto& text : cases) {
    ASSERT_TRUE(files::write_atomic(p, text).ok);
    ConfigFile c;
    c.set_value("marker", "k", 1);
    engine::FileResult r = c.load(p);
    EXPECT_FALSE(r.ok) << text;
    // The error names the line but must not repeat its content, since a settings file can hold
    // secrets; the first case plants one to check this.
    EXPECT_NE(r.error.find("line "), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("SECRET"), std::string::npos) << "errors never quote the file: " << r.error;
    EXPECT_EQ(files::read_file(p), text);
    EXPECT_EQ(c.sections(), std::vector<std::string>{"marker"});
  }
  ConfigFile c;
  EXPECT_FALSE(c.load(tmp / "missing.cfg").ok);
}

TEST(ConfigFile, ParsingSurvivesAnyBytes) {
  std::string valid;
  ASSERT_TRUE(every_type().to_text(valid).ok);
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 rng(1234);
  ConfigFile c;
  for (int i = 0; i < 3000; ++i) {
    std::string text = valid;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which insert and erase accept as the end; overwriting
      // needs the extra check below. Adding one also avoids a division by zero once the text has
      // become empty.
      std::size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0:
          if (at < text.size()) text[at] = static_cast<char>(rng());
          break;
        case 1:
          // The literal has ten characters, and index 10 picks its terminating NUL as an eleventh
          // choice.
          text.insert(at, 1, "[]{}\"\\=$\n\xff"[rng() % 11]);
          break;
        default:
          text.erase(at, rng() % 16);
      }
    }
    // Every tenth round throws the edited text away and uses up to 199 random bytes instead.
    if (i % 10 == 0) {
      text.resize(rng() % 200);
      for (auto& ch : text) ch = static_cast<char>(rng());
    }
    engine::FileResult r = c.from_text(text);
    // Whether a text parses does not matter here, only that the call returns and that an error
    // text is present exactly when it failed.
    EXPECT_EQ(r.ok, r.error.empty());
  }
}

TEST(ConfigFile, SaveRefusesWhatCannotBeWrittenAndKeepsTheOldFile) {
  TempDir tmp;
  fs::path p = tmp / "settings.cfg";
  ASSERT_TRUE(every_type().save(p).ok);
  const std::string before = *files::read_file(p);

  ConfigFile bad_name;
  bad_name.set_value("options", "\xff", 1);
  EXPECT_FALSE(bad_name.save(p).ok);
  Json deep = 1;
  // Each pass wraps the value in one more array, which ends a few levels past the limit.
  for (int i = 0; i < ConfigFile::MAX_DEPTH + 5; ++i) deep = Json::array({deep});
  ConfigFile too_deep;
  too_deep.set_value("options", "k", deep);
  EXPECT_FALSE(too_deep.save(p).ok);
  EXPECT_FALSE(too_deep.save_encrypted_pass(p, "x").ok);
  // The three refused saves above all aimed at this path, so equal bytes mean that none of them
  // had begun to replace the file.
  EXPECT_EQ(files::read_file(p), before);
  EXPECT_FALSE(every_type().save(tmp / "no_such_folder" / "settings.cfg").ok);
}

TEST(ConfigFile, SectionsAndKeys) {
  ConfigFile c;
  EXPECT_EQ(c.get_value("options", "theme", "default"), "default");
  c.set_value("options", "b", 1);
  c.set_value("options", "a", 2);
  c.set_value("options", "b", 3);
  c.set_value("options", "gone", nullptr);
  // Setting "b" again changed its value but not its place in the order.
  EXPECT_EQ(c.keys("options"), (std::vector<std::string>{"b", "a", "gone"})) << "first-set order";
  EXPECT_TRUE(c.has_key("options", "gone")) << "a null is a value";
  // The stored null is returned rather than the fallback of 5, which is for keys that do not
  // exist.
  EXPECT_EQ(c.get_value("options", "gone", 5), Json(nullptr));
  c.erase_section_key("options", "gone");
  c.erase_section_key("nothing", "x");
  EXPECT_FALSE(c.has_key("options", "gone"));
  EXPECT_FALSE(c.has_key("nothing", "x"));

  // A section must be an object; anything else is refused and does not create the section either.
  EXPECT_FALSE(c.replace_section("keys", Json::array()));
  EXPECT_FALSE(c.has_section("keys"));
  EXPECT_TRUE(c.replace_section("keys", Json::object({{"up", "w"}})));
  EXPECT_EQ(c.get_section("keys"), Json::object({{"up", "w"}}));
  EXPECT_TRUE(c.replace_section("options", Json::object({{"z", 1}})));
  EXPECT_EQ(c.keys("options"), std::vector<std::string>{"z"});
  // Replacing a section drops its old keys but keeps its place: "options" still comes before
  // "keys".
  EXPECT_EQ(c.sections(), (std::vector<std::string>{"options", "keys"}));
  c.erase_section_key("keys", "up");
  EXPECT_TRUE(c.has_section("keys")) << "an emptied section stays";
  c.erase_section("keys");
  EXPECT_FALSE(c.has_section("keys"));
  // A missing section reads as an object, so callers can go through it without checking first.
  EXPECT_TRUE(c.get_section("keys").is_object());
  c.clear();
  EXPECT_TRUE(c.sections().empty());
}
