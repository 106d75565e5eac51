/*
 * Wraps POSIX file calls so that failures come back as values carrying the path and the errno
 * text. Writes and file copies meet in replace_file, which takes a body callback, fills a
 * temporary file beside the target, flushes it and renames it into place; it tries an unnamed
 * temporary file first and a named one second. Tree copies recurse through copy_entry, which picks
 * the copy by what lstat says the entry is. Tree removal works relative to open folder
 * descriptors. Descriptors are held by Fd, so early returns close them.
 */
#include "engine/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace engine::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t COPY_BLOCK_BYTES = 1 << 20;
// Bounds the retries when a generated temporary name is already taken.
constexpr int TEMP_NAME_TRIES = 32;

std::string errno_text(int err) { return std::strerror(err); }

// The error number is passed in by value because building the message may itself change errno.
FileResult fail(std::string_view what, const fs::path& path, int err) {
  return FileResult::failure(std::string(what) + " " + path.string() + ": " + errno_text(err));
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : _fd(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return _fd; }
  bool valid() const { return _fd >= 0; }
  // Closes the descriptor held before taking the new one; -1 leaves the object holding nothing.
  void reset(int fd = -1) {
    if (_fd >= 0) ::close(_fd);
    _fd = fd;
  }
  int release() {
    int fd = _fd;
    _fd = -1;
    return fd;
  }
  // Closes now and reports what close said (a deferred write error shows up here).
  int close_checked() {
    // The descriptor is forgotten even when close fails: Linux has freed the number by then, and a
    // second close could hit a file another thread has just opened. Call it with a valid
    // descriptor.
    int rc = ::close(_fd);
    _fd = -1;
    return rc;
  }

 private:
  int _fd;
};

bool write_all(int fd, const char* data, std::size_t size, int& err) {
  // write may take fewer bytes than offered: of 100 bytes it may take 60, and the next round
  // offers the remaining 40 from data + 60.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// For save.json in process 4711 the first name looks like .save.json.tmp4711.0.9f3a01c2. The
// process id separates programs, the counter separates calls within one, and the random part
// avoids names left by an earlier process with the same id.
std::string temp_name(const std::string& base) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  char buf[32];
  std::snprintf(buf, sizeof buf, ".tmp%d.%u.%08x", static_cast<int>(::getpid()), counter.fetch_add(1),
                static_cast<unsigned>(rng()));
  return "." + base + buf;
}

// Writes the body into `fd`; sets err (an errno value) on failure. May be called more than once:
// each call must write the whole body again from its start.
using BodyWriter = std::function<bool(int fd, int& err)>;

struct Target {
  fs::path path;
  // Temporary files are made in this folder, so the final rename stays within one file system and
  // can be atomic.
  fs::path dir;
  std::string name;
  // Empty leaves the bits that open gave the new file, 0666 less the umask.
  std::optional<unsigned> mode;
};

// Finishes a complete temporary file: permission bits and a flush to the disk.
bool finish_body(int fd, const Target& t, const BodyWriter& body, int& err) {
  if (!body(fd, err)) return false;
  // fchmod ignores the umask, so the bits come out exactly as asked. It runs before fsync so that
  // the flush covers them too.
  if (t.mode && ::fchmod(fd, static_cast<mode_t>(*t.mode)) != 0) {
    err = errno;
    return false;
  }
  if (::fsync(fd) != 0) {
    err = errno;
    return false;
  }
  return true;
}

// The rename is a change to the folder, so the folder must be flushed as well for it to survive a
// power cut. The result is ignored because the new file is already in place.
void sync_dir(const fs::path& dir) {
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.valid()) ::fsync(d.get());
}

// The body is in the temporary file `tmp`: close it (the last write errors show here), then rename
// it over the target. On failure the temporary name is removed, so no half file is left behind.
FileResult move_into_place(Fd& fd, const fs::path& tmp, const Target& t) {
  if (fd.close_checked() != 0) {
    // Saved before unlink, which may overwrite errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot write", t.path, err);
  }
  if (::rename(tmp.c_str(), t.path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot replace", t.path, err);
  }
  sync_dir(t.dir);
  return FileResult::success();
}

// The first choice: a file with no name until it is complete, linked under a temporary name and
// renamed into place. Returns nullopt when the file system cannot do it, so the caller falls back.
std::optional<FileResult> replace_via_unnamed(const Target& t, const BodyWriter& body) {
#ifdef O_TMPFILE
  // O_TMPFILE is given the folder, not a file name. A failure to open is not reported from here;
  // the named way tries again and reports its own error.
  Fd fd(::open(t.dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::nullopt;
  int err = 0;
  // A failed body is final, with no fallback. Closing the descriptor is enough to discard the
  // data, since no name points to it.
  if (!finish_body(fd.get(), t, body, err)) return fail("cannot write", t.path, err);
  std::string proc = "/proc/self/fd/" + std::to_string(fd.get());
  for (int i = 0; i < TEMP_NAME_TRIES; ++i) {
    fs::path tmp = t.dir / temp_name(t.name);
    // linkat never replaces an existing name, hence the temporary name followed by a rename. Going
    // through /proc with AT_SYMLINK_FOLLOW avoids AT_EMPTY_PATH, which can need extra privileges.
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EEXIST) continue;
      // The caller now runs the body a second time into a named file, which is why a body must be
      // able to start over.
      return std::nullopt;
    }
    return move_into_place(fd, tmp, t);
  }
  return std::nullopt;
#else
  (void)t;
  (void)body;
  return std::nullopt;
#endif
}

FileResult replace_via_named(const Target& t, const BodyWriter& body) {
  for (int i = 0; i < TEMP_NAME_TRIES; ++i) {
    fs::path tmp = t.dir / temp_name(t.name);
    // O_EXCL makes the open fail when the name exists in whatever form, so a file that is already
    // there is never written into.
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return fail("cannot create a temporary file for", t.path, errno);
    }
    int err = 0;
    if (!finish_body(fd.get(), t, body, err)) {
      ::unlink(tmp.c_str());
      return fail("cannot write", t.path, err);
    }
    return move_into_place(fd, tmp, t);
  }
  return FileResult::failure("cannot create a temporary file for " + t.path.string());
}

FileResult replace_file(const fs::path& path, std::optional<unsigned> mode, const BodyWriter& body) {
  Target t;
  t.path = path;
  t.name = path.filename().string();
  // A path ending in a slash has an empty filename and is refused here too.
  if (t.name.empty() || t.name == "." || t.name == "..")
    return FileResult::failure("not a file path: " + path.string());
  t.dir = path.parent_path();
  // A bare name such as a.txt has no parent path, and open needs a real folder name.
  if (t.dir.empty()) t.dir = ".";
  if (mode) {
    t.mode = *mode & 07777u;
  } else {
    struct stat st {};
    // lstat looks at the link itself, so a link at the path does not pass on its target's bits;
    // the new file then gets the default ones.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) t.mode = st.st_mode & 07777u;
  }
  struct stat dst {};
  if (::stat(t.dir.c_str(), &dst) != 0) return fail("cannot write into folder", t.dir, errno);
  if (!S_ISDIR(dst.st_mode)) return fail("cannot write into folder", t.dir, ENOTDIR);
  // An empty optional means the method is unavailable. A failure held in it is a real result and
  // is returned without trying the second way.
  if (auto r = replace_via_unnamed(t, body)) return *r;
  return replace_via_named(t, body);
}

FileResult copy_link(const fs::path& from, const fs::path& to) {
  std::string target(4096, '\0');
  for (;;) {
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return fail("cannot read link", from, errno);
    // readlink neither ends the text with a NUL nor reports truncation. A result that fills the
    // buffer may be cut short, so 4096 grows to 8192 and the link is read again.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail("cannot replace", to, EISDIR);
    // symlink does not replace an existing entry, so the old file or link has to go first.
    if (::unlink(to.c_str()) != 0) return fail("cannot replace", to, errno);
  }
  if (::symlink(target.c_str(), to.c_str()) != 0) return fail("cannot create link", to, errno);
  return FileResult::success();
}

// Declared early because copy_dir and copy_entry call each other.
FileResult copy_entry(const fs::path& from, const fs::path& to);

FileResult copy_dir(const fs::path& from, const fs::path& to, mode_t mode) {
  struct stat st {};
  // lstat means that a link to a folder at the destination counts as a link and is refused. An
  // existing real folder is merged into: entries found only there stay.
  if (::lstat(to.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return fail("cannot copy a folder onto", to, ENOTDIR);
  } else if (errno != ENOENT || ::mkdir(to.c_str(), 0700) != 0) {
    return fail("cannot create folder", to, errno);
  }
  // The owner needs to write into it while copying; the source's bits are applied at the end.
  if (::chmod(to.c_str(), 0700) != 0) return fail("cannot set permissions of", to, errno);
  auto entries = files::list_dir(from);
  if (!entries) return FileResult::failure("cannot read folder " + from.string());
  for (const auto& e : *entries) {
    FileResult r = copy_entry(from / e.name, to / e.name);
    if (!r.ok) return r;
  }
  // Applied after the children: with a source mode of 0555 set earlier, the entries could not have
  // been created.
  if (::chmod(to.c_str(), mode & 07777) != 0) return fail("cannot set permissions of", to, errno);
  return FileResult::success();
}

FileResult copy_entry(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail("cannot read", from, errno);
  if (S_ISLNK(st.st_mode)) return copy_link(from, to);
  if (S_ISREG(st.st_mode)) return files::copy_file(from, to);
  if (S_ISDIR(st.st_mode)) return copy_dir(from, to, st.st_mode);
  return FileResult::failure("cannot copy " + from.string() + ": not a file, folder or link");
}

// Empties the folder open at `dirfd` without following any link below it.
FileResult remove_contents(int dirfd, const fs::path& shown) {
  // A folder we own but made read-only (a copied bundle, say) must still be emptied.
  struct stat self {};
  // A mode of 0555 becomes 0755 here. The result is not checked, since a folder that stays locked
  // shows up as a failure in the steps below.
  if (::fstat(dirfd, &self) == 0 && (self.st_mode & 0700) != 0700)
    ::fchmod(dirfd, (self.st_mode & 07777) | 0700);
  // fdopendir takes over its descriptor and closedir closes it, while dirfd is still needed for
  // the calls relative to the folder below.
  int dup_fd = ::dup(dirfd);
  if (dup_fd < 0) return fail("cannot read folder", shown, errno);
  DIR* dir = ::fdopendir(dup_fd);
  if (!dir) {
    int err = errno;
    ::close(dup_fd);
    return fail("cannot read folder", shown, err);
  }
  // Names are gathered before anything is removed, so the folder does not change under readdir. A
  // link to a folder counts as false and is unlinked.
  std::vector<std::pair<std::string, bool>> names;  // name, is a real folder
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    names.emplace_back(std::move(name), S_ISDIR(st.st_mode));
  }
  ::closedir(dir);
  for (const auto& [name, is_folder] : names) {
    if (is_folder) {
      // O_NOFOLLOW makes the open fail if the folder was swapped for a link after it was listed.
      Fd sub(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub.valid()) return fail("cannot open folder", shown / name, errno);
      FileResult r = remove_contents(sub.get(), shown / name);
      if (!r.ok) return r;
      if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return fail("cannot remove folder", shown / name, errno);
    } else if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return fail("cannot remove", shown / name, errno);
    }
  }
  return FileResult::success();
}

// True when both are the same folder as well. Links are resolved for the part that exists, so the
// child need not exist yet. Whole parts are compared: /a/b holds /a/b/c but not /a/bc.
bool inside(const fs::path& child, const fs::path& parent) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(fs::absolute(child, ec), ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(fs::absolute(parent, ec), ec);
  if (ec) return false;
  auto [pe, ce] = std::mismatch(p.begin(), p.end(), c.begin(), c.end());
  // A trailing separator makes an empty last element; it does not count.
  while (pe != p.end() && pe->empty()) ++pe;
  return pe == p.end();
}

}  // namespace

std::optional<std::string> read_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  // Opening a folder read-only succeeds, so folders are turned away here.
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  std::string out;
  // The size is only a hint for the reservation. The loop reads to the end, which also covers
  // files that report size 0, such as those in /proc.
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// The callback starts from bytes.data() on every call, so it can be run twice.
FileResult write_atomic(const fs::path& path, std::string_view bytes, std::optional<unsigned> mode) {
  return replace_file(path, mode,
                      [bytes](int fd, int& err) { return write_all(fd, bytes.data(), bytes.size(), err); });
}

FileResult make_dirs(const fs::path& path) {
  if (path.empty()) return FileResult::failure("cannot create a folder with no name");
  fs::path so_far;
  // For /a/b/c this tries /a, then /a/b, then /a/b/c. Trying mkdir first and checking afterwards
  // tolerates another process creating the same folder meanwhile.
  for (const auto& part : path) {
    so_far /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(so_far.c_str(), 0777) == 0) continue;
    int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(so_far.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // Something other than a folder holds the name, so the message says that instead of "File
    // exists".
    return fail("cannot create folder", so_far, err == EEXIST ? ENOTDIR : err);
  }
  return FileResult::success();
}

FileResult copy_file(const fs::path& from, const fs::path& to) {
  Fd src(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!src.valid()) return fail("cannot open", from, errno);
  struct stat st {};
  if (::fstat(src.get(), &st) != 0) return fail("cannot read", from, errno);
  if (!S_ISREG(st.st_mode))
    return FileResult::failure("cannot copy " + from.string() + ": not a regular file");
  // Kept apart from the callback's err so that a failed read is reported against the source, where
  // replace_file would name the target.
  int read_err = 0;
  FileResult r = replace_file(to, st.st_mode & 0777u, [&](int fd, int& err) {
    // The first attempt may already have read the source to its end, so each attempt rewinds.
    if (::lseek(src.get(), 0, SEEK_SET) != 0) {
      err = read_err = errno;
      return false;
    }
    std::vector<char> buf(COPY_BLOCK_BYTES);
    for (;;) {
      ssize_t n = ::read(src.get(), buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        err = read_err = errno;
        return false;
      }
      if (n == 0) return true;
      if (!write_all(fd, buf.data(), static_cast<std::size_t>(n), err)) return false;
    }
  });
  if (!r.ok && read_err != 0) return fail("cannot read", from, read_err);
  return r;
}

FileResult copy_tree(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return fail("cannot copy", from, errno);
  // Copying /a to /a/b would create b, then find it while listing /a and go on copying it into
  // itself without end. The check comes before make_dirs, so a refused copy creates nothing.
  if (S_ISDIR(st.st_mode) && inside(to, from))
    return FileResult::failure("cannot copy " + from.string() + " into itself (" + to.string() + ")");
  fs::path parent = to.parent_path();
  if (!parent.empty()) {
    FileResult r = make_dirs(parent);
    if (!r.ok) return r;
  }
  return copy_entry(from, to);
}

FileResult remove_tree(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileResult::success();
    return fail("cannot remove", path, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove", path, errno);
    return FileResult::success();
  }
  Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return fail("cannot open folder", path, errno);
  // The contents go first because rmdir accepts only an empty folder.
  FileResult r = remove_contents(dir.get(), path);
  if (!r.ok) return r;
  dir.reset();
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove folder", path, errno);
  return FileResult::success();
}

FileResult remove_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileResult::success();
    return fail("cannot remove", path, errno);
  }
  // Refused before unlink so that a folder gives the same error whatever unlink would say.
  if (S_ISDIR(st.st_mode)) return fail("cannot remove", path, EISDIR);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove", path, errno);
  return FileResult::success();
}

FileResult rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return FileResult::failure("cannot rename " + from.string() + " to " + to.string() + ": " +
                               errno_text(errno));
  return FileResult::success();
}

// Also false when stat fails for another reason, such as a parent folder that may not be searched.
bool exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_dir(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_link(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::vector<DirEntry>> list_dir(const fs::path& path) {
  // A link given as the path itself is followed, unlike the links among the entries, which are
  // reported as links.
  Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  int dirfd = fd.get();
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) return std::nullopt;
  // Released only after fdopendir succeeded; before that Fd must still close it, and afterwards
  // closedir does. The number in dirfd stays usable until then.
  fd.release();  // the stream owns the descriptor now
  std::vector<DirEntry> out;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Stays other when the entry vanished between readdir and fstatat; it is still listed.
    EntryKind kind = EntryKind::other;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode))
        kind = EntryKind::link;
      else if (S_ISDIR(st.st_mode))
        kind = EntryKind::dir;
      else if (S_ISREG(st.st_mode))
        kind = EntryKind::file;
    }
    out.push_back({std::move(name), kind});
  }
  ::closedir(dir);
  // readdir gives no fixed order, so callers rely on this sort, which compares bytes and not by
  // language rules.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

// Follows links, so a link to a regular file gives the size of its target.
std::optional<std::int64_t> file_size(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace engine::files
