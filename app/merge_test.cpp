#include <gtest/gtest.h>

#include <regex>

#include "testing/run_fixture.h"

namespace dok {
namespace {

TEST(MergePass, MissingDokTableDefaultThenTheFieldFault) {
  // Default on the open fault leaves work area 3 empty; the first use of CALLSIGNS then asks
  // again and again (Retry only) until the user quits.
  RunFixture f({FaultAnswer::kDefault, FaultAnswer::kRetry});
  f.write_file("in.txt", "A01;x;DL1AAA;;;A01\r\n");
  f.run().input = "in.txt";
  const std::optional<TableCheck> check = staging_pass(f.run());
  ASSERT_TRUE(check);
  EXPECT_THROW(merge_pass(f.run(), *check), RunQuit);

  const auto& faults = f.faults().faults;
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(fault_message(faults[0]), "Error DBFNTX/1001  Open error: dok.dbf");
  EXPECT_EQ(faults[0].os_code, os::kFileNotFound);
  EXPECT_TRUE(faults[0].can_retry && faults[0].can_default);
  for (int i : {1, 2}) {
    EXPECT_EQ(fault_message(faults[i]), "Error BASE/1003  Variable does not exist: CALLSIGNS");
    EXPECT_EQ(faults[i].os_code, 0);
    EXPECT_TRUE(faults[i].can_retry);
    EXPECT_FALSE(faults[i].can_default);
  }
  f.areas().close_all();
  EXPECT_FALSE(f.exists("vestrin.log"));
  EXPECT_FALSE(f.exists("dok.ntx"));
  EXPECT_TRUE(f.exists("tempdok.dbf"));
}

// A fault's report names the step of the run it arose in, between the operation and MAIN, so
// that the step's line is one of the step's own file.
TEST(MergePass, AFaultsReportNamesTheStepItAroseIn) {
  struct Case {
    const char* input;  // the file to stage; there is no DOK table
    bool merge;         // the merge runs after the staging
    const char* report;
  };
  const Case cases[] = {
      {"missing.txt", false,
       "\r\nCalled from OPEN_TEXT\\(0\\)  \r\nCalled from STAGING_PASS\\([0-9]+\\)  "},
      {"in.txt", true,
       "\r\nCalled from OPEN_TABLE\\(0\\)  \r\nCalled from MERGE_PASS\\([0-9]+\\)  "},
  };
  for (const Case& c : cases) {
    RunFixture f({FaultAnswer::kDefault});
    f.faults().trace = &f.run().trace;
    f.write_file("in.txt", "A01;x;DL1AAA;;;A01\r\n");
    f.run().input = c.input;
    {
      DOK_PROC(f.run().trace, "MAIN");
      const std::optional<TableCheck> check = staging_pass(f.run());
      if (c.merge) {
        EXPECT_THROW(merge_pass(f.run(), check.value_or(TableCheck{})), RunQuit);
      }
    }
    ASSERT_FALSE(f.faults().trace_reports.empty()) << c.input;
    EXPECT_TRUE(
        std::regex_match(f.faults().trace_reports[0],
                         std::regex(std::string(c.report) + "\r\nCalled from MAIN\\([0-9]+\\)  ")))
        << c.input << ": " << f.faults().trace_reports[0];
    f.areas().close_all();
  }
}

}  // namespace
}  // namespace dok
