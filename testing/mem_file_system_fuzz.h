// What the fuzz targets share: a FileSystem held in memory (no disk, no locks, every operation
// succeeds; fuzz inputs are small, so files are plain strings) and a fault handler that counts.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fs/file_system.h"

namespace dok::fuzz {

// Answers every fault with the default (give up the operation) and counts them.
class CountFaults : public FaultHandler {
 public:
  FaultAnswer raise(const Fault&) override {
    ++faults;
    return FaultAnswer::kDefault;
  }
  int faults = 0;
};

class MemFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;

  bool exists(const std::string& name) override { return files.count(name) != 0; }
  int create(const std::string& name, std::unique_ptr<File>* out) override {
    files[name].clear();
    out->reset(new MemFile(files[name]));
    return os::kOk;
  }
  int create_new(const std::string& name, OpenMode, std::unique_ptr<File>* out) override {
    if (exists(name)) return os::kFileExists;
    return create(name, out);
  }
  int open(const std::string& name, OpenMode, std::unique_ptr<File>* out) override {
    auto it = files.find(name);
    if (it == files.end()) return os::kFileNotFound;
    out->reset(new MemFile(it->second));
    return os::kOk;
  }
  int erase(const std::string& name) override {
    return files.erase(name) ? os::kOk : os::kFileNotFound;
  }
  int rename(const std::string& from, const std::string& to) override {
    auto node = files.extract(from);  // open files keep their bytes: the node moves whole
    if (node.empty()) return os::kFileNotFound;
    files.erase(to);
    node.key() = to;
    files.insert(std::move(node));
    return os::kOk;
  }
  int list(const std::string&, std::vector<DirEntry>* out) override {
    out->clear();
    return os::kOk;
  }

 private:
  class MemFile : public PositionedFile {
   public:
    explicit MemFile(std::string& data) : data_(data) {}
    int read_at(uint64_t offset, void* buf, size_t n, size_t* got) override {
      *got = offset >= data_.size() ? 0 : std::min<uint64_t>(n, data_.size() - offset);
      if (*got) std::memcpy(buf, data_.data() + offset, *got);
      return os::kOk;
    }
    int write_at(uint64_t offset, const void* buf, size_t n) override {
      if (offset + n > (64u << 20)) return os::kDiskFull;  // keep the fuzzer's memory bounded
      if (data_.size() < offset + n) data_.resize(offset + n, '\0');
      std::memcpy(data_.data() + offset, buf, n);
      return os::kOk;
    }
    int size(uint64_t* out) override {
      *out = data_.size();
      return os::kOk;
    }
    int truncate(uint64_t length) override {
      if (length > (64u << 20)) return os::kDiskFull;
      data_.resize(length, '\0');
      return os::kOk;
    }
    int flush() override { return os::kOk; }
    int close() override { return os::kOk; }

   private:
    std::string& data_;
  };
};

}  // namespace dok::fuzz
