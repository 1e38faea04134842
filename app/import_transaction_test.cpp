#include "app/import_transaction.h"

#include <gtest/gtest.h>

#include "testing/run_fixture.h"

namespace dok {
namespace {

// The three files of the small DOK table, byte for byte.
std::string table_files(const RunFixture& f) {
  return f.read_file("dok.dbf") + "|" + f.read_file("dok.dbt") + "|" + f.read_file("dok.ntx");
}

// A change the import makes: a byte of the first record, through the journal.
void change_table(RunFixture& f) {
  std::unique_ptr<File> dbf;
  ASSERT_EQ(f.journal().open("dok.dbf", OpenMode::kExclusiveReadWrite, &dbf), os::kOk);
  uint64_t size = 0;
  ASSERT_EQ(dbf->size(&size), os::kOk);
  ASSERT_EQ(dbf->write_at(size - 2, "Z", 1), os::kOk);
  ASSERT_EQ(dbf->close(), os::kOk);
}

// The hook that writes out the journal's group is there only while the transaction is open;
// committed, the change stays; destroyed uncommitted, the files are as before and the journal
// is gone.
TEST(ImportTransaction, OwnsTheJournalFromBeginToCommitOrAbandon) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    RunFixture f;
    make_small_dok_table(f.fs(), {.memo = "", .with_index = true});
    const std::string before = table_files(f);
    EXPECT_FALSE(f.faults().has_before_wait());
    {
      ImportTransaction tx(f.journal(), f.preview(), false, f.faults(), f.areas());
      EXPECT_TRUE(f.faults().has_before_wait());
      EXPECT_TRUE(f.journal().journalling());
      change_table(f);
      tx.record_done();
      if (commit) {
        tx.commit();
        EXPECT_FALSE(f.faults().has_before_wait());
      }
    }
    EXPECT_FALSE(f.faults().has_before_wait());
    EXPECT_FALSE(f.journal().journalling());
    f.end_run();
    EXPECT_EQ(table_files(f) == before, !commit);
    EXPECT_EQ(f.exists("dok.jnl"), commit);  // the committed import's journal, for an undo
    EXPECT_TRUE(f.faults().faults.empty());
  }
}

// Without a table there is nothing to journal: no journal, no hook.
TEST(ImportTransaction, StaysClosedWithoutTheTable) {
  RunFixture f;
  {
    ImportTransaction tx(f.journal(), f.preview(), false, f.faults(), f.areas());
    EXPECT_FALSE(f.journal().journalling());
    EXPECT_FALSE(f.faults().has_before_wait());
    tx.commit();
  }
  EXPECT_FALSE(f.exists("dok.jnl"));
}

// A fault box of the import writes out the group first: what the run did is on the disk,
// behind its journal, while the user decides.
TEST(ImportTransaction, TheBoxWaitsWithNothingHeldInMemory) {
  RunFixture f({FaultAnswer::kDefault});
  make_small_dok_table(f.fs(), {});
  const std::string before = f.read_file("dok.dbf");
  ImportTransaction tx(f.journal(), f.preview(), false, f.faults(), f.areas());
  change_table(f);
  EXPECT_EQ(f.read_file("dok.dbf"), before);  // held in the group
  f.faults().raise(make_fault("TEST", gen::kOpen, 1, "x", {}, 0, false, true));
  EXPECT_NE(f.read_file("dok.dbf"), before);
}

// An abandon that can't put the files back is told (the fault naming the file) and leaves the
// journal for the next run, which finishes it.
TEST(ImportTransaction, AFailedAbandonReachesTheUserAndTheNextRunFinishesIt) {
  RunFixture f;
  make_small_dok_table(f.fs(), {});
  const std::string before = f.read_file("dok.dbf");
  {
    ImportTransaction tx(f.journal(), f.preview(), false, f.faults(), f.areas());
    change_table(f);
    ASSERT_TRUE(f.journal().write_group());  // the change on the disk, its original in dok.jnl
    f.fs().refuse_open("dok.dbf", 0, os::kSharingViolation);
  }
  ASSERT_EQ(f.faults().faults.size(), 1u);
  EXPECT_EQ(fault_message(f.faults().faults.back()),
            "Error DBFNTX/1030  Write error (the import could not be undone now, dok.dbf: it "
            "cannot be read, the next run undoes it): dok.jnl");
  EXPECT_FALSE(f.faults().faults.back().can_retry);
  EXPECT_TRUE(f.exists("dok.jnl"));
  EXPECT_NE(f.read_file("dok.dbf"), before);
  f.fs().clear_faults();
  EXPECT_TRUE(roll_back_interrupted(f.fs(), kDokTableName).done);
  EXPECT_EQ(f.read_file("dok.dbf"), before);
}

}  // namespace
}  // namespace dok
