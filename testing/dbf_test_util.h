// Test helpers for the table code: a scratch directory (TempDir) on the real disk behind a
// fault-injecting file system, a fault handler that records every fault and answers from a
// script (Default once the script is empty), and byte-level access to the files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fs/file_system.h"
#include "fs/native_file_system.h"
#include "tables/table_env.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/temp_dir.h"

namespace dok::testing {

class RecordingHandler : public FaultHandler {
 public:
  FaultAnswer raise(const Fault& f) override {
    faults.push_back(f);
    if (script.empty()) return FaultAnswer::kDefault;
    FaultAnswer a = script.front();
    script.pop_front();
    return a;
  }
  std::vector<Fault> faults;
  std::deque<FaultAnswer> script;
};

// "gen/sub" of every fault raised, for compact expectations.
inline std::vector<std::string> codes(const std::vector<Fault>& faults) {
  std::vector<std::string> out;
  for (const Fault& f : faults)
    out.push_back(std::to_string(f.gen_code) + "/" + std::to_string(f.sub_code));
  return out;
}

class TableTest : public ::testing::Test {
 public:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string bytes(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_file(const std::string& name, const std::string& data) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  bool file_exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  TempDir tmp_{"dok_tables_"};
  std::string dir_ = tmp_.str();
  std::unique_ptr<FileSystem> real_ = make_native_file_system(dir_);
  std::unique_ptr<FaultInjectingFileSystem> fs_ =
      std::make_unique<FaultInjectingFileSystem>(*real_);
  RecordingHandler faults_;
  CivilDate today_{2021, 8, 7};
  TableEnv env_{*fs_, faults_, [this] { return today_; }};
};

}  // namespace dok::testing
