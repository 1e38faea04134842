// MAIN: the import run, step by step.
#include "app/import_run.h"

#include "log/log.h"
#include "tables/dok_table.h"
#include "tables/driver_codes.h"

namespace dok {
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
  std::optional<TableCheck> check;
  while (!(check = staging_pass(run))) {
    DOK_AT(run.trace);
    if (!choose_input(run)) return 0;
  }
  DOK_AT(run.trace);
  merge_pass(run, *check);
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
}

}  // namespace dok
