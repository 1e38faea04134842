#include "tables/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "base/little_endian.h"
#include "tables/driver_codes.h"
#include "testing/crash_file_system.h"
#include "testing/journal_import.h"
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
      ASSERT_EQ(files[i]->size(&size), os::kOk);
      ASSERT_EQ(size, m.size());
    }
    for (auto& f : files) ASSERT_EQ(f->close(), os::kOk);
    if (commit) {
      ASSERT_TRUE(fs.commit());
      for (const char* name : names) EXPECT_EQ(disk.files()[name], model[name]) << name;
      const JournalRestore undo = undo_last_import(disk, "t");
      ASSERT_TRUE(undo.done) << undo.file << ": " << static_cast<int>(undo.problem);
    } else {
      // What the last group held never reached the disk; what did goes back.
      ASSERT_TRUE(fs.write_group());
      journal.reset();
      const JournalRestore back = roll_back_interrupted(disk, "t");
      ASSERT_TRUE(back.done) << back.file << ": " << static_cast<int>(back.problem);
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
      ASSERT_EQ(dbf->write_at(70, "changed", 7), os::kOk);
      ASSERT_EQ(dbf->write_at(original.at("t.dbf").size() - 1, std::string(41, 'r').data(), 41),
                os::kOk);
      auto ntx = open(fs, "t.ntx");
      ASSERT_EQ(ntx->write_at(1024, "page", 4), os::kOk);
      ASSERT_TRUE(fs.write_group());
      ASSERT_EQ(ntx->write_at(3000, "later", 5), os::kOk);  // never reaches the disk
    }
    c.after(disk.files());
    const Files now = disk.files();
    const JournalRestore r = roll_back_interrupted(disk, "t");
    if (std::string(c.file).empty()) {
      ASSERT_TRUE(r.done) << r.file << ": " << static_cast<int>(r.problem);
      for (const char* name : {"t.dbt", "t.ntx"}) EXPECT_EQ(disk.files()[name], original.at(name));
      EXPECT_EQ(disk.files()["t.dbf"], original.at("t.dbf"));
    } else {
      EXPECT_FALSE(r.done);
      EXPECT_EQ(r.file, c.file);
      EXPECT_EQ(r.problem, c.problem) << static_cast<int>(r.problem);
      EXPECT_TRUE(disk.files() == now) << "a journal that does not fit changed the files";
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
    ASSERT_EQ(f->write_at(0, "new index", 9), os::kOk);
    ASSERT_EQ(fs.create("other.tmp", &f), os::kOk);
    ASSERT_EQ(f->write_at(0, "a new memo file", 15), os::kOk);
    ASSERT_EQ(f->close(), os::kOk);
    ASSERT_EQ(fs.rename("other.tmp", "t.dbt"), os::kOk);
    ASSERT_TRUE(fs.write_group());
  }
  EXPECT_EQ(disk.files()["t.dbt"], "a new memo file");
  const JournalRestore r = roll_back_interrupted(disk, "t");
  ASSERT_TRUE(r.done) << r.file << ": " << static_cast<int>(r.problem);
  EXPECT_TRUE(disk.files() == original);
}

// --- Journals that name other files ---

// The journal of table t as another program could write it, checks and all: the files record
// given, one group with the images given, the commit mark when asked for.
std::string crafted_journal(const FilesRecord& files, const std::vector<GroupRecord::Image>& images,
                            bool committed) {
  std::string j(kJournalMagic, kJournalMagicSize);
  uint32_t seq = 0;
  j += frame_record(JournalRecordType::kFiles, seq++, encode_files(files));
  std::string bytes;
  for (const auto& im : images) append_image(&bytes, im.file, im.offset, im.bytes);
  j += frame_record(JournalRecordType::kGroup, seq++,
                    encode_group(std::vector<GroupRecord::Extent>(3),
                                 static_cast<uint32_t>(images.size()), bytes));
  if (committed) {
    j += frame_record(JournalRecordType::kCommit, seq++,
                      encode_commit({std::vector<CommitRecord::Final>(3)}));
  }
  return j;
}

// The files record of three_files(), as the journal of an import into t holds it.
FilesRecord files_of_t(const Files& f) {
  return {{{0, "t.dbt", true, f.at("t.dbt").size(), f.at("t.dbt").substr(0, 512)},
           {1, "t.dbf", true, f.at("t.dbf").size(), f.at("t.dbf").substr(0, 64)},
           {2, "t.ntx", true, f.at("t.ntx").size(), f.at("t.ntx").substr(0, 1024)}}};
}

// A journal that names anything but the table's own three files, by their index, is foreign:
// the rollback and the undo refuse it naming the journal, and no file changes, neither outside
// the table's folder nor inside.
TEST(JournalFileSystem, AJournalNamingOtherFilesIsRefused) {
  struct Case {
    const char* name;
    std::function<void(FilesRecord&, std::vector<GroupRecord::Image>&)> craft;
  };
  const FilesRecord::Entry victim{0, "../victim.txt", false, 0, ""};
  const std::vector<Case> cases = {
      {"a file outside, which did not exist before",
       [&](FilesRecord& f, auto&) { f.files[0] = victim; }},
      {"a file outside, existing, with bytes to write",
       [&](FilesRecord& f, auto& images) {
         f.files[1].name = "../victim.txt";
         images.push_back({1, 0, "overwritten"});
       }},
      {"another table's file", [](FilesRecord& f, auto&) { f.files[1].name = "u.dbf"; }},
      {"an absolute name", [](FilesRecord& f, auto&) { f.files[2].name = "/tmp/t.ntx"; }},
      {"the table's files in another order",
       [](FilesRecord& f, auto&) { std::swap(f.files[0].name, f.files[1].name); }},
      {"only the file outside", [&](FilesRecord& f, auto&) { f.files = {victim}; }},
      {"a fourth file",
       [&](FilesRecord& f, auto&) {
         f.files.push_back(victim);
         f.files.back().index = 3;
       }},
      {"an index out of range", [](FilesRecord& f, auto&) { f.files[0].index = 7; }},
      {"an image of a file with no index",
       [](FilesRecord&, auto& images) {
         images.push_back({3, 0, "x"});
       }},
      {"an image past the file's original size",
       [](FilesRecord& f, auto& images) {
         images.push_back({2, f.files[2].size, "x"});
       }},
  };
  for (const Case& c : cases) {
    for (const bool committed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (committed ? ", undo" : ", rollback"));
      CrashFileSystem disk;
      disk.files() = three_files();
      disk.files()["../victim.txt"] = "precious";
      disk.files()["u.dbf"] = "another table";
      FilesRecord files = files_of_t(disk.files());
      std::vector<GroupRecord::Image> images;
      c.craft(files, images);
      disk.files()["t.jnl"] = crafted_journal(files, images, committed);
      const Files before = disk.files();
      const JournalRestore r =
          committed ? undo_last_import(disk, "t") : roll_back_interrupted(disk, "t");
      EXPECT_FALSE(r.done);
      EXPECT_EQ(r.problem, JournalProblem::kForeign) << static_cast<int>(r.problem);
      EXPECT_EQ(r.file, "t.jnl");
      EXPECT_TRUE(disk.files() == before) << "a foreign journal changed the files";
    }
  }
  // The same journal with the table's own names is applied: the refusals above are the names'.
  CrashFileSystem disk;
  disk.files() = three_files();
  const Files original = disk.files();
  disk.files()["t.dbf"][100] = '!';
  disk.files()["t.jnl"] =
      crafted_journal(files_of_t(original), {{1, 100, original.at("t.dbf").substr(100, 1)}}, false);
  const JournalRestore r = roll_back_interrupted(disk, "t");
  ASSERT_TRUE(r.done) << r.file << ": " << static_cast<int>(r.problem);
  EXPECT_TRUE(disk.files() == original);
}

// --- A torn tail, or damage ---

// The small import of testing/journal_import.h into the DOK table, committed.
testing::JournalImport small_import() {
  testing::JournalImport imp = testing::journal_import("dok");
  EXPECT_TRUE(imp.ok);
  return imp;
}

// The journal cut at every length, with the files as they stood then: a cut inside the first
// record is no journal of ours (refused, nothing changed); any other cut is a torn tail, and the
// rollback gives back the table exactly as before the import; the whole journal is the committed
// import, which a rollback leaves.
TEST(JournalFileSystem, AJournalCutAtAnyLengthRollsBackOrIsRefused) {
  const testing::JournalImport imp = small_import();
  ASSERT_GT(imp.disk_by_journal_size.size(), 4u) << "one group per announcement";
  ASSERT_NE(imp.after, imp.before);
  const size_t first_record_end = imp.disk_by_journal_size.front().first;
  for (size_t n = 0; n <= imp.journal.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n) + " of " + std::to_string(imp.journal.size()));
    CrashFileSystem disk;
    disk.files() = testing::disk_at(imp, n);
    disk.files()["dok.jnl"] = imp.journal.substr(0, n);
    const Files now = disk.files();
    const JournalRestore r = roll_back_interrupted(disk, "dok");
    if (n < first_record_end) {
      EXPECT_EQ(r.problem, JournalProblem::kForeign);
      EXPECT_EQ(r.file, "dok.jnl");
      EXPECT_TRUE(disk.files() == now);
    } else if (n < imp.journal.size()) {
      ASSERT_TRUE(r.done) << r.file << ": " << static_cast<int>(r.problem);
      EXPECT_TRUE(disk.files() == imp.before);
    } else {
      EXPECT_FALSE(r.done);
      EXPECT_FALSE(r.refused());
      EXPECT_TRUE(disk.files() == now);
    }
  }
}

// A byte of the committed journal changed, at every offset: in the magic the journal is no longer
// ours; in the commit mark, the last record, it is a torn tail (the import then counts as
// unfinished and is rolled back); anywhere else it is damage, whatever field the byte is in (a
// length, a sequence number, a check, an original byte): refused naming dok.jnl, nothing changed.
// The undo treats the journal the same way.
TEST(JournalFileSystem, AByteChangedAtAnyOffsetIsDamageUnlessInTheLastRecord) {
  const testing::JournalImport imp = small_import();
  for (size_t at = 0; at < imp.journal.size(); ++at) {
    SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(imp.journal.size()));
    for (const bool undo : {false, true}) {
      CrashFileSystem disk;
      disk.files() = imp.after;
      disk.files()["dok.jnl"] = imp.journal;
      disk.files()["dok.jnl"][at] ^= static_cast<char>(undo ? 0x01 : 0x80);
      const Files now = disk.files();
      const JournalRestore r =
          undo ? undo_last_import(disk, "dok") : roll_back_interrupted(disk, "dok");
      if (at >= imp.commit_at) {
        ASSERT_TRUE(r.done) << r.file << ": " << static_cast<int>(r.problem);
        EXPECT_TRUE(disk.files() == imp.before);
        continue;
      }
      EXPECT_FALSE(r.done);
      EXPECT_EQ(r.problem,
                at < kJournalMagicSize ? JournalProblem::kForeign : JournalProblem::kDamaged)
          << static_cast<int>(r.problem);
      EXPECT_EQ(r.file, "dok.jnl");
      ASSERT_TRUE(disk.files() == now) << "a damaged journal changed the files";
    }
  }
}

// Records in another order than the import writes them, each whole: damage.
TEST(JournalFileSystem, RecordsOutOfOrderAreDamage) {
  const testing::JournalImport imp = small_import();
  // The records of the journal, as they stand.
  std::vector<std::string> records;
  for (size_t at = kJournalMagicSize; at < imp.journal.size();) {
    const size_t n = kRecordHeaderSize + get_le32(imp.journal.data() + at) + kRecordCheckSize;
    records.push_back(imp.journal.substr(at, n));
    at += n;
  }
  ASSERT_GE(records.size(), 4u);
  const std::string magic(kJournalMagic, kJournalMagicSize);
  std::string swapped = magic + records[0] + records[2] + records[1];
  std::string twice = magic + records[0] + records[1] + records[1];
  for (size_t i = 3; i < records.size(); ++i) {
    swapped += records[i];
    twice += records[i];
  }
  const std::string undo_first =
      magic + records[0] + frame_record(JournalRecordType::kUndo, 1, {}) + records[1];
  for (const auto& [name, journal] : std::vector<std::pair<const char*, std::string>>{
           {"two groups swapped", swapped},
           {"a group twice", twice},
           {"an undo mark before a group", undo_first}}) {
    SCOPED_TRACE(name);
    CrashFileSystem disk;
    disk.files() = imp.after;
    disk.files()["dok.jnl"] = journal;
    const Files now = disk.files();
    const JournalRestore r = roll_back_interrupted(disk, "dok");
    EXPECT_EQ(r.problem, JournalProblem::kDamaged) << static_cast<int>(r.problem);
    EXPECT_TRUE(disk.files() == now);
  }
}

// --- What the undo checks ---

// The undo refuses when a byte it would put back or cut away changed since the import, naming the
// file and changing nothing; a change anywhere else is not the import's: the undo goes ahead and
// the change stays.
TEST(JournalFileSystem, UndoRefusesOnlyWhenWhatItPutsBackChanged) {
  constexpr uint64_t kRecord = 20, kHeader = 64, kRecords = 20000;  // a table of 400 KB
  struct Case {
    const char* name;
    uint64_t offset;  // of the byte in t.dbf another program changes after the import
    bool refused;
  };
  const uint64_t orig = kHeader + kRecords * kRecord + 1;
  const std::vector<Case> cases = {
      {"a byte the import overwrote", kHeader + 100 * kRecord + 3, true},
      {"a byte of the header", 2, true},
      {"a byte the import appended (the undo cuts it away)", orig + 5, true},
      {"a record the import never touched, far from its changes", kHeader + 10000 * kRecord, false},
      // Read with the changed ranges around it in one window, but not one of them.
      {"a record between the header and one the import changed", kHeader + 50 * kRecord, false},
      {"the last original byte, just before the import's appends", orig - 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashFileSystem disk;
    disk.files() = three_files();
    std::string& dbf = disk.files()["t.dbf"];
    dbf.assign(orig, 'r');
    dbf[8] = static_cast<char>(kHeader);
    dbf[9] = 0;
    const Files original = disk.files();
    ScriptedFaultHandler faults;
    {
      JournalFileSystem fs(disk, faults);
      ASSERT_TRUE(fs.begin("t"));
      auto f = open(fs, "t.dbf");
      ASSERT_EQ(f->write_at(kHeader + 100 * kRecord, std::string(kRecord, 'W').data(), kRecord),
                os::kOk);
      ASSERT_EQ(f->write_at(orig - 1, std::string(3 * kRecord, 'A').data(), 3 * kRecord), os::kOk);
      ASSERT_EQ(f->close(), os::kOk);
      ASSERT_TRUE(fs.commit());
    }
    std::string& now_dbf = disk.files()["t.dbf"];
    ASSERT_LT(c.offset, now_dbf.size());
    now_dbf[c.offset] = '#';
    const Files changed = disk.files();
    const JournalRestore r = undo_last_import(disk, "t");
    if (c.refused) {
      EXPECT_FALSE(r.done);
      EXPECT_EQ(r.problem, JournalProblem::kChangedSince) << static_cast<int>(r.problem);
      EXPECT_EQ(r.file, "t.dbf");
      EXPECT_TRUE(disk.files() == changed) << "a refused undo changed the files";
    } else {
      ASSERT_TRUE(r.done) << r.file << ": " << static_cast<int>(r.problem);
      Files expected = original;
      expected["t.dbf"][c.offset] = '#';
      EXPECT_TRUE(disk.files() == expected) << "the undo did not keep the change, or missed one";
    }
  }
}

}  // namespace
}  // namespace dok
