// A whole run (staging, merge, summary) with the n-th file operation failing, for n = 1, 2, ...
// until a run meets no injected fault; once with the operation refused outright, once with the
// n-th write coming up short (part of its bytes on disk). Each faulty run ends in Quit;
// afterwards the tables are closed, and the DOK table must still open with every record it held
// before, unchanged where the run had not yet reached it. Its index must agree with it unless
// the table shows the mark of an interrupted append (then the next run builds it afresh); and
// a clean run after it must leave table and index sound, with every DOK of the input once.
#include <gtest/gtest.h>

#include "fs/native_file_system.h"
#include "tables/dbf.h"
#include "tables/ntx.h"
#include "testing/run_fixture.h"
#include "testing/scripted_fault_handler.h"

namespace dok {
namespace {

void make_table(FileSystem& disk) {
  make_small_dok_table(disk, {.memo = "alt"});
}

// The DOKs of the table with their CALLSIGNS, as a fresh reader sees them, up to the count its
// header announces. The index is checked against those records when it must be sound: always
// with check_index, else when it exists and the table shows no interrupted append.
std::vector<std::string> read_back(const std::filesystem::path& dir, bool check_index,
                                   const std::string& where) {
  auto disk = make_native_file_system(dir.string());
  ScriptedFaultHandler faults;
  TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 1}; }};
  auto table = DbfTable::open(env, "dok", DbfTable::OpenOptions{true});
  std::vector<std::string> out;
  if (!table) return out;
  const uint32_t count = std::min(table->header_count(), table->record_count());
  for (uint32_t n = 1; n <= count; ++n) {
    table->go_to(n);
    out.push_back(table->get(static_cast<size_t>(table->field_index("DOK"))).as_text() + "|" +
                  table->get(static_cast<size_t>(table->field_index("CALLSIGNS"))).as_text());
  }
  if (check_index || (disk->exists("dok.ntx") && !table->interrupted_append())) {
    EXPECT_LE(table->header_count(), table->record_count()) << where;
    const NtxCheckReport rep =
        check_ntx(*disk, "dok", table->fields(), count,
                  [&](uint32_t n, std::string* image) { return table->read_record(n, image); });
    EXPECT_TRUE(rep.problems.empty()) << where << ": " << rep.problems.front();
  }
  if (check_index) {
    EXPECT_FALSE(table->interrupted_append()) << where;
    EXPECT_EQ(table->header_count(), table->record_count()) << where;
  }
  EXPECT_TRUE(faults.faults.empty()) << where;
  return out;
}

enum class Injected { kRefused, kShortWrite };

// One whole import, as main() runs it: false when it ended by Quit (its tables then closed).
bool import_whole(RunFixture& f) {
  try {
    merge_pass(f.run(), staging_pass(f.run()).value());
    run_summary(f.run());
    f.end_run();
    return true;
  } catch (const RunQuit&) {
    close_after_quit(f.run());
    return false;
  }
}

class FaultLoop : public ::testing::TestWithParam<Injected> {};

TEST_P(FaultLoop, EveryFileOperationFailingInTurnLosesNothing) {
  const bool short_writes = GetParam() == Injected::kShortWrite;
  const std::string input = "A01;x;DL2NEW;01.01.25;02.01.25;A99\r\nZ09;neu;DL3NEW;;;Z01\r\n";
  int n = 1;
  for (;; ++n) {
    const std::string where = (short_writes ? "short write " : "operation ") + std::to_string(n);
    RunFixture f;  // no answers: every fault that isn't settled quietly ends in Quit
    {
      auto disk = make_native_file_system(f.dir().string());
      make_table(*disk);
    }
    f.write_file("in.txt", input);
    f.run().input = "in.txt";
    f.term().type({'x'});
    f.fs().reset_counters();
    if (short_writes) {
      f.fs().short_write(n);
    } else {
      f.fs().fail_operation(n, os::kGeneralFailure);
    }
    const bool quit = !import_whole(f);
    const bool injected = (short_writes ? f.fs().writes() : f.fs().operations()) >= n;
    const std::string failed_file = f.fs().injected_file();
    const bool erase = f.fs().injected_erase();
    const bool quiet_by_design = (!erase && failed_file == "vestrin.log") ||  // a line of the log
                                 (erase && failed_file == "strukt.dbf");
    f.fs().clear_faults();
    // The injected fault reached the handler, unless it hit what fails quietly by design: a
    // line of the log, the removal of the scratch table the next CREATE_DBF replaces.
    if (injected && !quiet_by_design) {
      EXPECT_FALSE(f.faults().faults.empty())
          << where << ": the failure on " << failed_file << " was swallowed";
    }
    const auto rows = read_back(f.dir(), !injected, where);
    ASSERT_GE(rows.size(), 3u) << where;
    // The records that were there stay, each with its old call signs at least.
    for (size_t i = 0; i < 3; ++i) {
      const std::string dok =
          std::string(1, static_cast<char>('A' + i)) + "0" + std::to_string(i + 1);
      EXPECT_EQ(rows[i].substr(0, 3), dok) << where;
      EXPECT_NE(rows[i].find(dok + ":DL1OLD"), std::string::npos) << where;
    }
    if (!injected) {
      EXPECT_FALSE(quit);
      ASSERT_EQ(rows.size(), 4u);
      EXPECT_EQ(rows[0], "A01  |A01:DL1OLD A99:DL2NEW" + std::string(9, ' '));
      EXPECT_EQ(rows[3].substr(0, 6), "Z09  |");
      break;
    }

    // The next run on what the fault left: table and index sound, each DOK once.
    RunFixture again;
    for (const char* name : {"dok.dbf", "dok.dbt", "dok.ntx", "dok.jnl"}) {
      if (f.exists(name)) again.write_file(name, f.read_file(name));
    }
    again.write_file("in.txt", input);
    again.run().input = "in.txt";
    again.term().type({'x'});
    merge_pass(again.run(), staging_pass(again.run()).value());
    run_summary(again.run());
    again.end_run();
    EXPECT_TRUE(again.faults().faults.empty()) << where;
    const auto after = read_back(again.dir(), true, where + ", next run");
    ASSERT_EQ(after.size(), 4u) << where;
    EXPECT_EQ(after[3].substr(0, 6), "Z09  |") << where;
    EXPECT_NE(after[0].find("A99:DL2NEW"), std::string::npos) << where;
    if (HasFailure()) return;
  }
  EXPECT_GT(n, 20) << "the loop went through the run's operations";
}

// An import into a table without an index syncs its directory three times: the new journal's
// name, the new index's after its build, and the index's again with the commit. Each failing is
// the write fault of that file, with its OS code; the run stops and leaves the table as it was.
TEST(DirectorySync, AFailingSyncIsTheWriteFaultOfTheFileWhoseNameItSyncs) {
  struct Case {
    int nth;
    const char* file;  // the fault's; empty: the run syncs fewer times, nothing fails
  } cases[] = {{1, "dok.jnl"}, {2, "dok.ntx"}, {3, "dok.ntx"}, {4, ""}};
  for (const Case& c : cases) {
    const std::string where = "sync " + std::to_string(c.nth);
    RunFixture f;
    {
      auto disk = make_native_file_system(f.dir().string());
      make_table(*disk);
    }
    const std::vector<std::string> before = read_back(f.dir(), false, where);
    f.write_file("in.txt", "Z09;neu;DL3NEW;;;Z01\r\n");
    f.run().input = "in.txt";
    f.term().type({'x'});
    f.fs().fail_directory_sync(c.nth, os::kWriteFault);
    const bool quit = !import_whole(f);
    f.fs().clear_faults();
    const std::vector<std::string> after = read_back(f.dir(), false, where);
    if (*c.file == '\0') {
      EXPECT_FALSE(quit) << where;
      EXPECT_TRUE(f.faults().faults.empty()) << where;
      EXPECT_EQ(after.size(), before.size() + 1) << where;
      continue;
    }
    EXPECT_TRUE(quit) << where;
    ASSERT_FALSE(f.faults().faults.empty()) << where;
    const Fault& fault = f.faults().faults.front();
    EXPECT_EQ(fault_message(fault), std::string("Error DBFNTX/1011  Write error: ") + c.file)
        << where;
    EXPECT_EQ(fault.os_code, os::kWriteFault) << where;
    EXPECT_EQ(after, before) << where << ": the import was not undone";
  }
}

// The index an interrupted append left is never used: when no new one can be built and the old
// one can't be removed either, the run stops at the removal's fault (before the merge opens it).
TEST(InterruptedAppend, AnIndexThatCannotBeRemovedStopsTheRun) {
  RunFixture f({FaultAnswer::kDefault});  // Default to the build's fault; Quit to the next
  {
    auto disk = make_native_file_system(f.dir().string());
    make_small_dok_table(*disk, {.memo = "alt", .with_index = true});
  }
  std::string dbf = f.read_file("dok.dbf");
  ASSERT_EQ(static_cast<unsigned char>(dbf[4]), 3);
  dbf[4] = 2;  // the third record stands beyond the count
  f.write_file("dok.dbf", dbf);
  f.write_file("in.txt", "Z09;neu;DL3NEW;;;Z01\r\n");
  f.run().input = "in.txt";
  f.fs().refuse_open("dok.ntx.tmp", 0, os::kSharingViolation);
  f.fs().refuse_erase("dok.ntx", os::kSharingViolation);
  bool quit = false;
  try {
    merge_pass(f.run(), staging_pass(f.run()).value());
  } catch (const RunQuit&) {
    quit = true;
    close_after_quit(f.run());
  }
  f.fs().clear_faults();
  EXPECT_TRUE(quit);
  std::vector<std::string> messages;
  for (const Fault& x : f.faults().faults) messages.push_back(fault_message(x));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Error DBFNTX/1011  Write error: dok.ntx");
  EXPECT_EQ(f.faults().faults[1].os_code, os::kSharingViolation);
  EXPECT_EQ(f.read_file("dok.dbf"), dbf);  // undone: the record beyond the count is back
}

INSTANTIATE_TEST_SUITE_P(RefusedAndShort, FaultLoop,
                         ::testing::Values(Injected::kRefused, Injected::kShortWrite),
                         [](const ::testing::TestParamInfo<Injected>& info) {
                           return info.param == Injected::kRefused ? "Refused" : "ShortWrite";
                         });

}  // namespace
}  // namespace dok
