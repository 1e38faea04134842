#include "tables/open_retry.h"

namespace dok {

std::unique_ptr<File> open_with_retry(FaultHandler& faults, const OpenFault& fault,
                                      const OpenAttempt& attempt) {
  for (;;) {
    std::unique_ptr<File> file;
    const int rc = attempt(&file);
    if (rc == os::kOk) return file;
    if (fault.quiet_os_code != os::kOk && rc == fault.quiet_os_code) return nullptr;
    const Fault f = make_fault(fault.subsystem, fault.gen_code, fault.sub_code, fault.file_name, {},
                               rc, true, true);
    if (faults.raise(f) != FaultAnswer::kRetry) return nullptr;
  }
}

std::unique_ptr<File> open_with_retry(FileSystem& fs, FaultHandler& faults, const std::string& name,
                                      OpenMode mode, const OpenFault& fault) {
  return open_with_retry(faults, fault,
                         [&](std::unique_ptr<File>* out) { return fs.open(name, mode, out); });
}

std::unique_ptr<File> create_with_retry(FileSystem& fs, FaultHandler& faults,
                                        const std::string& name, const OpenFault& fault) {
  return open_with_retry(faults, fault,
                         [&](std::unique_ptr<File>* out) { return fs.create(name, out); });
}

}  // namespace dok
