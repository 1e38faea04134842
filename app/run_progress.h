// Progress of the run's long steps on the screen, beside what the run itself shows: a line on
// the bottom row that appears when a step has taken half a second and is gone when it ends.
#pragma once

#include <cstdint>

#include "app/import_run.h"
#include "console/progress.h"

namespace dok {

// Shows on the terminal what the run has put on the screen so far (the step's work comes next),
// then starts timing a step of total steps, labelled in the run's language.
Progress run_progress(Run& run, const char* english, const char* german, uint64_t total);

}  // namespace dok
