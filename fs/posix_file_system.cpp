// The FileSystem on the real disk: the only code of ours that calls the OS for files.
//
// Sharing follows the rules of the suite's other programs, built on flock() advisory locks
// (they hold per open file description, so two opens in this very process conflict too):
//   kExclusiveReadWrite  O_RDWR,   LOCK_EX|LOCK_NB  nobody else may have the file open
//   kSharedReadWrite     O_RDWR,   LOCK_SH|LOCK_NB  others may read and write alongside
//   kSharedReadOnly      O_RDONLY, LOCK_SH|LOCK_NB  others may read and write alongside
//
// A file whose owner-write bit is clear counts as read-only whoever we run as (root included):
// opening it for writing, truncating it with create() and erasing it are refused with 32, as the
// suite's other programs expect of a read-only file. A file held open by anybody (any lock on
// it) can't be erased either.
//
// append() keeps the file it last wrote open (shared, as above) until the next line goes to
// another name, we erase, rename, create or open that file exclusively ourselves, or the file
// system goes; each line first checks that the file held is still linked and writable.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fs/file_system.h"
#include "fs/names.h"
#include "fs/native_file_system.h"

namespace dok {

namespace {

// errno values and the OS codes our messages report for them; any other is a general failure.
struct ErrnoCode {
  int err;
  int os_code;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {0, os::kOk},
    {ENOENT, os::kFileNotFound},
    {ENOTDIR, os::kPathNotFound},
    {EMFILE, os::kTooManyOpenFiles},
    {ENFILE, os::kTooManyOpenFiles},
    {EBADF, os::kInvalidHandle},
    {ENOMEM, os::kNotEnoughMemory},
    // Refused, read-only or locked: the sharing violation.
    {EACCES, os::kSharingViolation},
    {EPERM, os::kSharingViolation},
    {EROFS, os::kSharingViolation},
    {ETXTBSY, os::kSharingViolation},
    {EISDIR, os::kSharingViolation},
    {EWOULDBLOCK, os::kSharingViolation},
    {EAGAIN, os::kSharingViolation},
    {EBUSY, os::kSharingViolation},
    {EEXIST, os::kFileExists},
    {EINVAL, os::kInvalidParameter},
    {ENOSPC, os::kDiskFull},
    {EDQUOT, os::kDiskFull},
    {EFBIG, os::kDiskFull},
    {ENAMETOOLONG, os::kNameTooLong},
};

}  // namespace

int os_code_from_errno(int err, bool for_write) {
  if (err == EIO) return for_write ? os::kWriteFault : os::kReadFault;
  for (const ErrnoCode& e : kErrnoCodes)
    if (e.err == err) return e.os_code;
  return os::kGeneralFailure;
}

namespace {

class PosixFile final : public PositionedFile {
 public:
  // exclusive: the handle holds the file's exclusive lock (released at close before the
  // descriptor goes); a shared lock goes with the descriptor itself.
  explicit PosixFile(int fd, bool exclusive = true) : fd_(fd), exclusive_(exclusive) {}
  ~PosixFile() override { close(); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    stat_fresh_ = false;
    if (fd_ < 0) return os::kInvalidHandle;
    auto* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = ::pread(fd_, p + *got, n - *got, static_cast<off_t>(offset + *got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return os_code_from_errno(errno, false);
      }
      if (r == 0) break;  // end of file
      *got += static_cast<size_t>(r);
    }
    return os::kOk;
  }

  int write_at(uint64_t offset, const void* buf, size_t n) override {
    stat_fresh_ = false;
    if (fd_ < 0) return os::kInvalidHandle;
    unsynced_ = true;
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return os_code_from_errno(errno, true);
      }
      if (w == 0) return os::kDiskFull;  // short write without a reason
      done += static_cast<size_t>(w);
    }
    return os::kOk;
  }

  int size(uint64_t* out) override {
    *out = 0;
    if (fd_ < 0) return os::kInvalidHandle;
    // Asked right after the open (the log's append position, a table's layout check): the
    // stat the open made is the answer, no second one.
    if (std::exchange(stat_fresh_, false)) {
      *out = stat_size_;
      return os::kOk;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return os_code_from_errno(errno, false);
    *out = static_cast<uint64_t>(st.st_size);
    return os::kOk;
  }

  int truncate(uint64_t length) override {
    stat_fresh_ = false;
    if (fd_ < 0) return os::kInvalidHandle;
    unsynced_ = true;
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return os_code_from_errno(errno, true);
    }
    return os::kOk;
  }

  void start_flush() override {
#ifdef SYNC_FILE_RANGE_WRITE
    if (fd_ >= 0 && unsynced_) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  }
  int flush() override {
    stat_fresh_ = false;
    if (fd_ < 0) return os::kInvalidHandle;
    // Durable is what this handle wrote: a handle that wrote nothing since its last flush (a
    // table only read, or opened to be checked) has nothing to wait for.
    if (!unsynced_) return os::kOk;
    // Writes go straight to the OS, so others see them already; this makes them durable.
    // Files that can't be synced (pipes, character devices) have nothing to flush.
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      return os_code_from_errno(errno, true);
    }
    unsynced_ = false;
    return os::kOk;
  }

  int close() override {
    if (fd_ < 0) return os::kInvalidHandle;
    int fd = std::exchange(fd_, -1);
    stat_fresh_ = false;
    // A shared lock ends with the descriptor; the exclusive one is given up first, so no copy
    // of the descriptor (a child between fork and exec) keeps a table locked.
    if (exclusive_) ::flock(fd, LOCK_UN);
    return ::close(fd) == 0 || errno == EINTR ? os::kOk : os_code_from_errno(errno, true);
  }

  // fstat() of the open file.
  int status(struct stat* st) {
    stat_fresh_ = false;
    if (fd_ < 0) return os::kInvalidHandle;
    return ::fstat(fd_, st) == 0 ? os::kOk : os_code_from_errno(errno, false);
  }

  // The size the open's own stat saw, answered by the first size() when nothing else was done
  // with the handle in between.
  void set_stat_size(uint64_t size) {
    stat_size_ = size;
    stat_fresh_ = true;
  }

 private:
  int fd_;
  bool exclusive_;
  uint64_t stat_size_ = 0;
  bool stat_fresh_ = false;
  bool unsynced_ = false;  // written or cut through this handle since the last flush
};

bool read_only_mode(mode_t mode) {
  return (mode & S_IWUSR) == 0;
}

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(std::string base_dir)
      : base_(base_dir.empty() ? std::string(".") : std::move(base_dir)) {}

  bool exists(const std::string& name) override {
    struct stat st {};
    if (name.empty()) return false;
    if (::stat(path(name).c_str(), &st) == 0) return true;
    return errno == ENOENT && forget_name(name) && ::stat(path(name).c_str(), &st) == 0;
  }

  int create(const std::string& name, std::unique_ptr<File>* out) override {
    // Not O_TRUNC: the file is cut only once we hold it, so a file someone else has open
    // keeps its contents when we are refused.
    return open_file(name, O_RDWR | O_CREAT, OpenMode::kExclusiveReadWrite, true, out);
  }

  int create_new(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override {
    int flags = (mode == OpenMode::kSharedReadOnly ? O_RDONLY : O_RDWR) | O_CREAT | O_EXCL;
    return open_file(name, flags, mode, false, out);
  }

  int open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override {
    int flags = mode == OpenMode::kSharedReadOnly ? O_RDONLY : O_RDWR;
    return open_file(name, flags, mode, false, out);
  }

  int erase(const std::string& name) override {
    if (name.empty()) return os::kFileNotFound;
    const std::string p = path(name);
    forget_names();
    release_appending(p);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return os_code_from_errno(errno, true);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return os::kNotARegularFile;
    if (S_ISREG(st.st_mode)) {
      if (read_only_mode(st.st_mode)) return os::kSharingViolation;
      // A file somebody holds open stays.
      int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
      if (fd >= 0) {
        bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held) return os::kSharingViolation;
      }
    }
    if (::unlink(p.c_str()) != 0) return os_code_from_errno(errno, true);
    return os::kOk;
  }

  int rename(const std::string& from, const std::string& to) override {
    if (from.empty() || to.empty()) return os::kFileNotFound;
    const std::string src = path(from);
    const std::string dst = path(to);
    forget_names();
    release_appending(src);
    release_appending(dst);
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return os_code_from_errno(errno, true);
    if (!S_ISREG(st.st_mode)) return os::kSharingViolation;
    if (::lstat(dst.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) || read_only_mode(st.st_mode)) return os::kSharingViolation;
      // A file somebody else holds open is not replaced under them.
      int fd = ::open(dst.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
      if (fd >= 0) {
        bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        if (held) return os::kSharingViolation;
      }
    }
    if (::rename(src.c_str(), dst.c_str()) != 0) return os_code_from_errno(errno, true);
    return os::kOk;
  }

  // The directory's entries reach the disk with an fsync() of the directory itself; a failure
  // is a write fault whatever errno says, since a name may now be lost.
  int sync_directory(const std::string& dir) override {
    const std::string d = dir.empty() ? base_ : exact_path(dir);
    int fd = -1;
    while ((fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
      if (errno != EINTR) return os_code_from_errno(errno, false);
    }
    int rc = os::kOk;
    // EINVAL: a file system that syncs no directories (some network and FUSE ones) has nothing
    // to wait for.
    if (::fsync(fd) != 0 && errno != EINVAL) rc = os_code_from_errno(errno, true);
    ::close(fd);
    return rc;
  }

  // The log's line: the file stays open from one line to the next. Before each line, a look at
  // the held file tells whether a fresh open would still find it: one removed or replaced
  // meanwhile (no name leads to it any more) is opened anew (or created), one made read-only
  // refuses the line (32). The look is at the open file, not the name: one call, no path walk.
  int append(const std::string& name, const void* data, size_t n) override {
    if (appending_.file && appending_.name == name) {
      struct stat held {};
      if (path(name) == appending_.path && appending_.file->status(&held) == os::kOk &&
          held.st_nlink > 0) {
        if (read_only_mode(held.st_mode)) return os::kSharingViolation;
        return appending_.file->write_at(static_cast<uint64_t>(held.st_size), data, n);
      }
      appending_ = {};
    }
    std::unique_ptr<File> file;
    const int rc = append_opening(name, data, n, &file);
    if (file) {
      appending_.name = name;
      appending_.path = path(name);
      appending_.file.reset(static_cast<PosixFile*>(file.release()));
    }
    return rc;
  }

  int list(const std::string& dir, std::vector<DirEntry>* out) override {
    out->clear();
    const std::string d = dir.empty() ? base_ : path(dir);
    DIR* h = ::opendir(d.c_str());
    if (h == nullptr) return os_code_from_errno(errno, false);
    errno = 0;
    while (const dirent* e = ::readdir(h)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      DirEntry entry;
      entry.name = n;
      entry.hidden = n[0] == '.';
      struct stat st {};
      if (::fstatat(::dirfd(h), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        entry.regular = S_ISREG(st.st_mode);
        entry.directory = S_ISDIR(st.st_mode);
        entry.size = entry.regular ? static_cast<uint64_t>(st.st_size) : 0;
      }
      out->push_back(std::move(entry));
      errno = 0;
    }
    int err = errno;
    ::closedir(h);
    return err == 0 ? os::kOk : os_code_from_errno(err, false);
  }

 private:
  // The tables come from systems that match file names without regard to letter case
  // (DOK.DBF is dok.dbf there), so we do too: the exact name wins; when it is missing, the
  // entry of its directory that differs from it only in ASCII letter case (the first in byte
  // order should there be several). Creating then reuses that entry instead of adding a twin.
  //
  // A table's memo and index files (".dbt", ".ntx") belong to it by their base name, and two
  // sets are never mixed. When two tables differ only in case (dok.dbf and DOK.DBF), a missing
  // dok.ntx does not become DOK.NTX, the other table's: a variant whose base has a table is not
  // taken while the name's own base has one too. And when the name's own base has no table
  // (the table was found as DOK.DBF), a variant whose base has one (DOK.DBT) comes before a
  // stray file of the exact name (dok.dbt). A lone DOK.NTX beside dok.dbf is still taken.
  //
  // A name found as it is spelt is remembered for the rest of the run, so the log, opened for
  // every line, costs no lookup beyond its open: the exact name wins for as long as it is there.
  // A remembered file that has gone makes us look again, as does anything we create, erase or
  // rename ourselves. Other spellings are looked up at every use (a file of the exact name may
  // appear meanwhile), and so are memo and index names, whose rule depends on the tables beside
  // them; they are opened once a run.
  std::string path(const std::string& name) {
    if (auto known = found_.find(name); known != found_.end()) return known->second;
    std::string p = resolve(name);
    if (!name.empty() && !companion(name) && p == exact_path(name)) {
      struct stat st {};
      if (::lstat(p.c_str(), &st) == 0) found_.emplace(name, p);
    }
    return p;
  }

  std::string exact_path(const std::string& name) const {
    return (!name.empty() && name[0] == '/') ? name : base_ + "/" + name;
  }

  // Forgets every name found: after we made, removed or renamed a file, any of them may have
  // another answer.
  void forget_names() { found_.clear(); }
  // Forgets one name found; false when it was not remembered.
  bool forget_name(const std::string& name) { return found_.erase(name) > 0; }

  std::string resolve(const std::string& name) const {
    std::string p = exact_path(name);
    if (name.empty()) return p;
    struct stat st {};
    const bool exact = ::lstat(p.c_str(), &st) == 0;
    if (!exact && errno != ENOENT) return p;
    const size_t slash = p.rfind('/');
    const std::string dir = slash == 0 ? std::string("/") : p.substr(0, slash);
    const std::string base = p.substr(slash + 1);
    if (base.empty() || (exact && !companion(base))) return p;
    DIR* h = ::opendir(dir.c_str());
    if (h == nullptr) return p;
    std::vector<std::string> variants;     // other spellings of base
    std::vector<std::string> table_bases;  // exact base names of the tables in the directory
    while (const dirent* e = ::readdir(h)) {
      const std::string_view n = e->d_name;
      if (n != base && names::same(n, base)) variants.emplace_back(n);
      if (names::has_extension(n, ".dbf")) table_bases.emplace_back(names::stem(n));
    }
    ::closedir(h);
    auto has_table = [&](std::string_view b) {
      return std::find(table_bases.begin(), table_bases.end(), b) != table_bases.end();
    };
    const std::string_view own = names::stem(base);
    std::string found;
    for (const std::string& v : variants) {
      // v belongs to a table other than the one of our own spelling
      const bool other_table = names::stem(v) != own && has_table(names::stem(v));
      if (exact ? (has_table(own) || !other_table) : (other_table && has_table(own))) continue;
      if (found.empty() || v < found) found = v;
    }
    return found.empty() ? p : (dir == "/" ? "" : dir) + "/" + found;
  }

  // A table's memo or index file, which the case rule above ties to its table.
  static bool companion(std::string_view n) {
    return names::has_extension(n, ".dbt") || names::has_extension(n, ".ntx");
  }

  int open_file(const std::string& name, int flags, OpenMode mode, bool truncate,
                std::unique_ptr<File>* out) {
    out->reset();
    if (name.empty()) return os::kFileNotFound;
    if ((flags & O_CREAT) != 0) forget_names();
    if (mode == OpenMode::kExclusiveReadWrite) release_appending(path(name));
    // O_NONBLOCK keeps a FIFO from hanging the open. It means nothing for the regular files
    // we keep (anything else is refused below), so it stays set: no flag calls after the open.
    const int all_flags = flags | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path(name).c_str(), all_flags, 0666);
    if (fd < 0 && errno == ENOENT && forget_name(name)) {
      fd = ::open(path(name).c_str(), all_flags, 0666);  // the name we knew went: look again
    }
    if (fd < 0) {
      return errno == EISDIR ? os::kNotARegularFile
                             : os_code_from_errno(errno, (flags & O_CREAT) != 0);
    }
    const bool exclusive = mode == OpenMode::kExclusiveReadWrite;
    auto file = std::make_unique<PosixFile>(fd, exclusive);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return os_code_from_errno(errno, false);
    // Only regular files: /dev/zero would read forever, a FIFO wait for a writer.
    if (!S_ISREG(st.st_mode)) return os::kNotARegularFile;
    if ((flags & O_ACCMODE) == O_RDWR && read_only_mode(st.st_mode) && (flags & O_EXCL) == 0) {
      return os::kSharingViolation;
    }
    // Shared opens take a shared lock too: that is how a file somebody holds exclusively
    // refuses them.
    while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno != EINTR) return os_code_from_errno(errno, false);
    }
    if (truncate) {
      if (int rc = file->truncate(0); rc != os::kOk) return rc;
    } else {
      file->set_stat_size(static_cast<uint64_t>(st.st_size));
    }
    *out = std::move(file);
    return os::kOk;
  }

  int hold_directory(const std::string& dir, std::unique_ptr<File>* held) override {
    held->reset();
    const std::string d = dir.empty() ? base_ : path(dir);
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return os_code_from_errno(errno, false);
    auto file = std::make_unique<PosixFile>(fd);
    // flock() on the directory itself: released by the kernel when the holder dies.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return os::kSharingViolation;
      return os::kOk;  // a file system without locks: nothing to hold, nothing to stop
    }
    *held = std::move(file);
    return os::kOk;
  }

  // Closes the file append() keeps open when it is the one at p: we are about to erase,
  // rename, create or hold it ourselves.
  void release_appending(const std::string& p) {
    if (appending_.file && appending_.path == p) appending_ = {};
  }

  // The file append() keeps open: the name it was given, the path that name had then.
  struct Appending {
    std::string name;
    std::string path;
    std::unique_ptr<PosixFile> file;
  };

  std::string base_;
  std::unordered_map<std::string, std::string> found_;  // name -> path, see path()
  Appending appending_;
};

}  // namespace

int make_directories(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec ? os_code_from_errno(ec.value(), true) : os::kOk;
}

std::string program_directory() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  const size_t slash = buf.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : buf.substr(0, slash);
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return {};
  return path.empty() ? here.string() : (here / path).string();
}

std::vector<std::string> program_arguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] == nullptr ? "" : argv[i]);
  return out;
}

std::unique_ptr<FileSystem> make_posix_file_system(std::string base_dir) {
  return std::make_unique<PosixFileSystem>(std::move(base_dir));
}

}  // namespace dok
