/*
 * Refreshes the console, then hands the step a Progress that runs on the console's own clock and
 * delay.
 */
#include "app/run_progress.h"

#include "console/console.h"

namespace dok {

Progress run_progress(Run& run, const char* english, const char* german, uint64_t total) {
  run.con.refresh();
  const char* label = run.settings.say(english, german);
  return Progress(run.con.clock(), console_progress(run.con, label), total,
                  run.con.progress_delay());
}

}  // namespace dok
