// Opens an index made of outside bytes over a small table, walks it, seeks, inserts and removes,
// then checks it: damaged pages must end in a fault or a report, never a crash, hang or endless
// walk. The first input byte chooses between the bytes as the whole file and a sound index of
// three levels damaged by the input, read as patches of (offset: 2 bytes, value: 1 byte), which
// reaches the page code far more often.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tables/ntx.h"

namespace {

using namespace dok;

class AlwaysDefault : public FaultHandler {
 public:
  FaultAnswer raise(const Fault&) override { return FaultAnswer::kDefault; }
};

const FieldList& fields() {
  static const FieldList f = {FieldDesc{"LKZ", 'C', 1, 0, 1}, FieldDesc{"DOK", 'C', 5, 0, 2}};
  return f;
}

std::string record(uint32_t n) {
  static const char* keys[] = {"DA01 ", "DB05 ", "D\21601 ", "DA01 ", "D    ", "DZ99 "};  // \216: Ä
  return std::string(" ") + keys[n % 6];
}

constexpr uint32_t kRecords = 40;

// A sound index over kRecords records, then more keys inserted: several leaves under inner pages.
std::string sound_index(FileSystem& fs, const std::filesystem::path& dir) {
  AlwaysDefault faults;
  TableEnv env{fs, faults, [] { return CivilDate{2021, 8, 7}; }};
  RecordReader read = [](uint32_t n, std::string* out) {
    *out = record(n);
    return true;
  };
  auto idx =
      NtxIndex::create(env, "base", "UPPER(DOK->LKZ+DOK->DOK)", fields(), "DOK", kRecords, read);
  for (uint32_t n = 0; idx && n < 400; ++n)
    idx->insert_key(record(n).substr(1) + " ", 1 + n % kRecords);
  idx.reset();
  std::ifstream in(dir / "base.ntx", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("ntx_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(
          std::filesystem::temp_directory_path() / ("ntx_fuzz_" + std::to_string(::getpid())), ec);
    });
    return d;
  }();
  static std::unique_ptr<FileSystem> fs = make_posix_file_system(dir.string());

  static const std::string base = sound_index(*fs, dir);
  std::string file;
  if (size > 0 && data[0] % 2 == 1) {
    file = base;
    for (size_t i = 1; i + 3 <= size; i += 3) {
      file[(data[i] | data[i + 1] << 8) % file.size()] = static_cast<char>(data[i + 2]);
    }
  } else {
    file.assign(reinterpret_cast<const char*>(data), size);
  }
  std::ofstream(dir / "f.ntx", std::ios::binary | std::ios::trunc) << file;

  AlwaysDefault faults;
  TableEnv env{*fs, faults, [] { return CivilDate{2021, 8, 7}; }};
  RecordReader read = [](uint32_t n, std::string* out) {
    *out = record(n);
    return n >= 1 && n <= kRecords;
  };
  if (auto idx = NtxIndex::open(env, "f", fields(), "DOK")) {
    int steps = 0;
    for (uint32_t r = idx->first(); r != 0 && steps < 10000; ++steps) r = idx->next(r, record(r));
    bool found = false;
    for (const char* v : {"DA01  ", "D", "DZ", "D\x8e"}) idx->seek(v, true, &found);
    idx->record_written(kRecords + 1, "", record(3));
    idx->record_written(2, record(2), record(3));
    idx->for_each([](std::string_view, uint32_t) {});
  }
  check_ntx(*fs, "f", fields(), kRecords, read);
  return 0;
}
