// One import of announcements into the DOK table, all or nothing: the transaction owns the
// table's journal (NAME.jnl) from the first change of the table's files to the commit mark.
//
//   ImportTransaction tx(journal, faults, areas);   // the journal begun, the wait hook set
//   ... every announcement merged: tx.record_done();
//   close_area(areas, Area::kDok); tx.commit();     // synced, the commit mark written
//
// Destroyed uncommitted (a Quit or a stop unwinding through the merge) it closes the DOK table
// and abandons the import: what reached the files is put back from the journal and the journal
// removed. When that fails the journal stays for the next run, and the user is told.
//
// While it is open, the fault handler writes out what the journal holds before it waits for the
// user, so a window closed at a box loses nothing the run had done.
//
// A preview is the same transaction without the journal: the preview file system holds the
// table's files and hands the run copies of them (tables/preview_file_system.h); commit() and
// the destructor end it, so the copies go and the files stay as they were. The last import's
// journal is left as it is, so it can still be undone.
#pragma once

#include <string>

#include "base/fault.h"
#include "tables/journal.h"
#include "tables/preview_file_system.h"
#include "tables/workarea.h"

namespace dok {

class ImportTransaction {
 public:
  // Begins the journal of the table (kDokTableName) when its table file exists; without one
  // there is nothing to protect and the transaction stays closed. With preview, begins the
  // preview of the table instead (a fault naming the file when it can't be, Retry offered).
  // Throws RunQuit when the journal or the preview can't be started (nothing changed then).
  ImportTransaction(JournalFileSystem& journal, PreviewFileSystem& preview, bool preview_only,
                    FaultHandler& faults, WorkAreas& areas);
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
  void begin_preview();

  JournalFileSystem& journal_;
  PreviewFileSystem& preview_;
  const bool preview_only_;
  FaultHandler& faults_;
  WorkAreas& areas_;
  bool open_ = false;
};

}  // namespace dok
