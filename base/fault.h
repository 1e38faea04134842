// The fault record and the one handler every failing operation reports to.
//
// An operation that fails fills a Fault and calls raise(); the handler answers Retry (the
// operation repeats what failed), Default (it gives up with its default result) or Substitute
// (it goes on with a value the handler supplies). Quit never returns to the operation: the
// handler throws RunQuit, which unwinds to main(), where the work areas are closed (so the
// tables are written out) and the process exits with the code it carries.
//
// This library knows nothing of screens, so the storage code can raise faults and be tested
// without one; the error box lives above it.
#pragma once

#include <string>
#include <vector>

namespace dok {

struct Fault {
  int severity = 2;         // 1 warning, 2 error; everything we raise is 2
  std::string subsystem;    // "BASE", "DBFNTX", "DBCMD"
  int gen_code = 0;         // kind of fault, selects the description
  int sub_code = 0;         // the failing operation within its subsystem
  std::string description;  // text of gen_code (filled by make_fault)
  std::string file_name;    // file concerned, or empty
  std::string operation;    // operation or variable name concerned, or empty
  int os_code = 0;          // OS code, 0 when none
  bool can_retry = false;
  bool can_default = false;
  bool can_substitute = false;
};

// General codes we raise.
namespace gen {
constexpr int kArgument = 1;
constexpr int kZeroDivisor = 5;
constexpr int kNoVariable = 14;
constexpr int kCreate = 20;
constexpr int kOpen = 21;
constexpr int kClose = 22;
constexpr int kRead = 23;
constexpr int kWrite = 24;
constexpr int kLimit = 31;
constexpr int kCorruption = 32;
constexpr int kDataType = 33;
constexpr int kDataWidth = 34;
constexpr int kNoWorkarea = 35;
constexpr int kNotIndexed = 36;
constexpr int kWriteNotAllowed = 39;
constexpr int kAppendLock = 40;
constexpr int kLockFailure = 41;
}  // namespace gen

// The subsystems of the faults raised outside the table drivers (those name their own, such as
// dbfntx::kSubsystem), with the subcodes raised under them.
namespace runtime {
constexpr const char* kSubsystem = "BASE";
constexpr int kSubNoVariable = 1003;  // a variable or field that does not exist
constexpr int kSubOpen = 2005;        // a settings file (farben.mem) cannot be opened
constexpr int kSubWrite = 2006;       // the log cannot be written
constexpr int kSubArgument = 2020;    // SET_EPOCH with a year it cannot take
}  // namespace runtime
namespace dbcmd {
constexpr const char* kSubsystem = "DBCMD";
constexpr int kSubNoTable = 2001;  // a table command in a work area without a table
}  // namespace dbcmd

// Description of a general code ("Open error" for 21); empty for codes without one.
std::string fault_description(int gen_code);

// A fault record with its description filled in from gen_code.
Fault make_fault(std::string subsystem, int gen_code, int sub_code, std::string file_name = {},
                 std::string operation = {}, int os_code = 0, bool can_retry = false,
                 bool can_default = false);

// "Error DBFNTX/1001  Open error: dok.dbf" — the first line of the box and of the report.
std::string fault_message(const Fault& f);
// "(DOS Error 2)", or "" when the OS code is 0.
std::string fault_os_text(const Fault& f);

enum class FaultAnswer { kRetry, kDefault, kSubstitute };

// Thrown by a handler when the user chose Quit; caught only in main().
struct RunQuit {
  int exit_code = 1;
};

class FaultHandler {
 public:
  virtual ~FaultHandler() = default;
  // Settles the fault: returns the answer, or throws RunQuit.
  virtual FaultAnswer raise(const Fault& f) = 0;
};

// The quiet cases, settled without asking anybody: a zero divisor with substitute allowed, a lock
// failure with retry allowed, an append lock failure with default allowed. Returns true and sets
// *answer when f is one of them; sets *network_error for the append lock failure.
bool quiet_answer(const Fault& f, FaultAnswer* answer, bool* network_error);

}  // namespace dok
