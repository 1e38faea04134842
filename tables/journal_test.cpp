#include "tables/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "tables/dok_table.h"
#include "tables/driver_codes.h"
#include "tables/table_env.h"
#include "tables/workarea.h"
#include "testing/crash_file_system.h"
#include "testing/dok_table.h"
#include "testing/scripted_fault_handler.h"

namespace dok {
namespace {

using Files = CrashFileSystem::Files;

// A table's three files with recognisable bytes: a table header of 64 bytes (its length at
// byte 8), a memo file of two blocks, an index of two pages.
Files three_files() {
  Files f;
  std::string dbf(64 + 10 * 20 + 1, '.');
  for (size_t i = 0; i < dbf.size(); ++i) dbf[i] = static_cast<char>('a' + i % 26);
  dbf[8] = 64;
  dbf[9] = 0;
  f["t.dbf"] = dbf;
  f["t.dbt"] = std::string(1024, 'm');
  f["t.ntx"] = std::string(2048, 'n');
  return f;
}

std::unique_ptr<File> open(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> f;
  EXPECT_EQ(fs.open(name, OpenMode::kExclusiveReadWrite, &f), os::kOk) << name;
  return f;
}

// Random writes, cuts and reads through the journal, against a plain copy of what the files
// must hold: every read sees the changes, every group leaves the disk as the copy, the commit
// too; the rollback of an unfinished journal and the undo of a committed one give back the
// files as they were.
TEST(JournalFileSystem, ChangesReadBackAndRollBackExactly) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    CrashFileSystem disk;
    disk.files() = three_files();
    const Files original = disk.files();
    ScriptedFaultHandler faults;
    std::optional<JournalFileSystem> journal;
    journal.emplace(disk, faults, JournalFileSystem::Options{.group_records = 1000000});
    JournalFileSystem& fs = *journal;
    ASSERT_TRUE(fs.begin("t"));
    Files model = original;
    const char* names[] = {"t.dbf", "t.dbt", "t.ntx"};
    std::unique_ptr<File> files[3];
    for (int i = 0; i < 3; ++i) files[i] = open(fs, names[i]);
    const bool commit = seed % 2 == 0;
    for (int step = 0; step < 300; ++step) {
      const int i = static_cast<int>(rng() % 3);
      std::string& m = model[names[i]];
      // The headers stay as they are, as an import leaves them but for their live bytes.
      const uint64_t header = i == 0 ? 64 : i == 1 ? 512 : 1024;
      const uint64_t off = header + rng() % (m.size() + 300 - header);
      switch (rng() % 8) {
        case 0: {
          const uint64_t len = header + rng() % (m.size() + 100 - header);
          ASSERT_EQ(files[i]->truncate(len), os::kOk);
          m.resize(static_cast<size_t>(len), '\0');
          break;
        }
        case 1:
          ASSERT_TRUE(fs.write_group());
          for (int k = 0; k < 3; ++k) ASSERT_EQ(disk.files()[names[k]], model[names[k]]);
          break;
        default: {
          std::string bytes(rng() % 700 + 1, static_cast<char>('A' + step % 26));
          ASSERT_EQ(files[i]->write_at(off, bytes.data(), bytes.size()), os::kOk);
          if (m.size() < off + bytes.size()) m.resize(static_cast<size_t>(off + bytes.size()));
          m.replace(static_cast<size_t>(off), bytes.size(), bytes);
        }
      }
      const uint64_t at = rng() % (m.size() + 10);
      std::string got(rng() % 900, '?');
      size_t n = 0;
      ASSERT_EQ(files[i]->read_at(at, got.data(), got.size(), &n), os::kOk);
      got.resize(n);
      ASSERT_EQ(got, at < m.size() ? m.substr(static_cast<size_t>(at), got.size()) : "");
      uint64_t size = 0;
      files[i]->size(&size);
      ASSERT_EQ(size, m.size());
    }
    for (auto& f : files) f->close();
    if (commit) {
      ASSERT_TRUE(fs.commit());
      for (const char* name : names) EXPECT_EQ(disk.files()[name], model[name]) << name;
      const JournalRestore undo = undo_last_import(disk, "t");
      ASSERT_TRUE(undo.done) << undo.file << ": " << journal_problem_text(undo.problem);
    } else {
      // What the last group held never reached the disk; what did goes back.
      ASSERT_TRUE(fs.write_group());
      journal.reset();
      const JournalRestore back = roll_back_interrupted(disk, "t");
      ASSERT_TRUE(back.done) << back.file << ": " << journal_problem_text(back.problem);
    }
    for (const char* name : names) EXPECT_EQ(disk.files()[name], original.at(name)) << name;
    EXPECT_EQ(disk.files().count("t.jnl"), 0u);
    EXPECT_EQ(faults.faults.size(), 0u);
  }
}

// An unfinished journal that does not fit the files as they are now is not applied: nothing is
// changed, and the problem names the file. One that fits (the count in the header changed, the
// tail of the journal torn) is rolled back.
TEST(JournalFileSystem, RollbackOnlyWhenTheJournalFitsTheFiles) {
  struct Case {
    const char* name;
    std::function<void(Files&)> after;  // what happened to the disk since
    const char* file;                   // "" when the rollback must go through
    JournalProblem problem;
  };
  const std::vector<Case> cases = {
      {"as the import left it", [](Files&) {}, "", JournalProblem::kNone},
      {"the count changed", [](Files& f) { f["t.dbf"][4] = 'X'; }, "", JournalProblem::kNone},
      // A record that was never synced, so never acted upon, half on the disk.
      {"the journal's tail torn", [](Files& f) { f["t.jnl"] += std::string("G\x40\0\0\0abc", 8); },
       "", JournalProblem::kNone},
      {"the table grew since", [](Files& f) { f["t.dbf"] += std::string(5000, 'z'); }, "t.dbf",
       JournalProblem::kLonger},
      {"the table was cut", [](Files& f) { f["t.dbf"].resize(100); }, "t.dbf",
       JournalProblem::kShorter},
      {"a field descriptor changed", [](Files& f) { f["t.dbf"][40] = '#'; }, "t.dbf",
       JournalProblem::kHeaderChanged},
      {"the memo file removed", [](Files& f) { f.erase("t.dbt"); }, "t.dbt",
       JournalProblem::kMissing},
      {"not a journal", [](Files& f) { f["t.jnl"] = "hello"; }, "t.jnl", JournalProblem::kForeign},
      {"a journal of the format before", [](Files& f) { f["t.jnl"].replace(0, 8, "DOKJNL1\n"); },
       "t.jnl", JournalProblem::kForeign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashFileSystem disk;
    disk.files() = three_files();
    const Files original = disk.files();
    ScriptedFaultHandler faults;
    {
      JournalFileSystem fs(disk, faults);
      ASSERT_TRUE(fs.begin("t"));
      auto dbf = open(fs, "t.dbf");
      dbf->write_at(70, "changed", 7);
      dbf->write_at(original.at("t.dbf").size() - 1, std::string(41, 'r').data(), 41);
      auto ntx = open(fs, "t.ntx");
      ntx->write_at(1024, "page", 4);
      ASSERT_TRUE(fs.write_group());
      ntx->write_at(3000, "later", 5);  // never reaches the disk
    }
    c.after(disk.files());
    const Files now = disk.files();
    const JournalRestore r = roll_back_interrupted(disk, "t");
    if (std::string(c.file).empty()) {
      ASSERT_TRUE(r.done) << r.file << ": " << journal_problem_text(r.problem);
      for (const char* name : {"t.dbt", "t.ntx"}) EXPECT_EQ(disk.files()[name], original.at(name));
      EXPECT_EQ(disk.files()["t.dbf"], original.at("t.dbf"));
    } else {
      EXPECT_FALSE(r.done);
      EXPECT_EQ(r.file, c.file);
      EXPECT_EQ(r.problem, c.problem) << journal_problem_text(r.problem);
      EXPECT_TRUE(disk.files() == now) << "a journal that does not fit changed the files";
      const Fault f = journal_fault(r);
      EXPECT_EQ(fault_message(f).substr(0, 13), "Error DBFNTX/");
      EXPECT_EQ(f.description.find(';'), std::string::npos);
    }
  }
}

// A file the import made is removed by the rollback; one it removed or renamed over comes back
// whole.
TEST(JournalFileSystem, MadeAndReplacedFilesRollBack) {
  CrashFileSystem disk;
  disk.files() = three_files();
  disk.files().erase("t.ntx");
  disk.files()["t.dbt.old"] = "x";
  const Files original = disk.files();
  ScriptedFaultHandler faults;
  {
    JournalFileSystem fs(disk, faults);
    ASSERT_TRUE(fs.begin("t"));
    std::unique_ptr<File> f;
    ASSERT_EQ(fs.create("t.ntx", &f), os::kOk);
    f->write_at(0, "new index", 9);
    ASSERT_EQ(fs.create("other.tmp", &f), os::kOk);
    f->write_at(0, "a new memo file", 15);
    f->close();
    ASSERT_EQ(fs.rename("other.tmp", "t.dbt"), os::kOk);
    ASSERT_TRUE(fs.write_group());
  }
  EXPECT_EQ(disk.files()["t.dbt"], "a new memo file");
  const JournalRestore r = roll_back_interrupted(disk, "t");
  ASSERT_TRUE(r.done) << r.file << ": " << journal_problem_text(r.problem);
  EXPECT_TRUE(disk.files() == original);
}

}  // namespace
}  // namespace dok
