// Loads fuzzer bytes as a text file into a one-field table whose width the first byte picks,
// and checks the record count against a plain count of line ends: one record per line end,
// plus one when bytes other than 0x1A follow the last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/fault.h"
#include "tables/dbf.h"
#include "tables/sdf.h"
#include "tables/table_env.h"
#include "testing/count_faults.h"
#include "testing/crash_file_system.h"

namespace {

uint64_t expected_records(const uint8_t* p, size_t n) {
  uint64_t lines = 0;
  bool pending = false;  // bytes other than 0x1A since the last line end
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0x0D || p[i] == 0x0A) {
      if (i + 1 < n && (p[i + 1] == 0x0D || p[i + 1] == 0x0A) && p[i + 1] != p[i]) ++i;
      ++lines;
      pending = false;
    } else if (p[i] != 0x1A) {
      pending = true;
    }
  }
  return lines + (pending ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t width = 1 + data[0];
  dok::CrashFileSystem fs;
  fs.limit_file_size(64u << 20);  // the fuzzer's memory stays bounded
  fs.files()["in.txt"].assign(reinterpret_cast<const char*>(data + 1), size - 1);
  dok::CountFaults faults;
  dok::TableEnv env{fs, faults, [] { return dok::CivilDate{2021, 8, 7}; }};
  auto t = dok::DbfTable::create(env, "tempsatz", {{"SATZ_INHAL", 'C', width, 0, 1}});
  if (!t) abort();
  uint64_t n = 0;
  if (!dok::append_from_text(env, *t, "in", &n)) abort();
  if (n != expected_records(data + 1, size - 1) || t->record_count() != n) abort();
  (void)t->close();  // any bytes: a close may fail, and must not crash
  return 0;
}
