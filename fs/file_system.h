// The one door to the disk. Every file the tools touch is opened, read, written, listed and
// erased through a FileSystem passed down from main(); nothing else calls the OS for files.
//
// Results are OS codes, the numbers our fault messages report ("(DOS Error 2)"); 0 is success.
// The POSIX implementation maps errno onto them:
//
//   errno                              OS code  meaning in our messages
//   ---------------------------------  -------  ---------------------------------------------
//   (none)                                   0  success
//   ENOENT                                   2  file not found
//   ENOTDIR                                  3  path not found
//   EMFILE, ENFILE                           4  too many open files
//   EBADF                                    6  invalid handle
//   ENOMEM                                   8  not enough memory
//   EACCES, EPERM, EROFS, ETXTBSY, EISDIR,
//   EWOULDBLOCK/EAGAIN (lock held), EBUSY   32  refused: read-only, access denied or in use
//   EEXIST                                  80  file exists
//   EINVAL                                  87  invalid parameter
//   ENOSPC, EDQUOT, EFBIG                  112  disk full (also a short write with no errno)
//   ENAMETOOLONG                           206  file name too long
//   EIO                                     29  write fault (on writes) / 30 read fault (on reads)
//   anything else                           31  general failure
//   (not an errno: a device, FIFO, socket  1920  not a regular file; the message says so
//    or directory where a file was meant)
//
// Exclusive opens take an advisory whole-file lock (flock, LOCK_EX|LOCK_NB); shared opens take
// a shared one (LOCK_SH|LOCK_NB). A second exclusive opener, from this process or another, is
// refused with 32, as is a shared opener while someone holds the file exclusively.
//
// A regular file whose owner-write bit is clear is read-only for us whoever we run as (root
// too): opening it for writing, create() over it and erase() are refused with 32. erase() also
// refuses (32) a file that anybody holds open through a FileSystem. Only regular files are
// opened, created or erased: a directory, FIFO, socket or device (also behind a link) is refused
// with 1920 before a byte is read, so no open can block and no read can run forever.
//
// Names and bytes are made durable apart. flush() makes durable what was written through the
// handle (a handle that wrote nothing since its last flush may return at once). A name that
// create(), create_new(), erase() or rename() made, removed or moved is durable only once
// sync_directory() of its directory has returned kOk: until then a power failure may give the
// directory back as it was at its last sync (a new file gone, an erased one back, a rename
// undone), whatever was flushed. Nothing syncs a directory by itself.
//
// Every result is [[nodiscard]]: a caller acts on each one, or says at the call why it doesn't.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/os_codes.h"

namespace dok {

// An open file. Offsets are absolute byte positions. Every call returns an OS code.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got receives the count (less than n only at end of file).
  [[nodiscard]] virtual int read_at(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset; a short write is an error (kDiskFull when the OS gave none).
  [[nodiscard]] virtual int write_at(uint64_t offset, const void* buf, size_t n) = 0;
  // Sequential read from the file's own position (starts at 0); *got 0 means end of file.
  [[nodiscard]] virtual int read(void* buf, size_t n, size_t* got) = 0;
  [[nodiscard]] virtual int size(uint64_t* out) = 0;
  [[nodiscard]] virtual int truncate(uint64_t length) = 0;
  [[nodiscard]] virtual int flush() = 0;
  // A hint before several flushes: the OS may start writing what this handle wrote, so the
  // flushes that follow wait for the disks together rather than one after another.
  virtual void start_flush() {}
  // Releases the lock and the handle; further calls return kInvalidHandle. Also done by the
  // destructor.
  [[nodiscard]] virtual int close() = 0;
};

// A File whose sequential read is read_at from a position of its own: every file of ours reads
// that way.
class PositionedFile : public File {
 public:
  [[nodiscard]] int read(void* buf, size_t n, size_t* got) override {
    const int rc = read_at(position_, buf, n, got);
    position_ += *got;
    return rc;
  }

 private:
  uint64_t position_ = 0;
};

enum class OpenMode {
  kExclusiveReadWrite,  // read and write, nobody else may open it meanwhile (tables, index, memo)
  kSharedReadOnly,      // read only, others may read too (text input, settings files)
  kSharedReadWrite,     // read and write without denying others (the log file)
};

struct DirEntry {
  std::string name;  // bytes as the file system holds them (UTF-8 on Linux)
  bool regular = false;
  bool directory = false;
  bool hidden = false;  // name starts with "."
  uint64_t size = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  [[nodiscard]] virtual bool exists(const std::string& name) = 0;
  // Creates the file, or truncates an existing one, and opens it exclusively for read and write.
  [[nodiscard]] virtual int create(const std::string& name, std::unique_ptr<File>* out) = 0;
  // Creates the file only when it does not exist yet (kFileExists otherwise), opened with mode.
  [[nodiscard]] virtual int create_new(const std::string& name, OpenMode mode,
                                       std::unique_ptr<File>* out) = 0;
  [[nodiscard]] virtual int open(const std::string& name, OpenMode mode,
                                 std::unique_ptr<File>* out) = 0;
  [[nodiscard]] virtual int erase(const std::string& name) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of that name: at every
  // moment `to` is either the old file or the whole new one. Files opened under `from` stay
  // open. Refused (32) when `to` is read-only or somebody holds it open.
  [[nodiscard]] virtual int rename(const std::string& from, const std::string& to) = 0;
  // Makes durable every name made, removed or moved in the directory dir (the current one for
  // ""; a file's directory is names::directory(file)) up to now. The OS code; a failure is the
  // write fault of the file whose name was to be made durable. POSIX: fsync() of the directory.
  [[nodiscard]] virtual int sync_directory(const std::string& dir) = 0;
  // sync_directory() of the directory that holds the file `name`.
  [[nodiscard]] int sync_directory_of(const std::string& name);
  // Entries of the directory (the current one for ""), without "." and "..", in no set order.
  [[nodiscard]] virtual int list(const std::string& dir, std::vector<DirEntry>* out) = 0;
  // Appends the n bytes at the end of the file in one write, as a log line is written: a
  // missing file is created for the call and held exclusively while it lasts; an existing one is
  // opened without denying other readers or writers, and the bytes go after whatever is in it
  // by then (also what others appended). When the call returns, the bytes are in the file for
  // every reader, also after the process ends abnormally (no buffering here; not flushed to the
  // disk). kOk when all n were written; after a short write the bytes that made it stay. The
  // default opens and closes the file for every call; the native file systems keep an existing
  // file open from one call to the next (shared read and write, so others still read it and
  // open it for writing), and close it before they erase, rename, create or open exclusively
  // that file themselves.
  [[nodiscard]] virtual int append(const std::string& name, const void* data, size_t n);
  // Marks the directory (the current one for "") as in use by one run for as long as *held
  // stays open; a second holder, in this process or another, is refused with 32. The mark
  // goes with the process: a run that was killed leaves nothing that blocks the next. Nothing
  // is created on disk. File systems that can't mark hand back an empty *held and kOk.
  [[nodiscard]] virtual int hold_directory(const std::string& dir, std::unique_ptr<File>* held) {
    (void)dir;
    held->reset();
    return os::kOk;
  }

 protected:
  // The open of append(): shared read and write; a missing file is created and opened
  // exclusively instead (*created then true), one that appeared meanwhile opened shared.
  [[nodiscard]] int open_for_append(const std::string& name, std::unique_ptr<File>* out,
                                    bool* created);
  // Writes the n bytes at the file's end as it is now.
  [[nodiscard]] static int write_at_end(File& file, const void* data, size_t n);
  // append() of a file system that keeps the file open between lines: opens it as above and
  // writes the line at its end; *kept receives the file when it may stay open (it was there, so
  // it is shared), else the file is closed.
  [[nodiscard]] int append_opening(const std::string& name, const void* data, size_t n,
                                   std::unique_ptr<File>* kept);
};

// The real disk. Relative names are taken from base_dir ("." for the current directory).
std::unique_ptr<FileSystem> make_posix_file_system(std::string base_dir = ".");

// Maps an errno value to the OS code of the table above; for_write selects 29 over 30 for EIO.
[[nodiscard]] int os_code_from_errno(int err, bool for_write = false);

}  // namespace dok
