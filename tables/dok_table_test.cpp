#include "tables/dok_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fs/native_file_system.h"
#include "tables/dok_schema.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

class DokTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dok.dbf with a few DOKs, one deleted, one in lower case; no index yet.
    auto t =
        DbfTable::create(env_, "dok", dok_fields({.dok = 5, .ortverband = 20, .callsigns = 30}));
    ASSERT_NE(t, nullptr);
    for (const char* k : {"DB05", "DA01", "DA07", "dc12", "DA01", "DB01"}) {
      EXPECT_TRUE(t->append_blank());
      t->put(0, Value::text(std::string(k, 1)));
      t->put(1, Value::text(k + 1));
    }
    t->go_to(3);
    t->del();
    ASSERT_TRUE(t->close());
  }
  void TearDown() override { areas_.close_all(); }
  std::string bytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Builds dok.ntx the way the merge pass does, then opens the table with it.
  uint32_t open_indexed() {
    areas_.select(3);
    EXPECT_TRUE(areas_.open("dok"));
    EXPECT_TRUE(create_dok_index(areas_));
    areas_.close_all();
    return OPEN_DOK(areas_);
  }
  WorkArea& dok() { return areas_.area(3); }

  testing::TempDir tmp_{"dok_table_"};
  std::filesystem::path dir_ = tmp_.path();
  std::unique_ptr<FileSystem> fs_ = make_native_file_system(dir_.string());
  ScriptedFaultHandler faults_;
  TableEnv env_{*fs_, faults_, [] { return CivilDate{2021, 8, 7}; }};
  WorkAreas areas_{env_};
};

TEST_F(DokTableTest, BuildingTheIndexLeavesTheTableUntouched) {
  const std::string before = bytes("dok.dbf");
  areas_.select(3);
  ASSERT_TRUE(areas_.open("dok"));
  ASSERT_TRUE(create_dok_index(areas_));
  EXPECT_EQ(dok().recno(), 2u);  // first in key order
  areas_.close_all();
  EXPECT_EQ(bytes("dok.dbf"), before);
  EXPECT_EQ(uint8_t(before[28]), 0);  // no structural-index flag
  EXPECT_EQ(bytes("dok.ntx").size(), 2048u);
}

TEST_F(DokTableTest, OpenDokGivesTheDokWidthAndKeyOrder) {
  EXPECT_EQ(open_indexed(), 5u);
  EXPECT_EQ(areas_.selected(), 3);
  std::string expr;
  size_t k = 0;
  ASSERT_TRUE(dok_key_info(areas_, &expr, &k));
  EXPECT_EQ(expr, "UPPER(DOK->LKZ+DOK->DOK)");
  EXPECT_EQ(k, 6u);
  std::vector<uint32_t> order;
  for (dok().go_top(); !dok().eof(); dok().skip(1)) order.push_back(dok().recno());
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 3, 6, 1, 4}));
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(DokTableTest, ExaktseekPadsOrCutsToTheKeyAndLandsSoftly) {
  open_indexed();
  struct Case {
    const char* search;
    uint32_t recno;  // 7 = past the last record
  } cases[] = {
      {"DA01", 2},      // the first entered of two equal keys
      {"DA07", 3},      // a deleted record is landed on like a live one
      {"DA07  XY", 3},  // longer than the key: cut
      {"DA02", 3},      // absent: the next greater key
      {"DC12", 4},      // the lower-case record is found through its upper-cased key
      {"DZZ", 7},       // past every key: the end position
      {"D", 2},         // "D" and five blanks sort before every DOK
  };
  for (const Case& c : cases) {
    EXPECT_EQ((EXAKTSEEK(areas_, c.search), dok().recno()), c.recno) << c.search;
  }
}

TEST_F(DokTableTest, AppendedRecordsEnterWithTheirFinalKeyAndOtherChangesLeaveTheIndex) {
  open_indexed();
  // Changing fields outside the key, deleting and recalling: dok.ntx stays byte for byte.
  const std::string before = bytes("dok.ntx");
  EXAKTSEEK(areas_, "DB05");
  dok().put("CALLSIGNS", Value::text("B05:DL0XX"));
  dok().table()->put_memo_block(5, 42);
  dok().table()->del();
  dok().table()->recall();
  dok().go_top();
  EXPECT_EQ(bytes("dok.ntx"), before);

  // An appended record enters once, under the key it has when it is left.
  EXPECT_TRUE(dok().append_blank());
  dok().put("LKZ", Value::text("D"));
  dok().put("DOK", Value::text("A03"));
  EXAKTSEEK(areas_, "DA03");
  EXPECT_EQ(dok().recno(), 7u);
  areas_.close_all();
  areas_.select(3);
  ASSERT_TRUE(areas_.open("dok"));
  auto t = dok().table();
  RecordReader read = [t](uint32_t n, std::string* image) { return t->read_record(n, image); };
  NtxCheckReport rep = check_ntx(*fs_, "dok", t->fields(), t->record_count(), read);
  for (const auto& p : rep.problems) ADD_FAILURE() << p;
  EXPECT_EQ(rep.keys, 7u);
}

TEST_F(DokTableTest, MissingIndexAndSeekWithoutIndexAreFaults) {
  faults_ = ScriptedFaultHandler({FaultAnswer::kDefault, FaultAnswer::kDefault});
  EXPECT_EQ(OPEN_DOK(areas_), 5u);  // the table opens; dok.ntx is missing
  ASSERT_EQ(faults_.faults.size(), 1u);
  EXPECT_EQ(faults_.faults[0].gen_code, 21);
  EXPECT_EQ(faults_.faults[0].sub_code, 1003);
  EXPECT_EQ(faults_.faults[0].file_name, "dok.ntx");
  EXAKTSEEK(areas_, "DA01");
  ASSERT_EQ(faults_.faults.size(), 2u);
  EXPECT_EQ(faults_.faults[1].gen_code, 36);
  EXPECT_EQ(faults_.faults[1].sub_code, 1201);
}

}  // namespace
}  // namespace dok
