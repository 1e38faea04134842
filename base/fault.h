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

#include <functional>
#include <string>
#include <vector>

namespace dok {

// The general codes: the kind of fault, which selects its description. One list holds each
// code's name, its number (what reports show) and its description.
#define DOK_GEN_CODES(X)                                 \
  X(kUnknown, 0, "Unknown error")                        \
  X(kArgument, 1, "Argument error")                      \
  X(kBound, 2, "Bound error")                            \
  X(kStringOverflow, 3, "String overflow")               \
  X(kNumericOverflow, 4, "Numeric overflow")             \
  X(kZeroDivisor, 5, "Zero divisor")                     \
  X(kNumeric, 6, "Numeric error")                        \
  X(kSyntax, 7, "Syntax error")                          \
  X(kTooComplex, 8, "Operation too complex")             \
  X(kMemoryLow, 11, "Memory low")                        \
  X(kNoFunction, 12, "Undefined function")               \
  X(kNoMethod, 13, "No exported method")                 \
  X(kNoVariable, 14, "Variable does not exist")          \
  X(kNoAlias, 15, "Alias does not exist")                \
  X(kNoExportedVariable, 16, "No exported variable")     \
  X(kBadAlias, 17, "Illegal characters in alias")        \
  X(kAliasInUse, 18, "Alias already in use")             \
  X(kCreate, 20, "Create error")                         \
  X(kOpen, 21, "Open error")                             \
  X(kClose, 22, "Close error")                           \
  X(kRead, 23, "Read error")                             \
  X(kWrite, 24, "Write error")                           \
  X(kPrint, 25, "Print error")                           \
  X(kUnsupported, 30, "Operation not supported")         \
  X(kLimit, 31, "Limit exceeded")                        \
  X(kCorruption, 32, "Corruption detected")              \
  X(kDataType, 33, "Data type error")                    \
  X(kDataWidth, 34, "Data width error")                  \
  X(kNoWorkarea, 35, "Workarea not in use")              \
  X(kNotIndexed, 36, "Workarea not indexed")             \
  X(kExclusiveRequired, 37, "Exclusive required")        \
  X(kLockRequired, 38, "Lock required")                  \
  X(kWriteNotAllowed, 39, "Write not allowed")           \
  X(kAppendLock, 40, "Append lock failed")               \
  X(kLockFailure, 41, "Lock Failure")                    \
  X(kDestructorFailure, 45, "Object destructor failure") \
  X(kArrayAccess, 46, "array access")                    \
  X(kArrayAssign, 47, "array assign")                    \
  X(kArrayDimension, 48, "array dimension")              \
  X(kNotAnArray, 49, "not an array")                     \
  X(kConditional, 50, "conditional")

// The general codes as a type of their own, so that a subcode or an OS code can't be passed where
// the general code goes.
namespace gen {
#define DOK_GEN_ENUMERATOR(name, number, description) name = number,
enum Code : int { DOK_GEN_CODES(DOK_GEN_ENUMERATOR) };
#undef DOK_GEN_ENUMERATOR
}  // namespace gen

struct Fault {
  int severity = 2;         // 1 warning, 2 error; everything we raise is 2
  std::string subsystem;    // "BASE", "DBFNTX", "DBCMD"
  gen::Code gen_code{};     // kind of fault, selects the description
  int sub_code = 0;         // the failing operation within its subsystem
  std::string description;  // text of gen_code (filled by make_fault)
  std::string file_name;    // file concerned, or empty
  std::string operation;    // operation or variable name concerned, or empty
  int os_code = 0;          // OS code, 0 when none
  bool can_retry = false;
  bool can_default = false;
  bool can_substitute = false;
};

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
Fault make_fault(std::string subsystem, gen::Code gen_code, int sub_code,
                 std::string file_name = {}, std::string operation = {}, int os_code = 0,
                 bool can_retry = false, bool can_default = false);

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
  // What runs before the handler waits for the user: it writes out what the run holds in memory,
  // so a closed window loses nothing. Set while an import is open, cleared (null) when it ends.
  void set_before_wait(std::function<void()> f) { before_wait_ = std::move(f); }
  bool has_before_wait() const { return static_cast<bool>(before_wait_); }

 protected:
  void before_wait() const {
    if (before_wait_) before_wait_();
  }

 private:
  std::function<void()> before_wait_;
};

// The quiet cases, settled without asking anybody: a zero divisor with substitute allowed, a lock
// failure with retry allowed, an append lock failure with default allowed. Returns true and sets
// *answer when f is one of them; sets *network_error for the append lock failure.
bool quiet_answer(const Fault& f, FaultAnswer* answer, bool* network_error);

}  // namespace dok
