// Opening a file under the fault handler's control: the one loop every table, memo, index,
// text and settings file is opened or created through, and that the run's other retried file
// operations (erasing the log, making sure it can be replaced) go through too.
//
// An attempt that fails becomes one fault record (the caller's subsystem, codes and file name,
// the attempt's OS code, retry and default allowed) handed to the handler: Retry makes the
// attempt again, any other answer gives up with no file (Quit unwinds through the handler).
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/fault.h"
#include "fs/file_system.h"

namespace dok {

// The fault an attempt that fails raises, less its OS code.
struct OpenFault {
  std::string subsystem;  // "DBFNTX", "SDF", "BASE"
  gen::Code gen_code = gen::kOpen;
  int sub_code = 0;
  std::string file_name;  // the name the fault reports
  // An OS code that gives up at once, raising nothing (0: none does).
  int quiet_os_code = os::kOk;
};

// The loop itself, for any attempt that returns an OS code: os::kOk and the codes in `settled`
// end it; any other code raises the fault (with that OS code, retry and default allowed), and
// Retry makes the attempt again. Returns the code of the last attempt.
[[nodiscard]] int retry_with_faults(FaultHandler& faults, const OpenFault& fault,
                                    const std::function<int()>& attempt,
                                    std::initializer_list<int> settled = {});

// One attempt: opens or creates into *out and returns the OS code.
using OpenAttempt = std::function<int(std::unique_ptr<File>* out)>;

// Makes attempt until it succeeds or the handler answers anything but Retry to its fault.
// Null when it gave up.
std::unique_ptr<File> open_with_retry(FaultHandler& faults, const OpenFault& fault,
                                      const OpenAttempt& attempt);

// The two common attempts: fs.open(name, mode) and fs.create(name); the fault names
// fault.file_name, which may differ from name (a file built under a temporary name).
std::unique_ptr<File> open_with_retry(FileSystem& fs, FaultHandler& faults, const std::string& name,
                                      OpenMode mode, const OpenFault& fault);
std::unique_ptr<File> create_with_retry(FileSystem& fs, FaultHandler& faults,
                                        const std::string& name, const OpenFault& fault);

}  // namespace dok
