/*
 * Creates tables through CREATE_DBF and checks the files it leaves, down to single header bytes.
 * The field lists pass through the structure table on the way, so the tests also cover what its
 * narrow columns do to names, types and widths. Afterwards the work area must be empty and
 * strukt.dbf gone, on failure as well as on success; faults are collected in faults_ for
 * comparison.
 */
#include "tables/create_dbf.h"

#include <gtest/gtest.h>

#include "testing/dbf_test_util.h"

namespace dok {
namespace {

using namespace std::string_literals;
using testing::codes;

class CreateDbfTest : public testing::TableTest {
 public:
  WorkAreas areas_{env_};

  // Opens the file anew, so the fields come from the header on disk. A failed open gives an empty
  // list, which is why the tests assert the size before they index.
  FieldList fields_of(const std::string& name) {
    auto t = DbfTable::open(env_, name);
    EXPECT_NE(t, nullptr);
    return t ? t->fields() : FieldList{};
  }
};

TEST_F(CreateDbfTest, WideCharacterFieldFromTheOneEntryList) {
  CREATE_DBF(areas_, "tempsatz", 1, {"SATZ_INHAL"}, {"C"}, {256});
  std::string b = bytes("tempsatz.dbf");
  // 32 bytes of header, 32 for the one field, 2 that close the header and 1 end mark make 67.
  ASSERT_EQ(b.size(), 67u);
  // The name is zero-filled to 11 bytes and the type letter follows. The s suffix keeps the
  // embedded zero, where a plain literal would end.
  EXPECT_EQ(b.substr(32, 12), "SATZ_INHAL\0C"s);
  // The width is split over the length and decimals bytes, low byte first: 0 + 1 * 256 = 256.
  EXPECT_EQ(b.substr(48, 2), "\x00\x01"s);
  EXPECT_EQ(get_le16(&b[10]), 257u);
  EXPECT_FALSE(areas_.current().in_use());
  EXPECT_FALSE(file_exists("strukt.dbf"));
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(CreateDbfTest, TempdokFromItsSixEntryList) {
  CREATE_DBF(areas_, "tempdok", 6,
             {"IMP_DOK", "IMP_ANLASS", "IMP_CALLS", "IMP_F_DATE", "IMP_T_DATE", "IMP_B_DOK"},
             {"C", "C", "C", "D", "D", "C"}, {20, 100, 15, 0, 0, 10});
  std::string b = bytes("tempdok.dbf");
  // The header takes 32 + 6 * 32 + 2 = 226 bytes. A record is 1 deletion flag + 20 + 100 + 15 + 8
  // + 8 + 10 = 162, as both dates given with width 0 become 8.
  EXPECT_EQ(get_le16(&b[8]), 226u);
  EXPECT_EQ(get_le16(&b[10]), 162u);
  FieldList f = fields_of("tempdok");
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[3].type, 'D');
  EXPECT_EQ(f[3].width, 8u);
  // The last field starts after the flag and the five before it: 1 + 20 + 100 + 15 + 8 + 8.
  EXPECT_EQ(f[5].offset, 152u);
}

TEST_F(CreateDbfTest, NamesAndTypesAreNormalised) {
  CREATE_DBF(areas_, "x", 5, {"  name", "a_very_long_name", "amount", "flag", "day"},
             {"c", "C", "n", "l", "d"}, {3, 2, 5, 9, 3});
  FieldList f = fields_of("x");
  ASSERT_EQ(f.size(), 5u);
  // The leading blanks are not removed by trim_right, which cuts at the end only. The long name
  // below is shortened to the 10 characters of FIELD_NAME.
  EXPECT_EQ(f[0].name, "NAME");
  EXPECT_EQ(f[1].name, "A_VERY_LON");
  EXPECT_EQ(f[2].type, 'N');
  EXPECT_EQ(f[2].width, 5u);
  EXPECT_EQ(f[3].width, 1u);  // logicals are one wide whatever the list says
  EXPECT_EQ(f[4].width, 3u);  // a date of 3 or 4 keeps its width
}

TEST_F(CreateDbfTest, ReplacesAnOldTableAndALeftoverStructureTable) {
  write_file("strukt.dbf", "left over from a broken run");
  CREATE_DBF(areas_, "tempdok", 2, {"A", "B"}, {"C", "C"}, {1, 2});
  EXPECT_TRUE(areas_.open("tempdok"));
  // Gives the old table a record, so that the size check further down proves it was replaced and
  // not kept.
  EXPECT_TRUE(areas_.current().append_blank());
  areas_.current().close();
  CREATE_DBF(areas_, "tempdok", 1, {"ONLY"}, {"C"}, {7});
  FieldList f = fields_of("tempdok");
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].name, "ONLY");
  EXPECT_EQ(bytes("tempdok.dbf").size(), 32 + 32 + 2 + 1u);
  EXPECT_FALSE(file_exists("strukt.dbf"));
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(CreateDbfTest, CharacterFieldsWiderThanThreeDigits) {
  // 999 still fits the three digits of FIELD_LEN. 4000 is carried as 160 and 15, and 15 * 256 +
  // 160 restores it.
  CREATE_DBF(areas_, "w", 2, {"BIG", "HUGE"}, {"C", "C"}, {999, 4000});
  FieldList f = fields_of("w");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].width, 999u);
  EXPECT_EQ(f[1].width, 4000u);
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(CreateDbfTest, StructureRecordsAsWritten) {
  ASSERT_TRUE(areas_.create("strukt.dbf", {{"FIELD_NAME", 'C', 10, 0, 1},
                                           {"FIELD_TYPE", 'C', 1, 0, 11},
                                           {"FIELD_LEN", 'N', 3, 0, 12},
                                           {"FIELD_DEC", 'N', 3, 0, 15}}));
  APPEND_FIELD(areas_, "SATZ_INHALT_X", "Cx", 256);
  APPEND_FIELD(areas_, "IMP_F_DATE", "D", 0, 2);
  // The newest record is current after an append. It holds the deletion flag, 10 + 1 characters
  // and two right-aligned numbers of 3 digits.
  EXPECT_EQ(std::string(areas_.current().table()->record()), " IMP_F_DATED  0  2");
  areas_.current().table()->go_to(1);
  EXPECT_EQ(std::string(areas_.current().table()->record()), " SATZ_INHALC256  0");
}

TEST_F(CreateDbfTest, Faults) {
  // The unknown type X is written to the structure table and refused only when read back, before
  // bad.dbf is created.
  CREATE_DBF(areas_, "bad", 2, {"A", "B"}, {"C", "X"}, {1, 1});
  EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"1/1014"});
  EXPECT_FALSE(file_exists("bad.dbf"));
  EXPECT_FALSE(file_exists("strukt.dbf"));

  faults_.faults.clear();
  fs_->refuse_open("locked.dbf", 0, os::kSharingViolation);
  CREATE_DBF(areas_, "locked", 1, {"A"}, {"C"}, {1});
  // One fault means the create was not tried again, although the fault allows a retry.
  EXPECT_EQ(codes(faults_.faults), std::vector<std::string>{"20/1004"});
  EXPECT_EQ(faults_.faults[0].file_name, "locked.dbf");
  EXPECT_TRUE(faults_.faults[0].can_retry);
  EXPECT_FALSE(areas_.current().in_use());
  EXPECT_FALSE(file_exists("strukt.dbf"));
}

}  // namespace
}  // namespace dok
