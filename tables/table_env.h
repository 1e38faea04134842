// What the storage layer needs from the outside world, handed down from main():
// the file system, the fault handler and today's date (for the table header).
#pragma once

#include <functional>

#include "base/fault.h"
#include "fs/file_system.h"
#include "tables/dates.h"

namespace dok {

struct TableEnv {
  FileSystem& fs;
  FaultHandler& faults;
  std::function<CivilDate()> today;  // the local date; tests pin it
};

// Today's date in the local time zone: what the programs give TableEnv::today.
CivilDate local_today();

}  // namespace dok
