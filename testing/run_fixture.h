// For tests: a whole Run on a headless console in a fresh directory, with a scripted fault
// handler and a file system that can be told to fail, ready for the steps of MAIN. The run
// state is created as start-up's own steps leave it (dates as start-up sets them, DB tempdok).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/import_run.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/dok_table.h"
#include "testing/fault_injecting_file_system.h"
#include "fs/native_file_system.h"
#include "testing/scripted_fault_handler.h"

namespace dok {

class RunFixture {
 public:
  explicit RunFixture(std::deque<FaultAnswer> answers = {})
      : RunFixture(nullptr, std::move(answers)) {}
  // On a disk of the test's own (an in-memory one, say) instead of the fresh directory; the
  // helpers that reach the directory (write_file, read_file, exists) then do not see it.
  explicit RunFixture(std::unique_ptr<FileSystem> disk, std::deque<FaultAnswer> answers = {})
      : dir_(make_dir()),
        disk_(disk ? std::move(disk) : make_native_file_system(dir_.string())),
        fs_(*disk_),
        faults_(std::move(answers)),
        env_{fs_, faults_,
             [] {
               return CivilDate{2024, 5, 6};
             }},
        areas_(env_),
        con_(term_),
        run_{fs_, env_, areas_, state_, trace_, con_, dates_} {
    init_run_state(state_);
    dates_.set_century(true);
    dates_.set_picture("dd.mm.yyyy");
    state_.set("DB", StateValue::text("tempdok"));
  }
  ~RunFixture() {
    areas_.close_all();
    remove_dir(dir_);
  }

  Run& run() { return run_; }
  RunState& state() { return state_; }
  WorkAreas& areas() { return areas_; }
  FaultInjectingFileSystem& fs() { return fs_; }
  ScriptedFaultHandler& faults() { return faults_; }
  HeadlessTerminal& term() { return term_; }
  Console& con() { return con_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Names are UTF-8 bytes, as the file system takes them, on every platform.
  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / utf8(name), std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(dir_ / utf8(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / utf8(name)); }

 private:
  static std::filesystem::path utf8(const std::string& name) {
    return std::u8string(name.begin(), name.end());
  }
  // Read-only files too: Windows erases none, whoever runs the test.
  static void remove_dir(const std::filesystem::path& d) {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(d, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(d, ec);
  }
  static std::filesystem::path make_dir() {
    static int n = 0;
    auto d = std::filesystem::path(::testing::TempDir()) /
             ("dokrun_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    remove_dir(d);  // left by an earlier run (Wine gives every run the same process id)
    std::filesystem::create_directories(d);
    return d;
  }

  std::filesystem::path dir_;
  std::unique_ptr<FileSystem> disk_;
  FaultInjectingFileSystem fs_;
  ScriptedFaultHandler faults_;
  TableEnv env_;
  WorkAreas areas_;
  RunState state_;
  CallTrace trace_;
  HeadlessTerminal term_;
  Console con_;
  DateSettings dates_;
  Run run_;
};

// The small DOK table of the merge tests, written through `disk`: the DOK fields at narrow
// widths, one record per DOK with LKZ "D", CALLSIGNS "<DOK>:DL1OLD" and, unless `memo` is empty,
// that memo; with `with_index` also its index, built as a run builds a missing one.
struct SmallDokTable {
  std::string name = "dok";
  std::vector<std::string> doks = {"A01", "B02", "C03"};
  std::string memo;
  bool with_index = false;
};

inline void make_small_dok_table(FileSystem& disk, const SmallDokTable& t) {
  ScriptedFaultHandler faults;
  TableEnv env{disk, faults, [] { return CivilDate{2024, 1, 1}; }};
  WorkAreas areas(env);
  FieldList fields{
      {"LKZ", 'C', 1, 0, 0},     {"DOK", 'C', 5, 0, 0},      {"ORTVERBAND", 'C', 20, 0, 0},
      {"DOK_VON", 'D', 8, 0, 0}, {"DOK_BIS", 'D', 8, 0, 0},  {"CALLSIGNS", 'C', 30, 0, 0},
      {"SO_DOK", 'L', 1, 0, 0},  {"DOK_DXCC", 'C', 3, 0, 0}, {"DOK_MEMO", 'M', 10, 0, 0}};
  for (auto& f : fields) ASSERT_TRUE(dbf::normalise_field(&f));
  areas.select(3);
  ASSERT_TRUE(areas.create(t.name, fields));
  for (const std::string& dok : t.doks) {
    areas.current().append_blank();
    areas.current().put("LKZ", Value::text("D"));
    areas.current().put("DOK", Value::text(dok));
    areas.current().put("CALLSIGNS", Value::text(dok + ":DL1OLD"));
    if (!t.memo.empty()) areas.current().put("DOK_MEMO", Value::text(t.memo));
  }
  if (t.with_index) {
    areas.current().go_top();
    ASSERT_NE(build_dok_index(env, *areas.current().table(), t.name, ""), nullptr);
  }
  areas.close_all();
  ASSERT_TRUE(faults.faults.empty());
}

}  // namespace dok
