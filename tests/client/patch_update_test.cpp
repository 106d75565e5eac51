/*
 * Takes a pack through its way on disk: bytes are written as a .part file, Patch::install turns
 * that file into the installed pack with a record of build, size and SHA-256, and load_installed
 * checks the pack against that record before its data can be read. The comparison of digests is
 * tested on its own first. Mounted packs are state outside the temporary directory, so the test
 * unmounts them once it has read from one.
 */
#include "client/patch.h"

#include "engine/platform/crypto.h"
#include "engine/platform/data_files.h"
#include "engine/platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

namespace {

using nadrel::Patch;
namespace files = engine::files;

TEST(PatchUpdateTest, DigestsMustBeSixtyFourHexDigits) {
  const std::string d = engine::sha256_hex("pack");
  std::string upper = d;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(Patch::digest_matches(d, upper));
  // Both arguments are equal here and in the next two checks, so the refusal comes from their form
  // alone. A missing file hashes to an empty string, and two such failures must not count as a
  // match.
  EXPECT_FALSE(Patch::digest_matches("", ""));
  EXPECT_FALSE(Patch::digest_matches(d.substr(1), d.substr(1)));
  EXPECT_FALSE(Patch::digest_matches(std::string(64, 'g'), std::string(64, 'g')));
  EXPECT_FALSE(Patch::digest_matches(d, engine::sha256_hex("other")));
  EXPECT_EQ(Patch::file_sha256("/no/such/file"), "");
}

TEST(PatchUpdateTest, InstallRecordsSizeAndDigestAndLoadChecksThem) {
  testing_support::TempDir dir;
  const std::string pack = testing_support::make_zip({{"data/icons.json", "from the pack"}});
  ASSERT_TRUE(files::write_atomic(dir / "old.pck.part", "old").ok);
  ASSERT_TRUE(Patch::install(dir.path(), dir / "old.pck.part", 2).ok);
  ASSERT_TRUE(files::write_atomic(dir / "game-3.pck.part", pack).ok);
  ASSERT_TRUE(Patch::install(dir.path(), dir / "game-3.pck.part", 3).ok);
  EXPECT_FALSE(files::exists(dir / "game-3.pck.part"));
  const nadrel::InstalledPack rec = Patch::read_installed(dir.path());
  EXPECT_EQ(rec.build, 3);
  EXPECT_EQ(rec.size, static_cast<std::int64_t>(pack.size()));
  EXPECT_EQ(rec.sha256, engine::sha256_hex(pack));
  EXPECT_TRUE(Patch::installed_intact(dir.path(), rec));
  EXPECT_FALSE(Patch::install(dir.path(), dir / "missing.part", 4).ok);
  EXPECT_EQ(Patch::read_installed(dir.path()).build, 3) << "a failed install keeps the record";

  // Same size, one byte changed: not loaded.
  std::string changed = pack;
  // Flipping one bit keeps the size equal to the recorded one, so the digest has to catch the
  // change.
  changed[10] ^= 1;
  ASSERT_TRUE(files::write_atomic(Patch::pack_path(dir.path()), changed).ok);
  EXPECT_FALSE(Patch::load_installed(dir.path()).ok);
  ASSERT_TRUE(files::write_atomic(Patch::pack_path(dir.path()), pack).ok);
  ASSERT_TRUE(Patch::load_installed(dir.path()).ok);
  EXPECT_EQ(engine::data_files::read("data/icons.json"), "from the pack");
  engine::data_files::unmount_all_packs();

  // A record without size and digest (an older client's) vouches for nothing.
  ASSERT_TRUE(files::write_atomic(dir / Patch::INSTALLED_FILE, R"({"build": 3})").ok);
  EXPECT_FALSE(Patch::load_installed(dir.path()).ok);
}

}  // namespace
