/*
 * Pins the texts built from a Fault, the faults that are answered without asking the user, and the
 * scripted handler that other tests can use in place of the real one. make_fault fills in the
 * description from the general code, and fault_message and fault_os_text then turn the fields into
 * two separate strings, which the callers join in their own way.
 */
#include "settings/fault.h"

#include <gtest/gtest.h>

namespace dok {
namespace {

TEST(FaultMessage, MissingDokTable) {
  Fault f = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
  EXPECT_EQ(fault_message(f), "Error DBFNTX/1001  Open error: dok.dbf");
  // "Error DBFNTX/1001" is 17 long, then come two blanks, "Open error" (10), ": " and "dok.dbf"
  // (7): 17 + 2 + 10 + 2 + 7 = 38.
  EXPECT_EQ(fault_message(f).size(), 38u);
  EXPECT_EQ(fault_os_text(f), "(DOS Error 2)");
}

TEST(FaultMessage, OperationWhenNoFileAndWarning) {
  // With no file name the operation takes its place after the colon, and OS code 0 yields an empty
  // OS text.
  Fault f = make_fault("BASE", gen::kNoVariable, 1003, "", "CALLSIGNS", 0, true, false);
  EXPECT_EQ(fault_message(f), "Error BASE/1003  Variable does not exist: CALLSIGNS");
  EXPECT_EQ(fault_os_text(f), "");
  f.severity = 1;
  f.subsystem.clear();
  // An empty subsystem prints as three question marks. They are escaped because a compiler with
  // trigraphs enabled would read two of them and the slash as a backslash.
  EXPECT_EQ(fault_message(f), "Warning \?\?\?/1003  Variable does not exist: CALLSIGNS");
}

TEST(FaultDescription, Table) {
  // Codes without a text (9, 51 and -1) give an empty string; "Unknown error" belongs to code 0
  // alone.
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, "Unknown error"}, {14, "Variable does not exist"}, {21, "Open error"},
               {32, "Corruption detected"}, {41, "Lock Failure"}, {50, "conditional"},
               {9, ""}, {51, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(fault_description(c.code), c.text) << c.code;
}

TEST(QuietAnswer, Cases) {
  FaultAnswer a{};
  bool net = false;
  Fault locked = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 32, true, true);
  EXPECT_TRUE(quiet_answer(locked, &a, &net));
  EXPECT_EQ(a, FaultAnswer::kDefault);
  EXPECT_TRUE(net);

  net = false;
  Fault missing = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
  EXPECT_FALSE(quiet_answer(missing, &a, &net));
  Fault locked_no_default = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 32, true, false);
  EXPECT_FALSE(quiet_answer(locked_no_default, &a, &net));
  EXPECT_FALSE(net);

  // The default answer is not allowed here; can_substitute has to be set by hand before the
  // division by zero is answered quietly.
  Fault zero = make_fault("BASE", gen::kZeroDivisor, 1340);
  zero.can_substitute = true;
  EXPECT_TRUE(quiet_answer(zero, &a, &net));
  EXPECT_EQ(a, FaultAnswer::kSubstitute);
}

TEST(ScriptedFaultHandler, AnswersThenQuits) {
  ScriptedFaultHandler h({FaultAnswer::kRetry});
  Fault f = make_fault("DBFNTX", gen::kOpen, 1001, "dok.dbf", "", 2, true, true);
  EXPECT_EQ(h.raise(f), FaultAnswer::kRetry);
  // The script held one answer, so the second raise quits. That fault is recorded too, which makes
  // two.
  EXPECT_THROW(h.raise(f), RunQuit);
  EXPECT_EQ(h.faults.size(), 2u);
}

}  // namespace
}  // namespace dok
