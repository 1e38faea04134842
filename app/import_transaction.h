// One import of announcements into the DOK table, all or nothing: the transaction owns the
// table's journal (NAME.jnl) from the first change of the table's files to the commit mark.
//
//   ImportTransaction tx(journal, faults, areas);   // the journal begun, the wait hook set
//   ... every announcement merged: tx.record_done();
//   areas.close(kDokArea); tx.commit();             // synced, the commit mark written
//
// Destroyed uncommitted (a Quit or a stop unwinding through the merge) it closes the DOK table
// and abandons the import: what reached the files is put back from the journal and the journal
// removed. When that fails the journal stays for the next run, and the user is told.
//
// While it is open, the fault handler writes out what the journal holds before it waits for the
// user, so a window closed at a box loses nothing the run had done.
#pragma once

#include <string>

#include "base/fault.h"
#include "tables/journal.h"
#include "tables/workarea.h"

namespace dok {

class ImportTransaction {
 public:
  // Begins the journal of the table (kDokTableName) when its table file exists; without one
  // there is nothing to protect and the transaction stays closed. Throws RunQuit when the
  // journal can't be started (nothing changed then).
  ImportTransaction(JournalFileSystem& journal, FaultHandler& faults, WorkAreas& areas);
  ~ImportTransaction();
  ImportTransaction(const ImportTransaction&) = delete;
  ImportTransaction& operator=(const ImportTransaction&) = delete;

  // One announcement is merged; throws RunQuit when the journal broke.
  void record_done();
  // Ends the import (the DOK table must be closed): throws RunQuit when the commit failed, and
  // the destructor then abandons it.
  void commit();

 private:
  void close();

  JournalFileSystem& journal_;
  FaultHandler& faults_;
  WorkAreas& areas_;
  bool open_ = false;
};

}  // namespace dok
