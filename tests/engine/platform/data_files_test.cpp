/*
 * Tests the lookup of data files by name through mounted packs and then a packaged folder. Mounted
 * packs and the packaged folder are state shared by the whole process, so the fixture clears them
 * on both sides of a test and builds a fresh folder each time. Tests write zip archives as packs,
 * mount them and read names back to see which source answered. The last test needs no fixture, as
 * it only asks where the packaged folder would be found.
 */
#include "engine/platform/data_files.h"

#include "engine/platform/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace data_files = engine::data_files;
using testing_support::make_zip;

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Packs left mounted by an earlier test would hide the packaged files written below.
    data_files::unmount_all_packs();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
    // half-built folder.
    ASSERT_TRUE(engine::files::make_dirs(_dir / "packaged/data/sub").ok);
    write("packaged/data/build.json", R"({"build": 1})");
    write("packaged/data/icons.json", "packaged icons");
    write("packaged/data/sub/deep.json", "packaged deep");
    data_files::set_packaged_dir(_dir / "packaged");
  }
  // Runs before _dir is destroyed, so the packs are unmounted while their files still exist.
  void TearDown() override {
    data_files::unmount_all_packs();
    data_files::set_packaged_dir({});
  }
  void write(const std::string& rel, const std::string& bytes) {
    ASSERT_TRUE(engine::files::write_atomic(_dir / rel, bytes).ok) << rel;
  }
  // Turns an absent file into a marker text, so that hits and misses can both be compared as
  // strings.
  std::string read(const char* name) { return data_files::read(name).value_or("<none>"); }

  testing_support::TempDir _dir;
};

TEST_F(DataFilesTest, NamesThatCouldLeaveTheFolderAreRefused) {
  // "data/../data/build.json" would end up inside the folder and is refused all the same: the
  // spelling of the name decides, not where it leads.
  for (const char* bad :
       {"", "/etc/passwd", "../packaged/data/build.json", "data/../data/build.json", "data//build.json",
        "./data/build.json", "data/", "data\\build.json", "c:/data/build.json"}) {
    EXPECT_FALSE(data_files::valid_name(bad)) << bad;
    EXPECT_FALSE(data_files::read(bad)) << bad;
    EXPECT_FALSE(data_files::exists(bad)) << bad;
  }
  // The length 8 counts the NUL and the b after it; without it the view would stop at the
  // valid-looking "data/a".
  EXPECT_FALSE(data_files::valid_name(std::string_view("data/a\0b", 8)));
  EXPECT_TRUE(data_files::valid_name("data/build.json"));
  // Only a whole ".." component is refused, not a name that merely starts with two dots.
  EXPECT_TRUE(data_files::valid_name("data/..hidden"));
}

TEST_F(DataFilesTest, PacksReplaceFilesNewestFirstAndFallBackToThePackagedFolder) {
  EXPECT_EQ(read("data/icons.json"), "packaged icons");
  // The packs share icons.json, which shows their order, and each also has an entry of its own,
  // which shows that a newer pack does not hide the rest of an older one.
  write("old.pck", make_zip({{"data/icons.json", "old icons"}, {"data/only_old.json", "old only"}}));
  write("new.pck", make_zip({{"data/icons.json", "new icons"}, {"data/sub/extra.json", "extra"}}));
  ASSERT_TRUE(data_files::mount_pack(_dir / "old.pck").ok);
  ASSERT_TRUE(data_files::mount_pack(_dir / "new.pck").ok);
  EXPECT_EQ(read("data/icons.json"), "new icons");
  EXPECT_EQ(read("data/only_old.json"), "old only");
  EXPECT_EQ(read("data/build.json"), R"({"build": 1})") << "not in any pack";
  EXPECT_EQ(read("data/missing.json"), "<none>");
  EXPECT_EQ(data_files::pack_of("data/icons.json"), _dir.path() / "new.pck");
  EXPECT_EQ(data_files::pack_of("data/build.json"), std::nullopt);

  std::vector<std::string> names;
  for (const auto& e : data_files::list("data/sub")) names.push_back(e.name);
  // The listing merges the packaged deep.json with extra.json from the new pack.
  EXPECT_EQ(names, (std::vector<std::string>{"deep.json", "extra.json"}));

  ASSERT_TRUE(data_files::unmount_pack(_dir / "new.pck").ok);
  EXPECT_EQ(read("data/icons.json"), "old icons");
  data_files::unmount_all_packs();
  EXPECT_EQ(read("data/icons.json"), "packaged icons");
}

TEST_F(DataFilesTest, DamagedOrMissingPacksMountNothing) {
  write("junk.pck", "this is not an archive at all");
  const std::string zip = make_zip({{"data/icons.json", "cut icons"}});
  // A zip archive keeps its central directory at the end, so the first half has entry data but no
  // index.
  write("cut.pck", zip.substr(0, zip.size() / 2));
  for (const char* name : {"junk.pck", "cut.pck", "absent.pck"}) {
    EXPECT_FALSE(data_files::mount_pack(_dir / name).ok) << name;
  }
  EXPECT_TRUE(data_files::mounted_packs().empty());
  EXPECT_EQ(read("data/icons.json"), "packaged icons");
}

TEST_F(DataFilesTest, EntriesNamedToEscapeStayInsideThePack) {
  write("evil.pck", make_zip({{"../outside.json", "escaped"}, {"/abs.json", "absolute"}}));
  write("outside.json", "the real file");
  // The result is not checked: refusing the pack and mounting it are both acceptable, as long as
  // the checks below hold.
  data_files::mount_pack(_dir / "evil.pck");
  EXPECT_FALSE(data_files::read("../outside.json"));
  EXPECT_FALSE(data_files::exists("outside.json"));
  // The entry holds "escaped", so unpacking it over this file would change the text.
  EXPECT_EQ(engine::files::read_file(_dir / "outside.json"), "the real file");
}

TEST_F(DataFilesTest, KnowsWhichFoldersHoldAMountedPack) {
  ASSERT_TRUE(engine::files::make_dirs(_dir / "update").ok);
  write("update/game.pck", make_zip({{"data/icons.json", "x"}}));
  EXPECT_FALSE(data_files::pack_lives_in(_dir / "update"));
  ASSERT_TRUE(data_files::mount_pack(_dir / "update/game.pck").ok);
  EXPECT_TRUE(data_files::pack_lives_in(_dir / "update"));
  EXPECT_TRUE(data_files::pack_lives_in(_dir.path()));
  EXPECT_TRUE(data_files::pack_lives_in(_dir / "update/game.pck"));
  EXPECT_FALSE(data_files::pack_lives_in(_dir / "packaged"));
  // "upd" is a prefix of "update" as text but not as a path component, so a plain string
  // comparison would wrongly match.
  EXPECT_FALSE(data_files::pack_lives_in(_dir / "upd"));
}

}  // namespace

namespace {

TEST(DataFilesFolder, BesideTheExecutableThenAnInstalledShareThenTheFolderAbove) {
  testing_support::TempDir dir;
  // The steps below add folders from the lowest precedence to the highest and remove none, so each
  // new answer shows that the latest folder wins over those already there.
  auto put = [&](const std::filesystem::path& folder) {
    ASSERT_TRUE(engine::files::make_dirs(folder / "data").ok);
    ASSERT_TRUE(engine::files::write_atomic(folder / "data" / "build.json", R"({"build": 3})").ok);
  };
  const auto exe = dir / "bin";
  ASSERT_TRUE(engine::files::make_dirs(exe).ok);
  // Nothing anywhere: the executable's own folder.
  EXPECT_EQ(data_files::find_packaged_dir(exe), exe);
  put(dir.path());  // a build tree: tests and tools sit one folder below its data
  // Both sides are compared as path text, so the expected path is normalized to match a result
  // that has no ".." left in it.
  EXPECT_EQ(data_files::find_packaged_dir(exe), dir.path().lexically_normal());
  put(dir / "share" / "nadrel");  // an installed client
  EXPECT_EQ(data_files::find_packaged_dir(exe), (dir / "share" / "nadrel").lexically_normal());
  put(exe);
  EXPECT_EQ(data_files::find_packaged_dir(exe), exe.lexically_normal());
}

}  // namespace
