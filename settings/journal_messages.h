// What the user reads of a journal that was not applied, or of a rollback or undo that failed:
// the sentences for the journal's problems and the fault that carries them, for dokimport and
// doktool alike.
#pragma once

#include "base/fault.h"
#include "tables/journal.h"

namespace dok {

// What is wrong, as the user reads it after the file's name ("it is missing").
const char* journal_problem_text(JournalProblem problem);
// The fault of a restore that was refused or failed, naming the file, the problem in the
// description: DBFNTX 32/1030 when the journal is not applied, 23/1010 when something cannot be
// read, 24/1011 when something cannot be written or removed.
Fault journal_fault(const JournalRestore& r);
// The fault of an import that stopped and could not be put back at once (r the failed rollback):
// DBFNTX 24/1030 naming the journal, which stays; the next run (or doktool check) undoes it.
Fault journal_not_undone_fault(const JournalRestore& r, const std::string& journal);
// The line that says an unfinished import of table NAME was undone at the start ("dok.jnl:
// unfinished import undone, dok.dbf, dok.dbt and dok.ntx as before it"), English or German.
std::string rollback_done_line(const std::string& table, bool english);

}  // namespace dok
