// The file selection over large directories: listing, name conversion and sort, from memory and
// from a real directory; and the chooser paging through such a list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/file_chooser.h"
#include "console/headless_terminal.h"
#include "testing/listing_file_system.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

std::vector<std::string> random_names(int count) {
  // The fixed seed gives the same names on every run, so figures from different runs can be
  // compared.
  std::mt19937 rng(42);
  // Upper and lower case, a UTF-8 umlaut, an underscore and a digit give the conversion and the
  // sort different first characters to deal with.
  const char* stems[] = {"DOK", "dok", "Sonder", "\xc3\x84nderung", "export", "Zeta", "_old", "1"};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // Stem and number are drawn independently, so a name can come up twice; in a directory such a
    // pair is a single file.
    names.push_back(std::string(stems[rng() % 8]) + "_" + std::to_string(rng() % 1000000) + ".csv");
  }
  return names;
}

void BM_ListAndSortInMemory(benchmark::State& state) {
  testing::ListingFileSystem fs(random_names(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(list_files(fs, "*.*"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAndSortInMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ListAndSortDirectory(benchmark::State& state) {
  const dok::testing::TempDir tmp("dok-bench-");
  const std::filesystem::path& dir = tmp.path();
  // The files are made before the timed loop, so their creation does not count.
  for (const std::string& n : random_names(static_cast<int>(state.range(0))))
    std::ofstream(dir / n).flush();
  auto fs = make_posix_file_system(dir.string());
  for (auto _ : state) benchmark::DoNotOptimize(list_files(*fs, "*.*"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAndSortDirectory)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ChooserPagesToTheEnd(benchmark::State& state) {
  testing::ListingFileSystem fs(random_names(10000));
  const std::vector<std::string> items = list_files(fs, "*.*");
  // If a page moves ten items or more, 1000 of them get through all 10,000; Enter then ends the
  // choice.
  std::vector<int> keys(1000, key::kPgDn);
  keys.push_back(key::kEnter);
  for (auto _ : state) {
    // A new terminal and console each time, so no position or leftover key carries over; making
    // them is part of the time.
    HeadlessTerminal term;
    Console con(term);
    term.type(keys);
    benchmark::DoNotOptimize(choose_from_list(con, 3, 5, 13, 20, items));
  }
}
BENCHMARK(BM_ChooserPagesToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dok
