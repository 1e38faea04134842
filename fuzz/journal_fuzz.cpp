// Reads a journal made of fuzzer bytes, t.jnl, beside the small table t (t.dbf, t.dbt, t.ntx) as
// the import of testing/journal_import.h left it, and applies it: the rollback of an unfinished
// import and the undo of the last one, each from that same disk. Neither touches a file other
// than the table's three and the journal; the reader's verdict and theirs agree; a journal
// refused before anything is written (foreign, damaged, not fitting the files) leaves every file
// as it was; a journal applied leaves each file at the size it recorded (or removed, when it
// recorded none) and removes itself.
// Input: the journal's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tables/journal.h"
#include "testing/crash_file_system.h"
#include "testing/journal_import.h"

namespace {

using dok::CrashFileSystem;
using dok::JournalProblem;
using dok::JournalStatus;

const dok::testing::JournalImport& fixture() {
  static const dok::testing::JournalImport imp = [] {
    dok::testing::JournalImport i = dok::testing::journal_import("t");
    if (!i.ok) std::abort();
    return i;
  }();
  return imp;
}

// The disk of a run: the table as the import left it, and the journal.
CrashFileSystem::Files start(const uint8_t* data, size_t size) {
  CrashFileSystem::Files files = fixture().after;
  files["t.jnl"].assign(reinterpret_cast<const char*>(data), size);
  return files;
}

// Only the table's three files and the journal, whatever happened.
void expect_own_files_only(const CrashFileSystem::Files& files) {
  for (const auto& [name, bytes] : files)
    if (name != "t.dbf" && name != "t.dbt" && name != "t.ntx" && name != "t.jnl") std::abort();
}

// What a refusal with this problem says of the journal's own verdict.
bool says_foreign_or_damaged(JournalProblem p) {
  return p == JournalProblem::kForeign || p == JournalProblem::kDamaged;
}
JournalProblem problem_of(JournalStatus s) {
  return s == JournalStatus::kForeign   ? JournalProblem::kForeign
         : s == JournalStatus::kDamaged ? JournalProblem::kDamaged
                                        : JournalProblem::kNone;
}

// A refusal that came before any write: everything as it was.
bool refused_before_writing(const dok::JournalRestore& r) {
  return r.refused() && r.problem != JournalProblem::kCannotWrite &&
         r.problem != JournalProblem::kCannotRemove;
}

// After an applied journal: the files that existed before the import at the sizes it recorded,
// the others gone, and the journal removed.
void expect_restored(const CrashFileSystem::Files& files, const dok::JournalContents& j) {
  if (files.count("t.jnl") != 0) std::abort();
  for (size_t i = 0; i < j.files.size(); ++i) {
    const auto it = files.find(dok::table_file_name("t", i));
    const auto& fi = j.files[i];
    if (fi.existed ? it == files.end() || it->second.size() != fi.size : it != files.end())
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CrashFileSystem::Files before = start(data, size);

  CrashFileSystem reader;
  reader.files() = before;
  JournalStatus status{};
  dok::JournalContents contents;
  if (dok::read_journal(reader, "t", &status, &contents) != dok::os::kOk ||
      status == JournalStatus::kNone)
    std::abort();
  if (reader.files() != before) std::abort();

  for (const bool undo : {false, true}) {
    CrashFileSystem disk;
    disk.files() = before;
    disk.limit_file_size(64u << 20);  // a journal may claim any size: memory stays bounded
    const dok::JournalRestore r =
        undo ? dok::undo_last_import(disk, "t") : dok::roll_back_interrupted(disk, "t");
    expect_own_files_only(disk.files());
    if (says_foreign_or_damaged(r.problem) || problem_of(status) != JournalProblem::kNone) {
      if (r.problem != problem_of(status) || r.file != "t.jnl") std::abort();
    }
    if ((refused_before_writing(r) || (!r.done && !r.refused())) && disk.files() != before)
      std::abort();
    if (r.done) expect_restored(disk.files(), contents);
  }
  return 0;
}
