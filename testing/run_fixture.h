// For tests: a whole Run on a headless console in a fresh directory, with a scripted fault
// handler and a file system that can be told to fail, ready for the steps of MAIN, with the
// dates as start-up sets them.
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
#include "fs/native_file_system.h"
#include "tables/dates.h"
#include "tables/dbf.h"
#include "tables/dok_table.h"
#include "testing/dok_table.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {

class RunFixture {
 public:
  explicit RunFixture(std::deque<FaultAnswer> answers = {})
      : RunFixture(nullptr, std::move(answers)) {}
  // On a disk of the test's own (an in-memory one, say) instead of the fresh directory; the
  // helpers that reach the directory (write_file, read_file, exists) then do not see it.
  explicit RunFixture(std::unique_ptr<FileSystem> disk, std::deque<FaultAnswer> answers = {})
      : dir_(tmp_.path()),
        disk_(disk ? std::move(disk) : make_native_file_system(dir_.string())),
        fs_(*disk_),
        preview_(fs_),
        faults_(std::move(answers)),
        journal_(preview_, faults_),
        env_{journal_, faults_,
             [] {
               return CivilDate{2024, 5, 6};
             }},
        areas_(env_),
        con_(term_),
        run_{journal_, preview_, env_, areas_, trace_, con_, dates_} {
    dates_.set_century(true);
    dates_.set_picture("dd.mm.yyyy");
  }
  ~RunFixture() {
    areas_.close_all();
    (void)journal_.abandon();  // a test that left an import open: its files as before it
  }

  // What the end of the process does after a run: the tables closed, the DOK table's files let
  // go.
  void end_run() {
    areas_.close_all();
    journal_.release();
  }

  Run& run() { return run_; }
  WorkAreas& areas() { return areas_; }
  FaultInjectingFileSystem& fs() { return fs_; }
  // Between fs() and the journal: what a preview works through.
  PreviewFileSystem& preview() { return preview_; }
  // The journal the run changes the DOK table through (over fs()).
  JournalFileSystem& journal() { return journal_; }
  ScriptedFaultHandler& faults() { return faults_; }
  HeadlessTerminal& term() { return term_; }
  Console& con() { return con_; }
  const std::filesystem::path& dir() const { return dir_; }

  // Names are UTF-8 bytes, as the file system takes them, on every platform.
  void write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(tmp_ / name, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(tmp_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(tmp_ / name); }

 private:
  testing::TempDir tmp_{"dokrun_"};  // removed last, after the tables are closed
  std::filesystem::path dir_;
  std::unique_ptr<FileSystem> disk_;
  FaultInjectingFileSystem fs_;
  PreviewFileSystem preview_;
  ScriptedFaultHandler faults_;
  JournalFileSystem journal_;
  TableEnv env_;
  WorkAreas areas_;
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

// The widths of the merge tests' DOK table: narrow, so that cut texts are easy to show.
inline const DokFieldWidths kSmallDokWidths{
    .dok = 5, .ortverband = 20, .callsigns = 30, .dok_dxcc = 3};

inline void make_small_dok_table(FileSystem& disk, const SmallDokTable& t) {
  testing::DokTable table{.name = t.name, .widths = kSmallDokWidths, .with_index = t.with_index};
  for (const std::string& dok : t.doks)
    table.rows.push_back({.dok = dok, .callsigns = dok + ":DL1OLD", .memo = t.memo});
  ASSERT_EQ(testing::make_dok_table(disk, table), "");
}

}  // namespace dok
