#include "app/import_transaction.h"

#include "app/areas.h"
#include "settings/journal_messages.h"
#include "tables/dok_table.h"
#include "tables/driver_codes.h"

namespace dok {

ImportTransaction::ImportTransaction(JournalFileSystem& journal, PreviewFileSystem& preview,
                                     bool preview_only, FaultHandler& faults, WorkAreas& areas)
    : journal_(journal),
      preview_(preview),
      preview_only_(preview_only),
      faults_(faults),
      areas_(areas) {
  if (preview_only_) {
    begin_preview();
    return;
  }
  if (!journal_.exists(dok_file_name(kTableExtension))) return;
  if (!journal_.begin(kDokTableName)) throw RunQuit{1};
  open_ = true;
  faults_.set_before_wait([this] { (void)journal_.write_group(); });
}

void ImportTransaction::begin_preview() {
  for (;;) {
    PreviewProblem problem;
    if (preview_.begin(kDokTableName, &problem)) return;
    const Fault f = problem.original
                        ? make_fault(dbfntx::kSubsystem, gen::kOpen, dbfntx::kSubOpenTable,
                                     problem.file, {}, problem.os_code, true, false)
                        : make_fault(dbfntx::kSubsystem, gen::kCreate, dbfntx::kSubCreateTable,
                                     problem.file, {}, problem.os_code, true, false);
    if (faults_.raise(f) != FaultAnswer::kRetry) throw RunQuit{1};
  }
}

ImportTransaction::~ImportTransaction() {
  if (preview_only_) {
    // The table's writes went to the copies: closed before the copies go.
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        close_area(areas_, Area::kDok);
        break;
      } catch (const RunQuit&) {
      }
    }
    preview_.end();
    return;
  }
  if (!open_) return;
  close();
  // The table's writes out of its buffers first (into the group the abandon drops); a fault
  // there may end in Quit again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      close_area(areas_, Area::kDok);
      break;
    } catch (const RunQuit&) {
    }
  }
  const JournalRestore back = journal_.abandon();
  if (!back.refused()) return;
  // The user must know that the table is not as before the import yet: the next run (or
  // doktool check) puts it back from the journal, which stays.
  try {
    faults_.raise(journal_not_undone_fault(back, std::string(kDokTableName) + kJournalExtension));
  } catch (const RunQuit&) {
  }
}

void ImportTransaction::record_done() {
  if (open_ && !journal_.record_done()) throw RunQuit{1};
}

void ImportTransaction::commit() {
  if (preview_only_) {
    preview_.end();
    return;
  }
  if (!open_) return;
  if (!journal_.commit()) throw RunQuit{1};
  close();
}

void ImportTransaction::close() {
  open_ = false;
  faults_.set_before_wait(nullptr);
}

}  // namespace dok
