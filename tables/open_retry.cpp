/*
 * Each open or create call is wrapped as an attempt and passed down to one loop, which alone
 * consults the fault handler; the OS code it returns decides whether the caller gets a file or
 * null.
 */
#include "tables/open_retry.h"

namespace dok {

int retry_with_faults(FaultHandler& faults, const OpenFault& fault,
                      const std::function<int()>& attempt, std::initializer_list<int> settled) {
  for (;;) {
    const int rc = attempt();
    if (rc == os::kOk) return rc;
    for (const int code : settled)
      if (rc == code) return rc;
    if (fault.quiet_os_code != os::kOk && rc == fault.quiet_os_code) return rc;
    // Built anew each round, since rc may differ between attempts: a sharing violation first, then
    // a missing file.
    const Fault f = make_fault(fault.subsystem, fault.gen_code, fault.sub_code, fault.file_name, {},
                               rc, true, true);
    if (faults.raise(f) != FaultAnswer::kRetry) return rc;
  }
}

std::unique_ptr<File> open_with_retry(FaultHandler& faults, const OpenFault& fault,
                                      const OpenAttempt& attempt) {
  std::unique_ptr<File> file;
  const int rc = retry_with_faults(faults, fault, [&] { return attempt(&file); });
  // A failed attempt may have left something in file; dropping it keeps null the sign of failure,
  // quiet code included.
  if (rc != os::kOk) file.reset();
  return file;
}

std::unique_ptr<File> open_with_retry(FileSystem& fs, FaultHandler& faults, const std::string& name,
                                      OpenMode mode, const OpenFault& fault) {
  // Capturing by reference holds because every attempt runs before this call returns.
  return open_with_retry(faults, fault,
                         [&](std::unique_ptr<File>* out) { return fs.open(name, mode, out); });
}

std::unique_ptr<File> create_with_retry(FileSystem& fs, FaultHandler& faults,
                                        const std::string& name, const OpenFault& fault) {
  return open_with_retry(faults, fault,
                         [&](std::unique_ptr<File>* out) { return fs.create(name, out); });
}

}  // namespace dok
