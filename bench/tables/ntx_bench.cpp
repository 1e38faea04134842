// Index figures: building over N records, inserting into and seeking in an index of N keys,
// N = 10,000 and 1,000,000 side by side (per-operation cost should grow with log N). Keys are
// DOK keys of length 6 ("D" + 5 random characters); the file lives in a temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tables/ntx.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

class NoFaults : public FaultHandler {
 public:
  FaultAnswer raise(const Fault&) override { return FaultAnswer::kDefault; }
};

struct Bench {
  std::string random_record() {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\x8e\x99\x9a ";
    std::string r = " D";
    for (int i = 0; i < 5; ++i) r += chars[rng() % (sizeof chars - 1)];
    return r;
  }
  void fill(size_t n) {
    records.clear();
    records.reserve(n);
    for (size_t i = 0; i < n; ++i) records.push_back(random_record());
  }
  std::unique_ptr<NtxIndex> build() {
    RecordReader read = [this](uint32_t n, std::string* out) {
      *out = records[n - 1];
      return true;
    };
    return NtxIndex::create(env, "bench", "UPPER(DOK->LKZ+DOK->DOK)", fields, "DOK",
                            uint32_t(records.size()), read);
  }

  // An index over as many random records as the benchmark's argument says, and 4096 of their
  // keys chosen at random to seek.
  std::unique_ptr<NtxIndex> build_filled(const benchmark::State& state) {
    fill(size_t(state.range(0)));
    for (int i = 0; i < 4096; ++i) probes.push_back(records[rng() % records.size()].substr(1));
    return build();
  }
  const std::string& next_probe() { return probes[next++ % probes.size()]; }

  testing::TempDir tmp{"ntx_bench_"};
  std::filesystem::path dir = tmp.path();
  std::unique_ptr<FileSystem> fs = make_posix_file_system(dir.string());
  NoFaults faults;
  TableEnv env{*fs, faults, [] { return CivilDate{2021, 8, 7}; }};
  FieldList fields = {FieldDesc{"LKZ", 'C', 1, 0, 1}, FieldDesc{"DOK", 'C', 5, 0, 2}};
  std::vector<std::string> records;
  std::vector<std::string> probes;
  size_t next = 0;
  std::mt19937 rng{42};
};

// The per-operation benchmarks: indexes of 10,000 to 1,000,000 keys, 100,000 operations each.
void per_operation(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->Iterations(100'000);
}

void per_operation_figures(benchmark::State& state, NtxIndex& idx, uint64_t reads_before) {
  state.SetItemsProcessed(state.iterations());
  state.counters["reads/op"] = double(idx.page_reads() - reads_before) / double(state.iterations());
}

void BM_Build(benchmark::State& state) {
  Bench b;
  b.fill(size_t(state.range(0)));
  for (auto _ : state) {
    auto idx = b.build();
    benchmark::DoNotOptimize(idx.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Build)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Insert(benchmark::State& state) {
  Bench b;
  auto idx = b.build_filled(state);
  const uint64_t reads_before = idx->page_reads();
  uint32_t recno = uint32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::string r = b.random_record();
    state.ResumeTiming();
    if (!idx->record_written(++recno, "", r)) state.SkipWithError("index write failed");
  }
  per_operation_figures(state, *idx, reads_before);
}
BENCHMARK(BM_Insert)->Apply(per_operation);

void BM_Seek(benchmark::State& state) {
  Bench b;
  auto idx = b.build_filled(state);
  const uint64_t reads_before = idx->page_reads();
  for (auto _ : state) {
    bool found = false;
    benchmark::DoNotOptimize(idx->seek(b.next_probe(), true, &found));
  }
  per_operation_figures(state, *idx, reads_before);
}
BENCHMARK(BM_Seek)->Apply(per_operation);

// The seek as the table makes it: the entry landed on confirmed against the record's own key
// (the record is in memory then). Compare with BM_Seek for what the confirmation costs.
void BM_SeekConfirmed(benchmark::State& state) {
  Bench b;
  auto idx = b.build_filled(state);
  for (auto _ : state) {
    bool found = false;
    const uint32_t n = idx->seek(b.next_probe(), true, &found);
    if (n != 0) benchmark::DoNotOptimize(idx->confirm_landing(n, b.records[n - 1]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekConfirmed)->Apply(per_operation);

}  // namespace
}  // namespace dok
