// A small import into a DOK table through the journal, for the journal's tests, its fuzz target
// and the generator of that target's seeds: the table NAME (three rows with memos, and its
// index), then one group per announcement: a call sign added to a row, two rows appended with
// memos, a row's memo replaced; then the commit.
//
//   const testing::JournalImport imp = testing::journal_import("dok");
//   disk.files() = imp.after;
//   disk.files()["dok.jnl"] = imp.journal;   // the committed import, to be undone
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "testing/crash_file_system.h"

namespace dok::testing {

struct JournalImport {
  using Files = CrashFileSystem::Files;
  Files before;  // the table's three files before the import
  // The table's files as the disk held them while the journal had each of its lengths (a
  // group's changes reach the files only after its record is synced), from the journal as
  // begun to the journal before its commit mark.
  std::vector<std::pair<size_t, Files>> disk_by_journal_size;
  size_t commit_at = 0;  // where the commit mark begins
  std::string journal;   // the committed journal, whole
  Files after;           // the table's three files after the commit
  bool ok = false;       // false when anything failed (a fault, a file that did not open)
};

JournalImport journal_import(const std::string& table);

// The table's three files of `all` (those it holds).
JournalImport::Files table_files(const JournalImport::Files& all, const std::string& table);

// The table's files as the disk held them while the journal was `size` bytes long or longer.
const JournalImport::Files& disk_at(const JournalImport& imp, size_t size);

}  // namespace dok::testing
