// Reads memos from a memo file made of fuzzer bytes, then stores one. Every text read stops
// before its first 0x1A and lies inside the file; the stored memo reads back as written, also
// after the file is closed and opened again; a memo whose terminator lies before the new block
// reads as it did, and when the new block lies past the end of the file, every memo does.
// Input: 2 bytes little-endian, a block to read besides blocks 0..15; the rest is the memo file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fault.h"
#include "tables/dbt.h"
#include "tables/table_env.h"
#include "testing/count_faults.h"
#include "testing/crash_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using dok::dbt::kBlockSize;
  if (size < 2) return 0;
  dok::CrashFileSystem fs;
  fs.limit_file_size(64u << 20);  // the fuzzer's memory stays bounded
  fs.files()["t.dbt"].assign(reinterpret_cast<const char*>(data + 2), size - 2);
  const uint64_t file_size = size - 2;
  dok::CountFaults faults;
  dok::TableEnv env{fs, faults, [] { return dok::CivilDate{2021, 8, 7}; }};
  auto memo = dok::DbtFile::open(env, "t.dbt", false);
  if (!memo) return 0;

  std::vector<uint32_t> blocks;
  for (uint32_t b = 0; b < 16; ++b) blocks.push_back(b);
  blocks.push_back(static_cast<uint32_t>(data[0] | data[1] << 8));
  std::vector<std::string> texts;
  for (uint32_t b : blocks) {
    bool ok = false;
    std::string t = memo->read(b, &ok);
    if (!ok) return 0;
    if (t.find(dok::dbt::kTerminator) != std::string::npos) std::abort();
    if (!t.empty() && uint64_t{b} * kBlockSize + t.size() > file_size) std::abort();
    texts.push_back(std::move(t));
  }

  const std::string stored = "stored memo\rsecond line\r" + std::string(600, 'm');
  const uint32_t at = memo->write(stored);
  if (faults.faults != 0) return 0;
  if (at == 0 || memo->read(at) != stored) std::abort();
  const bool past_the_end = uint64_t{at} * kBlockSize >= file_size;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Where the memo's terminator stood; a memo that ran to the end of the file has none and
    // runs on into whatever is written after it.
    const uint64_t end = uint64_t{blocks[i]} * kBlockSize + texts[i].size();
    const bool terminated = blocks[i] != 0 && end < file_size;
    if (terminated && (end < uint64_t{at} * kBlockSize || past_the_end) &&
        memo->read(blocks[i]) != texts[i])
      std::abort();
  }
  memo->close();
  memo = dok::DbtFile::open(env, "t.dbt", true);
  if (!memo || memo->read(at) != stored || faults.faults != 0) std::abort();
  return 0;
}
