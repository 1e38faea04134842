#include "tables/field_ref.h"

#include <gtest/gtest.h>

#include "tables/create_dbf.h"
#include "testing/dbf_test_util.h"

namespace dok {
namespace {

using testing::codes;
using Codes = std::vector<std::string>;

class FieldRefTest : public testing::TableTest {
 public:
  WorkAreas areas_{env_};

  void make_table() {
    CREATE_DBF(areas_, "tempdok", 4, {"IMP_DOK", "IMP_F_DATE", "SO", "MEMO"}, {"C", "D", "L", "M"},
               {5, 0, 1, 10});
    ASSERT_TRUE(faults_.faults.empty());
  }
};

// What a field takes and gives through the handle is what the work area takes and gives by
// name: one table written both ways holds the same bytes.
TEST_F(FieldRefTest, ReadsAndWritesAsTheNameDoes) {
  make_table();
  ASSERT_TRUE(areas_.open("tempdok"));
  WorkArea& wa = areas_.current();
  FieldRef dok(wa, "imp_dok"), date(wa, "IMP_F_DATE"), so(wa, "SO"), memo(wa, "MEMO");
  const std::string_view texts[] = {"A01", "", "LONGER THAN FIVE", "\x84q"};
  for (std::string_view t : texts) {
    ASSERT_TRUE(wa.append_blank());
    wa.put("IMP_DOK", Value::text(std::string(t)));
    wa.put("MEMO", Value::text(std::string(t)));
    wa.put("IMP_F_DATE", Value::date(2458910));
    wa.put("SO", Value::logical(true));
    ASSERT_TRUE(wa.append_blank());
    dok.put_text(t);
    memo.put_text(t);
    date.put(Value::date(2458910));
    so.put(Value::logical(true));
    EXPECT_EQ(dok.get(), wa.get("IMP_DOK"));
    EXPECT_EQ(dok.text(), wa.get("IMP_DOK").as_text());
    EXPECT_EQ(memo.text(), t);
    EXPECT_EQ(date.text(), "");  // not a text
  }
  areas_.close_all();
  const std::string file = bytes("tempdok.dbf");
  const size_t header = 32 + 4 * 32 + 2, record = 1 + 5 + 8 + 1 + 10;
  ASSERT_EQ(file.size(), header + 8 * record + 1);
  for (size_t r = 0; r < 8; r += 2) {
    // The memo fields name different blocks; everything before them is the same.
    EXPECT_EQ(file.substr(header + r * record, record - 10),
              file.substr(header + (r + 1) * record, record - 10))
        << "pair " << r / 2;
  }
  EXPECT_TRUE(faults_.faults.empty()) << codes(faults_.faults).size();
}

// A name the table lacks, an empty slot and a table opened after the handle was made go by
// name: the same faults as a use by name, on every use.
TEST_F(FieldRefTest, WithoutItsFieldEveryUseGoesByName) {
  make_table();
  WorkArea& empty = areas_.area(2);
  FieldRef none(empty, "IMP_DOK");
  EXPECT_EQ(none.get(), Value());
  none.put_text("x");
  EXPECT_EQ(codes(faults_.faults), (Codes{"35/2001", "35/2001"}));

  faults_.faults.clear();
  ASSERT_TRUE(areas_.open("tempdok"));
  WorkArea& wa = areas_.current();
  ASSERT_TRUE(wa.append_blank());
  FieldRef missing(wa, "CALLSIGNS");
  faults_.script = {FaultAnswer::kRetry};
  EXPECT_EQ(missing.text(), "");
  missing.put_text("x");
  EXPECT_EQ(codes(faults_.faults), (Codes{"14/1003", "14/1003", "14/1003"}));
  EXPECT_EQ(faults_.faults[0].operation, "CALLSIGNS");

  faults_.faults.clear();
  FieldRef dok(wa, "IMP_DOK");
  dok.put_text("A01");
  wa.close();
  dok.put_text("B02");  // no table any more: the work area's fault
  EXPECT_EQ(codes(faults_.faults), (Codes{"35/2001"}));
  ASSERT_TRUE(wa.open("tempdok"));
  EXPECT_EQ(dok.text(), "A01  ");

  // Another table in the slot, with the name at another position: the handle finds it by name
  // there, also when the new table takes the place in memory the old one had.
  CREATE_DBF(areas_, "other", 2, {"SO", "IMP_DOK"}, {"L", "C"}, {1, 3});
  ASSERT_TRUE(areas_.open("tempdok"));
  WorkArea& slot = areas_.current();
  FieldRef first(slot, "IMP_DOK");
  ASSERT_TRUE(slot.open("other"));
  ASSERT_TRUE(slot.append_blank());
  first.put_text("C03");
  EXPECT_EQ(slot.get("IMP_DOK").as_text(), "C03");
  EXPECT_EQ(first.text(), "C03");
  EXPECT_EQ(slot.get("SO"), Value::logical(false));
  EXPECT_EQ(codes(faults_.faults), (Codes{"35/2001"}));
}

}  // namespace
}  // namespace dok
