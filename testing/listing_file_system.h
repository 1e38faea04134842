// A file system that holds one directory listing and nothing else, for the list chooser's tests
// and benchmarks: list() of the current directory ("") gives the entries, any other directory is
// not found, and every open, create, erase and rename fails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/file_system.h"

namespace dok::testing {

class ListingFileSystem final : public FileSystem {
 public:
  ListingFileSystem() = default;
  explicit ListingFileSystem(const std::vector<std::string>& names) {
    for (const std::string& n : names) add_file(n);
  }

  // A regular file; hidden when its name starts with '.'.
  void add_file(const std::string& name);

  std::vector<DirEntry> entries;
  int list_result = os::kOk;  // what list() returns, with the entries

  bool exists(const std::string&) override { return false; }
  int create(const std::string&, std::unique_ptr<File>*) override { return os::kSharingViolation; }
  int create_new(const std::string&, OpenMode, std::unique_ptr<File>*) override {
    return os::kSharingViolation;
  }
  int open(const std::string&, OpenMode, std::unique_ptr<File>*) override {
    return os::kFileNotFound;
  }
  int erase(const std::string&) override { return os::kFileNotFound; }
  int rename(const std::string&, const std::string&) override { return os::kFileNotFound; }
  int sync_directory(const std::string&) override { return os::kOk; }
  int list(const std::string& dir, std::vector<DirEntry>* out) override;
};

}  // namespace dok::testing
