// READ_LANGINI on large settings files: a long line without LF stops the reading early; a file
// of CRs has to be read to its end (the word may still follow), in blocks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lang/language_ini.h"
#include "testing/temp_dir.h"

namespace {

// A directory holding a language.ini of `size` bytes of `fill`, then "Deutsch".
class BigIni {
 public:
  BigIni(size_t size, char fill) {
    std::ofstream out(dir_.path() / "language.ini", std::ios::binary);
    const std::string block(1 << 20, fill);
    for (size_t done = 0; done < size; done += block.size()) out << block;
    out << "Deutsch";
  }
  std::string dir() const { return dir_.str(); }

 private:
  dok::testing::TempDir dir_{"doklangbench-"};
};

void BM_ReadLangIniNoLineFeed(benchmark::State& state) {
  BigIni ini(static_cast<size_t>(state.range(0)) << 20, 'x');
  auto fs = dok::make_posix_file_system(ini.dir());
  for (auto _ : state) benchmark::DoNotOptimize(dok::READ_LANGINI(*fs));
  state.SetLabel(std::to_string(state.range(0)) + " MB without LF");
}
BENCHMARK(BM_ReadLangIniNoLineFeed)->Arg(1)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_ReadLangIniAllCarriageReturns(benchmark::State& state) {
  BigIni ini(static_cast<size_t>(state.range(0)) << 20, '\r');
  auto fs = dok::make_posix_file_system(ini.dir());
  for (auto _ : state) {
    if (dok::READ_LANGINI(*fs)) state.SkipWithError("word not found");
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}
BENCHMARK(BM_ReadLangIniAllCarriageReturns)->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
