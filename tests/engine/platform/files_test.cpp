/*
 * Tests the file helpers on real files in a temporary folder: atomic writes, tree copies and
 * removals, and the small calls. Most tests set up a state, make one call and then check both the
 * result and what lies around it, such as leftover temporary files or the targets of links. Two
 * tests run the write in a child process under a file size limit, so that it fails or dies midway
 * while the parent stays alive to inspect the disk. Expected listings are written in name order,
 * which the comparisons rely on.
 */
#include "engine/platform/files.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using engine::EntryKind;
using testing_support::TempDir;
namespace files = engine::files;

namespace {

// Uses lstat so that a link would report its own mode and not its target's. The mask drops the
// file type bits and keeps the permission, set-id and sticky bits.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A folder that cannot be listed gives an empty result, the same as an empty folder.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : files::list_dir(dir).value_or(std::vector<engine::DirEntry>{})) out.push_back(e.name);
  return out;
}

// A failed ASSERT returns from this helper only; the calling test is marked as failed but carries
// on.
void put(const fs::path& p, const std::string& bytes) { ASSERT_TRUE(files::write_atomic(p, bytes).ok) << p; }

// Support depends on the kernel and on the file system that holds the folder, so it is probed at
// run time on the folder itself. The probe file never has a name and is gone once closed.
bool unnamed_temp_files_work(const fs::path& dir) {
#ifdef O_TMPFILE
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
#else
  (void)dir;
  return false;
#endif
}

// Runs `body` in a child process whose files may not grow past `limit_bytes`, as a full disk
// would stop them. Returns the child's wait status.
template <typename F>
int run_with_file_limit(rlim_t limit_bytes, bool ignore_signal, F body) {
  // The limit and the signal setting belong to a process, so they go on a child that is thrown
  // away. A failed EXPECT inside the child would not reach the parent's test report, so the body
  // answers with a bool that becomes the exit code.
  pid_t pid = ::fork();
  // The child leaves through _exit and never returns into the test, where it would run the
  // remaining checks and delete the parent's temporary folder.
  if (pid == 0) {
    // Writing past the limit raises SIGXFSZ. Ignored, it lets the write fail with an error, like a
    // full disk; with the default action it kills the process in the middle of the write.
    rlimit lim{limit_bytes, limit_bytes};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(Files, WriteAtomicReplacesContentAndKeepsOrSetsMode) {
  TempDir tmp;
  fs::path p = tmp / "settings.cfg";
  put(p, "old");
  ::chmod(p.c_str(), 0640);
  put(p, "new content");
  EXPECT_EQ(files::read_file(p), "new content");
  EXPECT_EQ(mode_of(p), 0640u) << "a rewrite keeps the file's permission bits";
  ASSERT_TRUE(files::write_atomic(p, "secret", 0600).ok);
  EXPECT_EQ(mode_of(p), 0600u);
  ASSERT_TRUE(files::write_atomic(p, "").ok);
  EXPECT_EQ(files::read_file(p), "");
  // The full listing also proves that none of the writes left a temporary file beside the target.
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"settings.cfg"});
}

TEST(Files, WriteAtomicReplacesALinkInsteadOfWritingThroughIt) {
  TempDir tmp;
  put(tmp / "outside.txt", "keep me");
  fs::create_symlink(tmp / "outside.txt", tmp / "auth.cfg");
  ASSERT_TRUE(files::write_atomic(tmp / "auth.cfg", "fresh").ok);
  // Three checks together tell replacement from writing through: the name is no longer a link, it
  // holds the new text, and the old target is unchanged.
  EXPECT_FALSE(files::is_link(tmp / "auth.cfg"));
  EXPECT_EQ(files::read_file(tmp / "auth.cfg"), "fresh");
  EXPECT_EQ(files::read_file(tmp / "outside.txt"), "keep me");
}

TEST(Files, FailedWriteLeavesOldStateAndNoTemporaryFile) {
  TempDir tmp;
  fs::create_directory(tmp / "taken");
  put(tmp / "taken" / "inner", "x");
  struct Case {
    const char* what;
    fs::path target;
  };
  // The cases fail at different points. For "taken" the content can be written in full before the
  // last step fails, so there is a temporary file to clean up; a path ending in a separator has an
  // empty file name.
  const Case cases[] = {
      {"a folder stands at the target, so the rename fails", tmp / "taken"},
      {"the folder does not exist", tmp / "missing" / "file"},
      {"no file name", tmp.path() / ""},
  };
  for (const auto& c : cases) {
    engine::FileResult r = files::write_atomic(c.target, std::string(100000, 'z'));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    // Checked after each case, this also shows that the "missing" folder was not created on the
    // way.
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"taken"}) << c.what;
    EXPECT_EQ(names_in(tmp / "taken"), std::vector<std::string>{"inner"}) << c.what;
  }
}

TEST(Files, DiskFullDuringWriteLeavesOldFileWhole) {
  TempDir tmp;
  fs::path p = tmp / "settings.cfg";
  const std::string old_text(3000, 'o');
  put(p, old_text);
  // 1 << 20 is 1048576 bytes, 128 times the 8192 allowed, while the 3000 bytes of old text fit
  // well below the limit.
  const std::string big(1 << 20, 'n');
  int status = run_with_file_limit(8192, true, [&] {
    engine::FileResult r = files::write_atomic(p, big);
    // The sense is inverted: the child exits with 0 when the write failed and gave an error text.
    return !r.ok && !r.error.empty();
  });
  // An exit code is only meaningful for a child that exited, so this must hold before WEXITSTATUS
  // is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report the failure";
  EXPECT_EQ(files::read_file(p), old_text);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"settings.cfg"});
}

TEST(Files, ProcessKilledDuringWriteLeavesOldFileWhole) {
  TempDir tmp;
  fs::path p = tmp / "settings.cfg";
  const std::string old_text(3000, 'o');
  put(p, old_text);
  const std::string big(1 << 20, 'n');
  // Here the signal keeps its default action, so the child has no chance to clean up after itself.
  int status = run_with_file_limit(8192, false, [&] { return files::write_atomic(p, big).ok; });
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child should die at the limit";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(files::read_file(p), old_text);
  // Only a file with no name until it is complete can vanish with the killed process.
  if (unnamed_temp_files_work(tmp.path())) {
    EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"settings.cfg"});
  }
}

TEST(Files, CopyTreeCopiesLinksAsLinks) {
  TempDir tmp;
  // The parent "deep" does not exist yet, so the copy has to create it as well.
  fs::path src = tmp / "src", dst = tmp / "deep" / "dst", out = tmp / "outside";
  fs::create_directories(src / "sub");
  fs::create_directories(out / "dir");
  put(out / "secret.txt", "outside");
  put(out / "dir" / "inner.txt", "outside too");
  put(src / "run.sh", "#!/bin/sh\n");
  ::chmod((src / "run.sh").c_str(), 0751);
  put(src / "sub" / "data.bin", std::string("\0\1\2", 3));
  ::chmod((src / "sub").c_str(), 0750);
  fs::create_symlink(out / "secret.txt", src / "sub" / "to_file");
  // From src/sub this leads to outside/dir, but from deep/dst/sub the same text leads to
  // deep/outside/dir, which does not exist. The copy is right when the text is the same, not when
  // it resolves.
  fs::create_symlink("../../outside/dir", src / "sub" / "to_dir");
  fs::create_symlink("nowhere", src / "dangling");

  engine::FileResult r = files::copy_tree(src, dst);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(files::read_file(dst / "run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(dst / "run.sh"), 0751u);
  EXPECT_EQ(mode_of(dst / "sub"), 0750u);
  EXPECT_EQ(files::read_file(dst / "sub" / "data.bin"), std::string("\0\1\2", 3));
  for (const char* link : {"sub/to_file", "sub/to_dir", "dangling"}) {
    EXPECT_TRUE(files::is_link(dst / link)) << link;
    EXPECT_EQ(fs::read_symlink(dst / link), fs::read_symlink(src / link)) << link;
  }
  // Nothing was added to or removed from the folders that the links point at.
  EXPECT_EQ(names_in(out), (std::vector<std::string>{"dir", "secret.txt"}));
  EXPECT_EQ(names_in(out / "dir"), std::vector<std::string>{"inner.txt"});

  // Copying again over the first copy replaces what is there.
  put(src / "run.sh", "v2");
  r = files::copy_tree(src, dst);
  ASSERT_TRUE(r.ok) << r.error;
  // "v2" is shorter than the 10 bytes it replaces, so leftover old bytes would show.
  EXPECT_EQ(files::read_file(dst / "run.sh"), "v2");

  EXPECT_FALSE(files::copy_tree(src, src / "sub" / "again").ok) << "a folder cannot be copied into itself";
  // The refusal must come before the destination is made, or the source would be left with a new
  // folder in it.
  EXPECT_FALSE(files::exists(src / "sub" / "again"));
  EXPECT_FALSE(files::copy_tree(tmp / "missing", tmp / "x").ok);
}

TEST(Files, RemoveTreeRemovesLinksNotTargets) {
  TempDir tmp;
  fs::path tree = tmp / "update", out = tmp / "outside";
  fs::create_directories(tree / "a" / "b");
  fs::create_directories(out / "dir");
  put(out / "keep.txt", "k");
  put(out / "dir" / "keep2.txt", "k2");
  put(tree / "a" / "b" / "pack.pck", "p");
  fs::create_symlink(out / "keep.txt", tree / "a" / "file_link");
  fs::create_symlink(out / "dir", tree / "a" / "b" / "dir_link");
  ::chmod((tree / "a" / "b").c_str(), 0500);

  // Folder b is at mode 0500, which stops an ordinary user from removing its entries, so success
  // means the removal coped with a folder it could not write to. For root the mode makes no
  // difference.
  engine::FileResult r = files::remove_tree(tree);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(files::exists(tree));
  EXPECT_EQ(files::read_file(out / "keep.txt"), "k");
  EXPECT_EQ(files::read_file(out / "dir" / "keep2.txt"), "k2");

  // A link given as the root goes, its target stays.
  fs::create_symlink(out / "dir", tmp / "root_link");
  EXPECT_TRUE(files::remove_tree(tmp / "root_link").ok);
  EXPECT_FALSE(files::is_link(tmp / "root_link"));
  EXPECT_TRUE(files::exists(out / "dir" / "keep2.txt"));
  // Removing what is not there counts as success, so callers need not check first.
  EXPECT_TRUE(files::remove_tree(tmp / "never_there").ok);
}

TEST(Files, SmallCalls) {
  TempDir tmp;
  ASSERT_TRUE(files::make_dirs(tmp / "a" / "b" / "c").ok);
  EXPECT_TRUE(files::is_dir(tmp / "a" / "b" / "c"));
  EXPECT_TRUE(files::make_dirs(tmp / "a" / "b").ok) << "an existing folder is fine";
  put(tmp / "a" / "f", "12345");
  // The two failures differ: here a file stands where a parent folder is needed, and below it
  // stands at the requested path itself.
  EXPECT_FALSE(files::make_dirs(tmp / "a" / "f" / "g").ok) << "a file is in the way";
  EXPECT_FALSE(files::make_dirs(tmp / "a" / "f").ok);

  EXPECT_EQ(files::file_size(tmp / "a" / "f"), 5);
  EXPECT_EQ(files::file_size(tmp / "a"), std::nullopt);
  EXPECT_EQ(files::read_file(tmp / "nope"), std::nullopt);
  EXPECT_EQ(files::read_file(tmp / "a"), std::nullopt);

  fs::create_symlink("f", tmp / "a" / "l");
  auto entries = files::list_dir(tmp / "a");
  ASSERT_TRUE(entries);
  // The size is asserted first because the lines below index up to 2.
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "b");
  EXPECT_EQ((*entries)[0].kind, EntryKind::dir);
  EXPECT_EQ((*entries)[1].name, "f");
  EXPECT_EQ((*entries)[1].kind, EntryKind::file);
  EXPECT_EQ((*entries)[2].name, "l");
  // The link points at a regular file but is reported as a link, so a walk over entries can tell
  // it apart without following it.
  EXPECT_EQ((*entries)[2].kind, EntryKind::link);
  // A path that is no folder gives no list at all, which differs from the empty list of an empty
  // folder.
  EXPECT_EQ(files::list_dir(tmp / "a" / "f"), std::nullopt);

  ::chmod((tmp / "a" / "f").c_str(), 0705);
  ASSERT_TRUE(files::copy_file(tmp / "a" / "f", tmp / "copy").ok);
  EXPECT_EQ(files::read_file(tmp / "copy"), "12345");
  // 0705 is unlike what a usual umask gives a new file, so a match means the mode was copied.
  EXPECT_EQ(mode_of(tmp / "copy"), 0705u);
  EXPECT_FALSE(files::copy_file(tmp / "a", tmp / "copy2").ok) << "a folder is not a file";

  ASSERT_TRUE(files::rename(tmp / "copy", tmp / "moved").ok);
  EXPECT_FALSE(files::exists(tmp / "copy"));
  EXPECT_FALSE(files::rename(tmp / "copy", tmp / "moved2").ok);
  EXPECT_TRUE(files::remove_file(tmp / "moved").ok);
  EXPECT_TRUE(files::remove_file(tmp / "moved").ok) << "nothing there is fine";
  EXPECT_FALSE(files::remove_file(tmp / "a").ok) << "folders need remove_tree";
}
