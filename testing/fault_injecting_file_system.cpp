/*
 * Passes file operations on to another file system, but first counts them and asks the rules
 * whether to fail. Opens go through open_through, which wraps the opened file so that its later
 * reads, writes, truncations and flushes come back here to be counted. All handles share one set
 * of counters and rules, so an nth means the nth across files, not per file.
 */
#include "testing/fault_injecting_file_system.h"

#include <algorithm>

namespace dok {

class InjectedFile final : public File {
 public:
  InjectedFile(FaultInjectingFileSystem& fs, std::string name, std::unique_ptr<File> inner)
      : fs_(fs), name_(std::move(name)), inner_(std::move(inner)) {}

  int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (int rc = fs_.before_read(name_)) return rc;
    return inner_->read_at(offset, buf, n, got);
  }

  int write_at(uint64_t offset, const void* buf, size_t n) override {
    size_t pass = n;
    // before_write may both let bytes through and return an error: a short write of 100 bytes
    // passes 50 and then reports kDiskFull. A real error from the wrapped file takes precedence,
    // and bytes_written grows only by what was written.
    int injected = fs_.before_write(name_, n, &pass);
    if (pass > 0) {
      if (int rc = inner_->write_at(offset, buf, pass)) return rc;
      fs_.counts_.bytes_written += pass;
    }
    return injected;
  }

  int read(void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (int rc = fs_.before_read(name_)) return rc;
    return inner_->read(buf, n, got);
  }

  int size(uint64_t* out) override { return inner_->size(out); }

  int truncate(uint64_t length) override {
    if (int rc = fs_.count_operation(name_)) return rc;
    return inner_->truncate(length);
  }

  int flush() override {
    if (int rc = fs_.count_operation(name_)) return rc;
    return inner_->flush();
  }

  int close() override { return inner_->close(); }

 private:
  FaultInjectingFileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> inner_;
};

void FaultInjectingFileSystem::refuse_open(const std::string& name, int nth, int os_code) {
  // Each open rule does its own counting in seen, from 0, since it concerns one name.
  open_rules_.push_back({name, nth, os_code});
}

void FaultInjectingFileSystem::fail_directory_sync(int nth, int os_code) {
  failed_directory_syncs_.emplace_back(counts_.directory_syncs + nth, os_code);
}

void FaultInjectingFileSystem::short_write(int nth) {
  // Stored as an absolute count: after 5 writes, short_write(3) marks write 8.
  short_writes_.push_back(counts_.writes + nth);
}

void FaultInjectingFileSystem::fail_read(int nth, int os_code) {
  failed_reads_.emplace_back(counts_.reads + nth, os_code);
}

void FaultInjectingFileSystem::disk_full_after(uint64_t bytes) {
  budget_ = counts_.bytes_written + bytes;
}

void FaultInjectingFileSystem::fail_operation(int nth, int os_code) {
  // 0 turns the rule off, because operations is at least 1 whenever it is compared.
  fail_nth_ = nth > 0 ? counts_.operations + nth : 0;
  fail_code_ = os_code;
}

// The watcher, injected_file() and injected_erase() are left as they are.
void FaultInjectingFileSystem::clear_faults() {
  open_rules_.clear();
  short_writes_.clear();
  failed_reads_.clear();
  failed_directory_syncs_.clear();
  refused_erases_.clear();
  budget_.reset();
  fail_nth_ = 0;
}

void FaultInjectingFileSystem::reset_counters() {
  counts_ = {};
  // The rules hold absolute counts, so they would point at the wrong calls once the counters
  // restart.
  clear_faults();
}

int FaultInjectingFileSystem::count_operation(const std::string& name) {
  ++counts_.operations;
  // Equality makes the rule fire once; the operations after it go through again.
  if (counts_.operations != fail_nth_) return os::kOk;
  injected_file_ = name;
  return fail_code_;
}

int FaultInjectingFileSystem::before_open(const std::string& name) {
  if (watch_opens_) watch_opens_(name);
  ++counts_.opens;
  int rc = count_operation(name);
  for (OpenRule& r : open_rules_) {
    if (r.name != name) continue;
    // Counted even when this open already fails for another reason, so each rule's nth stays the
    // nth open of that name. The first code found is the one returned.
    ++r.seen;
    if (rc == os::kOk && (r.nth == 0 || r.nth == r.seen)) rc = r.os_code;
  }
  return rc;
}

int FaultInjectingFileSystem::open_through(
    const std::string& name, std::unique_ptr<File>* out,
    const std::function<int(std::unique_ptr<File>* inner)>& open_base) {
  out->reset();
  if (int rc = before_open(name)) return rc;
  std::unique_ptr<File> inner;
  const int rc = open_base(&inner);
  // Wrapped only on success; otherwise *out stays null from the reset above.
  if (rc == os::kOk) *out = std::make_unique<InjectedFile>(*this, name, std::move(inner));
  return rc;
}

int FaultInjectingFileSystem::create(const std::string& name, std::unique_ptr<File>* out) {
  return open_through(name, out, [&](std::unique_ptr<File>* f) { return base_.create(name, f); });
}

int FaultInjectingFileSystem::create_new(const std::string& name, OpenMode mode,
                                         std::unique_ptr<File>* out) {
  return open_through(name, out,
                      [&](std::unique_ptr<File>* f) { return base_.create_new(name, mode, f); });
}

int FaultInjectingFileSystem::open(const std::string& name, OpenMode mode,
                                   std::unique_ptr<File>* out) {
  return open_through(name, out,
                      [&](std::unique_ptr<File>* f) { return base_.open(name, mode, f); });
}

int FaultInjectingFileSystem::erase(const std::string& name) {
  if (int rc = count_operation(name)) {
    // Set only for a failure by fail_operation, not for a name in refused_erases_.
    injected_erase_ = true;
    return rc;
  }
  for (const auto& [refused, code] : refused_erases_)
    if (refused == name) return code;
  return base_.erase(name);
}

int FaultInjectingFileSystem::sync_directory(const std::string& dir) {
  // A sync failed here does not advance directory_syncs, whereas reads and writes are counted
  // before this check.
  if (int rc = count_operation(dir)) return rc;
  ++counts_.directory_syncs;
  for (const auto& [nth, code] : failed_directory_syncs_)
    if (nth == counts_.directory_syncs) return code;
  return base_.sync_directory(dir);
}

int FaultInjectingFileSystem::rename(const std::string& from, const std::string& to) {
  if (int rc = count_operation(from)) return rc;
  return base_.rename(from, to);
}

int FaultInjectingFileSystem::before_write(const std::string& name, size_t n, size_t* pass) {
  ++counts_.writes;
  *pass = n;
  if (int rc = count_operation(name)) {
    *pass = 0;
    return rc;
  }
  int rc = os::kOk;
  // Half the bytes pass, rounded down, and the code stays kDiskFull even if that half fits the
  // budget below.
  if (std::find(short_writes_.begin(), short_writes_.end(), counts_.writes) !=
      short_writes_.end()) {
    *pass = n / 2;
    rc = os::kDiskFull;
    injected_file_ = name;
  }
  if (budget_) {
    const uint64_t written = counts_.bytes_written;
    // With a budget of 1000 and 900 written, a write of 200 passes 100 and fails. One of exactly
    // 100 still succeeds, and the next non-empty write passes nothing.
    const uint64_t room = *budget_ > written ? *budget_ - written : 0;
    if (*pass > room) {
      *pass = static_cast<size_t>(room);
      rc = os::kDiskFull;
    }
  }
  return rc;
}

int FaultInjectingFileSystem::before_read(const std::string& name) {
  // Counted before fail_operation is asked, so a read failed there still uses up a number for the
  // fail_read rules.
  ++counts_.reads;
  if (int rc = count_operation(name)) return rc;
  for (const auto& [nth, code] : failed_reads_) {
    if (nth == counts_.reads) return code;
  }
  return os::kOk;
}

}  // namespace dok
