/*
 * Pins the texts a fault is reported with and the choice of faults settled without asking the
 * user. The records come from make_fault, with single fields changed where its defaults don't fit.
 * Only the last test goes through a handler, a scripted one.
 */
#include "base/fault.h"

#include <gtest/gtest.h>

#include "testing/scripted_fault_handler.h"

namespace dok {
namespace {

TEST(FaultMessage, MissingDokTable) {
  Fault f = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
  EXPECT_EQ(fault_message(f), "Error DBFNTX/1001  Open error: dok.dbf");
  EXPECT_EQ(fault_os_text(f), "(DOS Error 2)");
}

TEST(FaultMessage, OperationWhenNoFileAndWarning) {
  Fault f = make_fault("BASE", gen::kNoVariable, 1003, "", "CALLSIGNS", 0, true, false);
  EXPECT_EQ(fault_message(f), "Error BASE/1003  Variable does not exist: CALLSIGNS");
  EXPECT_EQ(fault_os_text(f), "");
  f.severity = 1;
  f.subsystem.clear();
  EXPECT_EQ(fault_message(f), "Warning \?\?\?/1003  Variable does not exist: CALLSIGNS");
}

TEST(FaultDescription, Table) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "Unknown error"},
               {14, "Variable does not exist"},
               {21, "Open error"},
               {32, "Corruption detected"},
               {41, "Lock Failure"},
               {50, "conditional"},
               {9, ""},
               {51, ""},
               {-1, ""}};
  // 9 falls in a gap of the code list, 51 past its end and -1 before its start, so these three
  // take the default branch and give an empty text.
  for (const auto& c : cases) EXPECT_EQ(fault_description(c.code), c.text) << c.code;
}

TEST(QuietAnswer, Cases) {
  FaultAnswer a{};
  bool net = false;
  // A table or text held by another program, or read-only, is an open fault the user sees:
  // settled quietly, the run would go on as if it had nothing to read or change.
  Fault locked = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 32, true, true);
  EXPECT_FALSE(quiet_answer(locked, &a, &net));
  Fault missing = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
  EXPECT_FALSE(quiet_answer(missing, &a, &net));
  // A fault that isn't quiet leaves the flag alone, so the append lock below must be what sets it.
  EXPECT_FALSE(net);

  Fault append_lock = make_fault("DBFNTX", gen::kAppendLock, 1024, "dok.dbf", "", 0, false, true);
  EXPECT_TRUE(quiet_answer(append_lock, &a, &net));
  EXPECT_EQ(a, FaultAnswer::kDefault);
  EXPECT_TRUE(net);

  Fault zero = make_fault("BASE", gen::kZeroDivisor, 1340);
  // make_fault has no parameter for this flag, and without it a zero divisor isn't a quiet case.
  zero.can_substitute = true;
  EXPECT_TRUE(quiet_answer(zero, &a, &net));
  EXPECT_EQ(a, FaultAnswer::kSubstitute);
}

TEST(FaultOsText, OurOwnCodeNamesItsCause) {
  EXPECT_EQ(fault_os_text(make_fault("SDF", gen::kOpen, 1001, "x.txt", "", 2)), "(DOS Error 2)");
  EXPECT_EQ(fault_os_text(make_fault("SDF", gen::kOpen, 1001, "x.txt", "", 1920)),
            "(DOS Error 1920: not a regular file)");
  EXPECT_EQ(fault_os_text(make_fault("SDF", gen::kOpen, 1001, "x.txt")), "");
}

TEST(ScriptedFaultHandler, AnswersThenQuits) {
  ScriptedFaultHandler h({FaultAnswer::kRetry});
  Fault f = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
  EXPECT_EQ(h.raise(f), FaultAnswer::kRetry);
  // The one scripted answer is used up, so this raise quits, yet its fault is recorded too.
  EXPECT_THROW(h.raise(f), RunQuit);
  EXPECT_EQ(h.faults.size(), 2u);
}

}  // namespace
}  // namespace dok
