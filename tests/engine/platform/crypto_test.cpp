/*
 * Checks hashing, base64, authenticated encryption and random bytes against known answers, round
 * trips and input that must be refused. The file digest is compared with the in-memory digest of
 * the same bytes, so the known vectors vouch for the streaming path too. Failure arrives as an
 * empty optional, which the tests keep apart from a valid empty result.
 */
#include "engine/platform/base64.h"
#include "engine/platform/crypto.h"
#include "engine/platform/files.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crypto, Sha256KnownVectors) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::sha256_hex(c.input), c.hex) << c.input.substr(0, 10);
}

TEST(Crypto, Sha256OfFileStreamsAcrossBlocks) {
  testing_support::TempDir tmp;
  // Just over three blocks, with bytes that differ from block to block.
  std::string data;
  // The low byte of i * 7 repeats after 256 steps, so blocks of a length divisible by 256 would
  // all be equal; adding i / 4099 shifts the pattern, and a block hashed twice or out of order
  // shows in the digest. The 5 extra bytes leave a short last block.
  for (std::size_t i = 0; i < 3 * engine::HASH_BLOCK_BYTES + 5; ++i)
    data.push_back(static_cast<char>(i * 7 + i / 4099));
  ASSERT_TRUE(engine::files::write_atomic(tmp / "pack.pck", data).ok);
  EXPECT_EQ(engine::sha256_file_hex(tmp / "pack.pck"), engine::sha256_hex(data));
  ASSERT_TRUE(engine::files::write_atomic(tmp / "empty", "").ok);
  EXPECT_EQ(engine::sha256_file_hex(tmp / "empty"), engine::sha256_hex(""));
  EXPECT_EQ(engine::sha256_file_hex(tmp / "missing"), std::nullopt);
  EXPECT_EQ(engine::sha256_file_hex(tmp.path()), std::nullopt) << "a folder has no digest";
}

TEST(Crypto, Base64RoundTripAndStrictDecoding) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(engine::base64_encode(plain), coded);
    EXPECT_EQ(engine::base64_decode(coded), plain) << coded;
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and on to 222 take the three padding
  // forms in turn.
  for (std::size_t n = 0; n <= all.size(); n += 37)
    EXPECT_EQ(engine::base64_decode(engine::base64_encode(all.substr(0, n))), all.substr(0, n));
  EXPECT_EQ(engine::base64_encode("\xfb\xff"), "+/8=");

  // "Zh==" and "Zm9=" have the right shape but set bits that no output byte uses: "f" is "Zg==",
  // and h differs from g only in such a bit. The last literal is split so that its hex escape does
  // not swallow the A's.
  for (const char* bad : {"Zg=", "Zg", "Z===", "====", "=Zm9", "Zg==Zg==", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_",
                          "Zh==", "Zm9=", "Zm=v", "Z\x01==",
                          "\xc3\xa9"
                          "AA"})
    EXPECT_FALSE(engine::base64_decode(bad).has_value()) << bad;
  // The explicit length keeps the NUL as a fourth character; a plain literal would end before it.
  EXPECT_FALSE(engine::base64_decode(std::string("Zg=\0", 4)).has_value());
}

TEST(Crypto, GcmOpensOnlyWhatItSealed) {
  std::string key = engine::sha256("pass");
  auto box = engine::aes256_gcm_seal(key, "username=ana", "hdr");
  ASSERT_TRUE(box);
  // The last 12 is the length of "username=ana": GCM adds no padding to the text.
  EXPECT_EQ(box->size(), engine::GCM_NONCE_BYTES + engine::GCM_TAG_BYTES + 12);
  EXPECT_EQ(engine::aes256_gcm_open(key, *box, "hdr"), "username=ana");
  EXPECT_NE(engine::aes256_gcm_seal(key, "username=ana", "hdr"), box) << "every seal takes a fresh nonce";

  EXPECT_FALSE(engine::aes256_gcm_open(engine::sha256("other"), *box, "hdr"));
  EXPECT_FALSE(engine::aes256_gcm_open(key, *box, "HDR"));
  EXPECT_FALSE(engine::aes256_gcm_open(key, box->substr(0, box->size() - 1), "hdr"));
  EXPECT_FALSE(engine::aes256_gcm_open(key, box->substr(0, 27), "hdr"));
  EXPECT_FALSE(engine::aes256_gcm_open("short key", *box, "hdr"));
  auto empty = engine::aes256_gcm_seal(key, "");
  ASSERT_TRUE(empty);
  // An empty text must come back as a present, empty string, since an absent value means the box
  // did not open.
  EXPECT_EQ(engine::aes256_gcm_open(key, *empty), "");

  auto r1 = engine::random_bytes(32), r2 = engine::random_bytes(32);
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->size(), 32u);
  EXPECT_NE(*r1, *r2);
  EXPECT_TRUE(engine::equal_constant_time("abc", "abc"));
  EXPECT_FALSE(engine::equal_constant_time("abc", "abd"));
  EXPECT_FALSE(engine::equal_constant_time("abc", "ab"));
}
