// MAIN: the import run, step by step.
#include "app/import_run.h"

#include "log/log.h"
#include "tables/dok_table.h"
#include "tables/driver_codes.h"

namespace dok {
namespace {

// An import that stopped and could not be put back at once: its journal stays, and the next run
// (or doktool check) undoes it.
Fault journal_not_undone_fault(const std::string& table) {
  Fault f =
      make_fault(dbfntx::kSubsystem, gen::kWrite, dbfntx::kSubJournal, table + kJournalExtension);
  f.description += " (the import could not be undone now: the next run undoes it)";
  return f;
}

}  // namespace

void Run::trace_line(std::string_view text) {
  DEBUGGING(fs, text, settings.trace);
}

bool Run::log_line(std::string_view text) {
  return LOGGING(fs, text, kLogFileName);
}

int MAIN(Run& run) {
  DOK_PROC(run.trace, "MAIN");
  DOK_AT(run.trace);
  if (!start_up(run)) return 0;
  DOK_AT(run.trace);
  while (!staging_pass(run)) {
    DOK_AT(run.trace);
    if (!choose_input(run)) return 0;
  }
  DOK_AT(run.trace);
  merge_pass(run);
  DOK_AT(run.trace);
  run_summary(run);
  return 0;
}

void close_after_quit(Run& run) {
  // Closing writes the tables out; a fault while doing so may end in Quit again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      run.areas.close_all();
      break;
    } catch (const RunQuit&) {
    }
  }
  if (!run.journal || run.journal->abandon()) return;
  // The run ends anyway: the fault only tells the user, and a Quit answered to it changes nothing.
  try {
    run.env.faults.raise(journal_not_undone_fault(kDokTableName));
  } catch (const RunQuit&) {
  }
}

}  // namespace dok
