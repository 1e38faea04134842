// Whole runs stopped at every change they make to the disk, as a kill or a power failure would
// stop them: after change n for n = 1, 2, ... to the end of the run, as a kill (with change n a
// write torn in half, or not) and as power failures that lose what was not synced (all of it,
// or a seeded random choice of writes, torn at sector boundaries or inside sectors too), names
// made, removed or renamed since their directory's last sync among it. After a kill the table must
// read back with the records it held before, in our reader and in an independent one. After
// every stop, the rollback the next run starts with must give back the table as it was before
// the import, byte for byte, unless the import had committed; and the run after it must leave
// exactly the files one uninterrupted import leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tables/dbf.h"
#include "tables/dok_table.h"
#include "tables/journal.h"
#include "tables/ntx.h"
#include "testing/crash_file_system.h"
#include "testing/process.h"
#include "testing/run_fixture.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

using Files = CrashFileSystem::Files;
constexpr int kRecords = 62;  // one full leaf for a six-byte key: the first new key splits it

std::string old_dok(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "A%02d", i);
  return buf;
}

// The DOK table before the run, with or without its index, and the announcements: a call sign
// for a known DOK, a new DOK twice (appended, then found), a new DOK that sorts among the old
// ones, and a call sign the table has already.
Files starting_disk(bool with_index) {
  CrashFileSystem fs;
  testing::DokTable table{.widths = kSmallDokWidths, .with_index = with_index};
  for (int i = 0; i < kRecords; ++i) {
    table.rows.push_back({.dok = old_dok(i),
                          .callsigns = old_dok(i) + ":DL1OLD",
                          .memo = "alt " + std::to_string(i)});
  }
  EXPECT_EQ(testing::make_dok_table(fs, table), "");
  fs.files()["in.txt"] =
      "A01;x;DL2NEW;01.01.25;02.01.25;A99\r\n"
      "Z09;neu;DL3NEW;;;Z01\r\n"
      "Z09;neu;DL4NEW;;;Z02\r\n"
      "A305;mitte;DL5NEW;01.02.25;;B01\r\n"
      "A02;y;DL1OLD;;;A02\r\n";
  return fs.files();
}

// One import on disk, with every answer Quit; the disk after it (or after the crash point).
struct RunResult {
  Files disk;
  int changes = 0;
  int syncs = 0;
  bool quit = false;
  std::vector<Fault> faults;
};

// How a run is stopped: a kill (every write that returned is on the disk), with the last one
// torn in half or not, or a power failure of a loss pattern.
struct Stop {
  CrashFileSystem::Loss loss = CrashFileSystem::Loss::kKill;
  bool torn = false;
  uint32_t seed = 0;
  bool tear_inside_sectors = false;
  std::string name() const {
    switch (loss) {
      case CrashFileSystem::Loss::kKill:
        return torn ? "kill, last write torn in half" : "kill";
      case CrashFileSystem::Loss::kAllUnsynced:
        return "power failure, all unsynced lost";
      case CrashFileSystem::Loss::kRandom:
        return "power failure, random loss " + std::to_string(seed) +
               (tear_inside_sectors ? ", torn inside sectors" : "");
    }
    return {};
  }
};

// Groups of two records: the small run writes several.
constexpr uint32_t kGroupRecords = 2;

RunResult run_import(const Files& disk, int crash_at = 0, const Stop& stop = {}) {
  auto owned = std::make_unique<CrashFileSystem>();
  CrashFileSystem& fs = *owned;
  fs.files() = disk;
  fs.power_failure(stop.loss, stop.seed, stop.tear_inside_sectors);
  if (crash_at > 0 && stop.torn) fs.tear_in_half(crash_at);
  if (crash_at > 0 && !stop.torn) fs.crash_after(crash_at);
  RunResult r;
  {
    RunFixture f(std::move(owned));
    f.journal().set_options({.group_records = kGroupRecords});
    f.run().input = "in.txt";
    f.term().type({'x'});
    try {
      merge_pass(f.run(), staging_pass(f.run()).value());
      run_summary(f.run());
    } catch (const RunQuit&) {
      r.quit = true;
      close_after_quit(f.run());
    }
    r.faults = f.faults().faults;
    r.changes = fs.changes();
    r.syncs = fs.syncs();
    r.disk = fs.disk_after_crash();
  }
  return r;
}

// The three files of the DOK table on a disk (a missing one as "-").
std::string table_files(const Files& disk) {
  std::string out;
  for (const char* name : {"dok.dbf", "dok.dbt", "dok.ntx"}) {
    auto it = disk.find(name);
    out += std::string(name) + "=" + (it == disk.end() ? "-" : it->second) + "\n";
  }
  return out;
}

// The DOK table on a disk as our reader sees it.
struct TableView {
  bool opened = false;
  uint32_t header_count = 0;
  uint32_t records = 0;  // by the file size
  uint64_t size = 0;
  uint64_t announced = 0;  // header length + header count * record length
  uint32_t record_length = 0;
  std::vector<std::string> rows;  // every field, memos as their text, up to the header count
  std::vector<std::string> keys;  // LKZ + DOK of the live records among them
  NtxCheckReport index;
  std::vector<Fault> faults;
};

TableView view(const Files& disk, bool check_index) {
  CrashFileSystem fs;
  fs.files() = disk;
  ScriptedFaultHandler faults(
      {FaultAnswer::kDefault, FaultAnswer::kDefault, FaultAnswer::kDefault, FaultAnswer::kDefault});
  TableEnv env{fs, faults, [] { return CivilDate{2024, 1, 1}; }};
  TableView v;
  {
    auto t = DbfTable::open(env, "dok", DbfTable::OpenOptions{true});
    if (t) {
      v.opened = true;
      v.header_count = t->header_count();
      v.records = t->record_count();
      v.size = t->size_at_open();
      v.record_length = t->record_length();
      v.announced = t->header_length() + uint64_t{v.header_count} * t->record_length();
      const uint32_t n = std::min(v.header_count, v.records);
      for (uint32_t r = 1; r <= n; ++r) {
        t->go_to(r);
        std::string row = t->deleted() ? "*" : " ";
        for (size_t i = 0; i < t->fields().size(); ++i) {
          row += "|" + (t->fields()[i].type == 'M' ? t->get(i).as_text() : std::string(t->raw(i)));
        }
        v.rows.push_back(row);
        if (!t->deleted()) v.keys.push_back(std::string(t->raw(0)) + std::string(t->raw(1)));
      }
      if (check_index) {
        v.index = check_ntx(fs, "dok", t->fields(), n, [&](uint32_t r, std::string* image) {
          return t->read_record(r, image);
        });
      }
    }
  }
  v.faults = faults.faults;
  return v;
}

// What a kill may leave: the table readable with every record it held before (call signs
// possibly extended), and whole records beyond the header's count at most.
void expect_readable_after_stop(const TableView& v, const std::string& where) {
  ASSERT_TRUE(v.opened) << where;
  EXPECT_TRUE(v.faults.empty()) << where << ": " << v.faults.front().description;
  EXPECT_GE(v.header_count, static_cast<uint32_t>(kRecords)) << where;
  EXPECT_LE(v.header_count, v.records) << where;
  ASSERT_GE(v.rows.size(), static_cast<size_t>(kRecords)) << where;
  // However far an index update got, no page names one the file does not hold yet.
  for (const std::string& p : v.index.problems) {
    EXPECT_EQ(p.find("outside the file"), std::string::npos) << where << ": " << p;
  }
  for (int i = 0; i < kRecords; ++i) {
    const std::string& row = v.rows[static_cast<size_t>(i)];
    EXPECT_EQ(row.substr(0, 10), " |D|" + old_dok(i) + "  |") << where;
    EXPECT_NE(row.find("|" + old_dok(i) + ":DL1OLD"), std::string::npos) << where;
    EXPECT_NE(row.find("|alt " + std::to_string(i)), std::string::npos) << where;
  }
}

std::string oracle_lines(const std::vector<std::filesystem::path>& tables) {
  std::vector<std::string> argv = {"/usr/bin/python3", DOK_ORACLE_SCRIPT};
  for (const auto& t : tables) argv.push_back(t.string());
  return testing::run_process(argv, {.merge_stderr = true}).out;
}

// The ways a run is stopped at each of its changes.
std::vector<Stop> every_stop() {
  std::vector<Stop> stops = {{}, {.torn = true}, {.loss = CrashFileSystem::Loss::kAllUnsynced}};
  for (uint32_t seed = 1; seed <= 3; ++seed)
    stops.push_back({.loss = CrashFileSystem::Loss::kRandom, .seed = seed});
  for (uint32_t seed = 4; seed <= 5; ++seed) {
    stops.push_back(
        {.loss = CrashFileSystem::Loss::kRandom, .seed = seed, .tear_inside_sectors = true});
  }
  return stops;
}

class CrashTest : public ::testing::TestWithParam<bool> {};

// Every stop of a run, as a kill and as power failures of several loss patterns: the rollback at
// the next start gives back the three files exactly as before the import (or, once the import
// had committed, leaves them as it left them), and the run after it ends with exactly the files
// of one uninterrupted import.
TEST_P(CrashTest, EveryStopIsRolledBackAndTheNextRunEndsAsOneUninterruptedImport) {
  const bool with_index = GetParam();
  const Files start = starting_disk(with_index);
  const RunResult clean_run = run_import(start);
  ASSERT_FALSE(clean_run.quit);
  ASSERT_TRUE(clean_run.faults.empty());
  const TableView clean = view(clean_run.disk, true);
  ASSERT_TRUE(clean.index.problems.empty()) << clean.index.problems.front();
  ASSERT_EQ(clean.rows.size(), static_cast<size_t>(kRecords) + 2);
  EXPECT_NE(clean.rows[1].find("A01:DL1OLD A99:DL2NEW"), std::string::npos);
  const std::string before = table_files(start);
  const std::string after = table_files(clean_run.disk);
  ASSERT_NE(before, after);

  int runs = 0, rolled_back = 0, committed = 0;
  for (const Stop& stop : every_stop()) {
    for (int n = 1; n <= clean_run.changes; ++n) {
      const std::string where = "stop after change " + std::to_string(n) + ", " + stop.name();
      const RunResult stopped = run_import(start, n, stop);
      ++runs;
      // What the other programs read meanwhile, before any rollback.
      expect_readable_after_stop(view(stopped.disk, true), where);

      CrashFileSystem disk;
      disk.files() = stopped.disk;
      const JournalRestore back = roll_back_interrupted(disk, "dok");
      ASSERT_FALSE(back.refused()) << where << ": " << back.file;
      const std::string restored = table_files(disk.files());
      if (back.done) {
        ++rolled_back;
        ASSERT_EQ(restored, before) << where << ": the rollback did not give back the table";
      } else {
        ASSERT_TRUE(restored == before || restored == after)
            << where << ": neither before nor after the import, and no journal to roll back";
        committed += restored == after;
      }
      const RunResult rerun = run_import(disk.files());
      EXPECT_FALSE(rerun.quit) << where;
      EXPECT_TRUE(rerun.faults.empty()) << where << ": " << rerun.faults.front().description;
      ASSERT_EQ(table_files(rerun.disk), after) << where << ": not the uninterrupted import";
    }
  }
  EXPECT_GT(rolled_back, 0);
  EXPECT_GT(committed, 0);
  std::printf("%d changes, %d syncs per run; %d stops: %d rolled back, %d after the commit\n",
              clean_run.changes, clean_run.syncs, runs, rolled_back, committed);
}

// What another program reads after any stop, before a run of ours rolls anything back, by an
// independent reader: the records the header counts, the same as ours.
TEST_P(CrashTest, AfterAnyStopAnIndependentReaderReadsTheTable) {
  const bool with_index = GetParam();
  const Files start = starting_disk(with_index);
  const RunResult clean_run = run_import(start);
  const testing::TempDir tmp(with_index ? "dokcrash_i_" : "dokcrash_n_");
  const std::filesystem::path& dir = tmp.path();
  std::vector<std::filesystem::path> stopped_tables;
  std::vector<std::vector<std::string>> stopped_rows;
  const std::vector<Stop> stops = every_stop();
  for (int n = 1; n <= clean_run.changes; ++n) {
    for (size_t k = 0; k < stops.size(); ++k) {
      const RunResult stopped = run_import(start, n, stops[k]);
      const TableView after_stop = view(stopped.disk, false);
      const auto table_dir = dir / (std::to_string(n) + "_" + std::to_string(k));
      std::filesystem::create_directories(table_dir);
      for (const char* name : {"dok.dbf", "dok.dbt"}) {
        auto it = stopped.disk.find(name);
        if (it != stopped.disk.end())
          std::ofstream(table_dir / name, std::ios::binary) << it->second;
      }
      stopped_tables.push_back(table_dir / "dok.dbf");
      stopped_rows.push_back(after_stop.keys);
    }
  }
  const std::string out = oracle_lines(stopped_tables);
  ASSERT_EQ(out.find("No module"), std::string::npos) << out;
  size_t at = 0;
  for (size_t i = 0; i < stopped_tables.size(); ++i) {
    const std::string head = "== " + stopped_tables[i].string() + "\n";
    at = out.find(head, at);
    ASSERT_NE(at, std::string::npos) << stopped_tables[i] << "\n" << out.substr(0, 2000);
    at += head.size();
    size_t end = out.find("\n== ", at);
    const std::string body =
        out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    std::vector<std::string> keys;
    size_t line = 0;
    while (line < body.size()) {
      size_t nl = body.find('\n', line);
      const std::string l = body.substr(line, nl - line);
      line = nl + 1;
      ASSERT_NE(l.substr(0, 3), "!! ") << stopped_tables[i] << ": " << l;
      if (l.empty() || l[0] == '*') continue;
      const size_t bar = l.find('|');
      const size_t bar2 = l.find('|', bar + 1);
      std::string key = l.substr(0, bar) + l.substr(bar + 1, bar2 - bar - 1);
      key.resize(6, ' ');
      // A record the table held before: its call sign and its memo as they were, or grown.
      if (keys.size() < static_cast<size_t>(kRecords)) {
        const int r = static_cast<int>(keys.size());
        EXPECT_NE(l.find("|" + old_dok(r) + ":DL1OLD"), std::string::npos)
            << stopped_tables[i] << ": " << l;
        EXPECT_NE(l.find("|alt " + std::to_string(r)), std::string::npos)
            << stopped_tables[i] << ": " << l;
      }
      keys.push_back(key);
    }
    // It reads up to the end mark, so it may also see the records of a group being written.
    ASSERT_GE(keys.size(), stopped_rows[i].size()) << stopped_tables[i];
    keys.resize(stopped_rows[i].size());
    EXPECT_EQ(keys, stopped_rows[i]) << stopped_tables[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, CrashTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithIndex" : "WithoutIndex";
                         });

}  // namespace
}  // namespace dok
