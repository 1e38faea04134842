#include "app/import_transaction.h"

#include "settings/journal_messages.h"
#include "tables/dok_table.h"

namespace dok {

ImportTransaction::ImportTransaction(JournalFileSystem& journal, FaultHandler& faults,
                                     WorkAreas& areas)
    : journal_(journal), faults_(faults), areas_(areas) {
  if (!journal_.exists(std::string(kDokTableName) + ".dbf")) return;
  if (!journal_.begin(kDokTableName)) throw RunQuit{1};
  open_ = true;
  faults_.set_before_wait([this] { (void)journal_.write_group(); });
}

ImportTransaction::~ImportTransaction() {
  if (!open_) return;
  close();
  // The table's writes out of its buffers first (into the group the abandon drops); a fault
  // there may end in Quit again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      areas_.close(kDokArea);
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
  if (!open_) return;
  if (!journal_.commit()) throw RunQuit{1};
  close();
}

void ImportTransaction::close() {
  open_ = false;
  faults_.set_before_wait(nullptr);
}

}  // namespace dok
