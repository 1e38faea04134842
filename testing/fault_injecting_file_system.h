// A FileSystem for tests that wraps another one and makes chosen operations fail, so every
// open, read and write path of the storage code can be driven into its fault branch:
//
//   FaultInjectingFileSystem fs(real);
//   fs.refuse_open("dok.dbf", 1, 32);   // the first open of dok.dbf is refused
//   fs.short_write(3);                  // the third write through any file comes up short
//
// For fault loops, fail_operation(n, code) fails the n-th counted operation; run with n = 1,
// 2, ... until operations() stays below n, and every fault point has been hit once.
//
// An nth counts from the moment its rule is set: 1 is the next such call. The counters
// (operations(), opens(), ...) count from construction or reset_counters(). The wrapped file
// system, and this one, must outlive every file opened through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace dok {

class FaultInjectingFileSystem final : public FileSystem {
 public:
  explicit FaultInjectingFileSystem(FileSystem& base) : base_(base) {}

  // The nth open, create or create_new of exactly this name (case-sensitive) fails with
  // os_code; nth 0 makes every one of them fail.
  void refuse_open(const std::string& name, int nth, int os_code);
  // The nth write_at through any file writes the first half of its bytes and returns kDiskFull.
  void short_write(int nth);
  // The nth read (read_at or sequential read) through any file reads nothing and fails.
  void fail_read(int nth, int os_code = os::kReadFault);
  // Every erase of exactly this name fails with os_code, erasing nothing.
  void refuse_erase(const std::string& name, int os_code) {
    refused_erases_.emplace_back(name, os_code);
  }
  // The nth sync_directory fails with os_code, syncing nothing.
  void fail_directory_sync(int nth, int os_code = os::kWriteFault);
  // Writes share a budget of bytes: a write that would take the total written past it writes
  // what still fits and returns kDiskFull.
  void disk_full_after(uint64_t bytes);
  // The nth counted operation fails with os_code and does nothing. Counted are open, create,
  // create_new, read, read_at, write_at, truncate, flush, erase, rename and sync_directory
  // (whose file, for injected_file(), is the directory's name).
  void fail_operation(int nth, int os_code);
  // fn hears the name of every open, create or create_new before it happens (for tests that
  // check what else had happened by then).
  void watch_opens(std::function<void(const std::string& name)> fn) {
    watch_opens_ = std::move(fn);
  }
  // Drops every rule set so far; counters go on.
  void clear_faults();
  void reset_counters();

  int operations() const { return counts_.operations; }
  int opens() const { return counts_.opens; }
  int writes() const { return counts_.writes; }
  int reads() const { return counts_.reads; }
  int directory_syncs() const { return counts_.directory_syncs; }
  uint64_t bytes_written() const { return counts_.bytes_written; }
  // The file whose operation was failed or cut short by a rule of fail_operation or short_write
  // (empty while none was).
  const std::string& injected_file() const { return injected_file_; }
  // Whether that operation was an erase.
  bool injected_erase() const { return injected_erase_; }

  bool exists(const std::string& name) override { return base_.exists(name); }
  int create(const std::string& name, std::unique_ptr<File>* out) override;
  int create_new(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int erase(const std::string& name) override;
  int hold_directory(const std::string& dir, std::unique_ptr<File>* held) override {
    return base_.hold_directory(dir, held);
  }
  int rename(const std::string& from, const std::string& to) override;
  int sync_directory(const std::string& dir) override;
  int list(const std::string& dir, std::vector<DirEntry>* out) override {
    return base_.list(dir, out);
  }

 private:
  friend class InjectedFile;
  struct OpenRule {
    std::string name;
    int nth;
    int os_code;
    int seen = 0;
  };

  // Counts one operation; returns the injected OS code when it is the one to fail, else 0.
  // Counts an operation on the file name; the injected code when it is the one to fail.
  int count_operation(const std::string& name);
  int before_open(const std::string& name);
  // An open, create or create_new of name: the injected fault, or what open_base (which opens
  // the wrapped file system's file) returns, with the file it opened wrapped in *out.
  int open_through(const std::string& name, std::unique_ptr<File>* out,
                   const std::function<int(std::unique_ptr<File>* inner)>& open_base);
  // For a write of n bytes: the OS code to inject (0 for none) and how many bytes to pass on.
  int before_write(const std::string& name, size_t n, size_t* pass);
  int before_read(const std::string& name);

  FileSystem& base_;
  std::function<void(const std::string& name)> watch_opens_;
  std::vector<OpenRule> open_rules_;
  std::vector<int> short_writes_;
  std::vector<std::pair<int, int>> failed_reads_;            // (nth, os code)
  std::vector<std::pair<int, int>> failed_directory_syncs_;  // (nth, os code)
  std::vector<std::pair<std::string, int>> refused_erases_;  // (name, os code)
  std::optional<uint64_t> budget_;                           // what bytes_written may reach
  int fail_nth_ = 0, fail_code_ = 0;  // the counted operation to fail, and how
  std::string injected_file_;
  bool injected_erase_ = false;

  struct Counts {
    int operations = 0, opens = 0, writes = 0, reads = 0, directory_syncs = 0;
    uint64_t bytes_written = 0;
  } counts_;
};

}  // namespace dok
