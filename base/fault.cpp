#include "base/fault.h"

#include <utility>

#include "base/os_codes.h"

namespace dok {

std::string fault_description(int gen_code) {
  switch (gen_code) {
#define DOK_GEN_DESCRIPTION(name, number, description) \
  case number:                                         \
    return description;
    DOK_GEN_CODES(DOK_GEN_DESCRIPTION)
#undef DOK_GEN_DESCRIPTION
    default:
      return {};
  }
}

Fault make_fault(std::string subsystem, gen::Code gen_code, int sub_code, std::string file_name,
                 std::string operation, int os_code, bool can_retry, bool can_default) {
  Fault f;
  f.subsystem = std::move(subsystem);
  f.gen_code = gen_code;
  f.sub_code = sub_code;
  f.description = fault_description(gen_code);
  f.file_name = std::move(file_name);
  f.operation = std::move(operation);
  f.os_code = os_code;
  f.can_retry = can_retry;
  f.can_default = can_default;
  return f;
}

std::string fault_message(const Fault& f) {
  std::string m = f.severity > 1 ? "Error" : "Warning";
  m += ' ';
  m += f.subsystem.empty() ? std::string("???") : f.subsystem;
  m += '/';
  m += std::to_string(f.sub_code);
  m += "  " + f.description;  // an unlisted code has an empty description, still a text
  if (!f.file_name.empty()) {
    m += ": " + f.file_name;
  } else if (!f.operation.empty()) {
    m += ": " + f.operation;
  }
  return m;
}

std::string fault_os_text(const Fault& f) {
  if (f.os_code == 0) return {};
  std::string text = "(DOS Error " + std::to_string(f.os_code);
  // The classic codes are known to the suite's users by number; ours need their cause.
  if (f.os_code == os::kNotARegularFile) text += ": not a regular file";
  return text + ")";
}

bool quiet_answer(const Fault& f, FaultAnswer* answer, bool* network_error) {
  if (f.gen_code == gen::kZeroDivisor && f.can_substitute) {
    *answer = FaultAnswer::kSubstitute;
    return true;
  }
  if (f.gen_code == gen::kLockFailure && f.can_retry) {
    *answer = FaultAnswer::kRetry;
    return true;
  }
  // An open refused because the file is in use or read-only is no quiet case: the user has to
  // learn that the table or text is in use, or nothing would be read or changed while the run
  // reports success. (The colour settings file settles that case itself.)
  if (f.gen_code == gen::kAppendLock && f.can_default) {
    *network_error = true;
    *answer = FaultAnswer::kDefault;
    return true;
  }
  return false;
}

}  // namespace dok
