// Throughput of the table driver and the text loader on the real disk, each beside plain
// sequential file I/O of the same bytes as the yardstick:
//   Append/1000000        append 1e6 records to a one-field table (C 10), one put each, close
//   ReadBack/1000000      walk the same table and read the field of every record
//   PlainWrite, PlainRead the table's bytes written / read in 64 KiB blocks with write/read
//   LoadText/100          load a 100 MB text file (60-byte lines) into tempsatz (C 256)
//   PlainTextRead/100     read the same text file in 64 KiB blocks
// Bytes per second are of the table file (records) or of the text file (loading).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fs/file_system.h"
#include "tables/dbf.h"
#include "tables/sdf.h"
#include "tables/table_env.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

class Abort : public FaultHandler {
 public:
  FaultAnswer raise(const Fault& f) override {
    std::fprintf(stderr, "fault: %s\n", fault_message(f).c_str());
    std::abort();
  }
};

struct Bench {
  testing::TempDir tmp{"dok_bench_tables_"};
  std::string dir = tmp.str();
  std::unique_ptr<FileSystem> fs = make_posix_file_system(dir);
  Abort faults;
  TableEnv env{*fs, faults, [] { return CivilDate{2021, 8, 7}; }};
};

Bench& bench() {
  static Bench b;
  return b;
}

const FieldList kOneField = {{"V", 'C', 10, 0, 1}};

// A step that failed ends the benchmark: a figure for a failing table would mean nothing.
void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "dbf_bench: %s failed\n", what);
  std::exit(1);
}

void append_table(int64_t n) {
  auto t = DbfTable::create(bench().env, "one.dbf", kOneField);
  Value v = Value::text("0123456789");
  for (int64_t i = 0; i < n; ++i) {
    must(t->append_blank(), "append");
    t->put(0, v);
  }
  must(t->close(), "close");
}

void BM_Append(benchmark::State& state) {
  for (auto _ : state) append_table(state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 11);
}
BENCHMARK(BM_Append)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadBack(benchmark::State& state) {
  append_table(state.range(0));
  size_t total = 0;
  for (auto _ : state) {
    auto t = DbfTable::open(bench().env, "one.dbf", {.read_only = true});
    for (t->go_top(); !t->eof(); t->skip()) total += t->get(0).as_text().size();
  }
  benchmark::DoNotOptimize(total);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 11);
}
BENCHMARK(BM_ReadBack)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainWrite(benchmark::State& state) {
  std::string block(64 << 10, 'x');
  const int64_t bytes = state.range(0) * 11;
  std::string path = bench().dir + "/plain.bin";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size())) {
      size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
      if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
    }
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_PlainWrite)->Arg(1000000)->Unit(benchmark::kMillisecond);

void plain_read(benchmark::State& state, const std::string& path, int64_t bytes) {
  std::vector<char> block(64 << 10);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_PlainRead(benchmark::State& state) {
  append_table(state.range(0));
  plain_read(state, bench().dir + "/one.dbf", state.range(0) * 11);
}
BENCHMARK(BM_PlainRead)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A text file of `megabytes` MB in lines of 59 bytes and CR LF.
int64_t make_text(int64_t megabytes) {
  std::string path = bench().dir + "/in.txt";
  int64_t want = megabytes * 1000 * 1000;
  if (std::filesystem::exists(path) &&
      static_cast<int64_t>(std::filesystem::file_size(path)) >= want)
    return static_cast<int64_t>(std::filesystem::file_size(path));
  std::string line = "A01;Jubilaeum des Ortsverbands;DL1ABC;01.01.2025;31.12.2025;\r\n";
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += line;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int64_t written = 0;
  while (written < want) {
    if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    written += static_cast<int64_t>(chunk.size());
  }
  ::close(fd);
  return written;
}

void BM_LoadText(benchmark::State& state) {
  int64_t bytes = make_text(state.range(0));
  const FieldList fields = {{"SATZ_INHAL", 'C', 256, 0, 1}};
  for (auto _ : state) {
    auto t = DbfTable::create(bench().env, "tempsatz.dbf", fields);
    must(append_from_text(bench().env, *t, "in.txt"), "text load");
    must(t->close(), "close");
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LoadText)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PlainTextRead(benchmark::State& state) {
  int64_t bytes = make_text(state.range(0));
  plain_read(state, bench().dir + "/in.txt", bytes);
}
BENCHMARK(BM_PlainTextRead)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dok
