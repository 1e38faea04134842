#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dok
