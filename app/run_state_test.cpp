#include "app/run_state.h"

#include <gtest/gtest.h>

#include "fs/native_file_system.h"
#include "tables/workarea.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

TEST(RunState, KindsAndUnassignedFalse) {
  RunState s;
  s.create("TEMPSTRING");
  EXPECT_TRUE(s.exists("tempstring"));
  EXPECT_EQ(s.get("TEMPSTRING").kind(), StateValue::Kind::kLogical);
  EXPECT_FALSE(s.logical("TEMPSTRING"));

  s.set("N_NEU", StateValue::number(0));
  s.add("n_neu", 1);
  EXPECT_EQ(s.number("N_NEU"), 1);
  s.set("farbe_std", StateValue::text("W+/B"));
  EXPECT_EQ(s.text("FARBE_STD"), "W+/B");
  s.create("FARBE_STD");  // creating again keeps the value
  EXPECT_EQ(s.text("FARBE_STD"), "W+/B");

  s.set("FELD_NAME", StateValue::list({StateValue::text("IMP_DOK"), StateValue::number(20)}));
  EXPECT_EQ(s.get("FELD_NAME").kind(), StateValue::Kind::kList);
  EXPECT_EQ(s.get("FELD_NAME").as_list()[0].as_text(), "IMP_DOK");
  EXPECT_EQ(s.get("DATUM_A").kind(), StateValue::Kind::kLogical);  // never created
  s.set("X", StateValue::date_time(2451545, 1000));
  EXPECT_EQ(s.get("X").kind(), StateValue::Kind::kDateTime);
  EXPECT_EQ(s.get("X").as_date(), 2451545);
  // A value of another kind reads as the blank of the asked kind.
  EXPECT_EQ(s.text("N_NEU"), "");
  EXPECT_EQ(s.number("FARBE_STD"), 0);
}

TEST(RunState, RestoredNamesOfTenCharacters) {
  RunState s;
  s.create("BLANGENGLISH");
  s.create("CTEXT_CONTINUE_U");
  s.create("CTEXT_CONT_KEY");
  s.create("FARBE_STD");
  EXPECT_EQ(s.restored_name("blangengli"), "BLANGENGLISH");
  EXPECT_EQ(s.restored_name("CTEXT_CONT"), "CTEXT_CONTINUE_U");
  EXPECT_EQ(s.restored_name("farbe_std"), "FARBE_STD");
  EXPECT_EQ(s.restored_name("NEUE_VARIA"), "NEUE_VARIA");
  s.create("BLANGENGLI");  // a variable of exactly that name wins
  EXPECT_EQ(s.restored_name("BLANGENGLI"), "BLANGENGLI");
}

TEST(RunState, LookupFieldFirstThenVariableElseFault) {
  const testing::TempDir dir("dok-run-state-");
  auto disk = make_native_file_system(dir.str());
  ScriptedFaultHandler faults({FaultAnswer::kRetry});
  TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 2}; }};
  WorkAreas areas(env);
  RunState s;
  s.set("DOK", StateValue::text("variable"));
  s.set("ONLYVAR", StateValue::number(7));

  FieldList fields{{"DOK", 'C', 5, 0, 0}};
  areas.select(3);
  ASSERT_TRUE(areas.create("lookup_t", fields));
  areas.current().append_blank();
  areas.current().put("DOK", Value::text("A01"));
  EXPECT_EQ(s.lookup("dok", areas, faults).as_text(), "A01  ");
  EXPECT_EQ(s.lookup("ONLYVAR", areas, faults).as_number(), 7);

  areas.select(1);  // empty work area: the variable
  EXPECT_EQ(s.lookup("DOK", areas, faults).as_text(), "variable");

  // Neither: BASE 14/1003 with the name, retry only; retry asks again, then Quit.
  EXPECT_THROW(s.lookup("CALLSIGNS", areas, faults), RunQuit);
  ASSERT_EQ(faults.faults.size(), 2u);
  const Fault& f = faults.faults[0];
  EXPECT_EQ(f.subsystem, "BASE");
  EXPECT_EQ(f.gen_code, 14);
  EXPECT_EQ(f.sub_code, 1003);
  EXPECT_EQ(f.operation, "CALLSIGNS");
  EXPECT_TRUE(f.can_retry);
  EXPECT_FALSE(f.can_default);
  areas.close_all();
}

}  // namespace
}  // namespace dok
