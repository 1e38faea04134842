// Whole import runs through a pseudo-terminal: a generated DOK table and a file of announcements
// (half of them DOKs already in the table, half new ones). Each repetition starts from fresh
// copies of the files; the time is the process's wall time from start to exit.
//
//   BM_WholeRun/M/N          M records without index (the run builds it), N announcements;
//                            us_per_announcement divides the time by N.
//   BM_PerAnnouncement/M     M records with their index, 10,000 announcements: the merge cost
//                            per announcement (per_announcement_us), which must not grow with
//                            the table. M = 10,000 and 100,000 run by default; 1,000,000 only
//                            with DOK_BENCH_LARGE=1 in the environment (its table takes a
//                            minute to make, once, in the temporary directory).
//   BM_DokCheck/M            the check of the DOK table and its index an import makes before
//                            it changes anything, on the tables of BM_PerAnnouncement/M (the
//                            million only with DOK_BENCH_LARGE=1).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/fault.h"
#include "tables/dbf.h"
#include "tables/dok_schema.h"
#include "tables/dok_table.h"
#include "tables/workarea.h"
#include "testing/scripted_fault_handler.h"

namespace dok {
namespace {

namespace fsys = std::filesystem;

std::string dok_code(int i) {
  static const char kLetters[] = "ABCDEFGHIKLMNOPRSTUVWXYZ";
  std::string s;
  s += kLetters[i % 24];
  s += std::to_string(i / 24);
  return s;  // A0, B0, ... up to five characters for a million records
}

// The table and the announcements, made once per size in a directory of their own; with_index
// adds dok.ntx, built as a run builds it.
fsys::path prepare(int records, int announcements, bool with_index = false) {
  const fsys::path dir =
      fsys::temp_directory_path() / ("dok_bench_" + std::to_string(records) + "_" +
                                     std::to_string(announcements) + (with_index ? "_ntx" : ""));
  if (fsys::exists(dir / "ready")) return dir;
  fsys::remove_all(dir);
  fsys::create_directories(dir);
  auto disk = make_posix_file_system(dir.string());
  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2025, 1, 1}; }};
  WorkAreas areas(env);
  if (!areas.create("dok", dok_fields())) std::abort();  // no table to measure on
  WorkArea& a = areas.current();
  for (int i = 0; i < records; ++i) {
    if (!a.append_blank()) std::abort();
    a.put("LKZ", Value::text("D"));
    a.put("DOK", Value::text(dok_code(i * 2)));  // even codes exist, odd ones are new
    a.put("ORTVERBAND", Value::text("Ortsverband " + std::to_string(i)));
    a.put("CALLSIGNS", Value::text(dok_code(i * 2) + ":DL" + std::to_string(i % 10) + "ABC"));
    a.put("DOK_DXCC", Value::text("DL"));
    if (i % 10 == 0) a.put("DOK_MEMO", Value::text("Memo " + std::to_string(i)));
  }
  if (with_index && !create_dok_index(areas, {})) return {};
  areas.close_all();
  std::ofstream in(dir / "0in.txt", std::ios::binary);
  for (int i = 0; i < announcements; ++i) {
    in << dok_code(i % 2 == 0 ? (i * 7 % records) * 2 : i * 2 + 1) << ";Anlass " << i << ";Q" << i
       << "X;01.03.25;31.12.25;B" << i % 100 << "\r\n";
  }
  in.close();
  std::ofstream(dir / "ready") << "1";
  return dir;
}

// Runs dokimport in a fresh copy of dir under a pseudo-terminal; returns the wall seconds.
double run_once(const fsys::path& src) {
  const fsys::path dir = src.string() + "_run";
  fsys::remove_all(dir);
  fsys::create_directories(dir);
  for (const char* name : {"dok.dbf", "dok.dbt", "dok.ntx", "0in.txt"}) {
    if (fsys::exists(src / name)) fsys::copy_file(src / name, dir / name);
  }

  const auto start = std::chrono::steady_clock::now();
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(DOK_BINARY_DIR "/dokimport", "dokimport", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Enter picks the first file (0in.txt); a key at the closing prompt ends the run.
  std::string seen;
  bool chose = false, ended = false;
  char buf[65536];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
      if (seen.size() > 4096) seen.erase(0, seen.size() - 4096);
    }
    if (!chose && seen.find("0in.txt") != std::string::npos) {
      chose = write(master, "\r", 1) == 1;
    }
    if (chose && !ended && seen.find("any key") != std::string::npos) {
      ended = write(master, "x", 1) == 1;
    }
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  waitpid(pid, nullptr, 0);
  fsys::remove_all(dir);
  return secs;
}

// Times whole runs in copies of dir; counter is the mean time per announcement in µs.
void time_runs(benchmark::State& state, const fsys::path& dir, int announcements,
               const char* counter) {
  double total = 0;
  for (auto _ : state) {
    const double secs = run_once(dir);
    total += secs;
    state.SetIterationTime(secs);
  }
  state.counters[counter] =
      total * 1e6 / (static_cast<double>(announcements) * static_cast<double>(state.iterations()));
}

void BM_WholeRun(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const int announcements = static_cast<int>(state.range(1));
  time_runs(state, prepare(records, announcements), announcements, "us_per_announcement");
}
void BM_PerAnnouncement(benchmark::State& state) {
  constexpr int kAnnouncements = 10000;
  const fsys::path dir = prepare(static_cast<int>(state.range(0)), kAnnouncements, true);
  if (dir.empty()) {
    state.SkipWithError("the index could not be built");
    return;
  }
  time_runs(state, dir, kAnnouncements, "per_announcement_us");
}
void BM_DokCheck(benchmark::State& state) {
  const fsys::path dir = prepare(static_cast<int>(state.range(0)), 10000, true);
  if (dir.empty()) {
    state.SkipWithError("the index could not be built");
    return;
  }
  auto disk = make_posix_file_system(dir.string());
  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2025, 1, 1}; }};
  for (auto _ : state) {
    if (!check_dok_files(env)) state.SkipWithError("the check found damage");
  }
}
BENCHMARK(BM_DokCheck)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PerAnnouncement)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The million-record table only on request: it takes a minute and 200 MB to make.
[[maybe_unused]] const bool kLargeRegistered = [] {
  if (std::getenv("DOK_BENCH_LARGE") == nullptr) return false;
  benchmark::RegisterBenchmark("BM_PerAnnouncement",
                               [](benchmark::State& state) { BM_PerAnnouncement(state); })
      ->Arg(1000000)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_DokCheck", [](benchmark::State& state) { BM_DokCheck(state); })
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

BENCHMARK(BM_WholeRun)
    ->Args({50000, 10000})
    ->Args({1000000, 100000})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dok
