// Throughput of the text primitives every key comparison and screen line goes through.
#include <benchmark/benchmark.h>

#include <string>

#include "text/cp858.h"
#include "text/umlaut.h"

namespace {

// Repeats the base text until it is long enough, then cuts it to exactly n bytes. For n = 20 that
// leaves "DL0ABC Ortsverband M", plain ASCII; the umlaut bytes only come in with longer samples.
std::string sample(size_t n) {
  const std::string base = "DL0ABC Ortsverband M\x81nchen \x8E\x99\x9A\xE1 Sonder-DOK 24.12.2023 ";
  std::string s;
  while (s.size() < n) s += base;
  s.resize(n);
  return s;
}

void BM_Compare(benchmark::State& state) {
  const std::string a = sample(static_cast<size_t>(state.range(0)));
  std::string b = a;
  // The strings differ in their last byte only, so a comparison from the front cannot stop early.
  // Needs a size of at least 1.
  b.back() = 'z';
  for (auto _ : state) benchmark::DoNotOptimize(dok::cp858::compare(a, b));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Compare)->Arg(20)->Arg(256);

void BM_Upper(benchmark::State& state) {
  const std::string a = sample(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(dok::cp858::upper(a));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Upper)->Arg(20)->Arg(256);

void BM_ToUtf8(benchmark::State& state) {
  const std::string a = sample(4096);
  for (auto _ : state) benchmark::DoNotOptimize(dok::cp858::to_utf8(a));
  state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ToUtf8);

void BM_FromUtf8(benchmark::State& state) {
  const std::string u = dok::cp858::to_utf8(sample(4096));
  for (auto _ : state) benchmark::DoNotOptimize(dok::cp858::from_utf8(u));
  // Counts the UTF-8 bytes read, which are more than 4096 because each umlaut takes two.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(u.size()));
}
BENCHMARK(BM_FromUtf8);

void BM_Win2DosUml(benchmark::State& state) {
  // The same 256 bytes as the larger compare and upper runs, so the rates can be set side by side.
  const std::string a = sample(256);
  for (auto _ : state) benchmark::DoNotOptimize(dok::WIN2DOSUML(a));
  state.SetBytesProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Win2DosUml);

}  // namespace
