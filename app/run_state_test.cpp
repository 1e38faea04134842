#include "app/run_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fs/native_file_system.h"
#include "settings/colour_file.h"
#include "tables/workarea.h"
#include "testing/scripted_fault_handler.h"
#include "testing/temp_dir.h"

namespace dok {
namespace {

// A value as the colour file holds it: C a text, L a logical, N a number.
MemValue mem_value(const char* name, char type, const char* text = "", bool logical = false,
                   double number = 0) {
  MemValue v;
  v.name = name;
  v.type = type;
  v.text = text;
  v.logical = logical;
  v.number = number;
  return v;
}
MemValue text_value(const char* name, const char* text) {
  return mem_value(name, 'C', text);
}
MemValue logical_value(const char* name, bool b) {
  return mem_value(name, 'L', "", b);
}
MemValue number_value(const char* name, double d) {
  return mem_value(name, 'N', "", false, d);
}

TEST(ColourFileValues, OnlySettingsOnlyWithTheirType) {
  const struct {
    MemValue value;
    bool taken;
  } cases[] = {
      {text_value("farbe_std", "W+/B"), true},
      {text_value("FARBE_ERR", "R/W"), true},
      {text_value("FARBE_MELD", "G/N"), true},
      {text_value("FARBE_HELP", "B/W"), true},
      {logical_value("B_DEBUG", false), true},
      {logical_value("blangengli", false), true},  // stored to ten characters
      {logical_value("BLANGENGLISH", false), true},
      {logical_value("FARBE_STD", true), false},  // a colour must be a text
      {text_value("B_DEBUG", "F"), false},        // the switch must be a logical
      {number_value("N_NEU", 1000), false},
      {number_value("DOS_ROW", std::nan("")), false},
      {number_value("FELD_LAENG", 1), false},
      {text_value("CTEXT_RETU", "x"), false},
      {logical_value("BLANGENGL", false), false},  // nine characters: no stored name
  };
  for (const auto& c : cases) {
    RunSettings s;
    const RunSettings before = s;
    EXPECT_EQ(apply_colour_file_value(c.value, &s), c.taken) << c.value.name;
    const bool changed =
        s.english != before.english || s.trace != before.trace ||
        s.colour_std != before.colour_std || s.colour_error != before.colour_error ||
        s.colour_message != before.colour_message || s.colour_help != before.colour_help;
    EXPECT_EQ(changed, c.taken) << c.value.name;
  }
  RunSettings s;
  apply_colour_file_value(text_value("FARBE_MELD", "G/N"), &s);
  apply_colour_file_value(logical_value("B_DEBUG", false), &s);
  EXPECT_EQ(s.colour_message, "G/N");
  EXPECT_FALSE(s.trace);
}

TEST(LookupField, AFieldOfTheSelectedAreaElseTheFault) {
  const testing::TempDir dir("dok-run-state-");
  auto disk = make_native_file_system(dir.str());
  ScriptedFaultHandler faults({FaultAnswer::kRetry});
  TableEnv env{*disk, faults, [] { return CivilDate{2024, 1, 2}; }};
  WorkAreas areas(env);

  FieldList fields{{"DOK", 'C', 5, 0, 0}};
  areas.select(3);
  ASSERT_TRUE(areas.create("lookup_t", fields));
  EXPECT_TRUE(areas.current().append_blank());
  areas.current().put("DOK", Value::text("A01"));
  EXPECT_EQ(lookup_field(areas, faults, "dok").as_text(), "A01  ");
  LookupRef ref(areas.area(3), faults, "DOK");
  EXPECT_EQ(ref.text(), "A01  ");

  // An empty work area, or a name that is no field: BASE 14/1003 with the name, retry only;
  // retry asks again, then Quit. The reference reads its own area whichever is selected.
  areas.select(1);
  EXPECT_EQ(ref.text(), "A01  ");
  EXPECT_THROW(lookup_field(areas, faults, "CALLSIGNS"), RunQuit);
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
