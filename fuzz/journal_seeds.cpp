// Writes the seeds of journal_fuzz into the folder it is given: the journals of the small import
// of testing/journal_import.h into table t, as the import leaves them at its stages, and as an
// undo leaves it once begun. tests/fuzz_corpus/make_seeds.py runs it.
//
// usage: journal_seeds DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tables/journal.h"
#include "testing/crash_file_system.h"
#include "testing/journal_import.h"

namespace {

bool put(const std::string& dir, const char* name, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The committed journal with the undo's mark behind it: the disk when an undo stops right after
// it wrote the mark, before it put anything back.
std::string undo_begun(const dok::testing::JournalImport& imp) {
  dok::CrashFileSystem disk;
  disk.files() = imp.after;
  disk.files()["t.jnl"] = imp.journal;
  disk.crash_after(2);  // the mark written, and the journal cut behind it
  const dok::JournalRestore r = dok::undo_last_import(disk, "t");
  if (!r.done || !disk.crashed()) return {};
  return disk.disk_after_crash().at("t.jnl");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const dok::testing::JournalImport imp = dok::testing::journal_import("t");
  const std::string undo = imp.ok ? undo_begun(imp) : std::string();
  if (!imp.ok || undo.size() <= imp.journal.size()) {
    std::fprintf(stderr, "journal_seeds: the import or its undo failed\n");
    return 1;
  }
  const bool ok =
      put(dir, "begun", imp.journal.substr(0, imp.disk_by_journal_size.front().first)) &&
      put(dir, "open_every_group", imp.journal.substr(0, imp.commit_at)) &&
      put(dir, "committed", imp.journal) && put(dir, "undo_begun", undo);
  if (!ok) std::fprintf(stderr, "journal_seeds: cannot write to %s\n", dir.c_str());
  return ok ? 0 : 1;
}
