/*
 * Runs the slots against real table files: selecting and finding by alias, access by field name,
 * writing out, and the faults for an empty slot or an unknown field. Most tests create the table
 * "tempdok" first and then open it in a slot of areas_. Faults are recorded in faults_ and checked
 * by their codes. The last test builds a second set of slots with a handler that quits, to see
 * what an interrupted close leaves behind.
 */
#include "tables/workarea.h"

#include <gtest/gtest.h>

#include "tables/create_dbf.h"
#include "testing/dbf_test_util.h"
#include "testing/scripted_fault_handler.h"

namespace dok {
namespace {

using testing::codes;
using Codes = std::vector<std::string>;

class WorkAreaTest : public testing::TableTest {
 public:
  WorkAreas areas_{env_};

  void make_tempdok() {
    // Names and types are given in mixed case and the date with width 0; the tests rely on the
    // date field being 8 bytes wide. The table is not left open in the slot, so each test opens it
    // itself.
    CREATE_DBF(areas_, "tempdok", 3, {"IMP_DOK", "IMP_F_DATE", "so"}, {"C", "D", "l"}, {5, 0, 1});
    ASSERT_TRUE(faults_.faults.empty());
  }
};

TEST_F(WorkAreaTest, SlotsSelectAndKnowTheirAlias) {
  make_tempdok();
  areas_.select(2);
  ASSERT_TRUE(areas_.open("tempdok"));
  EXPECT_EQ(areas_.current().alias(), "TEMPDOK");
  EXPECT_EQ(areas_.find_alias("TempDok"), 2);
  // Ignoring a bad number keeps the selection valid, as current() uses it as an index unchecked.
  areas_.select(9);  // out of range: stays
  EXPECT_EQ(areas_.selected(), 2);
  areas_.select(1);
  EXPECT_FALSE(areas_.current().in_use());
  EXPECT_EQ(alias_for("dir/sub/dok.dbf"), "DOK");
  areas_.close_all();
  EXPECT_EQ(areas_.find_alias("TEMPDOK"), 0);
  EXPECT_EQ(areas_.selected(), 1);
}

// What a run changed is in the file while the table is still open (a window closed at the end
// prompt loses nothing), and the table goes on from where it stood.
TEST_F(WorkAreaTest, WriteOutPutsPendingChangesInTheFileAndStaysOpen) {
  make_tempdok();
  ASSERT_TRUE(areas_.open("tempdok"));
  WorkArea& wa = areas_.current();
  ASSERT_TRUE(wa.append_blank());
  wa.put("IMP_DOK", Value::text("A01"));
  ASSERT_TRUE(wa.append_blank());
  wa.put("IMP_DOK", Value::text("B02"));  // the current record, not yet left

  ASSERT_TRUE(areas_.write_out_all());
  const std::string file = bytes("tempdok.dbf");
  // The header is 32 bytes, 32 for each of the 3 fields and 2 more, 130 in all. A record is the
  // deletion flag plus 5 + 8 + 1, 15 bytes, so the file has 130 + 30 + 1 = 161 bytes with the end
  // mark.
  const size_t header = 32 + 3 * 32 + 2, record = 1 + 5 + 8 + 1;
  ASSERT_EQ(file.size(), header + 2 * record + 1);
  EXPECT_EQ(get_le32(file.data() + 4), 2u);
  // Offset 130 + 15 + 1 = 146 is the first field of the second record, just behind its deletion
  // flag. The record was still current, so this shows that writing out doesn't wait for a move.
  EXPECT_EQ(file.substr(header + record + 1, 5), "B02  ");
  EXPECT_EQ(file.back(), dbf::kEofMark);
  EXPECT_EQ(wa.recno(), 2u);
  EXPECT_EQ(wa.get("IMP_DOK"), Value::text("B02  "));

  // Appending after the write-out must carry on behind record 2; the count of 3 in the header
  // confirms it.
  ASSERT_TRUE(wa.append_blank());
  wa.put("IMP_DOK", Value::text("C03"));
  areas_.close_all();
  EXPECT_EQ(get_le32(bytes("tempdok.dbf").data() + 4), 3u);
  EXPECT_TRUE(faults_.faults.empty()) << codes(faults_.faults).size();
}

TEST_F(WorkAreaTest, FieldsByNameInAnyCase) {
  make_tempdok();
  ASSERT_TRUE(areas_.open("tempdok"));
  WorkArea& wa = areas_.current();
  EXPECT_TRUE(wa.eof());
  ASSERT_TRUE(wa.append_blank());
  wa.put("imp_dok", Value::text("A01"));
  wa.put("Imp_F_Date", Value::date(2458910));
  wa.put("SO", Value::logical(true));
  EXPECT_EQ(wa.field_width("IMP_DOK"), 5u);
  EXPECT_EQ(wa.field_width("imp_f_date"), 8u);
  EXPECT_TRUE(wa.has_field("so"));
  EXPECT_FALSE(wa.has_field("CALLSIGNS"));
  wa.close();
  // Reopening makes the values below come from the file, including the blanks that fill "A01" to
  // its 5 bytes.
  ASSERT_TRUE(wa.open("tempdok"));
  faults_.faults.clear();
  EXPECT_EQ(wa.get("IMP_DOK"), Value::text("A01  "));
  EXPECT_EQ(wa.get("imp_f_date"), Value::date(2458910));
  EXPECT_EQ(wa.get("So"), Value::logical(true));
  EXPECT_TRUE(faults_.faults.empty());
}

TEST_F(WorkAreaTest, UnknownFieldRaisesNoVariableWithRetry) {
  make_tempdok();
  ASSERT_TRUE(areas_.open("tempdok"));
  // Value() is the logical false, not an empty text, because no field was found to take a kind
  // from.
  EXPECT_EQ(areas_.current().get("callsigns"), Value());
  ASSERT_EQ(faults_.faults.size(), 1u);
  const Fault& f = faults_.faults[0];
  EXPECT_EQ(f.subsystem, "BASE");
  EXPECT_EQ(f.gen_code, 14);
  EXPECT_EQ(f.sub_code, 1003);
  EXPECT_EQ(f.operation, "CALLSIGNS");
  EXPECT_TRUE(f.can_retry);
  EXPECT_FALSE(f.can_default);
  // Retry looks again: the same fault until the handler gives up.
  faults_.faults.clear();
  faults_.script = {FaultAnswer::kRetry, FaultAnswer::kRetry};
  areas_.current().put("NOPE", Value::text("x"));
  // The first lookup and the two retries each raise the fault; once the script is used up the put
  // is given up.
  EXPECT_EQ(codes(faults_.faults), (Codes{"14/1003", "14/1003", "14/1003"}));
}

TEST_F(WorkAreaTest, EmptySlotRaisesWorkareaNotInUse) {
  WorkArea& wa = areas_.area(3);
  EXPECT_TRUE(wa.eof());
  wa.go_top();
  EXPECT_FALSE(wa.append_blank());
  EXPECT_EQ(wa.get("CALLSIGNS"), Value());
  // One fault for each of the four calls. The get stops at the missing table and never looks up
  // the name, so no 14/1003 joins them.
  ASSERT_EQ(faults_.faults.size(), 4u);
  for (const Fault& f : faults_.faults) {
    EXPECT_EQ(f.subsystem, "DBCMD");
    EXPECT_EQ(f.gen_code, 35);
    EXPECT_EQ(f.sub_code, 2001);
    EXPECT_FALSE(f.can_retry);
    EXPECT_FALSE(f.can_default);
  }
}

TEST_F(WorkAreaTest, QuitWhileWritingOutLeavesTheSlotEmptyAndTheFileWhole) {
  make_tempdok();
  ScriptedFaultHandler quit;  // answers every fault with Quit
  // The second environment shares the file system, so areas_ can open the same file afterwards.
  TableEnv env{*fs_, quit, env_.today};
  WorkAreas areas{env};
  ASSERT_TRUE(areas.open("tempdok"));
  EXPECT_TRUE(areas.current().append_blank());
  areas.current().put("IMP_DOK", Value::text("Q"));
  EXPECT_TRUE(areas.current().append_blank());  // writes the first record
  areas.current().put("IMP_DOK", Value::text("R"));
  // The first record is already in the file; the failure hits the writing of the second one during
  // the close.
  fs_->short_write(1);
  EXPECT_THROW(areas.close_all(), RunQuit);
  // The slot gave up its table before closing it, so it is empty although the exception cut the
  // close short.
  EXPECT_FALSE(areas.current().in_use());
  fs_->clear_faults();
  ASSERT_TRUE(areas_.open("tempdok"));
  // The file still opens and counts one record: "R" is lost, "Q" is intact.
  EXPECT_EQ(areas_.current().record_count(), 1u);
  EXPECT_EQ(areas_.current().get("IMP_DOK"), Value::text("Q    "));
}

}  // namespace
}  // namespace dok
