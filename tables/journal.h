// The import journal: NAME.jnl beside the table NAME (NAME.dbf, NAME.dbt, NAME.ntx), which makes
// an import all or nothing, through a kill and through a power failure, and lets the last import
// be undone.
//
// While an import runs, the table's three files are opened through a JournalFileSystem. What the
// tables write to them waits in memory, in a group, and reads see it there. A group is written
// when it holds some megabytes of changes or tens of thousands of records, or a second has
// passed (few groups: each costs a sync of the journal and up to three of the files), and before
// anything waits for the user:
//   1. the original bytes of every range of the files' original extent that the group will
//      overwrite or cut, and that the journal does not hold yet, go into the journal with the
//      sizes the files may reach, and the journal is synced;
//   2. then the group's changes go into the files in three tiers, each synced before the next
//      where the next has changes: the memo file (blocks and header); the table's records and
//      the index's pages; the table's header and the index's first page. Each file goes from its
//      highest offset down.
// So every byte a power failure may have changed has its original in the journal, and what a
// pointer leads to (a memo block, a record, an index page) is on the disk before the pointer
// (a record, a header): the suite's other programs, which know no journal, can read the files
// as a power failure leaves them, before the next start rolls anything back. At the end the
// three files are synced and a commit mark, with their sizes and checksums, is written and
// synced. The journal stays as the record of the last import until the next import replaces it.
//
// What the design needs of the disk: a range of a file that was written and then synced
// (File::flush returned kOk) holds those bytes after a power failure; a range written since its
// last sync may hold, after a power failure, any mix of its old and new bytes, cut anywhere (at a
// sector's edge or inside it, several writes out of order, a file grown by an unsynced write
// filled with anything); and a name (a file made, removed or renamed) is on the disk only once
// its directory was synced after it (FileSystem::sync_directory), whatever its bytes are. Nothing
// more: no write is taken as atomic, no order of unsynced writes or names as kept. So the journal
// is whole, synced and under its name before a file changes, a file the import makes has its
// name synced before the commit mark, and the journal goes only after the files it put back.
// (That the suite's other programs read a file whole as a power failure leaves it between the
// tiers takes one thing more: that a write of a sector's bytes does not tear inside it. The
// rollback and the undo need nothing of the kind.)
//
// The journal's bytes, and how a torn tail is told from damage, are in tables/journal_format.h.
// A journal names only the table's own three files, by their index: the names are built from the
// table's name, never read from the journal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fault.h"
#include "fs/file_system.h"
#include "tables/journal_format.h"

namespace dok {

// Reads NAME.jnl. An OS code; *status kNone when there is none, kForeign or kDamaged (see
// decode_journal) when it is not to be acted upon.
[[nodiscard]] int read_journal(FileSystem& fs, const std::string& table, JournalStatus* status,
                               JournalContents* out);

// What keeps a journal from being applied, or an apply from finishing.
enum class JournalProblem {
  kNone,
  kUnreadable,     // the journal or a file cannot be read
  kForeign,        // the journal is none of ours, or names files other than the table's
  kDamaged,        // the journal is damaged (or out of order) before its last record
  kMissing,        // a file is missing and the journal cannot make it again
  kLonger,         // a file is longer than the import could have left it
  kShorter,        // a file is shorter than before the import, the journal lacks the bytes
  kHeaderChanged,  // a file's header is not the one the import began with
  kMadeSince,      // undo: a file was made after the import
  kRemovedSince,   // undo: a file was removed after the import
  kChangedSince,   // undo: a byte the undo would put back or cut away changed since
  kNothingToUndo,  // undo: no committed import (none ran, or it was undone already)
  kCannotWrite,    // a file or the journal cannot be written
  kCannotRemove,   // a file or the journal cannot be removed
};

// The result of putting a table back as it was before an import.
struct JournalRestore {
  bool done = false;  // the files were put back (and the journal removed)
  // When it was refused or failed: the file concerned, what is wrong, and the OS code.
  std::string file;
  JournalProblem problem = JournalProblem::kNone;
  int os_code = 0;
  bool refused() const { return problem != JournalProblem::kNone; }
};

// A FileSystem that passes every call through to `disk`, except those on the files of a table
// whose import is being journalled (see above). Files opened through it while journalling are
// views of one handle per file, held until the journal is committed or abandoned. Failures of
// the journal's own writes become faults (DBFNTX write errors naming the file) for `faults`, with
// Retry; a write that was not retried leaves the journal broken: the files take no more changes
// and the import cannot commit, so the next run rolls it back.
class JournalFileSystem final : public FileSystem {
 public:
  struct Options {
    uint32_t group_records = 65536;              // records of the import per group
    uint64_t group_bytes = 8u << 20;             // changed bytes held per group at most
    uint64_t group_ms = 1000;                    // time a group may collect, when now_ms is given
    std::function<uint64_t()> now_ms = nullptr;  // a clock in milliseconds; null: no time limit
  };
  JournalFileSystem(FileSystem& disk, FaultHandler& faults);
  JournalFileSystem(FileSystem& disk, FaultHandler& faults, Options options);
  // What a group still held never reached the disk, and is forgotten: the next run rolls back
  // what did.
  ~JournalFileSystem() override;

  void set_options(Options options) { options_ = std::move(options); }
  // Starts the journal of table NAME (before the import changes any of its files): NAME.jnl
  // is replaced by a new one with the three files' sizes and headers, synced. False after a
  // fault.
  [[nodiscard]] bool begin(const std::string& table);
  bool journalling() const { return journal_ != nullptr; }
  // One record of the import is done: writes the group once it is full.
  [[nodiscard]] bool record_done();
  // Writes the group now (before the run waits for the user). True when nothing is held.
  [[nodiscard]] bool write_group();
  // Ends the import: the group written, the three files synced, the commit mark written and
  // synced (the tables must be closed before). The files stay held, exclusively, until this file
  // system ends or begins another journal. False after a fault.
  [[nodiscard]] bool commit();
  // Ends an import that stops: what the group held is dropped, what reached the files is put
  // back from the journal, and the journal is removed. The rollback's result: when it failed
  // (refused()) the journal stays for the next run; nothing to do without a journal (done false,
  // no problem).
  [[nodiscard]] JournalRestore abandon();
  // The run's end: the committed import's files are let go.
  void release() { held_files_.clear(); }
  // Syncs of the journal and the files so far.
  int syncs() const { return syncs_; }

  bool exists(const std::string& name) override;
  int create(const std::string& name, std::unique_ptr<File>* out) override;
  int create_new(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int open(const std::string& name, OpenMode mode, std::unique_ptr<File>* out) override;
  int erase(const std::string& name) override;
  int rename(const std::string& from, const std::string& to) override;
  int list(const std::string& dir, std::vector<DirEntry>* out) override {
    return disk_.list(dir, out);
  }
  int append(const std::string& name, const void* data, size_t n) override {
    return slot(name) ? os::kSharingViolation : disk_.append(name, data, n);
  }
  int sync_directory(const std::string& dir) override { return disk_.sync_directory(dir); }
  int hold_directory(const std::string& dir, std::unique_ptr<File>* held) override {
    return disk_.hold_directory(dir, held);
  }

  struct Slot;

 private:
  Slot* slot(const std::string& name);
  int open_slot(Slot& s);
  bool write_group(int save_whole);
  bool tier_changes(const Slot& s, int tier) const;
  bool write_tier(Slot& s, int tier);
  // Writes a record behind the last one and syncs the journal.
  bool append_record(const std::string& rec);
  bool save_and_release(Slot& s);
  bool attempt(const std::string& file, gen::Code code, int sub, const std::function<int()>& op);
  int view(const std::shared_ptr<Slot>& s, std::unique_ptr<File>* out);
  // The bytes the group holds, all files together.
  uint64_t held() const;
  void end();

  FileSystem& disk_;
  FaultHandler& faults_;
  Options options_;
  std::string table_;
  std::unique_ptr<File> journal_;
  uint64_t journal_end_ = 0;
  std::vector<std::shared_ptr<Slot>> slots_;       // memo, table, index: the order groups go out in
  std::vector<std::unique_ptr<File>> held_files_;  // the committed import's, until the end
  uint32_t records_ = 0;
  uint64_t group_start_ms_ = 0;
  uint32_t sequence_ = 0;  // of the journal's next record
  bool writing_ = false;
  bool broken_ = false;
  int syncs_ = 0;
};

// At the start of an import and of the tools' check: an import that did not commit, or an undo
// that did not finish, is rolled back: the original bytes put back, the files cut to their
// original sizes (one that did not exist removed), synced, the journal removed. A journal that
// does not fit the files (shorter than it says without the bytes, longer than the import could
// have left them, a header of another layout) is not applied: nothing is changed. kNone,
// kCommitted: nothing to do (done false, problem empty).
[[nodiscard]] JournalRestore roll_back_interrupted(FileSystem& fs, const std::string& table);
// Undoes the last import: only when its journal is committed and the three files are as it left
// them (each file's size, and every byte the undo would put back or cut away); otherwise nothing
// is changed and problem names the file that changed since (or says why there is nothing to
// undo). A change elsewhere in the files is not the import's: it stays, and the undo goes ahead.
[[nodiscard]] JournalRestore undo_last_import(FileSystem& fs, const std::string& table);

}  // namespace dok
